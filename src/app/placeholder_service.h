#pragma once

#include <string>
#include <string_view>

#include "host/service.h"

namespace kevo::app {

// Holds a service's place in the start-up order while the service itself has
// no behaviour of its own yet.
class PlaceholderService final : public host::Service {
 public:
  explicit PlaceholderService(std::string name) : name_(std::move(name)) {}
  [[nodiscard]] std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace kevo::app
