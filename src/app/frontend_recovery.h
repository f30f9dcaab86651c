#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/crash_history.h"
#include "app/load_outcomes.h"
#include "app/offline_page.h"
#include "host/network_watch.h"
#include "host/timer.h"
#include "host/window_settings.h"

namespace kevo::host {
class Application;
class Window;
}  // namespace kevo::host

namespace kevo::app {

// Keeps main and the mini-player off a dead page: the offline page when the
// frontend cannot be reached, with retries until it loads again, and a
// reload of every view whose web process ended. Lives on the main thread as
// long as the application.
class FrontendRecovery {
 public:
  FrontendRecovery(host::Application& app, std::string shell_url, std::string mini_player_url);
  FrontendRecovery(const FrontendRecovery&) = delete;
  FrontendRecovery& operator=(const FrontendRecovery&) = delete;

  // Main's page-load hook around the hand-off steps, which run only for the
  // finished loads that hand off.
  [[nodiscard]] host::PageLoadHook main_page_load(host::PageLoadHook hand_off);
  [[nodiscard]] host::LoadFailureHook main_load_failure();
  [[nodiscard]] host::LoadFailureHook mini_player_load_failure();
  [[nodiscard]] host::ProcessEndHook process_end();
  // Once main exists: a retry when it is shown or the network comes back.
  void watch(host::Window& main);

 private:
  void show_offline(OfflineReason reason);
  void schedule_retry();
  void retry_now();
  void recovered();
  void handle_process_ends();
  void reload(host::Window& window);
  void load_main(std::string url);
  void load_mini_player(std::string url);

  host::Application& app_;
  std::string shell_url_;
  std::string mini_player_url_;
  LoadOutcomes outcomes_;
  CrashHistory crashes_;
  unsigned failures_ = 0;
  bool mini_player_offline_ = false;
  bool handing_off_ = false;
  std::set<std::string> ended_;
  host::Timer retry_timer_;
  std::optional<host::NetworkWatch> network_;
};

}  // namespace kevo::app
