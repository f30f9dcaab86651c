#include "dialog_reader.h"

#include <atspi/atspi.h>

#include <stdexcept>

#include "harness/wait.h"

namespace kevo::e2e {
namespace {

struct AccessibleDeleter {
  void operator()(AtspiAccessible* a) const { g_object_unref(a); }
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, AccessibleDeleter>;

// Calls into another process can fail while it is busy or its objects go
// away; a failed call counts as nothing seen, and the caller polls again.
std::string name_of(AtspiAccessible* a) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(a, &error);
  if (error) g_error_free(error);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

AtspiRole role_of(AtspiAccessible* a) {
  GError* error = nullptr;
  AtspiRole role = atspi_accessible_get_role(a, &error);
  if (error) {
    g_error_free(error);
    return ATSPI_ROLE_INVALID;
  }
  return role;
}

std::vector<AccessiblePtr> children_of(AtspiAccessible* a) {
  std::vector<AccessiblePtr> children;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(a, &error);
  if (error) {
    g_error_free(error);
    return children;
  }
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, &error);
    if (error) {
      g_error_free(error);
      error = nullptr;
      continue;
    }
    if (child) children.emplace_back(child);
  }
  return children;
}

void collect(AtspiAccessible* a, DialogContent& content) {
  for (auto& child : children_of(a)) {
    const AtspiRole role = role_of(child.get());
    if (role == ATSPI_ROLE_LABEL) {
      if (auto text = name_of(child.get()); !text.empty()) content.texts.push_back(text);
    } else if (role == ATSPI_ROLE_PUSH_BUTTON) {
      content.buttons.push_back(name_of(child.get()));
    } else {
      collect(child.get(), content);
    }
  }
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
  // Its socket goes below a runtime folder of this case's own: one left in a
  // shared place by an earlier session's bus, or removed by it on its way
  // out, must not be found.
  launcher_ = std::make_unique<Process>(
      "/usr/libexec/at-spi-bus-launcher",
      Process::Options{
          {"--launch-immediately"}, {{"XDG_RUNTIME_DIR", runtime_.path()}}, {}, {}, {}});
  // The bus is there once its launcher answers on the session bus.
  const bool up = wait_until(
      [] {
        Process probe(
            "/usr/bin/gdbus",
            Process::Options{{"call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                              "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
                             {},
                             {},
                             {},
                             {}});
        return probe.wait_exit(std::chrono::seconds(5)) == 0;
      },
      std::chrono::seconds(15), std::chrono::milliseconds(100));
  if (!up) throw std::runtime_error("the accessibility bus did not start");
  if (atspi_init() < 0) throw std::runtime_error("atspi_init failed");
}

namespace {

// The top-level accessibles of process `pid` that `wanted` picks, read.
template <class Wanted>
std::vector<DialogContent> read_windows(pid_t pid, const Wanted& wanted) {
  std::vector<DialogContent> windows;
  AccessiblePtr desktop(atspi_get_desktop(0));
  if (!desktop) return windows;
  atspi_accessible_clear_cache(desktop.get());
  for (auto& application : children_of(desktop.get())) {
    GError* error = nullptr;
    const guint owner = atspi_accessible_get_process_id(application.get(), &error);
    if (error) {
      g_error_free(error);
      continue;
    }
    if (owner != static_cast<guint>(pid)) continue;
    for (auto& window : children_of(application.get())) {
      if (!wanted(window.get())) continue;
      DialogContent content;
      content.kind = name_of(window.get());
      collect(window.get(), content);
      windows.push_back(std::move(content));
    }
  }
  return windows;
}

}  // namespace

std::vector<DialogContent> AccessibilityBus::open_dialogs(pid_t pid) const {
  return read_windows(pid,
                      [](AtspiAccessible* window) { return role_of(window) == ATSPI_ROLE_ALERT; });
}

std::vector<DialogContent> AccessibilityBus::windows_titled(pid_t pid,
                                                            const std::string& title) const {
  return read_windows(pid, [&](AtspiAccessible* window) { return name_of(window) == title; });
}

}  // namespace kevo::e2e
