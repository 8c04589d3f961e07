/*
 * Turns the words of a command line into one call of a handler, driven by the table in
 * Subcommands(). RunAdmin finds the row from the first two words; RunSubcommand then reads the
 * options, checks the operand count, puts --wait into the context and calls the row's function,
 * whose result is the exit code. The usage lines and the words offered for a misspelling come from
 * the same table, while the option descriptions in kUsageTail are kept by hand. An unknown word or
 * a wrong operand count ends in UsageError before a handler runs, so a handler can index its
 * required operands.
 */
#include "admin/admin.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "admin/badlist_commands.h"
#include "admin/dropfile_commands.h"
#include "admin/log_commands.h"
#include "admin/numbers_commands.h"
#include "support/command_options.h"
#include "support/nearest_word.h"

namespace tornelle {
namespace {

// As `most`, this sets no upper limit: no operand count can be greater than the largest size_t.
constexpr size_t kAny = std::numeric_limits<size_t>::max();

const OptionSpec kHelp{.name = "help", .short_name = 'h', .final = true};
const OptionSpec kWait{.name = "wait", .value = OptionValue::kRequired};
const OptionSpec kConfig{.name = "config", .value = OptionValue::kRequired};

// One row of the command table. The rows of a group must stand next to each other, because
// RunAdmin spots a new group by comparing it with the last one only.
struct Subcommand {
  const char* group;
  const char* action;
  const char* synopsis;                  // what follows the action
  const char* what;                      // one line for --help
  std::vector<OptionSpec> options = {};  // besides --help
  size_t least;                          // operands
  size_t most;
  int (*run)(AdminContext&, const CommandArgs&);
};

// The ten options in the loop each need a value; --force is a plain flag, so it is added apart.
std::vector<OptionSpec> DropFileOptions() {
  std::vector<OptionSpec> options;
  for (const char* name : {"name", "location", "password", "data-phone", "home-phone", "baud",
                           "security", "time-limit", "flags", "user-record"}) {
    options.push_back({.name = name, .value = OptionValue::kRequired});
  }
  options.push_back({.name = "force"});
  return options;
}

// The table is built at the first call and lives until the program ends, so references to its rows
// stay valid. Its order is the order of the rows in --help.
const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> kSubcommands = {
      {.group = "dropfile",
       .action = "new",
       .synopsis = "FILE [OPTION]...",
       .what = "write a whole drop file (EXITINFO.BBS) for a trial of the door",
       .options = DropFileOptions(),
       .least = 1,
       .most = 1,
       .run = DropFileNew},
      {.group = "dropfile",
       .action = "show",
       .synopsis = "FILE",
       .what = "the fields of a drop file as the door reads them",
       .least = 1,
       .most = 1,
       .run = DropFileShow},
      {.group = "numbers",
       .action = "list",
       .synopsis = "FILE",
       .what = "every record of a duplicate-number file",
       .options = {kWait},
       .least = 1,
       .most = 1,
       .run = NumbersList},
      {.group = "numbers",
       .action = "find",
       .synopsis = "FILE NUMBER",
       .what = "the records that hold NUMBER: exit 0, or 1 for none",
       .options = {kWait, kConfig},
       .least = 2,
       .most = 2,
       .run = NumbersFind},
      {.group = "numbers",
       .action = "add",
       .synopsis = "FILE NUMBER NAME... [--user-record N]",
       .what = "a record for NUMBER, dated today",
       .options = {kWait, kConfig, {.name = "user-record", .value = OptionValue::kRequired}},
       .least = 3,
       .most = kAny,
       .run = NumbersAdd},
      {.group = "numbers",
       .action = "remove",
       .synopsis = "FILE NUMBER",
       .what = "every record that holds NUMBER, so that it validates again",
       .options = {kWait, kConfig},
       .least = 2,
       .most = 2,
       .run = NumbersRemove},
      {.group = "badlist",
       .action = "check",
       .synopsis = "FILE",
       .what = "each line of a bad-number list and what it refuses",
       .least = 1,
       .most = 1,
       .run = BadListCheck},
      {.group = "badlist",
       .action = "test",
       .synopsis = "FILE NUMBER",
       .what = "the lines that refuse NUMBER: exit 0, or 1 for none",
       .options = {kConfig},
       .least = 2,
       .most = 2,
       .run = BadListTest},
      {.group = "badlist",
       .action = "add",
       .synopsis = "FILE NUMBER",
       .what = "NUMBER (or a beginning such as 900) as a line of its own",
       .options = {kConfig},
       .least = 2,
       .most = 2,
       .run = BadListAdd},
      {.group = "badlist",
       .action = "remove",
       .synopsis = "FILE NUMBER",
       .what = "the lines that are NUMBER, written in any form",
       .options = {kWait, kConfig},
       .least = 2,
       .most = 2,
       .run = BadListRemove},
      {.group = "log",
       .action = "report",
       .synopsis = "[--by day|month] [--since DATE] [--csv] FILE...",
       .what = "the outcomes of activity logs counted per day or month",
       .options = {{.name = "by", .value = OptionValue::kRequired},
                   {.name = "since", .value = OptionValue::kRequired},
                   {.name = "csv"}},
       .least = 1,
       .most = kAny,
       .run = LogReportCommand},
  };
  return kSubcommands;
}

// The defaults in brackets are plain text and must be changed together with the code that sets
// them; the 10 of --wait, for one, is the initial lock_wait of AdminContext.
constexpr char kUsageTail[] =
    "\n"
    "dropfile new options (the defaults make a caller the example node validates):\n"
    "  --name TEXT          the caller's name (Test Caller), at most 35 characters\n"
    "  --location TEXT      where the caller is (Testville), at most 25\n"
    "  --password TEXT      the password the door asks for (SECRET), at most 15\n"
    "  --data-phone NUMBER  the numbers on file (555-1234 and 555-9876), at most 12\n"
    "  --home-phone NUMBER\n"
    "  --baud RATE          the caller's connect rate (2400); 0 is local mode\n"
    "  --security LEVEL     the security level before the upgrade (10)\n"
    "  --time-limit MINUTES the time limit before the upgrade (60)\n"
    "  --flags A,B,C,D      four sets of eight 0 or 1, flag 1 first (all 0)\n"
    "  --user-record N      the caller's record number in the board's user file (1)\n"
    "  --force              replace a drop file that exists\n"
    "\n"
    "Other options:\n"
    "  --config FILE        numbers find, add and remove, badlist test, add and remove:\n"
    "                       the node's configuration, whose door's way of forming and\n"
    "                       dialling numbers is followed (tn.cfg here when there is one)\n"
    "  --wait SECONDS       how long to wait for another program's lock on the file (10)\n"
    "  --by day|month       log report: count per day or per month (month)\n"
    "  --since DATE         log report: from DATE on, YYYY-MM-DD or YYYY-MM\n"
    "  --csv                log report: comma-separated values\n"
    "  -h, --help           show this text; after a command, that command's usage\n"
    "  -V, --version        show the version and the licence\n"
    "\n"
    "Exit status: 0 done, 1 failed (the file unchanged), 2 a wrong command line.\n"
    "numbers find and badlist test: 0 found, 1 not found, 2 any error.\n";

std::string SynopsisLine(const Subcommand& command) {
  return std::string("tornelle-admin ") + command.group + " " + command.action + " " +
         command.synopsis;
}

// "Options: --wait SECONDS, ..." for a command's usage, or nothing.
std::string OptionsLine(const Subcommand& command) {
  std::string line;
  for (const OptionSpec& spec : command.options) {
    // The first option brings the heading, later ones a comma: numbers find gives "Options: --wait
    // VALUE, --config VALUE".
    line += (line.empty() ? "Options: --" : ", --") + std::string(spec.name) +
            (spec.value == OptionValue::kNone ? "" : " VALUE");
  }
  // A command without options of its own, such as dropfile show, gets no line at all.
  return line.empty() ? "" : line + " (tornelle-admin --help tells them)\n";
}

std::string VersionText() {
  return std::string("tornelle-admin ") + TORNELLE_VERSION +
         "\n"
         "Copyright (c) 2026 The Tornelle developers.\n"
         "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n";
}

// Gives the exit code back, so that a caller can complain and leave in one return statement.
int UsageError(AdminContext& context, const std::string& text) {
  Complain(context, text, kAdminUsage);
  context.err << "Try 'tornelle-admin --help' for more information.\n";
  return kAdminUsage;
}

// `word` was meant to be one of `known`; the complaint says which.
int UnknownWord(AdminContext& context, const std::string& what, const std::string& word,
                const std::vector<std::string_view>& known) {
  const std::string nearest = NearestWord(word, known);
  return UsageError(context, "unknown " + what + " '" + word + "'" +
                                 (nearest.empty() ? "" : "; did you mean '" + nearest + "'?"));
}

// --wait SECONDS into the context; false after a complaint.
bool TakeWait(AdminContext& context, const CommandArgs& args) {
  // Without the option, lock_wait keeps the value the context came with.
  if (!args.Has("wait")) {
    return true;
  }
  const std::string text = args.Value("wait");
  double seconds = -1;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be used up, so "5s" is refused because reading stops at the "s". The test
  // is written !(seconds >= 0) because from_chars also accepts "nan", which fails every comparison
  // and would slip past seconds < 0. The limit of one day also turns away "inf" and keeps the
  // product below in range for lround.
  if (text.empty() || error != std::errc() || stop != text.data() + text.size() ||
      !(seconds >= 0) || seconds > 86400) {
    UsageError(context, "--wait \"" + text + "\" is no number of seconds");
    return false;
  }
  // Rounded to whole milliseconds: 0.5 becomes 500, and 0.0004 becomes 0, which is accepted just
  // as a plain 0 is.
  context.lock_wait = std::chrono::milliseconds(std::lround(seconds * 1000));
  return true;
}

int RunSubcommand(AdminContext& context, const Subcommand& command,
                  const std::vector<std::string>& words) {
  // A copy, since --help is added to it and the table is const. The `spec` of each option read is
  // an index into this list, so the list must not change after the reading.
  std::vector<OptionSpec> specs = command.options;
  specs.push_back(kHelp);
  ReadOptions read = ReadCommandOptions(words, specs);
  if (!read.error.empty()) {
    return UsageError(context, read.error);
  }
  CommandArgs args;
  args.operands = std::move(read.operands);
  for (const GivenOption& given : read.given) {
    // Help is answered before operands are counted, so "numbers find --help" works without a file
    // or a number.
    if (specs[given.spec].name == kHelp.name) {
      context.out << "Usage: " << SynopsisLine(command) << "\n  " << command.what << "\n"
                  << OptionsLine(command);
      return kAdminOk;
    }
    // A flag has no value and is stored as an empty string; its key alone tells that it was given.
    // An option given twice keeps the later value.
    args.options[specs[given.spec].name] = given.value.value_or("");
  }
  if (args.operands.size() < command.least) {
    return UsageError(context, std::string("missing operand: ") + command.group + " " +
                                   command.action + " " + command.synopsis);
  }
  // The first operand too many is the one at index `most`: with three operands, numbers find (at
  // most 2) names operands[2].
  if (args.operands.size() > command.most) {
    return UsageError(context, "extra operand '" + args.operands[command.most] + "'");
  }
  // TakeWait has already complained, so only the code is returned here.
  if (!TakeWait(context, args)) {
    return kAdminUsage;
  }
  return command.run(context, args);
}

}  // namespace

