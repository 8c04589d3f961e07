#include "run/waiter.h"

#include <algorithm>

#include "run/ending.h"

namespace tornelle {
namespace {

// A line whose carrier changes wake no wait is looked at again this often
// while the door waits on it.
constexpr MonoTime kCarrierLook = std::chrono::seconds(1);

// Marks a hot-key handler as running for as long as it runs, also when it
// ends the run.
class Serving {
 public:
  explicit Serving(bool& serving) : serving_(serving) { serving_ = true; }
  ~Serving() { serving_ = false; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  bool& serving_;
};

}  // namespace

void Waiter::WaitPass(MonoTime deadline) {
  display_.PresentNow(screen_);
  if (carrier_look_due_ && carrier_look_due_()) {
    deadline = std::min(deadline, clock_.Now() + kCarrierLook);
  }
  clock_.WaitForActivity(deadline);
  BetweenSteps();
}

void Waiter::BetweenSteps() {
  EndIfStopRequested(system_);
  if (caller_console_ != nullptr && caller_console_->HungUp()) {
    throw RunEnded(Ending::kCarrierLost);
  }
  ServeHotKeys();
}

void Waiter::ServeHotKeys() {
  if (!serve_hot_keys_ || serving_) {
    return;
  }
  const Serving serving(serving_);
  serve_hot_keys_();
}

}  // namespace tornelle
