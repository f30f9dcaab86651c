#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kevo::e2e {

// One entry of a tray menu as a panel reads it over com.canonical.dbusmenu.
struct DbusMenuEntry {
  int id = 0;
  std::string type;  // "standard" or "separator"
  std::string label;
  std::string toggle_type;  // "" for a plain entry, "checkmark" for a check entry
  int toggle_state = 0;
  bool visible = true;
  bool enabled = true;
  bool has_shortcut = false;
};

enum class TrayHost { Registered, Absent };

// A StatusNotifierWatcher on the session bus, written for the tests, that
// also does what a desktop panel does with the items that register: reads
// their menu with GetLayout and activates entries with Event("clicked").
// Runs its own loop on a thread of its own; every call here may be made from
// the test's thread.
class StatusNotifierWatcher {
 public:
  explicit StatusNotifierWatcher(TrayHost host);
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // A panel starts: the host property turns true and the watcher says so.
  void register_host();
  // The number of times a client read IsStatusNotifierHostRegistered.
  [[nodiscard]] int host_queries() const;

  [[nodiscard]] bool wait_for_item(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // A string property of the registered item (IconName, Id, ...).
  [[nodiscard]] std::optional<std::string> item_property(const std::string& name);
  // The item's menu below its root, top to bottom; empty on failure.
  [[nodiscard]] std::vector<DbusMenuEntry> menu();
  [[nodiscard]] std::optional<DbusMenuEntry> entry(const std::string& label);
  // Activates the entry with `label` as a panel does on a click.
  [[nodiscard]] bool click(const std::string& label);

 private:
  struct Item {
    std::string bus_name;
    std::string object_path;
  };

  void run();
  void on_method(GDBusMethodInvocation* invocation, const gchar* method, GVariant* parameters);
  GVariant* on_property(const gchar* property);
  [[nodiscard]] std::optional<Item> item() const;
  [[nodiscard]] std::optional<std::string> menu_path();

  static void method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) noexcept;
  static GVariant* get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* property, GError** error,
                                gpointer self) noexcept;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::string failure_;
  bool host_registered_;
  int host_queries_ = 0;
  std::vector<Item> items_;

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

}  // namespace kevo::e2e
