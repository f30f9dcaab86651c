#pragma once

#include <gio/gio.h>

#include "host/gobject_ptr.h"

namespace kevo::controls {

// Follows whether a StatusNotifierWatcher on the session bus reports a
// registered host (a panel that shows indicator icons): the watcher's name
// coming and going, its host-registered and host-unregistered signals, and
// its IsStatusNotifierHostRegistered property, read again on each change.
// Main thread; the callbacks run on the main loop.
class StatusNotifierHostWatch {
 public:
  StatusNotifierHostWatch();
  ~StatusNotifierHostWatch();
  StatusNotifierHostWatch(const StatusNotifierHostWatch&) = delete;
  StatusNotifierHostWatch& operator=(const StatusNotifierHostWatch&) = delete;

  [[nodiscard]] bool host_registered() const { return host_registered_; }
  // Reads the property again (the indicator reported a connection change).
  void refresh();

 private:
  static void on_appeared(GDBusConnection* connection, const gchar* name, const gchar* owner,
                          gpointer self) noexcept;
  static void on_vanished(GDBusConnection* connection, const gchar* name, gpointer self) noexcept;
  static void on_signal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self) noexcept;
  static void on_property(GObject* source, GAsyncResult* result, gpointer request) noexcept;
  void forget_watcher();

  guint name_watch_ = 0;
  host::GObjectPtr<GDBusConnection> connection_;
  guint subscription_ = 0;
  host::GObjectPtr<GCancellable> cancellable_;
  // Only the answer to the latest read counts.
  unsigned reads_ = 0;
  bool host_registered_ = false;
};

}  // namespace kevo::controls
