#include "phone/phone_menu.h"

#include <array>

#include "phone/phone_entry.h"
#include "phone/phone_rules.h"
#include "run/ending.h"
#include "support/text.h"
#include "support/timing.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Must stay a character that IsUsable refuses, or the menu would act on it.
constexpr char kUnusable = 'x';
// Indexed by how many numbers are offered, 0 to 2, like kChoicePrompt below; the two tables must
// grow together.
constexpr std::array<std::string_view, 3> kCountPhrase = {"", " one phone number ",
                                                          " two phone numbers "};
constexpr std::array<std::string_view, 3> kChoicePrompt = {"", "<1,A,E>:", "<1,2,A,E>:"};

std::string AfterLineEnd(std::string_view text) {
  return std::string(kLineEnd) + std::string(text);
}

bool IsUsable(char choice) {
  return choice == '1' || choice == '2' || choice == 'A' || choice == 'E';
}

// The menu while it is shown: what it talks through and what it offers.
class Menu {
 public:
  Menu(Dialogue& dialogue, Line& line, Clock& clock, const DoorConfig& config,
       ExitInfoRecord& caller)
      : dialogue_(dialogue),
        line_(line),
        clock_(clock),
        config_(config),
        caller_(caller),
        offered_(OfferedNumbers(config, caller)) {}

  // Asks until the caller makes a usable choice and acts on it; the number
  // chosen, empty for none.
  std::string Choose() {
    char choice = 0;
    while (!IsUsable(choice)) {
      choice = AskChoice();
    }
    return ActOn(choice);
  }

 private:
  void Show() {
    const size_t count = offered_.size();
    dialogue_.SendBothAndDrain(AfterLineEnd("I have") + std::string(kCountPhrase[count]) +
                               "for you:" + std::string(kLineEnd));
    for (size_t i = 0; i < count; ++i) {
      dialogue_.SendBothAndDrain(AfterLineEnd("<") + std::to_string(i + 1) + "> " +
                                 Quoted{offered_[i]});
    }
    dialogue_.SendBothAndDrain(AfterLineEnd("<A> Abort Validation Procedure") +
                               std::string(kLineEnd));
    if (config_.EditAllowed) {
      dialogue_.SendBothAndDrain("<E> Edit Phone #" + std::string(kLineEnd));
    }
    dialogue_.SendBothAndDrain(AfterLineEnd("Select a Phone Number or Option: ") +
                               std::string(kChoicePrompt[count]) + " ");
  }

  // Shows the menu and reads one answer; a number beyond those offered is
  // made unusable, like any character the menu does not know.
  char AskChoice() {
    Show();
    std::string line = dialogue_.ReadLine();
    char choice = line.empty() ? 0 : line.front();
    int value = choice >= '0' && choice <= '9' ? choice - '0' : 0;
    if (choice != 'A' && choice != 'E' && value > static_cast<int>(offered_.size())) {
      choice = kUnusable;
    }
    dialogue_.SendBoth(kLineEnd);
    return choice;
  }

  // A number on file that a modem may obey, or whose first digit after the
  // long-distance 1 is a 1, is refused with its message. Any other fault is
  // left to the screening, which refuses it as a bad number.
  std::string CheckedNumberOnFile(const std::string& number) {
    switch (FaultOf(number)) {
      case NumberFault::kNotDialSafe:
        dialogue_.SendBoth(AfterLineEnd(kChosenNotDialSafe));
        return "";
      case NumberFault::kFirstDigitOne:
        dialogue_.SendBoth(AfterLineEnd(kChosenStartsWithOne));
        return "";
      default:
        return number;
    }
  }

  void RefuseEditing() {
    dialogue_.SendBothAndDrain("Option Not Available!");
    line_.SendModem("\a");
    line_.DrainOutput();
    WaitSeconds(clock_, 1);
  }

  // Acts on a usable choice; returns the number chosen, empty for none.
  std::string ActOn(char choice) {
    switch (choice) {
      case '1':
      case '2':
        return CheckedNumberOnFile(offered_[choice - '1']);
      case 'A':
        throw RunEnded(Ending::kUserAbort);
      default:
        if (!config_.EditAllowed) {
          RefuseEditing();
          return "";
        }
        return EditPhoneNumber(dialogue_, config_, caller_);
    }
  }

  Dialogue& dialogue_;
  Line& line_;
  Clock& clock_;
  const DoorConfig& config_;
  ExitInfoRecord& caller_;
  const std::vector<std::string> offered_;
};

}  // namespace

std::vector<std::string> OfferedNumbers(const DoorConfig& config, const ExitInfoRecord& caller) {
  std::vector<std::string> offered;
  for (const std::string& value : config.QuickPhones) {
    if (offered.size() == kChoicePrompt.size() - 1) {
      break;
    }
    std::string slot = value;
    UpperCase(slot);
    if (slot == "HOMEPHONE") {
      slot = caller.HomePhone();
    }
    if (slot == "DATAPHONE") {
      slot = caller.DataPhone();
    }
    offered.push_back(slot);
  }
  return offered;
}

std::string PhoneMenu(Dialogue& dialogue, Line& line, Clock& clock, const DoorConfig& config,
                      ExitInfoRecord& caller) {
  dialogue.SendBothAndDrain(std::string(kLineEnd));
  line.CheckCarrier();
  Menu menu(dialogue, line, clock, config, caller);
  std::string chosen;
  while (chosen.empty()) {
    chosen = menu.Choose();
  }
  return chosen;
}

Screening HandOverNumber(const std::string& number, StatusScreen& status, Line& line) {
  status.ShowPhoneField(number);
  line.CheckCarrier();
  return Screening{number, number, 0};
}

}  // namespace tornelle
