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

Result<Updater> UpdateService::prepare() const {
  if (!updater_settings_) return fail("the update service has not started");
  if (updater_settings_->endpoints.empty()) {
    return fail("Updater does not have any endpoints set.");
  }
  auto version = parse_version(settings_.version);
  if (!version) return std::unexpected(version.error());
  Updater updater;
  updater.settings = *updater_settings_;
  updater.inputs.current_version = std::move(*version);
  updater.inputs.bundle = parse_bundle_type(settings_.bundle_type);
  updater.image = image_;
  updater.locations = locations_;
  return updater;
}

}  // namespace kevo::update
