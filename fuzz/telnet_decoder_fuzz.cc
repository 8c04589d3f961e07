// The receive side of the network serial port fed any byte stream: however
// the stream is cut into reads the decoder finds the same data and the same
// commands, never more data than arrived, and subcommands within their
// limit; data it encodes itself comes back unchanged.
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/model/telnet_codec.h"

using namespace tornelle;

namespace {

struct Decoded {
  std::vector<uint8_t> data;
  std::vector<TelnetCommand> commands;
};

// Feeds the stream in reads of the sizes `cuts` gives, round and round.
Decoded DecodeInReads(const uint8_t* bytes, size_t size, const std::vector<size_t>& cuts) {
  TelnetDecoder decoder;
  Decoded out;
  size_t pos = 0;
  for (size_t i = 0; pos < size; ++i) {
    size_t n = cuts.empty() ? size : std::min(size - pos, cuts[i % cuts.size()]);
    decoder.Feed(bytes + pos, n, &out.data, &out.commands);
    pos += n;
  }
  return out;
}

}  // namespace

FUZZ_TARGET(telnet_decoder) {
  if (size == 0) return;
  const std::vector<size_t> cuts = {static_cast<size_t>(data[0] % 7) + 1, 1,
                                    static_cast<size_t>(data[0] / 7) + 1};
  const Decoded whole = DecodeInReads(data, size, {});
  const Decoded pieces = DecodeInReads(data, size, cuts);
  FUZZ_CHECK(whole.data == pieces.data);
  FUZZ_CHECK(whole.commands == pieces.commands);
  FUZZ_CHECK(whole.data.size() <= size);
  for (const TelnetCommand& command : whole.commands) {
    FUZZ_CHECK(command.payload.size() <= TelnetDecoder::kMaxPayload);
    (void)NotifiedModemState(command);
  }

  std::vector<uint8_t> encoded;
  for (size_t i = 0; i < size; ++i) AppendTelnetData(data[i], &encoded);
  const Decoded round = DecodeInReads(encoded.data(), encoded.size(), cuts);
  FUZZ_CHECK(round.commands.empty());
  FUZZ_CHECK(round.data == std::vector<uint8_t>(data, data + size));
}
