#include "desktop/single_instance_service.h"

#include "desktop/instance_name.h"
#include "desktop/single_instance_bus.h"
#include "desktop/single_instance_server.h"
#include "host/application.h"
#include "host/bus_name.h"

namespace kevo::desktop {

SingleInstanceService::SingleInstanceService(SecondLaunch on_second_launch)
    : on_second_launch_(std::move(on_second_launch)) {}

SingleInstanceService::~SingleInstanceService() {
  shut_down();
}

Result<host::Startup> SingleInstanceService::start(host::Application& app) {
  const std::string bus_name = single_instance_bus_name(app.context().identifier);
  const std::string object_path = single_instance_object_path(bus_name);

  // Every failure short of "the name has an owner" leaves this shell running without the
  // channel: it neither forwards nor receives launches.
  auto connection = connect_to_user_bus();
  if (!connection) return host::Startup::Continue;

  // The object is exported before the name is asked for, so a launch racing this one never
  // finds the name without the method behind it.
  auto server = SingleInstanceServer::start(
      connection->get(), object_path,
      [this, &app](const std::vector<std::string>& argv, const std::string& cwd) {
        if (on_second_launch_) on_second_launch_(app, argv, cwd);
      });
  if (!server) {
    close_bus_connection(*connection);
    return host::Startup::Continue;
  }

  auto request = host::request_name(connection->get(), bus_name);
  if (request && *request == host::NameRequest::granted) {
    bus_name_ = bus_name;
    connection_ = std::move(*connection);
    server_ = std::move(*server);
    return host::Startup::Continue;
  }
  server->reset();
  close_bus_connection(*connection);
  if (!request) return host::Startup::Continue;

  hand_over(app, bus_name, object_path);
  return host::Startup::HandedOver;
}

void SingleInstanceService::hand_over(const host::Application& app, const std::string& bus_name,
                                      const std::string& object_path) const {
  // A plain connection that asks for no name. Whatever happens to the call, this launch ends
  // with status 0; the first instance then simply is not brought forward.
  auto connection = connect_to_user_bus();
  if (!connection) return;
  (void)forward_launch(connection->get(), bus_name, object_path, utf8_arguments(app.launch().argv),
                       working_directory_text());
  close_bus_connection(*connection);
}

void SingleInstanceService::stop(host::Application&) {
  shut_down();
}

void SingleInstanceService::shut_down() {
  if (!connection_) return;
  host::release_name(connection_.get(), bus_name_);
  server_.reset();
  close_bus_connection(connection_);
}

}  // namespace kevo::desktop
