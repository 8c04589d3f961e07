#include "platform/model/terminal_keys.h"

#include <charconv>

#include "platform/model/cp437.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDelete = 127;

Key Extended(int scan) { return Key{0, static_cast<uint8_t>(scan)}; }

// SS3 (ESC O) and CSI (ESC [) keys named by their final letter alone.
std::optional<Key> LetterKey(char letter) {
  switch (letter) {
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return Extended(61);
    case 'S':
      return Extended(62);
    case 'A':
      return Extended(72);
    case 'B':
      return Extended(80);
    case 'C':
      return Extended(77);
    case 'D':
      return Extended(75);
    case 'H':
      return Extended(71);
    case 'F':
      return Extended(79);
    case 'Z':
      return Extended(15);
    default:
      return std::nullopt;
  }
}

// CSI n ~, the keys of the VT220 keypad and the function keys.
std::optional<Key> NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return Extended(71);
    case 2:
      return Extended(82);
    case 3:
      return Extended(83);
    case 4:
    case 8:
      return Extended(79);
    case 5:
      return Extended(73);
    case 6:
      return Extended(81);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Extended(59 + number - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Extended(64 + number - 17);  // F6-F10
    case 23:
      return Extended(133);
    case 24:
      return Extended(134);
    default:
      return std::nullopt;
  }
}

// The key of a whole sequence after ESC: its introducer ('[' or 'O'), the
// parameters and the final byte.
std::optional<Key> SequenceKey(std::string_view sequence) {
  const char final_byte = sequence.back();
  if (sequence.starts_with("[[")) {  // the Linux console's F1-F5
    if (final_byte >= 'A' && final_byte <= 'E') {
      return Extended(59 + final_byte - 'A');
    }
    return std::nullopt;
  }
  if (final_byte != '~') {
    return LetterKey(final_byte);  // modifiers, as in ESC [ 1 ; 5 A, are left aside
  }
  const std::string_view parameters = sequence.substr(1, sequence.size() - 2);
  int number = 0;
  const auto [end, error] =
      std::from_chars(parameters.data(), parameters.data() + parameters.size(), number);
  if (error != std::errc() || (end != parameters.data() + parameters.size() && *end != ';')) {
    return std::nullopt;
  }
  return NumberedKey(number);
}

}  // namespace

Key TypedCharacterKey(uint8_t code) {
  switch (code) {
    case kChatControlKey:
      return kF1;
    case kShellControlKey:
      return kF2;
    case '\r':
    case '\n':
      return Key{kEnter, 0};
    case kBackspace:
    case kDelete:
      return Key{kBackspace, 0};
    default:
      return Key{code, 0};
  }
}

std::vector<Key> TerminalKeyDecoder::Decode(std::string_view bytes) {
  std::vector<Key> keys;
  for (char c : bytes) {
    Take(static_cast<uint8_t>(c), &keys);
  }
  if (state_ == State::kEscape) {
    keys.push_back(Key{kEscape, 0});
    state_ = State::kText;
  }
  return keys;
}

void TerminalKeyDecoder::Take(uint8_t byte, std::vector<Key>* keys) {
  switch (state_) {
    case State::kText:
      if (byte == kEscape && utf8_left_ == 0) {
        state_ = State::kEscape;
        return;
      }
      TakeUtf8(byte, keys);
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        sequence_.assign(1, static_cast<char>(byte));
        state_ = State::kSequence;
        return;
      }
      // ESC and a key at once (Alt and the key): both keys.
      keys->push_back(Key{kEscape, 0});
      state_ = State::kText;
      Take(byte, keys);
      return;
    case State::kSequence:
      TakeSequence(byte, keys);
      return;
  }
}

void TerminalKeyDecoder::TakeUtf8(uint8_t byte, std::vector<Key>* keys) {
  if (byte < 0x80) {
    utf8_left_ = 0;
    keys->push_back(TypedCharacterKey(byte));
    return;
  }
  if ((byte & 0xC0) == 0x80) {
    if (utf8_left_ == 0) {
      return;  // a stray continuation byte
    }
    utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
    if (--utf8_left_ == 0) {
      if (const std::optional<uint8_t> code = UnicodeToCp437(utf8_value_)) {
        keys->push_back(Key{*code, 0});
      }
    }
    return;
  }
  if ((byte & 0xE0) == 0xC0) {
    utf8_value_ = byte & 0x1F;
    utf8_left_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_value_ = byte & 0x0F;
    utf8_left_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_value_ = byte & 0x07;
    utf8_left_ = 3;
  } else {
    utf8_left_ = 0;  // no UTF-8 lead byte
  }
}

void TerminalKeyDecoder::TakeSequence(uint8_t byte, std::vector<Key>* keys) {
  sequence_ += static_cast<char>(byte);
  if (sequence_ == "[[") {
    return;  // the Linux console's function keys have one letter more
  }
  const bool ended =
      sequence_[0] == 'O' || sequence_.starts_with("[[") || (byte >= 0x40 && byte <= 0x7E);
  if (!ended) {
    if (sequence_.size() > 16 || byte < 0x20) {
      state_ = State::kText;  // no sequence a key sends: given up
    }
    return;
  }
  state_ = State::kText;
  if (const std::optional<Key> key = SequenceKey(sequence_)) {
    keys->push_back(*key);
  }
}

}  // namespace tornelle
