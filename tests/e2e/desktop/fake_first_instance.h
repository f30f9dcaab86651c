#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <vector>

namespace kevo::e2e {

// Owns the single-instance name on the session bus in the test's place and records what a
// second launch of the real shell sends it. It answers on this thread, while the test waits.
class FakeFirstInstance {
 public:
  struct Call {
    std::vector<std::string> argv;
    std::string cwd;
  };

  FakeFirstInstance(const std::string& bus_name, const std::string& object_path);
  ~FakeFirstInstance();
  FakeFirstInstance(const FakeFirstInstance&) = delete;
  FakeFirstInstance& operator=(const FakeFirstInstance&) = delete;

  // Serves calls until one has arrived or the time is up.
  [[nodiscard]] bool wait_for_call(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }

 private:
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant*, GDBusMethodInvocation*, gpointer) noexcept;

  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::vector<Call> calls_;
};

}  // namespace kevo::e2e
