// A Display for tests that records what the door hands it: the stream of
// local output, how often it was asked to draw, and whether the terminal
// was handed to a child.
#ifndef TORNELLE_PLATFORM_TESTING_RECORDING_DISPLAY_H_
#define TORNELLE_PLATFORM_TESTING_RECORDING_DISPLAY_H_

#include <string>
#include <string_view>

#include "platform/display.h"

namespace tornelle {

class RecordingDisplay : public Display {
 public:
  /// `terminal` says which kind of display it plays.
  explicit RecordingDisplay(bool terminal = false) : terminal_(terminal) {}

  bool IsTerminal() const override { return terminal_; }
  void Stream(std::string_view bytes) override { stream_.append(bytes); }
  void Present(const Screen&) override { ++presents_; }
  void PresentNow(const Screen&) override { ++presents_now_; }
  void Suspend() override { suspended_ = true; }
  void Resume() override {
    suspended_ = false;
    ++resumes_;
  }

  /// Every byte streamed so far, in code page 437.
  const std::string& stream() const { return stream_; }
  void ClearStream() { stream_.clear(); }
  int presents() const { return presents_; }
  int presents_now() const { return presents_now_; }
  bool suspended() const { return suspended_; }
  int resumes() const { return resumes_; }

 private:
  bool terminal_;
  std::string stream_;
  int presents_ = 0;
  int presents_now_ = 0;
  bool suspended_ = false;
  int resumes_ = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_RECORDING_DISPLAY_H_
