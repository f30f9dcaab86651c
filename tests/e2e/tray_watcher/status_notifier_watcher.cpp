/*
 * Plays both ends of the tray protocol on the session bus: the watcher that tray items register
 * with, and the panel that reads and activates their menus. The constructor starts a thread whose
 * run() connects, exports the object, takes the bus name and serves calls on its own main loop,
 * then waits until that has worked or failed. Registrations arrive on that thread and are kept
 * under mutex_, where the test's thread waits for them. Menu reads and clicks go the other way, as
 * blocking calls from the test's thread over the same connection.
 */
#include "status_notifier_watcher.h"

#include <stdexcept>

namespace kevo::e2e {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before dispatching them, so on_method can
// unpack its one string argument without testing the type first.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

// Upper bound for each blocking call, so a shell that stops answering makes a test fail instead of
// hang.
constexpr int kCallTimeoutMs = 5000;

// An absent key and a value of another type both give the fallback. The text is copied into the
// result before g_autoptr releases the variant it points into.
std::string string_of(GVariant* properties, const char* key, const std::string& fallback = "") {
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, key, G_VARIANT_TYPE_STRING);
  return value ? g_variant_get_string(value, nullptr) : fallback;
}

bool bool_of(GVariant* properties, const char* key, bool fallback) {
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, key, G_VARIANT_TYPE_BOOLEAN);
  return value ? g_variant_get_boolean(value) != FALSE : fallback;
}

int int_of(GVariant* properties, const char* key, int fallback) {
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, key, G_VARIANT_TYPE_INT32);
  return value ? g_variant_get_int32(value) : fallback;
}

// One (ia{sv}av) node's children, in order.
void collect_children(GVariant* node, std::vector<DbusMenuEntry>& out) {
  // Child 2 of a node is its array of children, each boxed in a variant. Only this one level is
  // read: entries of a nested submenu are not collected.
  g_autoptr(GVariant) children = g_variant_get_child_value(node, 2);
  const gsize count = g_variant_n_children(children);
  for (gsize i = 0; i < count; ++i) {
    g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
    g_autoptr(GVariant) child = g_variant_get_variant(boxed);
    g_autoptr(GVariant) id = g_variant_get_child_value(child, 0);
    g_autoptr(GVariant) properties = g_variant_get_child_value(child, 1);
    // No expected type is given because only the presence of a shortcut matters, not its form.
    g_autoptr(GVariant) shortcut = g_variant_lookup_value(properties, "shortcut", nullptr);
    // A dbusmenu server may leave out properties that have their default value, so the fallbacks
    // here are those defaults. A node carrying nothing but a label comes out as a standard entry,
    // visible, enabled, with toggle_state 0.
    out.push_back(DbusMenuEntry{
        .id = g_variant_get_int32(id),
        .type = string_of(properties, "type", "standard"),
        .label = string_of(properties, "label"),
        .toggle_type = string_of(properties, "toggle-type"),
        .toggle_state = int_of(properties, "toggle-state", 0),
        .visible = bool_of(properties, "visible", true),
        .enabled = bool_of(properties, "enabled", true),
        .has_shortcut = shortcut != nullptr,
    });
  }
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher(TrayHost host)
    : host_registered_(host == TrayHost::Registered) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  // ready_ is set on success and on failure alike, so this wait ends either way and failure_ tells
  // which it was. After a normal return the name is owned and a shell may be started.
  changed_.wait(lock, [&] { return ready_; });
  if (!failure_.empty()) {
    lock.unlock();
    g_main_loop_quit(loop_);
    // A constructor that throws gets no destructor call, and destroying a std::thread that is
    // still joinable terminates the process, so the join has to happen here.
    thread_.join();
    throw std::runtime_error("tray watcher: " + failure_);
  }
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  // The quit is queued on the loop's own context. Called directly from this thread, it could come
  // before g_main_loop_run has started and be lost, and the join below would then never return.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void StatusNotifierWatcher::run() {
  // GDBus delivers an object's calls to the context that was the thread default when the object
  // was registered. Pushing ours first makes this thread answer the shell even while the test's
  // thread is blocked in a call.
  g_main_context_push_thread_default(context_);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address) {
    // A private connection, not the shared one of g_bus_get_sync: it can be closed at the end,
    // which also makes the bus release the watcher name for the next test.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  guint object = 0;
  if (connection_) {
    node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    static const GDBusInterfaceVTable vtable{
        &StatusNotifierWatcher::method_call, &StatusNotifierWatcher::get_property, nullptr, {}};
    if (node) {
      // The object is exported before the name is requested, so a client that sees the name appear
      // already finds the object behind it.
      object = g_dbus_connection_register_object(connection_, kWatcherPath, node->interfaces[0],
                                                 &vtable, this, nullptr, &error);
    }
  }
  if (object != 0) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kWatcherName, 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    // Stays 0 when the call itself fails; error is set then, and its message is reported below.
    // The "taken" text is for a call that succeeded with an answer other than primary owner.
    guint32 answer = 0;
    if (reply) g_variant_get(reply, "(u)", &answer);
    std::lock_guard lock(mutex_);
    if (answer != 1 /* PRIMARY_OWNER */ && !error) failure_ = "the watcher name is taken";
  }
  {
    std::lock_guard lock(mutex_);
    if (error) failure_ = error->message;
    ready_ = true;
  }
  changed_.notify_all();
  if (failure_.empty()) g_main_loop_run(loop_);
  if (connection_) {
    if (object != 0) g_dbus_connection_unregister_object(connection_, object);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  g_main_context_pop_thread_default(context_);
}

