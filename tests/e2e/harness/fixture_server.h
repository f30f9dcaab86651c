#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace kevo::e2e {

// The fixture frontend, served on 127.0.0.1 by our demo server. Pages report
// what they see with POST /report; each report is one line of the log.
class FixtureServer {
 public:
  FixtureServer(int port, const std::string& root);

  [[nodiscard]] std::vector<std::string> reports() const;
  // Waits until some report satisfies `match`.
  [[nodiscard]] bool wait_for(const std::function<bool(const std::string&)>& match,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  [[nodiscard]] bool wait_for(const std::string& exact,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  [[nodiscard]] std::size_t count(const std::string& exact) const;

 private:
  TempDir dir_;
  std::string log_;
  std::unique_ptr<Process> process_;
};

}  // namespace kevo::e2e
