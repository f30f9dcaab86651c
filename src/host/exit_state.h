#pragma once

#include <atomic>
#include <optional>

namespace kevo::host {

enum class ExitKind { Exit, Restart };
enum class RestartRequest { Accepted, ExitInProgress };

// Whether the process is to restart, and whether its exit has begun. Asked
// from any thread. Once the exit has begun its kind is fixed: a restart asked
// during an exit does not turn the exit the user asked for into a restart, and
// it never waits for an exit that is already running.
class ExitState {
 public:
  // Marks the coming exit as a restart, unless an exit is already running.
  [[nodiscard]] RestartRequest request_restart() {
    int expected = kRunning;
    if (state_.compare_exchange_strong(expected, kRestartAsked)) return RestartRequest::Accepted;
    return expected == kRestartAsked ? RestartRequest::Accepted : RestartRequest::ExitInProgress;
  }

  // Begins the exit once: the kind of exit that runs, or nothing when one has
  // already begun.
  [[nodiscard]] std::optional<ExitKind> begin_exit() {
    int expected = kRunning;
    if (state_.compare_exchange_strong(expected, kExiting)) return ExitKind::Exit;
    if (expected == kRestartAsked && state_.compare_exchange_strong(expected, kRestarting)) {
      return ExitKind::Restart;
    }
    return std::nullopt;
  }

 private:
  static constexpr int kRunning = 0;
  static constexpr int kRestartAsked = 1;
  static constexpr int kExiting = 2;
  static constexpr int kRestarting = 3;
  std::atomic<int> state_{kRunning};
};

}  // namespace kevo::host
