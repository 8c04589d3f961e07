/*
 * Checks the Telnet encoders, the decoder and the two readers of com port answers against byte
 * sequences written out by hand, then against random streams. DecodeInPieces stands in for a
 * connection that delivers a stream in short reads, with one decoder carrying its state from piece
 * to piece. The random test encodes with the Append functions and decodes the result, so it shows
 * that the two directions agree, while the fixed sequences pin down the actual bytes.
 */
#include "platform/model/telnet_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tornelle {
namespace {

using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using Bytes = std::vector<uint8_t>;

// Gathers what all Feed calls of one stream append, so the expected values do not depend on where
// the stream was cut.
struct Decoded {
  Bytes data;
  std::vector<TelnetCommand> commands;
};

// Feeds `stream` cut into pieces of `piece` bytes.
Decoded DecodeInPieces(const Bytes& stream, size_t piece) {
  TelnetDecoder decoder;
  Decoded out;
  // `piece` must be at least 1, or the loop would not advance. The last piece may be shorter.
  for (size_t at = 0; at < stream.size(); at += piece) {
    size_t size = std::min(piece, stream.size() - at);
    decoder.Feed(stream.data() + at, size, &out.data, &out.commands);
  }
  return out;
}

TEST(TelnetCodecTest, DataIacIsDoubled) {
  Bytes out;
  for (uint8_t byte : {0x00, 0x41, 0xFF, 0x0D, 0xFF}) {
    AppendTelnetData(byte, &out);
  }
  EXPECT_EQ(out, (Bytes{0x00, 0x41, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF}));
}

TEST(TelnetCodecTest, ComPortCommandsDoubleIacInTheirValue) {
  Bytes out;
  // The rate is picked for its low byte, 0xFF, which has to appear twice on the wire while the
  // other three bytes appear once.
  AppendComPort(rfc2217::kSetBaudRate, BaudRateValue(0x0001C2FF), &out);
  EXPECT_EQ(out, (Bytes{kIac, kSb, 44, 1, 0x00, 0x01, 0xC2, 0xFF, 0xFF, kIac, kSe}));
  EXPECT_EQ(BaudRateValue(9600), (Bytes{0, 0, 0x25, 0x80}));
}

// A stream with everything the decoder must take apart, cut at every
// possible size so each command is split across reads somewhere.
TEST(TelnetCodecTest, StripsCommandsSplitAnywhere) {
  const Bytes stream = {'a',  kIac,          kIac,
                        'b',                                       // doubled IAC is data
                        kIac, telnet::kWill, telnet::kOptionEcho,  // negotiation
                        kIac, kSb,           44,
                        107,  0xFF,          0xFF,
                        0x80, kIac,          kSe,  // subnegotiation with IAC
                        kIac, telnet::kNop,  'c',
                        0x00, 0x0D,          0x0A,  // other command, raw data
                        kIac, kSb,           44,
                        107,  0x88,          kIac,
                        kSe,  0xFE};
  // Size 1 puts a read boundary after each byte; the last size passes the whole stream in one
  // call.
  for (size_t piece = 1; piece <= stream.size(); ++piece) {
    SCOPED_TRACE(piece);
    Decoded out = DecodeInPieces(stream, piece);
    // The final 0xFE has the same value as DONT but stays data, since no IAC stands before it.
    EXPECT_EQ(out.data, (Bytes{'a', 0xFF, 'b', 'c', 0x00, 0x0D, 0x0A, 0xFE}));
    // Stops the test on a wrong count, because the lines below index the commands.
    ASSERT_EQ(out.commands.size(), 4u);
    EXPECT_EQ(out.commands[0],
              (TelnetCommand{TelnetCommand::Kind::kNegotiation, telnet::kWill, 1, {}}));
    EXPECT_EQ(out.commands[1],
              (TelnetCommand{TelnetCommand::Kind::kSubnegotiation, kSb, 44, {107, 0xFF, 0x80}}));
    EXPECT_EQ(out.commands[2].kind, TelnetCommand::Kind::kOther);
    EXPECT_EQ(out.commands[2].verb, telnet::kNop);
    EXPECT_EQ(NotifiedModemState(out.commands[3]), 0x88);
  }
}

TEST(TelnetCodecTest, NotifyModemStateIsRecognisedOnlyFromTheServer) {
  struct Case {
    TelnetCommand command;
    std::optional<uint8_t> state;
  };
  using Kind = TelnetCommand::Kind;
  // A modem state of 0 is still a state and must differ from nullopt, which is why 0x00 has its
  // own case.
  const Case cases[] = {
      {{Kind::kSubnegotiation, kSb, 44, {107, 0x80}}, 0x80},
      {{Kind::kSubnegotiation, kSb, 44, {107, 0x00}}, 0x00},
      {{Kind::kSubnegotiation, kSb, 44, {7, 0x80}}, std::nullopt},    // client's subcommand
      {{Kind::kSubnegotiation, kSb, 44, {106, 0x80}}, std::nullopt},  // line state
      {{Kind::kSubnegotiation, kSb, 44, {107}}, std::nullopt},        // truncated
      {{Kind::kSubnegotiation, kSb, 24, {107, 0x80}}, std::nullopt},  // another option
      {{Kind::kNegotiation, telnet::kDo, 44, {}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotifiedModemState(c.command), c.state);
  }
}

TEST(TelnetCodecTest, TheServersBaudRateAnswerIsRead) {
  struct Case {
    TelnetCommand command;
    std::optional<uint32_t> rate;
  };
  using Kind = TelnetCommand::Kind;
  // 0x0960 is 2400 and 0x01C200 is 115200, so the second case needs three of the four bytes in the
  // right order. The truncated case has only three rate bytes after the subcommand.
  const Case cases[] = {
      {{Kind::kSubnegotiation, kSb, 44, {101, 0, 0, 0x09, 0x60}}, 2400},
      {{Kind::kSubnegotiation, kSb, 44, {101, 0, 0x01, 0xC2, 0x00}}, 115200},
      {{Kind::kSubnegotiation, kSb, 44, {101, 0, 0, 0, 0}}, std::nullopt},      // names none
      {{Kind::kSubnegotiation, kSb, 44, {1, 0, 0, 0x09, 0x60}}, std::nullopt},  // client's
      {{Kind::kSubnegotiation, kSb, 44, {101, 0, 0x09, 0x60}}, std::nullopt},   // truncated
      {{Kind::kSubnegotiation, kSb, 24, {101, 0, 0, 0x09, 0x60}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsweredBaudRate(c.command), c.rate);
  }
}

// WILL ends the subnegotiation and is then read again as a verb, with 3 as its option, so 'x' is
// data. Pieces of one byte make the decoder step back at index 0 of a read.
TEST(TelnetCodecTest, BrokenSubnegotiationEndsAtTheNextCommand) {
  // IAC WILL inside a subnegotiation where IAC SE was due.
  Decoded out = DecodeInPieces({kIac, kSb, 44, 107, 0x80, kIac, telnet::kWill, 3, 'x'}, 1);
  ASSERT_EQ(out.commands.size(), 2u);
  EXPECT_EQ(NotifiedModemState(out.commands[0]), 0x80);
  EXPECT_EQ(out.commands[1].verb, telnet::kWill);
  EXPECT_EQ(out.data, (Bytes{'x'}));
}

// A subnegotiation of up to 256 bytes (a server's signature text, say)
// arrives whole; a longer one keeps its first 256, and what follows it is
// data again.
TEST(TelnetCodecTest, SubnegotiationsAreWholeUpTo256BytesAndCutBeyond) {
  // 255, 256 and 257 surround the limit; 10000 also spreads the dropped tail over many reads of
  // 333 bytes.
  for (size_t length : {1, 255, 256, 257, 10000}) {
    SCOPED_TRACE(length);
    Bytes payload;
    for (size_t i = 0; i < length; ++i) {
      // Letters only, so no payload byte is an IAC that would need doubling.
      payload.push_back(static_cast<uint8_t>('A' + i % 26));
    }
    Bytes stream = {kIac, kSb, 44};
    stream.insert(stream.end(), payload.begin(), payload.end());
    stream.insert(stream.end(), {kIac, kSe, 'z'});
    Decoded out = DecodeInPieces(stream, 333);
    ASSERT_EQ(out.commands.size(), 1u);
    payload.resize(std::min<size_t>(length, 256));
    // Compared as a bool so that a failure prints the length received instead of up to 256 bytes.
    EXPECT_TRUE(out.commands[0].payload == payload) << out.commands[0].payload.size();
    EXPECT_EQ(out.data, (Bytes{'z'}));
  }
}

// Random data with random commands between its bytes, cut at random
// places: the data comes out whole and every command is found.
TEST(TelnetCodecTest, RandomStreamsRoundTrip) {
  // The fixed seed makes a failing round repeat when the same build runs again.
  std::mt19937 random(2217);
  for (int round = 0; round < 200; ++round) {
    Bytes data, stream;
    size_t commands = 0;
    for (int i = 0; i < 300; ++i) {
      if (random() % 8 == 0) {
        ++commands;
        if (random() % 2) {
          // kWill + 0 to 3 covers WILL, WONT, DO and DONT. The option may come out as 255, which
          // is sent undoubled and which the decoder takes as the option after a verb.
          AppendNegotiation(static_cast<uint8_t>(telnet::kWill + random() % 4),
                            static_cast<uint8_t>(random()), &stream);
        } else {
          // The value ends in 0xFF, so its doubled IAC stands right before the closing IAC SE: the
          // decoder must pair FF FF FF F0 as one payload byte and the end.
          AppendComPort(static_cast<uint8_t>(random()), {static_cast<uint8_t>(random()), 0xFF},
                        &stream);
        }
      }
      // At least a quarter of the data bytes are IAC, far more than chance alone would give. A
      // data byte follows each command, so no stream ends inside one.
      uint8_t byte = random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random());
      data.push_back(byte);
      AppendTelnetData(byte, &stream);
    }
    TelnetDecoder decoder;
    Decoded out;
    for (size_t at = 0; at < stream.size();) {
      // Reads of 1 to 7 bytes cut many of the commands, which are 3 bytes or longer.
      size_t size = std::min<size_t>(1 + random() % 7, stream.size() - at);
      decoder.Feed(stream.data() + at, size, &out.data, &out.commands);
      at += size;
    }
    ASSERT_EQ(out.data, data) << "round " << round;
    // Only the number of commands is compared here; the fixed streams above check their contents.
    ASSERT_EQ(out.commands.size(), commands) << "round " << round;
  }
}

}  // namespace
}  // namespace tornelle
