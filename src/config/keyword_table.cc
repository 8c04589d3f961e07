/*
 * Holds the configuration keywords as one constant array and finds a row by its name. A row ties a
 * keyword to a DoorConfig member through a member pointer, so a line can be applied or explained
 * from the row's data instead of from code written for that keyword. The small text functions near
 * the top are stored in rows and work out their wording from the DoorConfig they are handed. Two
 * checks run while the program is compiled and stop the build when a row's kind and field disagree
 * or a name occurs twice. The array is constant, so the rows handed out stay valid and unchanged
 * for the life of the program.
 */
#include "config/keyword_table.h"

#include <algorithm>

namespace tornelle {
namespace {

using enum ValueKind;
using C = DoorConfig;

// Only switched on: a later EDITPHONE 0 leaves them as they are.
constexpr ValueSwitch kEditPhoneSwitches[] = {
    {"1", &C::EditAllowed},
    {"2", &C::EditAllowed},
    {"2", &C::EditPermanent},
};
// The third member is false, so a match turns StripAreaCode off instead of on. The row is of an
// upper-text kind, so "nostrip" is compared as NOSTRIP. It names no field, so the switch is the
// only thing a YOURCODELD line can change.
constexpr ValueSwitch kYourCodeLdSwitches[] = {{"NOSTRIP", &C::StripAreaCode, false}};

// Reads the switch and not the text of the line, because the YOURCODELD row has no field that
// would hold that text. A value other than NOSTRIP matches no switch, so the answer is then
// whatever StripAreaCode already was.
std::string_view StripMeaning(const DoorConfig& c) {
  return c.StripAreaCode ? "strip the area code" : "NOSTRIP";
}
// EditPermanent has to be tested first, because the value 2 sets both switches: asked the other
// way round, 2 would be reported as good for this call only. The text follows the switches, so
// after a 2 and a later 0 it still says that new numbers are kept.
std::string_view EditPhoneMeaning(const DoorConfig& c) {
  return c.EditPermanent ? "(new numbers, kept as the data phone)"
         : c.EditAllowed ? "(new numbers, for this call only)"
                         : "(no new numbers)";
}
// Leaves the decision to Direct() instead of comparing the DISPLAY text again here, so the report
// keeps to the configuration's own rule.
std::string_view DisplayMeaning(const DoorConfig& c) {
  return c.Direct() ? "(windowed)" : "(plain)";
}

// clang-format off
constexpr Keyword kKeywords[] = {
    {.name = "SYSOPNAME",        .kind = kText,          .field = &C::SYSOPNAME},
    {.name = "SYSNAME1",         .kind = kText,          .field = &C::SYSNAME1},
    {.name = "SYSNAME2",         .kind = kText,          .field = &C::SYSNAME2},
    {.name = "PORT",             .kind = kInteger,       .field = &C::PORT,
     .negative = "is negative: there is no such port"},
    {.name = "DIALPREFIX",       .kind = kUpperText,     .field = &C::DIALPREFIX},
    {.name = "LONGDISTANCE",     .kind = kUpperText,     .field = &C::LONGDISTANCE,
     .words = "NOLDCALL LDCALL",
     .otherwise = "only NOLDCALL refuses long-distance call-backs; this value allows them"},
    {.name = "MAXATTEMPTS",      .kind = kInteger,       .field = &C::MAXATTEMPTS},
    {.name = "MODEMTIMEOUT",     .kind = kSeconds,       .field = &C::MODEMTIMEOUT},
    {.name = "USERTIMEOUT",      .kind = kSeconds,       .field = &C::USERTIMEOUT},
    {.name = "MODEMINIT",        .kind = kModemCommand,  .field = &C::MODEMINIT},
    {.name = "MODEMRESET",       .kind = kModemCommand,  .field = &C::MODEMRESET},
    {.name = "LOGPATH",          .kind = kFileName,      .field = &C::LOGPATH},
    {.name = "USERDIR",          .kind = kFileName,      .field = &C::USERDIR,
     .given = &C::UserDirGiven},
    {.name = "BADNUMBER",        .kind = kFileName,      .field = &C::BADNUMBER,
     .given = &C::BadNumberGiven},
    {.name = "MODEMSUFFIX",      .kind = kUpperText,     .field = &C::MODEMSUFFIX},
    {.name = "WAITTIME",         .kind = kWholeSeconds,  .field = &C::WAITTIME,
     .negative = "is negative"},
    {.name = "OFFHOOK",          .kind = kUpperText,     .field = &C::OFFHOOK},
    {.name = "ONHOOK",           .kind = kUpperText,     .field = &C::ONHOOK},
    {.name = "AREACODE",         .kind = kText,          .field = &C::AreaCodes,
     .most = kMaxAreaCodes},
    {.name = "YOURCODELD",       .kind = kUpperText,     .switches = kYourCodeLdSwitches,
     .words = "NOSTRIP",
     .otherwise = "only NOSTRIP has an effect (it keeps the area code in the number)",
     .meaning = StripMeaning},
    {.name = "EDITPHONE",        .kind = kText,          .field = &C::EDITPHONE,
     .switches = kEditPhoneSwitches,
     .words = "0 1 2",
     .otherwise = "0, 1 or 2 (no new numbers; new numbers; new numbers that replace the data "
                  "phone)",
     .meaning = EditPhoneMeaning},
    {.name = "QUICKPHONE",       .kind = kUpperText,     .field = &C::QuickPhones,
     .most = kMaxQuickPhones,
     .words = "HOMEPHONE DATAPHONE",
     .otherwise = "the menu offers HOMEPHONE or DATAPHONE only"},
    {.name = "VALIDGOODBYE",     .kind = kFileName,      .field = &C::VALIDGOODBYE},
    {.name = "EXITINFOPATH",     .kind = kFileName,      .field = &C::EXITINFOPATH},
    {.name = "INVALIDGOODBYE",   .kind = kFileName,      .field = &C::INVALIDGOODBYE},
    {.name = "LDGOODBYE",        .kind = kFileName,      .field = &C::LDGOODBYE},
    {.name = "YOURCITYST",       .kind = kText,          .field = &C::YOURCITYST},
    {.name = "HITANYKEY",        .kind = kUpperText,     .field = &C::HITANYKEY,
     .words = "YES NO",
     .otherwise = "only YES adds the pause at the end"},
    {.name = "SLOWMODEM",        .kind = kUpperText,     .field = &C::SLOWMODEM,
     .words = "ON OFF",
     .otherwise = "only OFF sends MODEMINIT in one piece"},
    {.name = "DISPLAY",          .kind = kUpperText,     .field = &C::DISPLAY,
     .words = "DIRECT",
     .otherwise = "did you mean DIRECT? Only DIRECT selects the windowed screen",
     .slips_only = true,
     .meaning = DisplayMeaning},
    {.name = "FOREGROUND",       .kind = kForeground,    .field = &C::FOREGROUND},
    {.name = "BACKGROUND",       .kind = kBackground,    .field = &C::BACKGROUND},
    {.name = "WINDOWFOREGROUND", .kind = kForeground,    .field = &C::WINDOWFOREGROUND},
    {.name = "WINDOWBACKGROUND", .kind = kBackground,    .field = &C::WINDOWBACKGROUND},
    {.name = "WINDOWFRAME",      .kind = kInteger,       .field = &C::WINDOWFRAME,
     .negative = "is negative: frame styles are 0 to 4"},
    {.name = "SECLEVEL",         .kind = kInteger,       .field = &C::SECLEVEL,
     .given = &C::SecLevelGiven,
     .negative = "is negative: security levels count from 0"},
    {.name = "AFLAG",            .kind = kFlagPattern,   .field = FlagSet{0}},
    {.name = "BFLAG",            .kind = kFlagPattern,   .field = FlagSet{1}},
    {.name = "CFLAG",            .kind = kFlagPattern,   .field = FlagSet{2}},
    {.name = "DFLAG",            .kind = kFlagPattern,   .field = FlagSet{3}},
    {.name = "TIMELIMIT",        .kind = kInteger,       .field = &C::TIMELIMIT,
     .given = &C::TimeLimitGiven,
     .negative = "is negative"},
    {.name = "LDSTART",          .kind = kTimeOfDay,     .field = &C::LDSTART,
     .given = &C::LdStartGiven},
    {.name = "LDSTOP",           .kind = kTimeOfDay,     .field = &C::LDSTOP},
    {.name = "PORTDEVICE",       .kind = kDevice,        .field = &C::PORTDEVICE},
};
// clang-format on

// Each kind goes with one type of field; a text is a field, a list with
// its length, or nothing but switches.
constexpr bool FitsItsField(const Keyword& k) {
  // The five integer kinds share one field type, so they are settled before the switch. A
  // kTimeOfDay row that pointed at a string member would fail here.
  if (IsInteger(k.kind)) {
    return std::holds_alternative<int16_t C::*>(k.field);
  }
  switch (k.kind) {
    case kSeconds:
      return std::holds_alternative<float C::*>(k.field);
    case kDevice:
      return std::holds_alternative<std::optional<std::string> C::*>(k.field);
    // Only the type is compared. The set number inside is not looked at, so a new flag row must
    // itself keep to 0 to 3.
    case kFlagPattern:
      return std::holds_alternative<FlagSet>(k.field);
    default:
      // What is left are the text kinds. A list needs a limit above zero, since with 0 it would
      // have room for no entry; a single text must leave the limit at 0, where it would mean
      // nothing. An empty field passes too, which is what lets the switch-only YOURCODELD row
      // through.
      return IsList(k) ? k.most > 0
                       : k.most == 0 && (std::holds_alternative<std::string C::*>(k.field) ||
                                         std::holds_alternative<std::monostate>(k.field));
  }
}
// Covers kind, field and limit only. A wrong word list, switch or "given" member in a new row
// still compiles.
static_assert(std::ranges::all_of(kKeywords, FitsItsField));

// A second row of a name would never be reached.
constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    // Starting at i + 1 compares each pair once and never a row with itself, which would always
    // look like a duplicate. The work is done by the compiler, so its quadratic cost does not
    // reach a run.
    for (size_t j = i + 1; j < std::size(kKeywords); ++j) {
      if (kKeywords[i].name == kKeywords[j].name) {
        return false;
      }
    }
  }
  return true;
}
static_assert(NamesAreUnique());

}  // namespace

// The span views the array itself, without a copy, so callers may keep it or pointers into it.
std::span<const Keyword> Keywords() { return kKeywords; }

const Keyword* FindKeyword(std::string_view name) {
  // Compares the name member of each row from the top and stops at the first equal one. The match
  // is exact: "PORT" finds its row, while "port" or "PORT " finds none.
  const auto* row = std::ranges::find(kKeywords, name, &Keyword::name);
  // A failed search yields the position past the last row, which must not be dereferenced, so it
  // is turned into null here.
  return row == std::end(kKeywords) ? nullptr : row;
}

}  // namespace tornelle
