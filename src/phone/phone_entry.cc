#include "phone/phone_entry.h"

#include "phone/phone_rules.h"
#include "port/fossil_port.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string AfterLineEnd(std::string_view text) {
  return std::string(kLineEnd) + std::string(text);
}

// The line without its last character: the CR that closed it, or the 16th
// character of a line that reached the limit.
std::string WithoutLastChar(std::string line) {
  if (!line.empty()) {
    line.pop_back();
  }
  return line;
}

char FirstChar(const std::string& line) { return line.empty() ? 0 : line.front(); }

// Asks for the number once; true with `number` set when the caller
// confirmed a number that keeps the rules.
bool AskOnce(Run& run, std::string* number) {
  SendBoth(run, AfterLineEnd("Enter New Phone Number: "));
  *number = WithoutLastChar(ReadLine(run));
  SendBoth(run, AfterLineEnd("You entered ") + *number);
  SendBoth(run, AfterLineEnd("Is this correct? "));
  char answer = FirstChar(ReadLine(run));
  // The rules are tested after the question, whatever the answer was.
  if (StartsWithOne(*number)) {
    SendBoth(run, AfterLineEnd(kTypedStartsWithOne));
    answer = 'N';
  } else if (!IsDialSafe(*number)) {
    SendBoth(run, AfterLineEnd(kTypedNotDialSafe));
    answer = 'N';
  }
  return answer == 'Y';
}

}  // namespace

std::string EditPhoneNumber(Run& run) {
  std::string number;
  while (!AskOnce(run, &number)) {
  }
  if (run.Config.EditPermanent) {
    SendBoth(run, AfterLineEnd("Your DATA Phone number will be changed permanently to ") + number);
    DrainOutput(run);
    run.ExitInfo.SetDataPhone(number);
  }
  return number;
}

}  // namespace tornelle
