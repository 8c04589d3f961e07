// Line input fed any caller bytes (IAC, Telnet commands, NUL, escape
// sequences, backspaces), arriving at any moments, with carrier dropping at
// any moment or never: every answer is at most 16 characters, upper-cased,
// and ends in CR unless it is 16 long; a run that ends, ends on inactivity
// or the lost carrier.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "port/line.h"
#include "terminal/dialogue.h"

using namespace tornelle;

FUZZ_TARGET(line_input) {
  fuzz::InputReader in(data, size);
  fuzz::FuzzRun f;
  const uint8_t options = in.Byte();
  const Echo echo = (options & 1) ? Echo::kMasked : Echo::kPlain;
  if (options & 2) f.fake.port.SetCarrierAt(Seconds(in.Byte()), false);
  f.run.line.OpenPort(f.run.Platform.ports, PortDeviceName(f.run.Config));
  double at = 0;
  while (!in.empty()) {
    at += in.Byte() / 4.0;
    f.fake.port.ArriveAt(Seconds(at), in.Take(in.Byte() % 40));
  }
  for (int question = 0; question < 24; ++question) {
    std::string line;
    int code = EndingOf(f.run, [&] { line = f.run.dialogue.ReadLine(echo); });
    if (code != -1) {
      FUZZ_CHECK(code == kExitInactivity || code == kExitCarrierLost);
      return;
    }
    FUZZ_CHECK(!line.empty() && line.size() <= 16);
    FUZZ_CHECK(line.back() == '\r' || line.size() == 16);
    for (char c : line) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  }
}
