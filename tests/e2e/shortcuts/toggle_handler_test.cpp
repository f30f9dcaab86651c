// Ctrl+Alt+V's handler on the listener's thread, with the host in this
// process: it must never wait for the event loop. An exit on the loop joins
// the listener; a handler waiting there for the loop's answer held every exit
// for the length of its time-out.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>

#include "app/lifecycle.h"
#include "app/windows.h"
#include "controls/shortcut.h"
#include "controls/shortcut_service.h"
#include "harness/host_context.h"
#include "harness/pump.h"
#include "host/application.h"

namespace kevo::e2e {
namespace {

const controls::Shortcut& toggle_shortcut() {
  for (const controls::Shortcut& shortcut : controls::app_shortcuts()) {
    if (controls::find_app_shortcut(shortcut) == controls::AppShortcut::ToggleMainWindow) {
      return shortcut;
    }
  }
  throw std::logic_error("no Ctrl+Alt+V in the table");
}

const controls::ShortcutTargets kTargets{std::string(app::kMain), app::show_and_focus};

TEST(ToggleHandler, ReturnsWithoutTheLoopAndTheLoopThenTogglesMain) {
  host::Application app(test_host_context(), host::LaunchInfo{});
  ASSERT_FALSE(app.build().has_value());
  auto main = app.create_window(app::main_window("data:text/html,<p>main</p>"));
  ASSERT_TRUE(main) << main.error().text;
  ASSERT_FALSE(*(*main)->is_visible()) << "main is created hidden";

  // The loop does not run while the handler does, as during an exit.
  auto handled = std::async(std::launch::async, [&app] {
    controls::handle_shortcut(app, kTargets, toggle_shortcut(), controls::ShortcutState::Pressed);
  });
  ASSERT_EQ(handled.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "the handler waits for the event loop";

  EXPECT_TRUE(pump_until([&] { return *(*main)->is_visible(); })) << "a hidden main is shown";
  auto again = std::async(std::launch::async, [&app] {
    controls::handle_shortcut(app, kTargets, toggle_shortcut(), controls::ShortcutState::Pressed);
  });
  ASSERT_EQ(again.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_TRUE(pump_until([&] { return !*(*main)->is_visible(); })) << "a shown main is hidden";
}

}  // namespace
}  // namespace kevo::e2e
