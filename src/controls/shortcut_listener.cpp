#include "controls/shortcut_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "controls/x11_grabber.h"

namespace kevo::controls {

ShortcutListener::ShortcutListener(Handler handler) : handler_(std::move(handler)) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
  std::promise<bool> opened;
  opened_ = opened.get_future().share();
  running_ = true;
  thread_ = std::thread([this, opened = std::move(opened)]() mutable { run(std::move(opened)); });
}

ShortcutListener::~ShortcutListener() {
  stop();
  close(wake_fd_);
}

bool ShortcutListener::listening() {
  return opened_.get();
}

void ShortcutListener::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

void ShortcutListener::wake() {
  const std::uint64_t one = 1;
  // The counter only saturates after 2^64 - 2 unread wake-ups; a failed write
  // means the thread already has one to read.
  (void)!write(wake_fd_, &one, sizeof one);
}

Result<void> ShortcutListener::add(Shortcut shortcut) {
  std::future<Result<void>> answer;
  {
    std::lock_guard lock(mutex_);
    // No display, or the listener has stopped: nothing to grab, and that is
    // not the caller's failure.
    if (!running_ || stopping_) return {};
    Request& request = requests_.emplace_back(Request{std::move(shortcut), {}});
    answer = request.answer.get_future();
  }
  wake();
  return answer.get();
}

void ShortcutListener::run(std::promise<bool> opened) {
  auto grabber = X11Grabber::open();
  auto finish = [this] {
    std::deque<Request> left;
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      left.swap(requests_);
    }
    for (Request& request : left) request.answer.set_value({});
  };
  opened.set_value(grabber != nullptr);
  if (!grabber) {
    // No display: end at once and silently.
    finish();
    return;
  }

  ShortcutMatcher matcher;
  std::array<pollfd, 2> fds{{{grabber->descriptor(), POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
  for (;;) {
    // Xlib may already hold events read along with a reply; they must be
    // handled before sleeping, as the descriptor will not signal them again.
    for (const KeyEvent& key : grabber->pending_key_events()) {
      for (const ShortcutEvent& event : matcher.feed(key)) {
        try {
          handler_(event.shortcut, event.state);
        } catch (...) {
          // A handler's failure is dropped where it occurs.
        }
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[1].revents == 0) continue;

    std::uint64_t count = 0;
    (void)!read(wake_fd_, &count, sizeof count);
    std::deque<Request> taken;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      taken.swap(requests_);
      stopping = stopping_;
    }
    for (Request& request : taken) {
      auto keycode = grabber->grab(request.shortcut);
      if (keycode) {
        matcher.add(request.shortcut, *keycode);
        request.answer.set_value({});
      } else {
        request.answer.set_value(std::unexpected(keycode.error()));
      }
    }
    if (stopping) break;
  }
  finish();
}

}  // namespace kevo::controls
