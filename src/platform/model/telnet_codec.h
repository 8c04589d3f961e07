// The Telnet protocol and its Com Port Control Option (RFC 854, RFC 2217)
// as pure byte handling, with no I/O: constants, the encoding of commands
// and data, and a decoder that splits a received byte stream into data and
// Telnet commands, keeping its state across reads. The network serial port
// builds on it; the simulator's server (sim/rfc2217_server.cc) decodes
// Telnet on its own, so that each side of the tests checks the other.
#ifndef TORNELLE_PLATFORM_MODEL_TELNET_CODEC_H_
#define TORNELLE_PLATFORM_MODEL_TELNET_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tornelle {
namespace telnet {

inline constexpr uint8_t kSe = 240;    ///< end of subnegotiation
inline constexpr uint8_t kNop = 241;   ///< no operation
inline constexpr uint8_t kSb = 250;    ///< start of subnegotiation
inline constexpr uint8_t kWill = 251;  ///< sender will use an option
inline constexpr uint8_t kWont = 252;  ///< sender will not use an option
inline constexpr uint8_t kDo = 253;    ///< sender asks the receiver to use an option
inline constexpr uint8_t kDont = 254;  ///< sender asks the receiver not to use it
inline constexpr uint8_t kIac = 255;   ///< interpret as command

inline constexpr uint8_t kOptionBinary = 0;           ///< 8-bit data both ways
inline constexpr uint8_t kOptionEcho = 1;             ///< remote echo
inline constexpr uint8_t kOptionSuppressGoAhead = 3;  ///< full duplex
inline constexpr uint8_t kOptionComPort = 44;         ///< RFC 2217 com port control

}  // namespace telnet

namespace rfc2217 {

// Client-to-server subcommands; a server answers with the same number plus
// kServerOffset.
inline constexpr uint8_t kSetBaudRate = 1;
inline constexpr uint8_t kSetDataSize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopSize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kNotifyLineState = 6;
inline constexpr uint8_t kNotifyModemState = 7;
inline constexpr uint8_t kFlowControlSuspend = 8;
inline constexpr uint8_t kFlowControlResume = 9;
inline constexpr uint8_t kSetLineStateMask = 10;
inline constexpr uint8_t kSetModemStateMask = 11;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;

inline constexpr uint8_t kParityNone = 1;          ///< SET-PARITY value
inline constexpr uint8_t kStopSizeOne = 1;         ///< SET-STOPSIZE value
inline constexpr uint8_t kControlDtrOn = 8;        ///< SET-CONTROL value
inline constexpr uint8_t kControlDtrOff = 9;       ///< SET-CONTROL value
inline constexpr uint8_t kPurgeReceiveBuffer = 1;  ///< PURGE-DATA value

inline constexpr uint8_t kModemStateCarrier = 0x80;        ///< carrier detect
inline constexpr uint8_t kModemStateCarrierChange = 0x08;  ///< carrier changed

}  // namespace rfc2217

/// One Telnet command found in the received stream.
struct TelnetCommand {
  enum class Kind {
    kNegotiation,     ///< WILL, WONT, DO or DONT `option`
    kSubnegotiation,  ///< SB `option` `payload` SE, IAC doubling undone
    kOther,           ///< any other two-byte command (NOP, GA, BRK ...)
  };
  Kind kind = Kind::kOther;
  uint8_t verb = 0;    ///< WILL/WONT/DO/DONT, SB, or the command byte
  uint8_t option = 0;  ///< the option (negotiation and subnegotiation)
  std::vector<uint8_t> payload;
  bool operator==(const TelnetCommand&) const = default;
};

/// Splits received bytes into data and commands. A command or doubled IAC
/// split across two reads is put together again.
class TelnetDecoder {
 public:
  /// Subnegotiations longer than this are cut (their tail is dropped).
  static constexpr size_t kMaxPayload = 256;

  /// Decodes `size` bytes, appending data bytes to `data` and complete
  /// commands to `commands`.
  void Feed(const uint8_t* bytes, size_t size, std::vector<uint8_t>* data,
            std::vector<TelnetCommand>* commands);

 private:
  enum class State { kData, kIac, kVerb, kSbOption, kSbPayload, kSbIac };
  State state_ = State::kData;
  uint8_t verb_ = 0;
  TelnetCommand sub_;
};

/// Appends a data byte, doubled when it is IAC.
void AppendTelnetData(uint8_t byte, std::vector<uint8_t>* out);
/// Appends IAC `verb` `option` (verb one of WILL, WONT, DO, DONT).
void AppendNegotiation(uint8_t verb, uint8_t option, std::vector<uint8_t>* out);
/// Appends IAC SB COM-PORT-OPTION `subcommand` `value` IAC SE.
void AppendComPort(uint8_t subcommand, const std::vector<uint8_t>& value,
                   std::vector<uint8_t>* out);
/// The four bytes of a SET-BAUDRATE value, most significant first.
std::vector<uint8_t> BaudRateValue(uint32_t bits_per_second);
/// The modem state of a server's NOTIFY-MODEMSTATE, or nothing when the
/// command is something else.
std::optional<uint8_t> NotifiedModemState(const TelnetCommand& command);
/// The rate of a server's answer to SET-BAUDRATE, or nothing when the
/// command is something else or names no rate.
std::optional<uint32_t> AnsweredBaudRate(const TelnetCommand& command);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_TELNET_CODEC_H_
