#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace kevo::desktop {

// Serves org.SingleInstance.DBus.ExecuteCallback at an object path on a bus connection, on a
// thread of its own: GDBus hands method calls to the main context that was the thread default
// when the object was registered, so registering from this thread, which runs its own loop,
// keeps the channel answering while the main thread is busy (or has not started its loop yet).
class SingleInstanceServer {
 public:
  // Runs on the server's thread, one call after the other; the caller gets its empty reply
  // once the handler has returned.
  using Handler = std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

  // Starts the thread and registers the object there; returns once the object is exported.
  [[nodiscard]] static Result<std::unique_ptr<SingleInstanceServer>> start(
      GDBusConnection* connection, std::string object_path, Handler handler);

  // Unexports the object and ends the thread; a call being handled is finished first.
  ~SingleInstanceServer();
  SingleInstanceServer(const SingleInstanceServer&) = delete;
  SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

 private:
  SingleInstanceServer() = default;
  void run(GDBusConnection* connection, const std::string& object_path, Handler handler,
           std::function<void(Result<>)> registered);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::thread thread_;
};

}  // namespace kevo::desktop
