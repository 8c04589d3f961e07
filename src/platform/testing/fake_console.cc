/*
 * Feeds scripted keys and stop requests to the code under test and records what it streams or
 * runs. PressAt and TypeAt put callbacks on the virtual clock, which fill the queue that Peek and
 * Read take from. Both display calls keep the raw bytes beside their UTF-8 form, then call the
 * hook, so the hook sees the piece already recorded.
 */
#include "platform/testing/fake_console.h"

#include "platform/model/cp437.h"

namespace tornelle {

void FakeKeyboard::PressAt(MonoTime at, Key key) {
  clock_.At(at, [this, key] { Press(key); });
}

void FakeKeyboard::TypeAt(MonoTime at, std::string_view text) {
  // The view's text may be gone by the time the clock runs the callback.
  std::string copy(text);
  clock_.At(at, [this, copy] {
    for (char c : copy) {
      Press(Key{static_cast<uint8_t>(c), 0});
    }
  });
}

std::optional<Key> FakeKeyboard::Peek() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  return keys_.front();
}

Key FakeKeyboard::Read() {
  if (keys_.empty()) {
    return Key{};
  }
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool FakeSystem::RunShell(const std::string& command, std::string* error) {
  // Recorded before the refusal, so refused runs are listed too.
  shells.push_back(command);
  if (!refuse.empty()) {
    *error = refuse;
    return false;
  }
  if (during_shell) {
    during_shell();
  }
  return true;
}

std::optional<StopRequest> FakeSystem::TakeStopRequest() {
  if (stops.empty()) {
    return std::nullopt;
  }
  StopRequest request = stops.front();
  stops.pop_front();
  return request;
}

void FakeDisplay::Stream(std::string_view bytes) {
  stream.append(bytes);
  utf8 += Cp437StreamToUtf8(bytes);
  if (on_stream) {
    on_stream(bytes);
  }
}

void FakeDisplay::StreamGlyphs(std::string_view bytes) {
  stream.append(bytes);
  utf8 += Cp437GlyphsToUtf8(bytes);
  if (on_stream) {
    on_stream(bytes);
  }
}

}  // namespace tornelle
