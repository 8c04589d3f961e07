// A platform for fault-injection sweeps: the fake platform with every seam a
// sweep needs. File operations go through a FaultyFileSystem and are
// recorded; the port's carrier detect can be cut from its Nth look on; the
// clock's waits are recorded so that a sweep can put an event (midnight)
// inside each of them. A sweep runs the door once to learn the points, then
// once more for every point with the fault set there.
#ifndef TORNELLE_PLATFORM_TESTING_FAULT_PLATFORM_H_
#define TORNELLE_PLATFORM_TESTING_FAULT_PLATFORM_H_

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/fake_platform.h"
#include "platform/testing/faulty_file_system.h"

namespace tornelle {

/// Records the name of every file operation it passes on.
class RecordingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  /// Every (operation, name) seen, once each.
  std::set<std::pair<FileOp, std::string>> seen;

  bool CanRead(const std::string& name) override {
    seen.insert({FileOp::kCanRead, name});
    return target().CanRead(name);
  }
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override {
    seen.insert({FileOp::kReadFile, name});
    return target().ReadFile(name, contents, error);
  }
  std::unique_ptr<InputFile> OpenForReading(const std::string& name, std::string* error) override {
    seen.insert({FileOp::kOpenForReading, name});
    seen.insert({FileOp::kInputRead, name});
    return target().OpenForReading(name, error);
  }
  bool Append(const std::string& name, std::string_view data, std::string* error) override {
    seen.insert({FileOp::kAppend, name});
    return target().Append(name, data, error);
  }
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override {
    seen.insert({FileOp::kCreateWith, name});
    return target().CreateWith(name, data, existed, error);
  }
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override {
    seen.insert({FileOp::kRewriteHead, name});
    return target().RewriteHead(name, head, how, error);
  }
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override {
    // A record file may be locked, read and written.
    for (FileOp op : {FileOp::kOpenRecordFile, FileOp::kRecordLock, FileOp::kRecordRead,
                      FileOp::kRecordWrite}) {
      seen.insert({op, name});
    }
    return target().OpenRecordFile(name, error);
  }
};

/// Forwards to a port; its carrier detect reads "off" from the `cut_at`th
/// look on (1 is the first; 0: never), and it counts the looks. The cut is
/// a lost carrier when the line was up at that look and at the one before
/// (the caller is on line before the first); otherwise it only hides a
/// connection the door was waiting for.
class CarrierCutPort : public SerialDriver {
 public:
  CarrierCutPort(std::unique_ptr<SerialDriver> port, long cut_at, long* looks, bool* cut)
      : port_(std::move(port)), cut_at_(cut_at), looks_(looks), cut_(cut) {}
  bool SetLine(int bits_per_second) override { return port_->SetLine(bits_per_second); }
  void SetDtr(bool on) override { port_->SetDtr(on); }
  bool HasModemLines() override { return port_->HasModemLines(); }
  std::string LineWithoutCarrier() override { return port_->LineWithoutCarrier(); }
  void PurgeInput() override { port_->PurgeInput(); }
  bool Carrier() override {
    bool carrier = port_->Carrier();
    ++*looks_;
    if (cut_at_ > 0 && *looks_ == cut_at_) *cut_ = carrier && last_;
    last_ = carrier;
    if (cut_at_ > 0 && *looks_ >= cut_at_) return false;
    return carrier;
  }
  bool TransmitterEmpty() override { return port_->TransmitterEmpty(); }
  size_t Unsent() override { return port_->Unsent(); }
  bool Transmit(uint8_t byte) override { return port_->Transmit(byte); }
  size_t TransmitBlock(const uint8_t* data, size_t size) override {
    return port_->TransmitBlock(data, size);
  }
  size_t TransmitFileBlock(int fd, uint64_t offset, const uint8_t* data, size_t size) override {
    return port_->TransmitFileBlock(fd, offset, data, size);
  }
  int Peek() override { return port_->Peek(); }
  int Receive() override { return port_->Receive(); }

 private:
  std::unique_ptr<SerialDriver> port_;
  long cut_at_;
  bool last_ = true;
  long* looks_;
  bool* cut_;
};

/// Opens the fake port behind a CarrierCutPort.
class CarrierCutOpener : public PortOpener {
 public:
  explicit CarrierCutOpener(PortOpener& opener) : opener_(opener) {}
  std::unique_ptr<SerialDriver> Open(const std::string& device, std::string* error) override {
    std::unique_ptr<SerialDriver> port = opener_.Open(device, error);
    if (!port) return nullptr;
    return std::make_unique<CarrierCutPort>(std::move(port), cut_at, &looks, &cut_with_carrier);
  }
  /// The look from which carrier reads off; 0: never.
  long cut_at = 0;
  /// Looks at carrier detect so far, over every opening.
  long looks = 0;
  /// Whether the cut was a lost carrier (see CarrierCutPort).
  bool cut_with_carrier = false;

 private:
  PortOpener& opener_;
};

/// Forwards to the virtual clock and records the deadline of every wait.
class RecordingClock : public Clock {
 public:
  explicit RecordingClock(VirtualClock& clock) : clock_(clock) {}
  MonoTime Now() override { return clock_.Now(); }
  LocalTime Local() override { return clock_.Local(); }
  void SleepUntil(MonoTime until) override {
    Record(until);
    clock_.SleepUntil(until);
  }
  void WaitForActivity(MonoTime deadline) override {
    Record(deadline);
    clock_.WaitForActivity(deadline);
  }
  /// Every wait as (start, deadline): a loop of passes towards one deadline
  /// counts once, from its first pass.
  std::vector<std::pair<MonoTime, MonoTime>> waits;

 private:
  void Record(MonoTime deadline) {
    if (deadline <= clock_.Now()) return;
    if (!waits.empty() && waits.back().second == deadline) return;
    waits.push_back({clock_.Now(), deadline});
  }
  VirtualClock& clock_;
};

/// The fake platform behind the three seams.
struct FaultPlatform {
  FakePlatform fake;
  FaultyFileSystem faulty{fake.files};
  RecordingFileSystem files{faulty};
  CarrierCutOpener ports{fake.ports};
  RecordingClock clock{fake.clock};
  Platform platform{clock, files, ports, fake.keyboard, fake.display, fake.system};
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FAULT_PLATFORM_H_
