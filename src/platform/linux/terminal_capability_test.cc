/*
 * Runs TerminalCanShowScreen under five settings of TERM and checks both the answer and the exact
 * reason text, which must stay empty on success; xterm, vt100 and dumb need entries in the
 * machine's terminfo database.
 */
#include "platform/linux/terminal_capability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tornelle {
namespace {

// Sets TERM for one case and puts it back afterwards.
class TermVariable {
 public:
  explicit TermVariable(const char* value) {
    if (const char* old = getenv("TERM")) {
      // Copied at once, because the pointer from getenv may go stale when TERM is changed below.
      saved_ = old;
    }
    if (value == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", value, 1);
    }
  }
  ~TermVariable() {
    if (saved_) {
      setenv("TERM", saved_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  TermVariable(const TermVariable&) = delete;
  TermVariable& operator=(const TermVariable&) = delete;

 private:
  // Empty means TERM was not set at all, which the destructor must tell apart from set but blank.
  std::optional<std::string> saved_;
};

TEST(TerminalCapabilityTest, OnlyATerminalThatPlacesTheCursorShowsTheScreen) {
  struct Case {
    const char* term;
    bool can;
    std::string error;
  };
  for (const Case& c : {
           Case{"xterm", true, ""},
           Case{"vt100", true, ""},
           Case{"dumb", false, "the terminal (TERM=dumb) cannot place the cursor"},
           Case{"no-such-terminal", false, "cannot drive the terminal (TERM=no-such-terminal)"},
           Case{nullptr, false, "TERM is not set, so the terminal is unknown"},
       }) {
    SCOPED_TRACE(c.term == nullptr ? "unset" : c.term);
    TermVariable term(c.term);
    std::string error;
    EXPECT_EQ(TerminalCanShowScreen(&error), c.can);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace tornelle
