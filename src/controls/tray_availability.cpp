#include "controls/tray_availability.h"

#include <cstdio>

#include "controls/tray_presence.h"
#include "controls/xembed_tray.h"

namespace kevo::controls {

TrayAvailability::TrayAvailability(Library library, std::string product_name)
    : library_(library), product_name_(std::move(product_name)) {
  if (library_ == Library::Loaded) watch_ = std::make_unique<StatusNotifierHostWatch>();
}

void TrayAvailability::refresh() {
  if (watch_) watch_->refresh();
}

std::optional<std::string> TrayAvailability::missing_reason() const {
  const bool loaded = library_ == Library::Loaded;
  return missing_tray_reason(TrayHosts{
      .indicator_library = loaded,
      .status_notifier_host = watch_ && watch_->host_registered(),
      .xembed_tray = loaded && xembed_tray_present(),
  });
}

bool TrayAvailability::hide_allowed() {
  const auto reason = missing_reason();
  if (!reason) return true;
  if (!told_) {
    told_ = true;
    std::fprintf(stderr, "%s: closing the main window ends the application, because %s\n",
                 product_name_.c_str(), reason->c_str());
  }
  return false;
}

}  // namespace kevo::controls
