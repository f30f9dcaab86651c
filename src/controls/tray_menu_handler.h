#pragma once

#include <memory>
#include <string_view>

#include "controls/tray.h"
#include "host/gobject_ptr.h"

typedef struct _GtkCheckMenuItem GtkCheckMenuItem;

namespace kevo::controls {

// The mark of a tray check entry, with the state the shell decided for it.
//
// The toolkit flips a check entry's mark itself when the entry is activated,
// and setting the mark from code activates the entry again. The handler
// therefore keeps its own state, re-applies it after deciding, and ignores
// the activations its own changes cause (`changing`).
class CheckMark {
 public:
  CheckMark(GtkCheckMenuItem* item, bool marked);
  CheckMark(const CheckMark&) = delete;
  CheckMark& operator=(const CheckMark&) = delete;

  // Main thread.
  void set(bool marked);
  // Puts the entry back to the decided state (after the toolkit's own flip).
  void restore() { set(marked_); }
  [[nodiscard]] bool changing() const { return changing_; }

 private:
  host::GObjectPtr<GtkCheckMenuItem> item_;
  bool marked_;
  bool changing_ = false;
};

// The tray's menu-event handler. Main thread: activations are forwarded to
// the event loop and handled there one at a time.
class TrayMenuHandler {
 public:
  TrayMenuHandler(host::Application& app, std::shared_ptr<const TrayLinks> links,
                  std::shared_ptr<CheckMark> mini_player, std::shared_ptr<CheckMark> autostart);

  // The activation of the entry `id`. Failures are dropped where they occur.
  void handle(std::string_view id);
  // True while the entry's own mark is being set from code: the activation
  // this causes is not the user's.
  [[nodiscard]] bool ignores_activation(std::string_view id) const;

 private:
  host::Application& app_;
  std::shared_ptr<const TrayLinks> links_;
  std::shared_ptr<CheckMark> mini_player_;
  std::shared_ptr<CheckMark> autostart_;
};

}  // namespace kevo::controls
