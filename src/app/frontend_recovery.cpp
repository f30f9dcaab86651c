/*
 * Turns load failures, page loads and web process ends into what main and the mini-player show
 * next. The hooks handed to the host feed two records, one of main's load outcomes and one of
 * process ends, and their answers decide between the offline page, a retry, a reload or giving up.
 * Main leads: its failures drive the retries, and its return from offline also brings the
 * mini-player back. The hooks, the timer and the posted task capture this object, so it has to
 * outlive them.
 */
#include "app/frontend_recovery.h"

#include <cstdio>
#include <utility>

#include "app/windows.h"
#include "host/application.h"
#include "host/main_thread.h"

namespace kevo::app {
namespace {

// Superseded and other failures give no reason, which makes both failure hooks leave the page to
// the host's default handling.
std::optional<OfflineReason> offline_reason(LoadFailureClass failure) {
  switch (failure) {
    case LoadFailureClass::NoConnection:
      return OfflineReason::NoConnection;
    case LoadFailureClass::SecureConnection:
      return OfflineReason::SecureConnection;
    case LoadFailureClass::Superseded:
    case LoadFailureClass::Other:
      break;
  }
  return std::nullopt;
}

LoadFailureClass classify(const host::LoadFailure& failure) {
  return classify_load_failure(failure.domain, failure.code, failure.certificate);
}

void log_failure(const host::Window& window, const host::LoadFailure& failure) {
  std::fprintf(stderr, "KevoMusic: %s could not load %s: %s (%s %d)\n", window.label().c_str(),
               failure.url.c_str(), failure.message.c_str(), failure.domain.c_str(), failure.code);
}

const char* end_text(host::ProcessEnd end) {
  switch (end) {
    case host::ProcessEnd::Crashed:
      return "crashed";
    case host::ProcessEnd::ExceededMemoryLimit:
      return "exceeded its memory limit";
    case host::ProcessEnd::Terminated:
      break;
  }
  return "was terminated";
}

}  // namespace

FrontendRecovery::FrontendRecovery(host::Application& app, std::string shell_url,
                                   std::string mini_player_url)
    : app_(app), shell_url_(std::move(shell_url)), mini_player_url_(std::move(mini_player_url)) {}

host::PageLoadHook FrontendRecovery::main_page_load(host::PageLoadHook hand_off) {
  return [this, hand_off = std::move(hand_off)](host::Window& main, host::PageLoad kind,
                                                const std::string& url) {
    if (kind == host::PageLoad::Started) {
      outcomes_.started(url);
      // Built-in pages are not counted as loads, so a process end shortly after the offline page
      // appears is not measured from that page.
      if (!is_builtin_page(url)) crashes_.load_started(CrashHistory::Clock::now());
      return;
    }
    if (is_builtin_page(url) && !outcomes_.finishing_failure()) {
      std::fprintf(stderr, "KevoMusic: main shows %s\n", url.c_str());
    }
    // Read before finished(), which can change the state: recovered() must run only on the step
    // from offline to online, not after every finished load.
    const bool was_offline = outcomes_.offline();
    const HandOff decision = outcomes_.finished(url);
    if (was_offline && !outcomes_.offline()) recovered();
    if (decision == HandOff::No || !hand_off) return;
    // The hand-off's own show is not a user bringing main back.
    handing_off_ = true;
    // If this shows main, the on_shown callback from watch() runs while the flag is set and skips
    // its retry.
    hand_off(main, kind, url);
    handing_off_ = false;
  };
}

host::LoadFailureHook FrontendRecovery::main_load_failure() {
  return [this](host::Window& main, const host::LoadFailure& failure) {
    const LoadFailureClass kind = classify(failure);
    outcomes_.failed(kind);
    log_failure(main, failure);
    const auto reason = offline_reason(kind);
    if (!reason) return host::FailureHandling::Default;
    show_offline(*reason);
    schedule_retry();
    return host::FailureHandling::Handled;
  };
}

host::LoadFailureHook FrontendRecovery::mini_player_load_failure() {
  return [this](host::Window& mini, const host::LoadFailure& failure) {
    const auto reason = offline_reason(classify(failure));
    if (!reason) return host::FailureHandling::Default;
    log_failure(mini, failure);
    // It comes back when main does.
    mini_player_offline_ = true;
    load_mini_player(offline_page_address(*reason, OfflineLayout::Compact, {}));
    return host::FailureHandling::Handled;
  };
}

host::ProcessEndHook FrontendRecovery::process_end() {
  return [this](host::Window& window, host::ProcessEnd end) {
    std::fprintf(stderr, "KevoMusic: the web process of %s %s\n", window.label().c_str(),
                 end_text(end));
    // Views that share a process end together: one end, handled once.
    const bool first = ended_.empty();
    // If main and the mini-player end together, the first insert posts the task and the second
    // only adds its label, so the history counts one end and both views are handled.
    ended_.insert(window.label());
    if (first) host::post_to_main([this] { handle_process_ends(); });
  };
}

void FrontendRecovery::watch(host::Window& main) {
  main.on_shown([this](host::Window&) {
    if (!handing_off_) retry_now();
  });
  network_.emplace([this] { retry_now(); });
}

void FrontendRecovery::load_main(std::string url) {
  if (auto main = app_.window(kMain)) main->load(std::move(url));
}

// The mini-player shares main's web process: the host holds its load back
// while one asked of main has not started.
void FrontendRecovery::load_mini_player(std::string url) {
  if (auto mini = app_.window(kMiniPlayer)) mini->load(std::move(url));
}

void FrontendRecovery::show_offline(OfflineReason reason) {
  load_main(offline_page_address(reason, OfflineLayout::Full, shell_url_));
  // Repeated failures of main leave the mini-player's offline page alone instead of loading it
  // again at each retry.
  if (mini_player_offline_) return;
  mini_player_offline_ = true;
  load_mini_player(offline_page_address(reason, OfflineLayout::Compact, {}));
}

void FrontendRecovery::schedule_retry() {
  // Counted before the delay is chosen, so the first failure asks for retry_delay(1), the second
  // for retry_delay(2), until recovered() resets the count.
  ++failures_;
  retry_timer_.start(retry_delay(failures_), [this] { retry_now(); });
}

void FrontendRecovery::retry_now() {
  // The timer, main being shown and the network watch all end up here, so a retry is dropped when
  // main is not offline, has been given up on or is already loading.
  if (!outcomes_.offline() || outcomes_.stopped_responding() || outcomes_.attempt_running()) {
    return;
  }
  // A retry triggered by the window or the network replaces the pending timed one, which would
  // otherwise load main a second time.
  retry_timer_.cancel();
  load_main(shell_url_);
}

void FrontendRecovery::recovered() {
  failures_ = 0;
  retry_timer_.cancel();
  if (!mini_player_offline_) return;
  mini_player_offline_ = false;
  load_mini_player(mini_player_url_);
}

void FrontendRecovery::handle_process_ends() {
  const std::set<std::string> ended = std::move(ended_);
  // A moved-from set has no guaranteed content, and process_end() posts a new task only when this
  // one is empty.
  ended_.clear();
  // With ends at 0, 20, 40 and 55 s the fourth gives up; had it come at 61 s, the first would have
  // dropped out of the window and the pages would load again.
  switch (crashes_.process_ended(CrashHistory::Clock::now())) {
    case CrashResponse::GiveUp:
      std::fprintf(stderr,
                   "KevoMusic: the web process ended more than 3 times within 60 s; the pages "
                   "are not loaded again until asked\n");
      outcomes_.stopped();
      retry_timer_.cancel();
      // Cleared so that show_offline() also replaces an offline page the mini-player already shows
      // with the "stopped responding" one.
      mini_player_offline_ = false;
      show_offline(OfflineReason::StoppedResponding);
      return;
    case CrashResponse::ReloadWithoutAcceleration:
      std::fprintf(stderr,
                   "KevoMusic: the web process ended twice soon after a load; hardware "
                   "acceleration is switched off for every view\n");
      // Covers every window, while the loop below reloads only those whose process ended.
      for (const auto& window : app_.windows()) {
        (void)window->turn_off_hardware_acceleration();
      }
      break;
    case CrashResponse::Reload:
      break;
  }
  // Main first: the mini-player's reload then waits for main's to start.
  for (const auto& label : {std::string(kMain), std::string(kMiniPlayer)}) {
    if (!ended.contains(label)) continue;
    if (auto window = app_.window(label)) reload(*window);
  }
}

void FrontendRecovery::reload(host::Window& window) {
  std::string url = window.url();
  // A view without an address falls back to its configured start address.
  if (url.empty()) url = window.label() == kMain ? shell_url_ : mini_player_url_;
  std::fprintf(stderr, "KevoMusic: %s loads %s again\n", window.label().c_str(), url.c_str());
  if (window.label() == kMain) {
    outcomes_.restoring();
    load_main(std::move(url));
  } else {
    load_mini_player(std::move(url));
  }
}

}  // namespace kevo::app
