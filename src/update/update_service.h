#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "host/service.h"
#include "net/cancellation.h"
#include "update/check_gate.h"
#include "update/updater.h"
#include "update/updater_settings.h"
#include "update/working_dir.h"

namespace kevo::update {

// The build-time values the update service is registered with.
struct UpdateServiceSettings {
  std::optional<nlohmann::json> updater;  // the `updater` section of the settings record
  std::string version;                    // the application version
  std::string bundle_type;                // the package kind this build is shipped as
  std::uint64_t release_max_bytes = std::uint64_t{512} << 20;  // KEVO_UPDATE_MAX_BYTES
};

// Counts the checks and installations under way, so that the exit steps can
// give a cancelled one a moment to remove its staging file.
class RunningWork {
 public:
  class Token {
   public:
    explicit Token(RunningWork& work) : work_(&work) { work_->enter(); }
    Token(Token&& other) noexcept : work_(std::exchange(other.work_, nullptr)) {}
    Token& operator=(Token&&) = delete;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
      if (work_ != nullptr) work_->leave();
    }

   private:
    RunningWork* work_;
  };

  [[nodiscard]] Token track() { return Token(*this); }
  // True when nothing is under way any more within `limit`.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  void enter();
  void leave();
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

// The update service: holds the update settings, read and checked once at
// start, and the lock that lets only one installation run at a time.
class UpdateService final : public host::Service {
 public:
  static constexpr std::string_view kName = "updater";

  explicit UpdateService(UpdateServiceSettings settings) : settings_(std::move(settings)) {}

  [[nodiscard]] std::string_view name() const override { return kName; }
  // Reads the settings. An endpoint that is not https (or settings that do
  // not read) is a failure, and start-up treats it as fatal.
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;
  // Exit step: cancels every running check and download, and waits a
  // little (never more than kStopWait) for them to clean up.
  void stop(host::Application& app) override;
  static constexpr std::chrono::milliseconds kStopWait{500};

  // Any thread, after start: the updater for one run. Fails with "Updater
  // does not have any endpoints set." when there are none.
  [[nodiscard]] Result<Updater> prepare() const;

  // Held from the start of a download until the installation failed or the
  // process ends in the restart that follows a successful one.
  [[nodiscard]] std::mutex& install_lock() { return install_lock_; }
  // Set by the exit steps; every check and download follows it.
  [[nodiscard]] net::Cancellation& cancellation() { return cancellation_; }
  [[nodiscard]] CheckGate& check_gate() { return check_gate_; }
  [[nodiscard]] RunningWork& running_work() { return running_work_; }

 private:
  UpdateServiceSettings settings_;
  std::optional<UpdaterSettings> updater_settings_;
  std::optional<std::filesystem::path> image_;
  WorkingDirInputs locations_;
  std::mutex install_lock_;
  net::Cancellation cancellation_;
  CheckGate check_gate_;
  RunningWork running_work_;
};

}  // namespace kevo::update
