#pragma once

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

}  // namespace kevo::controls