void StatusNotifierWatcher::method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) noexcept {
  // self is the this pointer handed over at registration.
  static_cast<StatusNotifierWatcher*>(self)->on_method(invocation, method, parameters);
}

GVariant* StatusNotifierWatcher::get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* property, GError**,
                                              gpointer self) noexcept {
  return static_cast<StatusNotifierWatcher*>(self)->on_property(property);
}

void StatusNotifierWatcher::on_method(GDBusMethodInvocation* invocation, const gchar* method,
                                      GVariant* parameters) {
  const std::string name = method;
  const gchar* service = nullptr;
  // "&s" borrows the string from parameters without copying it; the Item built below makes its own
  // copy.
  g_variant_get(parameters, "(&s)", &service);
  const std::string sender = g_dbus_method_invocation_get_sender(invocation);
  if (name == "RegisterStatusNotifierItem") {
    // An item names either its object path (on the caller's connection) or a
    // bus name whose item sits at the usual path.
    Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
    {
      std::lock_guard lock(mutex_);
      items_.push_back(item);
    }
    changed_.notify_all();
    // Items are announced as bus name and path run together: ":1.7" with "/item" becomes
    // ":1.7/item". on_property lists them in the same form.
    g_dbus_connection_emit_signal(
        connection_, nullptr, kWatcherPath, kWatcherInterface, "StatusNotifierItemRegistered",
        g_variant_new("(s)", (item.bus_name + item.object_path).c_str()), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "RegisterStatusNotifierHost") {
    register_host();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* StatusNotifierWatcher::on_property(const gchar* property) {
  const std::string name = property;
  std::lock_guard lock(mutex_);
  if (name == "IsStatusNotifierHostRegistered") {
    // Counted so a test can tell that the shell has read the property again after a host appeared,
    // by comparing with an earlier count.
    ++host_queries_;
    return g_variant_new_boolean(host_registered_);
  }
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : items_) {
      g_variant_builder_add(&builder, "s", (item.bus_name + item.object_path).c_str());
    }
    return g_variant_builder_end(&builder);
  }
  return nullptr;
}

void StatusNotifierWatcher::register_host() {
  {
    std::lock_guard lock(mutex_);
    // Set before the signal goes out: a client that reacts by reading the property must already
    // see true.
    host_registered_ = true;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, kWatcherPath, kWatcherInterface,
                                "StatusNotifierHostRegistered", nullptr, nullptr);
  // Emitting only queues the message; the flush writes it out before the caller goes on.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

int StatusNotifierWatcher::host_queries() const {
  std::lock_guard lock(mutex_);
  return host_queries_;
}

bool StatusNotifierWatcher::wait_for_item(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns at once if an item has registered already, and false when the timeout passes without
  // one.
  return changed_.wait_for(lock, timeout, [&] { return !items_.empty(); });
}

// Returns a copy so that callers do not hold mutex_ during their D-Bus calls; on_property needs it
// to answer the shell meanwhile. With several items, the first to register is used.
std::optional<StatusNotifierWatcher::Item> StatusNotifierWatcher::item() const {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

std::optional<std::string> StatusNotifierWatcher::item_property(const std::string& name) {
  const auto registered = item();
  if (!registered) return std::nullopt;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, registered->bus_name.c_str(), registered->object_path.c_str(),
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The Menu property is an object path and IconName a string; g_variant_get_string reads both.
  // Other types count as no value.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value, nullptr);
  }
  return std::nullopt;
}

std::optional<std::string> StatusNotifierWatcher::menu_path() {
  return item_property("Menu");
}

std::vector<DbusMenuEntry> StatusNotifierWatcher::menu() {
  const auto registered = item();
  const auto path = menu_path();
  if (!registered || !path) return {};
  // A panel asks the menu to get ready before it opens it.
  g_autoptr(GVariant) ignored = g_dbus_connection_call_sync(
      connection_, registered->bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu",
      "AboutToShow", g_variant_new("(i)", 0), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, nullptr);
  // An empty name list asks for all properties; with parent 0 and depth -1 the reply covers the
  // whole tree from the root.
  const gchar* no_names[] = {nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, registered->bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu",
      "GetLayout", g_variant_new("(ii^as)", 0, -1, no_names), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return {};
  // Child 0 of the reply is the layout revision, child 1 the root node, which is not an entry
  // itself.
  g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
  std::vector<DbusMenuEntry> entries;
  collect_children(root, entries);
  return entries;
}

std::optional<DbusMenuEntry> StatusNotifierWatcher::entry(const std::string& label) {
  // The layout is fetched anew on each call, so polling entry() sees a mark change. The first
  // match wins.
  for (auto& e : menu()) {
    if (e.label == label) return e;
  }
  return std::nullopt;
}

bool StatusNotifierWatcher::click(const std::string& label) {
  const auto found = entry(label);
  const auto registered = item();
  const auto path = menu_path();
  if (!found || !registered || !path) return false;
  // Event takes a 32-bit timestamp. Microseconds become milliseconds, 5000000 giving 5000, and the
  // cast keeps the low 32 bits.
  const auto now = static_cast<guint32>(g_get_monotonic_time() / 1000);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, registered->bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", found->id, "clicked", g_variant_new_int32(0), now), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  // True means the menu answered the call, not that the action has taken effect; tests wait for
  // the effect separately.
  return reply != nullptr;
}

}  // namespace kevo::e2e
