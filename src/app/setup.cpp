/*
 * Creates the splash, main and mini-player windows in that order and ties the last two to one
 * shared recovery object. Page hooks go into a window's settings before it is created, while close
 * handling is added to the finished window, here or by the tray builder. Each step runs only if
 * the one before it succeeded, and an error goes straight back to the caller.
 */
#include "app/setup.h"

#include <cstdio>
#include <cstdlib>

#include "app/frontend_recovery.h"
#include "app/outside_link.h"
#include "app/windows.h"
#include "host/application.h"
#include "host/uri_launcher.h"
#include "host/window.h"

namespace kevo::app {
namespace {

// A page's request for a new window: an http or https address opens in the
// user's default browser, in the session's own environment; any other is
// refused. Both are said on standard error.
host::NewWindowHook open_in_browser() {
  return [](host::Window& window, const std::string& url) {
    if (!opens_in_browser(url)) {
      std::fprintf(stderr,
                   "KevoMusic: %s asked for a new window at \"%s\"; refused (only http and "
                   "https addresses open in the browser)\n",
                   window.label().c_str(), url.c_str());
      return;
    }
    // The lookup keeps an unset variable (nullopt) apart from one set to an empty string, since
    // getenv returns null only for the first.
    const auto environment =
        browser_environment([](const std::string& name) -> std::optional<std::string> {
          const char* value = std::getenv(name.c_str());
          if (!value) return std::nullopt;
          return std::string(value);
        });
    if (auto launched = host::launch_default_for_uri(url, environment); !launched) {
      std::fprintf(stderr, "KevoMusic: could not open %s in the browser: %s\n", url.c_str(),
                   launched.error().text.c_str());
      return;
    }
    std::fprintf(stderr, "KevoMusic: opened %s in the browser\n", url.c_str());
  };
}

}  // namespace

Result<void> set_up(host::Application& app, const SetupSteps& steps) {
  auto splash = app.create_window(splash_window());
  if (!splash) return std::unexpected(splash.error());

  // Checked after the splash exists, so a bad address such as "localhost:3000" without a scheme
  // ends the setup with the splash already created.
  if (!is_absolute_web_url(steps.shell_url)) {
    return fail("relative URL without a base: " + steps.shell_url);
  }
  // Made before either window's settings are filled in, because the hooks of both main and the
  // mini-player come from this one object.
  auto recovery = std::make_shared<FrontendRecovery>(app, steps.shell_url,
                                                     mini_player_address(steps.shell_url));
  app.keep(recovery);
  auto main_settings = main_window(steps.shell_url);
  // The inner hook takes the splash window, which is why the splash has to be created first;
  // recovery then wraps that hook in its own.
  main_settings.on_page_load =
      recovery->main_page_load(page_load_hook(*splash, app, steps.silent_check));
  main_settings.on_load_failure = recovery->main_load_failure();
  main_settings.on_process_end = recovery->process_end();
  main_settings.on_new_window = open_in_browser();
  auto main = app.create_window(main_settings);
  if (!main) return std::unexpected(main.error());
  recovery->watch(**main);
  // Hiding needs a tray to come back through, so the tray attaches main's
  // close handler itself.
  if (!steps.build_tray) hide_on_close(**main);

  auto mini_settings = mini_player_window(steps.shell_url);
  if (!is_absolute_web_url(mini_settings.url)) {
    return fail("relative URL without a base: " + mini_settings.url);
  }
  mini_settings.on_load_failure = recovery->mini_player_load_failure();
  mini_settings.on_process_end = recovery->process_end();
  mini_settings.on_new_window = open_in_browser();
  auto mini = app.create_window(mini_settings);
  if (!mini) return std::unexpected(mini.error());

  // The builder runs last and its result becomes the result of the whole setup, so a tray failure
  // is reported when all three windows already exist.
  if (steps.build_tray) return steps.build_tray(app, **mini);
  hide_on_close(**mini);
  return {};
}

}  // namespace kevo::app
