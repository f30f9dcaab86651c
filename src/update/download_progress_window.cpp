/*
 * Carries progress from the calling thread to a window that lives on the main thread. Bytes are
 * counted and views paced on the caller's side; the posted closures reach the window through the
 * shared Shown.
 */
#include "update/download_progress_window.h"

#include "host/main_thread.h"
#include "host/progress_window.h"

namespace kevo::update {

DownloadProgressWindow::DownloadProgressWindow(Version version, std::function<void()> on_cancel)
    : version_(std::move(version)) {
  const ProgressView first = download_progress_view(version_, 0, std::nullopt);
  // The closure owns a share of Shown, so it can still run after this object is gone.
  host::post_to_main([shown = shown_, first, on_cancel = std::move(on_cancel)]() mutable {
    shown->window = host::ProgressWindow::open({
        .title = std::string(kProgressTitle),
        .role = "update-progress",
        .cancel_label = std::string(kProgressCancel),
        .on_cancel = std::move(on_cancel),
    });
    shown->window->show({first.heading, first.fraction, first.bar_text, first.bytes_text});
  });
}

DownloadProgressWindow::~DownloadProgressWindow() {
  host::post_to_main([shown = shown_] {
    if (shown->window) shown->window->close();
    shown->window.reset();
  });
}

void DownloadProgressWindow::chunk(std::size_t length, std::optional<std::uint64_t> total) {
  received_ += length;
  const ProgressView view = download_progress_view(version_, received_, total);
  if (pacing_.due(view, std::chrono::steady_clock::now())) post(view);
}

void DownloadProgressWindow::verifying() {
  // Skips pacing: the last chunk may already have shown 100 %, and due() would then refuse this
  // view within the interval.
  post(verifying_view(version_, received_));
}

void DownloadProgressWindow::post(const ProgressView& view) {
  // Held weakly, so a queued update does not keep Shown alive.
  host::post_to_main([shown = std::weak_ptr<Shown>(shown_), view] {
    const auto target = shown.lock();
    if (!target || !target->window) return;
    target->window->show({view.heading, view.fraction, view.bar_text, view.bytes_text});
  });
}

}  // namespace kevo::update
