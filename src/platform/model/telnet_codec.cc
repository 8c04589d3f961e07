/*
 * Takes a Telnet byte stream apart and builds commands for the other direction. Feed walks the
 * received bytes through a state machine whose state, pending verb and half-built subnegotiation
 * live in the decoder, so a read may end at any byte and the next call goes on from there. The
 * Append functions write commands and data, doubling IAC where it could be taken for a command.
 * NotifiedModemState and AnsweredBaudRate pick com port answers out of the commands that Feed
 * delivered.
 */
#include "platform/model/telnet_codec.h"

#include <cstring>

namespace tornelle {

// Both outputs are only appended to, so one pair of vectors can collect many reads; how data bytes
// and commands were interleaved is not kept.
void TelnetDecoder::Feed(const uint8_t* bytes, size_t size, std::vector<uint8_t>* data,
                         std::vector<TelnetCommand>* commands) {
  using telnet::kIac;
  for (size_t i = 0; i < size; ++i) {
    if (state_ == State::kData) {
      // Data comes in long runs between commands: take each run whole.
      const void* iac = std::memchr(bytes + i, kIac, size - i);
      const size_t run_end =
          iac != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - bytes) : size;
      data->insert(data->end(), bytes + i, bytes + run_end);
      // Unless the run reached the end, i now stands on the IAC that the switch below reads.
      i = run_end;
      if (i == size) {
        break;
      }
    }
    uint8_t byte = bytes[i];
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data->push_back(byte);
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          data->push_back(kIac);
          state_ = State::kData;
        } else if (byte == telnet::kSb) {
          state_ = State::kSbOption;
        } else if (byte >= telnet::kWill && byte <= telnet::kDont) {
          verb_ = byte;
          state_ = State::kVerb;
        } else {
          // NOP, GA, a stray SE and the like carry nothing for us.
          commands->push_back({TelnetCommand::Kind::kOther, byte, 0, {}});
          state_ = State::kData;
        }
        break;
      case State::kVerb:
        commands->push_back({TelnetCommand::Kind::kNegotiation, verb_, byte, {}});
        state_ = State::kData;
        break;
      case State::kSbOption:
        sub_ = {TelnetCommand::Kind::kSubnegotiation, telnet::kSb, byte, {}};
        state_ = State::kSbPayload;
        break;
      case State::kSbPayload:
        if (byte == kIac) {
          state_ = State::kSbIac;
        } else if (sub_.payload.size() < kMaxPayload) {
          // Bytes past the limit are dropped but still read, so the closing IAC SE is found.
          sub_.payload.push_back(byte);
        }
        break;
      case State::kSbIac:
        if (byte == kIac) {
          if (sub_.payload.size() < kMaxPayload) {
            sub_.payload.push_back(kIac);
          }
          state_ = State::kSbPayload;
        } else if (byte == telnet::kSe) {
          commands->push_back(std::move(sub_));
          sub_ = {};
          state_ = State::kData;
        } else {
          // IAC and anything but SE inside a subnegotiation: a broken peer.
          // End the subnegotiation there and read the byte as a command.
          commands->push_back(std::move(sub_));
          sub_ = {};
          state_ = State::kIac;
          // Stepping back lets ++i land on this byte again. At the start of a read i wraps from 0
          // to the largest size_t and back, which is defined for unsigned types.
          --i;
        }
        break;
    }
  }
}

void AppendTelnetData(uint8_t byte, std::vector<uint8_t>* out) {
  out->push_back(byte);
  if (byte == telnet::kIac) {
    out->push_back(byte);
  }
}

void AppendNegotiation(uint8_t verb, uint8_t option, std::vector<uint8_t>* out) {
  out->insert(out->end(), {telnet::kIac, verb, option});
}

void AppendComPort(uint8_t subcommand, const std::vector<uint8_t>& value,
                   std::vector<uint8_t>* out) {
  out->insert(out->end(), {telnet::kIac, telnet::kSb, telnet::kOptionComPort});
  // Subcommand and value can hold 255, so both pass through the doubling; the option, 44, cannot.
  AppendTelnetData(subcommand, out);
  for (uint8_t byte : value) {
    AppendTelnetData(byte, out);
  }
  out->insert(out->end(), {telnet::kIac, telnet::kSe});
}

std::vector<uint8_t> BaudRateValue(uint32_t bits_per_second) {
  return {static_cast<uint8_t>(bits_per_second >> 24), static_cast<uint8_t>(bits_per_second >> 16),
          static_cast<uint8_t>(bits_per_second >> 8), static_cast<uint8_t>(bits_per_second)};
}

std::optional<uint8_t> NotifiedModemState(const TelnetCommand& command) {
  // The size is tested before payload[0] is read. That byte must be 7 + 100 = 107.
  if (command.kind != TelnetCommand::Kind::kSubnegotiation ||
      command.option != telnet::kOptionComPort || command.payload.size() < 2 ||
      command.payload[0] != rfc2217::kNotifyModemState + rfc2217::kServerOffset) {
    return std::nullopt;
  }
  return command.payload[1];
}

std::optional<uint32_t> AnsweredBaudRate(const TelnetCommand& command) {
  if (command.kind != TelnetCommand::Kind::kSubnegotiation ||
      command.option != telnet::kOptionComPort || command.payload.size() < 5 ||
      command.payload[0] != rfc2217::kSetBaudRate + rfc2217::kServerOffset) {
    return std::nullopt;
  }
  uint32_t rate = 0;
  for (size_t i = 1; i < 5; ++i) {
    // The bytes 0, 0, 0x09, 0x60 build up to 0x0960, a rate of 2400.
    rate = rate << 8 | command.payload[i];
  }
  if (rate == 0) {
    return std::nullopt;
  }
  return rate;
}

}  // namespace tornelle
