#pragma once

#include <optional>
#include <string_view>

#include "desktop/autostart.h"
#include "base/result.h"
#include "host/service.h"

namespace kevo::desktop {

// The launch-at-login service: owns the autostart entry once it has started.
// The name and program path are derived at start (the product name of the
// application context; the path from APPIMAGE or the running executable);
// the login launch gets no extra arguments.
class AutostartService final : public host::Service {
 public:
  static constexpr std::string_view kName = "autostart";

  [[nodiscard]] std::string_view name() const override { return kName; }
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;

  // False before the service has started.
  [[nodiscard]] bool is_enabled() const;
  [[nodiscard]] Result<> enable() const;
  [[nodiscard]] Result<> disable() const;

 private:
  std::optional<Autostart> autostart_;
};

}  // namespace kevo::desktop
