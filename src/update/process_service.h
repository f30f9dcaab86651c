#pragma once

#include <string_view>

#include "host/service.h"

namespace kevo::update {

// The process service: exit and restart as page commands. No page is granted
// them, and the program's own code asks the application directly, so the
// service only holds its place in the start-up order.
class ProcessService final : public host::Service {
 public:
  static constexpr std::string_view kName = "process";

  [[nodiscard]] std::string_view name() const override { return kName; }
};

}  // namespace kevo::update
