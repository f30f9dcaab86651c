// The listener without an X display: its thread ends at once and every
// registration succeeds without effect, so the shell runs without shortcuts.
// (With a display it is tested against Xvfb, in the end-to-end tests.)

#include "controls/shortcut_listener.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/shortcut.h"

namespace kevo::controls {
namespace {

TEST(ShortcutListenerWithoutDisplay, EndsSilentlyAndAcceptsEveryRegistration) {
  unsetenv("DISPLAY");
  int calls = 0;
  ShortcutListener listener([&](const Shortcut&, ShortcutState) { ++calls; });
  EXPECT_FALSE(listener.listening());
  for (const Shortcut& shortcut : app_shortcuts()) EXPECT_TRUE(listener.add(shortcut));
  EXPECT_TRUE(listener.add(Shortcut{{}, "NotAKey"})) << "nothing is looked up without a display";
  listener.stop();
  EXPECT_TRUE(listener.add(app_shortcuts().front())) << "after stop as well";
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kevo::controls
