#include "phone/phone_menu.h"

#include <array>

#include "console/status_screen.h"
#include "phone/phone_entry.h"
#include "phone/phone_rules.h"
#include "port/line.h"
#include "run/ending.h"
#include "support/text.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kUnusable = 'x';
constexpr std::array<std::string_view, 3> kCountPhrase = {"", " one phone number ",
                                                          " two phone numbers "};
constexpr std::array<std::string_view, 3> kChoicePrompt = {"", "<1,A,E>:", "<1,2,A,E>:"};

std::string Line(std::string_view text) { return std::string(kLineEnd) + std::string(text); }

void ShowMenu(Run& run, const std::vector<std::string>& offered) {
  const size_t count = offered.size();
  run.dialogue.SendBothAndDrain(Line("I have") + std::string(kCountPhrase[count]) +
                                "for you:" + std::string(kLineEnd));
  for (size_t i = 0; i < count; ++i) {
    run.dialogue.SendBothAndDrain(Line("<") + std::to_string(i + 1) + "> " + Quoted{offered[i]});
  }
  run.dialogue.SendBothAndDrain(Line("<A> Abort Validation Procedure") + std::string(kLineEnd));
  if (run.Config.EditAllowed) {
    run.dialogue.SendBothAndDrain("<E> Edit Phone #" + std::string(kLineEnd));
  }
  run.dialogue.SendBothAndDrain(Line("Select a Phone Number or Option: ") +
                                std::string(kChoicePrompt[count]) + " ");
}

// Shows the menu and reads one answer; a number beyond those offered is
// made unusable, like any character the menu does not know.
char AskChoice(Run& run, const std::vector<std::string>& offered) {
  ShowMenu(run, offered);
  std::string line = run.dialogue.ReadLine();
  char choice = line.empty() ? 0 : line.front();
  int value = choice >= '0' && choice <= '9' ? choice - '0' : 0;
  if (choice != 'A' && choice != 'E' && value > static_cast<int>(offered.size())) {
    choice = kUnusable;
  }
  run.dialogue.SendBoth(kLineEnd);
  return choice;
}

bool IsUsable(char choice) {
  return choice == '1' || choice == '2' || choice == 'A' || choice == 'E';
}

// A number on file that a modem may obey, or whose first digit after the
// long-distance 1 is a 1, is refused with its message. Any other fault is
// left to the screening, which refuses it as a bad number.
std::string CheckedNumberOnFile(Run& run, const std::string& number) {
  switch (FaultOf(number)) {
    case NumberFault::kNotDialSafe:
      run.dialogue.SendBoth(Line(kChosenNotDialSafe));
      return "";
    case NumberFault::kFirstDigitOne:
      run.dialogue.SendBoth(Line(kChosenStartsWithOne));
      return "";
    default:
      return number;
  }
}

void RefuseEditing(Run& run) {
  run.dialogue.SendBothAndDrain("Option Not Available!");
  run.line.SendModem("\a");
  run.line.DrainOutput();
  WaitSeconds(run.Platform.clock, 1);
}

// Acts on a usable choice; returns the number chosen, empty for none.
std::string ActOn(Run& run, char choice, const std::vector<std::string>& offered) {
  switch (choice) {
    case '1':
    case '2':
      return CheckedNumberOnFile(run, offered[choice - '1']);
    case 'A':
      throw RunEnded(Ending::kUserAbort);
    default:
      if (!run.Config.EditAllowed) {
        RefuseEditing(run);
        return "";
      }
      return EditPhoneNumber(run);
  }
}

}  // namespace

std::vector<std::string> OfferedNumbers(const Run& run) {
  std::vector<std::string> offered;
  for (const std::string& value : run.Config.QuickPhones) {
    if (offered.size() == kChoicePrompt.size() - 1) {
      break;
    }
    std::string slot = value;
    UpperCase(slot);
    if (slot == "HOMEPHONE") {
      slot = run.ExitInfo.HomePhone();
    }
    if (slot == "DATAPHONE") {
      slot = run.ExitInfo.DataPhone();
    }
    offered.push_back(slot);
  }
  return offered;
}

std::string PhoneMenu(Run& run) {
  run.dialogue.SendBothAndDrain(std::string(kLineEnd));
  run.line.CheckCarrier();
  const std::vector<std::string> offered = OfferedNumbers(run);
  run.SelectedNumber.clear();
  while (run.SelectedNumber.empty()) {
    char choice = 0;
    while (!IsUsable(choice)) {
      choice = AskChoice(run, offered);
    }
    run.SelectedNumber = ActOn(run, choice, offered);
  }
  return run.SelectedNumber;
}

void HandOverNumber(Run& run) {
  run.DialString = run.SelectedNumber;
  run.status.ShowPhoneField(run.SelectedNumber);
  run.line.CheckCarrier();
}

}  // namespace tornelle
