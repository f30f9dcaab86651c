#pragma once

#include <memory>
#include <string>

#include "base/result.h"

typedef struct _GtkMenu GtkMenu;

namespace kevo::controls {

// The application-indicator object of the library loaded at run time (a
// GObject; only its pointer is used here).
struct AppIndicator;

// The few entry points the tray uses, with the C prototypes and enum values
// of the indicator library's stable interface, resolved once after loading.
class IndicatorLibrary {
 public:
  // The indicator library's categories and states (C enums, ABI values).
  enum Category : int { kApplicationStatus = 0 };
  enum Status : int { kActive = 1 };

  using NewFn = AppIndicator* (*)(const char* id, const char* icon_name, int category);
  using SetStatusFn = void (*)(AppIndicator* indicator, int status);
  using SetMenuFn = void (*)(AppIndicator* indicator, GtkMenu* menu);

  // libayatana-appindicator3, else libappindicator3. The error names both
  // and the loader's own message.
  [[nodiscard]] static Result<std::shared_ptr<const IndicatorLibrary>> load();

  // A new indicator (a full reference, owned by the caller).
  [[nodiscard]] AppIndicator* create(const std::string& id, const std::string& icon) const {
    return new_(id.c_str(), icon.c_str(), kApplicationStatus);
  }
  void set_status(AppIndicator* indicator, Status status) const { set_status_(indicator, status); }
  void set_menu(AppIndicator* indicator, GtkMenu* menu) const { set_menu_(indicator, menu); }

 private:
  struct Unload {
    void operator()(void* handle) const noexcept;
  };

  IndicatorLibrary() = default;

  std::unique_ptr<void, Unload> handle_;
  NewFn new_ = nullptr;
  SetStatusFn set_status_ = nullptr;
  SetMenuFn set_menu_ = nullptr;
};

}  // namespace kevo::controls
