#include "update/update_service.h"

#include "host/application.h"
#include "update/platform_choice.h"

namespace kevo::update {

Result<host::Startup> UpdateService::start(host::Application& app) {
  auto read = read_updater_settings(settings_.updater.value_or(nlohmann::json::object()));
  if (!read) return std::unexpected(read.error());
  updater_settings_ = std::move(*read);
  if (auto program = app.launch().program_file()) image_ = *program;
  // Read here, on the main thread before any update task runs: the check
  // writes the certificate variables from a worker thread later on, and
  // reading the environment while another thread writes it is unsafe.
  locations_ = WorkingDirInputs::from_environment();
  return host::Startup::Continue;
}

void RunningWork::enter() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void RunningWork::leave() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool RunningWork::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void UpdateService::stop(host::Application&) {
  cancellation_.cancel();
  // A cancelled transfer ends at once and its staging file goes with it;
  // the bound keeps a stuck file system from holding up the exit.
  (void)running_work_.wait_idle(kStopWait);
}

Result<Updater> UpdateService::prepare() const {
  if (!updater_settings_) return fail("the update service has not started");
  if (updater_settings_->endpoints.empty()) {
    return fail("Updater does not have any endpoints set.");
  }
  auto version = parse_version(settings_.version);
  if (!version) return std::unexpected(version.error());
  Updater updater;
  updater.settings = *updater_settings_;
  updater.settings.limits.release_max_bytes = settings_.release_max_bytes;
  updater.inputs.current_version = std::move(*version);
  updater.inputs.bundle = parse_bundle_type(settings_.bundle_type);
  updater.image = image_;
  updater.locations = locations_;
  return updater;
}

}  // namespace kevo::update
