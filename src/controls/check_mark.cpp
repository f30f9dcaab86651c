/*
 * Pushes the decided state into the GTK check item, with a flag raised during the push.
 */
#include "controls/check_mark.h"

#include <gtk/gtk.h>

namespace kevo::controls {

CheckMark::CheckMark(GtkCheckMenuItem* item, bool marked)
    : item_(host::GObjectPtr<GtkCheckMenuItem>::ref(item)), marked_(marked) {
  restore();
}

void CheckMark::set(bool marked) {
  marked_ = marked;
  // GTK emits its signals inside the set_active call, so the flag must be up before it and down
  // after it.
  changing_ = true;
  gtk_check_menu_item_set_active(item_.get(), marked ? TRUE : FALSE);
  changing_ = false;
}

}  // namespace kevo::controls
