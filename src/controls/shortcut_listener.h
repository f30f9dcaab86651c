#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "controls/shortcut.h"
#include "controls/shortcut_matcher.h"
#include "base/result.h"

namespace kevo::controls {

// The thread that owns the shortcut service's X connection. It sleeps until
// the server sends something or a registration or shutdown is asked for, so
// a key reaches its handler at once and an idle listener never wakes.
class ShortcutListener {
 public:
  // Runs on the listener's thread, one event at a time: no further key event
  // is read until it returns.
  using Handler = std::function<void(const Shortcut&, ShortcutState)>;

  explicit ShortcutListener(Handler handler);
  // Stops the thread; the grabs end with the connection.
  ~ShortcutListener();
  ShortcutListener(const ShortcutListener&) = delete;
  ShortcutListener& operator=(const ShortcutListener&) = delete;

  // Grabs `shortcut` and reports its events to the handler. Waits for the
  // listener's answer. Without an X display the thread has ended and every
  // registration succeeds without effect.
  [[nodiscard]] Result<void> add(Shortcut shortcut);

  // Whether the listener has a display to listen on.
  [[nodiscard]] bool listening();

  void stop();

 private:
  struct Request {
    Shortcut shortcut;
    std::promise<Result<void>> answer;
  };

  void run(std::promise<bool> opened);
  void wake();

  Handler handler_;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::deque<Request> requests_;  // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  bool running_ = false;          // guarded by mutex_; false once the thread has ended
  std::shared_future<bool> opened_;
  std::thread thread_;
};

}  // namespace kevo::controls
