// The bad-number list: a text file of number beginnings the board refuses
// to call back, kept by the sysop (and added to by the voice lockout). Lines
// end in CR LF or LF. A line written as a number, that is of digits, blanks,
// "-", "(" and ")" only and with at least one digit, refuses every number
// whose digits begin with the line's digits, however either is written:
// "217-555" refuses "(217) 555-1234" and "2175551234". Any other line (the
// header, a note of the sysop's) refuses a number that begins with the line
// exactly as it is stored: blanks and letter case count, and an empty line
// refuses every number.
//
// The list is read in blocks and looked at as it streams by, so memory
// stays flat however long the list is, and a list is screened in about the
// time it takes to read it.
#ifndef TORNELLE_PHONE_BAD_NUMBER_H_
#define TORNELLE_PHONE_BAD_NUMBER_H_

#include <string>
#include <string_view>

#include "phone/line_start_filter.h"
#include "run/run.h"

namespace tornelle {

/// The first line of a list the door creates, 50 characters, without its
/// CR LF.
std::string BadListHeader();

/// Looks for a line that refuses one number in a list handed over in
/// pieces of any size: a line may begin in one piece and end in another.
class BadListScan {
 public:
  explicit BadListScan(std::string_view number);
  /// Looks at the next piece of the list; true once a line refused the
  /// number (the rest of the list need not be read).
  bool Feed(std::string_view piece);
  /// Ends the list (its last line may lack a line end); true when a line
  /// refused the number.
  bool Finish();

 private:
  void StartLine();
  void Take(char c);
  bool LineRefuses() const;
  // Whether the line so far can still refuse the number.
  bool Alive() const { return text_agrees_ || (number_line_ && digits_agree_); }

  std::string number_;
  std::string digits_;
  // Finds the next line that may refuse the number: one that begins with
  // the number's first byte, its first digit, a separator, or that is empty.
  LineStartFilter next_line_;
  bool refused_ = false;
  // The line being read: whether it has a byte yet, and a CR that ends it
  // if a line end follows.
  bool in_line_ = false;
  bool pending_cr_ = false;
  // As text: its length, and whether it is a beginning of the number.
  size_t length_ = 0;
  bool text_agrees_ = true;
  // As a number: whether it is written as one, its digits so far, and
  // whether they begin the number's digits.
  bool number_line_ = true;
  size_t line_digits_ = 0;
  bool digits_agree_ = true;
};

/// True when a line of `list` (the whole file) refuses `number`.
bool BadListHolds(std::string_view list, std::string_view number);

/// With BADNUMBER set: ends the run with exit code 11 when SelectedNumber
/// is refused by a line of the list; creates a missing list holding only
/// the header; a list that can be neither read nor created, or that is not
/// a regular file, takes the open-failure ending (exit code 1). Returns
/// otherwise.
void CheckBadNumber(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_BAD_NUMBER_H_
