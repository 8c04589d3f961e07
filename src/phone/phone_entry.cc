#include "phone/phone_entry.h"

#include "phone/phone_number.h"
#include "phone/phone_rules.h"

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

// The notice for a typed number that is no phone number; empty for one
// that is (or for an empty one, which is no choice at all).
std::string_view RefusalOf(std::string_view number) {
  if (number.empty()) {
    return {};
  }
  switch (FaultOf(number)) {
    case NumberFault::kNotDialSafe:
      return kTypedNotDialSafe;
    case NumberFault::kWrongLength:
      return kTypedWrongLength;
    case NumberFault::kFirstDigitZero:
      return kTypedStartsWithZero;
    case NumberFault::kFirstDigitOne:
      return kTypedStartsWithOne;
    case NumberFault::kNone:
      break;
  }
  return {};
}

// Asks for the number once; true with `number` set when the caller
// confirmed a number that keeps the rules.
bool AskOnce(Dialogue& dialogue, std::string* number) {
  dialogue.SendBoth(AfterLineEnd("Enter New Phone Number: "));
  *number = WithoutLastChar(dialogue.ReadLine());
  dialogue.SendBoth(AfterLineEnd("You entered ") + Quoted{*number});
  dialogue.SendBoth(AfterLineEnd("Is this correct? "));
  char answer = FirstChar(dialogue.ReadLine());
  // The rules are tested after the question, whatever the answer was.
  const std::string_view refusal = RefusalOf(*number);
  if (!refusal.empty()) {
    dialogue.SendBoth(AfterLineEnd(refusal));
    answer = 'N';
  }
  return answer == 'Y';
}

}  // namespace

std::string EditPhoneNumber(Dialogue& dialogue, const DoorConfig& config, ExitInfoRecord& caller) {
  std::string number;
  while (!AskOnce(dialogue, &number)) {
  }
  if (config.EditPermanent) {
    // The number as it is dialled and recorded, in a form that fits the
    // record's 12 characters.
    const std::string kept = ShownNumber(NormalisedNumber(number, OwnAreaCode(config)));
    dialogue.SendBothAndDrain(
        AfterLineEnd("Your DATA Phone number will be changed permanently to ") + kept);
    caller.SetDataPhone(kept);
  }
  return number;
}

}  // namespace tornelle
