// The wait after a dial command fed any modem replies, at any moments,
// with carrier rising at any moment or never: it returns within its time
// with a connection only when carrier is up, or ends the run as a voice
// answer only when a bad-number list is configured.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "modem/modem.h"
#include "port/line.h"

using namespace tornelle;

FUZZ_TARGET(await_connection) {
  fuzz::InputReader in(data, size);
  fuzz::FuzzRun f;
  const uint8_t timeout = in.Byte() % 16;
  const uint8_t options = in.Byte();
  const double carrier_at = in.Byte() / 8.0;
  f.run.Config.MODEMTIMEOUT = timeout;
  if (options & 1) {
    f.run.Config.BADNUMBER = "bad.lst";
    f.run.Config.BadNumberGiven = true;
  }
  f.run.Call.SelectedNumber = "555-1234";
  f.run.Call.DialString = "5551234";
  f.fake.port.SetCarrier(false);
  f.run.line.OpenPort(f.run.Platform.ports, PortDeviceName(f.run.Config));
  if (options & 2) f.fake.port.SetCarrierAt(Seconds(carrier_at), true);
  double at = 0;
  while (!in.empty()) {
    at += in.Byte() / 16.0;
    f.fake.port.ArriveAt(Seconds(at), in.Take(in.Byte() % 32));
  }
  // The wait lasts its time-out, a few seconds of carrier settling and the
  // ticks of a reply at most; far beyond that it hangs.
  f.fake.clock.SetLimit(Seconds(timeout + 60.0));
  Modem modem(f.run.line, f.run.dialogue, f.run.waiter, f.fake.clock, f.platform.files,
              f.run.Config);
  CallState state;
  state.Attempts = 1;
  int code = EndingOf(f.run, [&] { modem.AwaitConnection(f.run.Call.SelectedNumber, state); });
  if (code != -1) {
    FUZZ_CHECK(code == kExitVoice && (options & 1));
    return;
  }
  FUZZ_CHECK(state.Connected == 0 || state.Connected == 1);
  // Every reply pass with "NO DIAL TONE" takes one back, so several in one
  // wait leave fewer; nothing adds one.
  FUZZ_CHECK(state.Attempts <= 1);
  if (state.Connected == 1) FUZZ_CHECK(f.fake.port.Carrier());
}
