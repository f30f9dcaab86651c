#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace kevo::e2e {

// A connection of the test's own to the private session bus of its session; throws without one.
[[nodiscard]] GDBusConnection* connect_to_session_bus();

// What a test says on the private session bus: a connection of its own and blocking calls.
class BusClient {
 public:
  BusClient();
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  [[nodiscard]] GDBusConnection* connection() const { return connection_; }
  [[nodiscard]] bool name_has_owner(const std::string& name) const;

  // The answer to a method call: the reply's body type, or the error's D-Bus name.
  struct Answer {
    std::optional<std::string> reply_type;
    std::string error_name;
  };
  // Calls `interface.method` with `body` (a GVariant text such as `(['a'], 'b')`).
  [[nodiscard]] Answer call(const std::string& destination, const std::string& path,
                            const std::string& interface, const std::string& method,
                            const std::string& body) const;
  // ExecuteCallback with a proper body.
  [[nodiscard]] Answer execute_callback(const std::string& destination, const std::string& path,
                                        const std::vector<std::string>& argv,
                                        const std::string& cwd) const;

 private:
  GDBusConnection* connection_ = nullptr;
};

}  // namespace kevo::e2e
