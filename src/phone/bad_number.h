// The bad-number list: a text file of number beginnings the board refuses
// to call back, kept by the sysop (and added to by the voice lockout). Lines
// end in CR LF or LF. A line written as a number, that is of digits, blanks,
// "-", "(" and ")" only and with at least one digit, refuses a number when
// its digits begin the number the screening settled (phone_number.h), the
// number's local seven digits, or the digits the call-back dials, however
// either is written: on a board in area code 217, "217-555" refuses
// "(217) 555-1234" and "555-1234"; "976" refuses "217-976-1234"; "1-900"
// refuses "900-555-1234", which is dialled 19005551234. Any other line (the
// header, a note of the sysop's) refuses a number that begins with the line
// exactly as it was typed or chosen: blanks and letter case count, and an
// empty line refuses every number.
//
// Whatever the list holds, a number the board never dials (phone_rules.h:
// one that is no phone number, a service or emergency number) is refused
// the same way, before anything else is looked at.
//
// The list is read in blocks and looked at as it streams by, so memory
// stays flat however long the list is, and a list is screened in about the
// time it takes to read it.
#ifndef TORNELLE_PHONE_BAD_NUMBER_H_
#define TORNELLE_PHONE_BAD_NUMBER_H_

#include <string>
#include <string_view>
#include <vector>

#include "phone/line_start_filter.h"
#include "phone/screening.h"
#include "platform/file_system.h"
#include "run/door_config.h"

namespace tornelle {

/// The first line of a list the door creates, 50 characters, without its
/// CR LF.
std::string BadListHeader();

/// At most this many digit strings are compared with each line.
inline constexpr size_t kMostDigitForms = 3;

/// Looks for a line that refuses one number in a list handed over in
/// pieces of any size: a line may begin in one piece and end in another.
class BadListScan {
 public:
  /// The number as it was written, `text`, is compared with the lines that
  /// are not numbers; the digit strings it is known by, `forms` (at most
  /// kMostDigitForms, further ones are dropped), with the lines that are.
  BadListScan(std::string_view text, std::vector<std::string> forms);
  /// Looks at the next piece of the list; true once a line refused the
  /// number (the rest of the list need not be read).
  bool Feed(std::string_view piece);
  /// Ends the list (its last line may lack a line end); true when a line
  /// refused the number.
  bool Finish();

 private:
  using FormSet = unsigned;  // a bit for each of forms_

  void StartLine();
  void Take(char c);
  bool LineRefuses() const;
  // Whether the line so far can still refuse the number.
  bool Alive() const { return text_agrees_ || (number_line_ && forms_agree_ != 0); }

  std::string text_;
  std::vector<std::string> forms_;
  FormSet all_forms_;
  // Finds the next line that may refuse the number: one that begins with
  // the text's first byte, a form's first digit, a separator, or that is
  // empty.
  LineStartFilter next_line_;
  bool refused_ = false;
  // The line being read: whether it has a byte yet, and a CR that ends it
  // if a line end follows.
  bool in_line_ = false;
  bool pending_cr_ = false;
  // As text: its length, and whether it is a beginning of the text.
  size_t length_ = 0;
  bool text_agrees_ = true;
  // As a number: whether it is written as one, its digits so far, and the
  // forms they begin.
  bool number_line_ = true;
  size_t line_digits_ = 0;
  FormSet forms_agree_ = 0;
};

/// The digit strings the screening compares for the normalised `number`:
/// the number and its local seven digits.
std::vector<std::string> ScreeningForms(std::string_view number);

/// True when a line of `list` (the whole file) refuses the number written
/// `text` and known by `forms`, as BadListScan reads it.
bool BadListHolds(std::string_view list, std::string_view text,
                  const std::vector<std::string>& forms);

/// How one line of the list refuses numbers.
enum class BadLineForm {
  kDigits,      ///< written as a number: by its digits, as BadListScan compares them
  kText,        ///< the numbers that begin with it exactly as it is stored
  kEverything,  ///< an empty line: every number
};
/// The form of `line`, a line of the list without its line end.
BadLineForm FormOfBadLine(std::string_view line);
/// True when `line`, a line of the list without its line end, refuses the
/// number written `text` and known by `forms`, as BadListScan reads it.
bool BadLineRefuses(std::string_view line, std::string_view text,
                    const std::vector<std::string>& forms);

/// Adds `line` to the list `name` as a line of its own, in one write so
/// that no other node's line comes between; a missing list is created.
/// False with the reason when it cannot be written.
bool AppendBadListLine(FileSystem& files, const std::string& name, std::string_view line,
                       std::string* error);
/// The same for the normalised `number` as the voice lockout bars it: as
/// dialled and recorded (ShownNumber).
bool AppendToBadList(FileSystem& files, const std::string& name, std::string_view number,
                     std::string* error);

/// Ends the run as a bad number (exit code 11) when the `selected` number is
/// one the board never dials (IsNeverDialled), with or without BADNUMBER.
/// Returns otherwise.
void CheckNeverDialled(const std::string& selected);
/// With `config`'s BADNUMBER set: ends the run with exit code 11 when a line
/// of the list refuses the `selected` number, the screened number or its
/// local part; creates a missing list holding only the header; a list that
/// can be neither read nor created, or that is not a regular file, takes the
/// open-failure ending (exit code 1). Returns otherwise.
void CheckBadNumber(FileSystem& files, const DoorConfig& config, const std::string& selected);
/// Once the call's dial string is settled: the same for its digits, when
/// they are neither the screened number nor its local part (a long-distance
/// call), which CheckBadNumber compared already. A missing list is not
/// created.
void CheckBadDialString(FileSystem& files, const DoorConfig& config, const Screening& call);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_BAD_NUMBER_H_
