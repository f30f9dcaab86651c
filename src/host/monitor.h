#pragma once

#include "host/window_settings.h"

namespace kevo::host {

// A monitor's area in physical pixels, desktop coordinates.
struct Monitor {
  Position position;
  Size size;
};

}  // namespace kevo::host
