/*
 * Keeps one flag, host_registered_, in step with a D-Bus property by combining a name watch, a
 * signal subscription and asynchronous reads. When the watcher's name appears, on_appeared sets up
 * a connection reference, a cancellable and a subscription, then asks for the property; host
 * signals ask again through refresh, and on_property stores the answer. When the name vanishes or
 * the object is destroyed, forget_watcher undoes that setup and the flag falls back to false.
 */
#include "controls/status_notifier_host_watch.h"

#include <memory>
#include <string_view>

namespace kevo::controls {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Travels with one asynchronous read as its user data; on_property takes ownership and frees it on
// every path, cancelled reads included.
struct PropertyRead {
  StatusNotifierHostWatch* watch;
  unsigned generation;
};

}  // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch() {
  name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 &StatusNotifierHostWatch::on_appeared,
                                 &StatusNotifierHostWatch::on_vanished, this, nullptr);
}

StatusNotifierHostWatch::~StatusNotifierHostWatch() {
  // A read still in flight holds a raw pointer to this object; cancelling it makes its callback
  // return before following that pointer.
  forget_watcher();
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
}

void StatusNotifierHostWatch::forget_watcher() {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  cancellable_.reset();
  // A subscription id belongs to the connection that issued it, so unsubscribe before the
  // reference is released.
  if (connection_ && subscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
  }
  subscription_ = 0;
  connection_.reset();
  host_registered_ = false;
}

void StatusNotifierHostWatch::on_appeared(GDBusConnection* connection, const gchar*, const gchar*,
                                          gpointer self) noexcept {
  auto* watch = static_cast<StatusNotifierHostWatch*>(self);
  watch->forget_watcher();
  watch->connection_ = host::GObjectPtr<GDBusConnection>::ref(connection);
  watch->cancellable_ = host::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // Any signal of the watcher's interface: hosts registering and leaving.
  watch->subscription_ = g_dbus_connection_signal_subscribe(
      connection, kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &StatusNotifierHostWatch::on_signal, watch, nullptr);
  watch->refresh();
}

void StatusNotifierHostWatch::on_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept {
  static_cast<StatusNotifierHostWatch*>(self)->forget_watcher();
}

void StatusNotifierHostWatch::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* signal, GVariant*, gpointer self) noexcept {
  auto* watch = static_cast<StatusNotifierHostWatch*>(self);
  const std::string_view name = signal ? signal : "";
  // Raised ahead of the read, so host_registered() answers true at once and the reply then
  // confirms or corrects it.
  if (name == "StatusNotifierHostRegistered") watch->host_registered_ = true;
  // Another host may still be there; the property tells.
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
    watch->refresh();
  }
}

void StatusNotifierHostWatch::refresh() {
  // With no watcher present there is nobody to ask, and host_registered_ is already false.
  if (!connection_) return;
  auto* read = new PropertyRead{this, ++reads_};
  g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath,
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &StatusNotifierHostWatch::on_property, read);
}

void StatusNotifierHostWatch::on_property(GObject* source, GAsyncResult* result,
                                          gpointer request) noexcept {
  std::unique_ptr<PropertyRead> read(static_cast<PropertyRead*>(request));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // A cancelled read belongs to a watcher that is gone (or to a watch being
  // destroyed): the watch must not be touched.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  StatusNotifierHostWatch* watch = read->watch;
  // With reads 1 and 2 both in flight, reads_ is 2: the answer to 1 is dropped, whichever arrives
  // first.
  if (read->generation != watch->reads_) return;
  // Any other failure, a reply of the wrong type included, counts as no host.
  if (!reply) {
    watch->host_registered_ = false;
    return;
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  watch->host_registered_ =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

}  // namespace kevo::controls
