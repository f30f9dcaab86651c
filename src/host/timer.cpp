/*
 * Runs one piece of work once, after a delay, from the GLib main loop; starting again replaces
 * whatever was pending.
 */
#include "host/timer.h"

#include <glib.h>

#include <utility>

namespace kevo::host {

Timer::~Timer() {
  cancel();
}

void Timer::start(std::chrono::milliseconds delay, std::function<void()> work) {
  cancel();
  work_ = std::move(work);
  source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
                               reinterpret_cast<GSourceFunc>(&Timer::fire), this, nullptr);
}

void Timer::cancel() {
  if (source_ != 0) g_source_remove(std::exchange(source_, 0));
  work_ = nullptr;
}

int Timer::fire(void* data) noexcept {
  auto* self = static_cast<Timer*>(data);
  // GLib removes this source after the return, so its id is cleared first; a cancel inside the
  // work then skips it.
  self->source_ = 0;
  // Taken out first: the work may start the timer again.
  auto work = std::move(self->work_);
  self->work_ = nullptr;
  try {
    if (work) work();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

}  // namespace kevo::host
