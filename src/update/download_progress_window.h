#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "update/download_progress.h"
#include "update/semver.h"

namespace kevo::host {
class ProgressWindow;
}

namespace kevo::update {

// The progress window of one download, fed from the download thread. Every
// call posts to the main thread, where the window is built, updated and
// closed; nothing here touches GTK on the calling thread. Dropping it closes
// the window (a failure's notice follows); after a successful installation
// the restart ends the process with the window still showing.
class DownloadProgressWindow {
 public:
  // `on_cancel` runs on the main thread when the user cancels.
  DownloadProgressWindow(Version version, std::function<void()> on_cancel);
  ~DownloadProgressWindow();
  DownloadProgressWindow(const DownloadProgressWindow&) = delete;
  DownloadProgressWindow& operator=(const DownloadProgressWindow&) = delete;

  void chunk(std::size_t length, std::optional<std::uint64_t> total);
  void verifying();

 private:
  // Main thread only.
  struct Shown {
    std::shared_ptr<host::ProgressWindow> window;
  };
  void post(const ProgressView& view);

  std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
  Version version_;
  std::uint64_t received_ = 0;
  ProgressPacing pacing_;
};

}  // namespace kevo::update
