// The shortcut listener against a real X server: what a registration answers
// when the key is unknown, unmapped or held by another client, that a refused
// shortcut leaves no grab of its own behind, and that presses arrive once
// with their releases.

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>

#include <array>
#include <mutex>

#include "controls/shortcut_listener.h"
#include "harness/process.h"
#include "harness/wait.h"
#include "harness/x11.h"

namespace kevo::e2e {
namespace {

using controls::Modifier;
using controls::Shortcut;
using controls::ShortcutEvent;
using controls::ShortcutListener;
using controls::ShortcutState;

struct Recorder {
  std::mutex mutex;
  std::vector<ShortcutEvent> events;
  ShortcutListener::Handler handler() {
    return [this](const Shortcut& shortcut, ShortcutState state) {
      std::lock_guard lock(mutex);
      events.push_back({shortcut, state});
    };
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

// Another client's grab of `keysym` with `mask`: whether the server accepted it.
bool other_client_grabs(const std::string& keysym, unsigned int mask) {
  Process grab(KEVO_E2E_GRAB_KEY, Process::Options{{keysym, std::to_string(mask)}, {}, {}, {}, {}});
  bool answered = wait_until([&] {
    const auto out = grab.stdout_text();
    return out.find("grabbed") != std::string::npos || out.find("refused") != std::string::npos;
  });
  return answered && grab.stdout_text().find("grabbed") != std::string::npos;
}

std::string x_error_text(Display* display, int code) {
  std::array<char, 256> text{};
  XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
  return text.data();
}

void xdotool_key(const std::string& keys) {
  Process run("/usr/bin/xdotool", Process::Options{{"key", keys}, {}, {}, {}, {}});
  ASSERT_EQ(run.wait_exit(std::chrono::seconds(10)), 0);
}

TEST(ShortcutListener, AKeyOutsideTheTableIsAnUnknownScancode) {
  Recorder recorder;
  ShortcutListener listener(recorder.handler());
  ASSERT_TRUE(listener.listening());
  auto added = listener.add(Shortcut{{}, "MediaTeleport"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, "Unknown scancode for key: MediaTeleport");
}

TEST(ShortcutListener, AKeysymNoKeyProducesHasNoKeycode) {
  X11 x;
  const KeyCode favorites = XKeysymToKeycode(x.display(), XF86XK_Favorites);
  ASSERT_NE(favorites, 0);
  // Take the keysym out of the keyboard mapping, as a layout without it would.
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(x.display(), favorites, 1, &none, 1);
  x.sync();

  Recorder recorder;
  ShortcutListener listener(recorder.handler());
  auto added = listener.add(Shortcut{{}, "BrowserFavorites"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, "Unable to find keycode for key: BrowserFavorites");
}

TEST(ShortcutListener, ARefusedGrabFailsWithTheXErrorAndReleasesTheGrabsBeforeIt) {
  X11 x;
  // The other client holds next-track with Num Lock only, so the plain grab
  // and the Caps Lock grab succeed before the Num Lock grab is refused.
  Process holder(KEVO_E2E_GRAB_KEY,
                 Process::Options{{"XF86AudioNext", std::to_string(Mod2Mask)}, {}, {}, {}, {}});
  ASSERT_TRUE(
      wait_until([&] { return holder.stdout_text().find("grabbed") != std::string::npos; }));

  Recorder recorder;
  ShortcutListener listener(recorder.handler());
  auto added = listener.add(Shortcut{{}, "MediaTrackNext"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, x_error_text(x.display(), BadAccess));

  EXPECT_TRUE(other_client_grabs("XF86AudioNext", 0)) << "the plain grab was released";
  EXPECT_TRUE(other_client_grabs("XF86AudioNext", LockMask)) << "the Caps Lock grab was released";

  // The listener goes on: other shortcuts still register and fire.
  ASSERT_TRUE(listener.add(Shortcut{Modifier::Control | Modifier::Alt, "KeyV"}));
  ASSERT_NO_FATAL_FAILURE(xdotool_key("ctrl+alt+v"));
  ASSERT_TRUE(wait_until([&] { return recorder.size() >= 2; }));
  std::lock_guard lock(recorder.mutex);
  const Shortcut v{Modifier::Control | Modifier::Alt, "KeyV"};
  EXPECT_EQ(recorder.events, (std::vector<ShortcutEvent>{{v, ShortcutState::Pressed},
                                                         {v, ShortcutState::Released}}));
}

TEST(ShortcutListener, AGrabbedKeyIsHeldAgainstOtherClientsWithEveryLockState) {
  Recorder recorder;
  ShortcutListener listener(recorder.handler());
  ASSERT_TRUE(listener.add(Shortcut{{}, "MediaTrackPrevious"}));
  for (unsigned int mask :
       {0U, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    EXPECT_FALSE(other_client_grabs("XF86AudioPrev", mask)) << "mask " << mask;
  }
  EXPECT_TRUE(other_client_grabs("XF86AudioPrev", ShiftMask)) << "Shift+prev is not ours";
}

}  // namespace
}  // namespace kevo::e2e
