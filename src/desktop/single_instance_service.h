#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/gobject_ptr.h"
#include "host/service.h"

typedef struct _GDBusConnection GDBusConnection;

namespace kevo::desktop {

class SingleInstanceServer;

// One running shell per user bus. The first launch owns the well-known name derived from the
// application identifier and serves ExecuteCallback under it; a later launch forwards its
// arguments and working directory there and hands over, so the process ends with status 0
// before any window exists. Without a reachable bus the shell runs without the channel.
class SingleInstanceService final : public host::Service {
 public:
  // Runs on the channel's own thread, so it may only post window operations.
  using SecondLaunch = std::function<void(host::Application&, const std::vector<std::string>& argv,
                                          const std::string& cwd)>;

  explicit SingleInstanceService(SecondLaunch on_second_launch);
  ~SingleInstanceService() override;

  [[nodiscard]] std::string_view name() const override { return "single-instance"; }
  // The check talks to the bus only, so a second launch ends before the display is opened.
  [[nodiscard]] host::StartNeeds start_needs() const override { return host::StartNeeds::Nothing; }
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;
  // Gives up the name (waiting for the bus's answer) and ends the channel's thread.
  void stop(host::Application& app) override;

 private:
  void hand_over(const host::Application& app, const std::string& bus_name,
                 const std::string& object_path) const;
  void shut_down();

  SecondLaunch on_second_launch_;
  std::string bus_name_;
  host::GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<SingleInstanceServer> server_;
};

}  // namespace kevo::desktop
