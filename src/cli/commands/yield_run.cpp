/*
 * Runs the tolerance trials with SIGINT turned into a request to stop and, where asked, a progress
 * line. A signal handler cannot be handed the run's own data, so the run publishes its local stop
 * flag through one file-wide pointer, and the trials look at the same flag through the reference
 * they are given. With one such pointer, and one SIGINT handler to a process, two runs must not
 * overlap.
 */
#include "cli/commands/yield_run.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>

namespace korvel::cli {
namespace {

// The stop flag of the run in progress, for the signal handler; a lock-free
// atomic is safe to store to from a handler.
std::atomic<std::atomic<bool>*> runningStop{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void stopTrials(int /*signal*/) {
  if (std::atomic<bool>* stop = runningStop.load()) stop->store(true);
}

// Installs the handler for the lifetime of the object and restores the
// one that was there before.
class InterruptScope {
 public:
  explicit InterruptScope(std::atomic<bool>& stop) {
    // The flag is published before the handler goes in, and the destructor puts the old handler
    // back before clearing the pointer, so stopTrials finds the flag while it is installed.
    runningStop.store(&stop);
    struct sigaction action {};
    action.sa_handler = stopTrials;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptScope() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
    runningStop.store(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace

YieldResult runTolerance(const Ladder& ladder,
                         const std::vector<MaskBand>& mask,
                         const ToleranceSpec& spec, std::ostream& progress,
                         bool showProgress) {
  std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  std::size_t shownWidth = 0;
  const auto report = [&](long long done) {
    if (!showProgress) return;
    if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
      return;
    }
    // Whole percent, rounded down: 12345 of 100000 gives 1234500 / 100000 = 12. Zero trials would
    // divide by zero.
    const long long percent = spec.trials > 0 ? done * 100 / spec.trials : 0;
    const std::string line = "trials " + std::to_string(done) + " of " +
                             std::to_string(spec.trials) + " (" +
                             std::to_string(percent) + " %)";
    progress << "\r" << line;
    // CR does not erase, so a line shorter than the widest so far is padded with blanks to cover
    // its tail.
    if (line.size() < shownWidth) {
      progress << std::string(shownWidth - line.size(), ' ');
    }
    shownWidth = std::max(shownWidth, line.size());
    progress.flush();
  };
  YieldResult result;
  {
    const InterruptScope scope(stop);
    result = toleranceYield(ladder, mask, spec, stop, report);
  }
  if (shownWidth > 0) {
    progress << "\r" << std::string(shownWidth, ' ') << "\r";
    progress.flush();
  }
  return result;
}

}  // namespace korvel::cli