std::string AdminUsage() {
  std::string usage =
      "Usage: tornelle-admin COMMAND ACTION ARGUMENT... [OPTION]...\n"
      "Makes, reads and mends the files of the Tornelle call-back door.\n\n";
  for (const Subcommand& command : Subcommands()) {
    usage += "  " + SynopsisLine(command) + "\n      " + command.what + "\n";
  }
  return usage + kUsageTail;
}

int RunAdmin(AdminContext& context, const std::vector<std::string>& args) {
  if (args.empty()) {
    return UsageError(context, "no command given");
  }
  const std::string& group = args[0];
  // A leading dash means that no command was named, so all the words are read against the
  // program's own two options.
  if (group.starts_with("-")) {
    const std::vector<OptionSpec> specs = {kHelp,
                                           {.name = "version", .short_name = 'V', .final = true}};
    ReadOptions read = ReadCommandOptions(args, specs);
    if (!read.error.empty()) {
      return UsageError(context, read.error);
    }
    // Must come before front() below, which needs at least one element.
    if (read.given.empty()) {
      return UsageError(context, "no command given");
    }
    // Index 0 is kHelp in the list above, so the order of that list matters. Only the first option
    // given counts.
    context.out << (read.given.front().spec == 0 ? AdminUsage() : VersionText());
    return kAdminOk;
  }
  // The views point at the string literals of the table, so they outlast this call. For "numbers",
  // `groups` becomes dropfile, numbers, badlist, log and `actions` becomes list, find, add,
  // remove.
  std::vector<std::string_view> groups, actions;
  for (const Subcommand& command : Subcommands()) {
    if (groups.empty() || groups.back() != command.group) {
      groups.emplace_back(command.group);
    }
    if (command.group == group) {
      actions.emplace_back(command.action);
    }
  }
  // Each group has at least one row, so an empty list means that the group itself is unknown.
  if (actions.empty()) {
    return UnknownWord(context, "command", group, groups);
  }
  // The action must follow the group directly: "numbers --wait 5 find" is refused here, while
  // options after the action are left to RunSubcommand.
  if (args.size() < 2 || args[1].starts_with("-")) {
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
      for (const Subcommand& command : Subcommands()) {
        if (command.group == group) {
          context.out << "Usage: " << SynopsisLine(command) << "\n";
        }
      }
      return kAdminOk;
    }
    return UsageError(context, "no action given after '" + group + "'");
  }
  for (const Subcommand& command : Subcommands()) {
    if (command.group == group && command.action == args[1]) {
      // Both words are known to be there by now, so begin() + 2 is at most end(); the command gets
      // just what follows its action.
      return RunSubcommand(context, command, {args.begin() + 2, args.end()});
    }
  }
  // Only this group's actions are offered, so a suggestion is never an action that the group
  // lacks.
  return UnknownWord(context, group + " action", args[1], actions);
}

}  // namespace tornelle
