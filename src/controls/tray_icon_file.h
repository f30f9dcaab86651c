#pragma once

#include <filesystem>
#include <string_view>

#include "host/result.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kevo::controls {

// An indicator takes an icon file, not pixels: writes `icon` as a PNG into
// the tray's private folder (under XDG_RUNTIME_DIR, else the temporary
// directory) and returns the file's path. The file is replaced whole, so
// a host reading it never sees half an image.
[[nodiscard]] Result<std::filesystem::path> write_tray_icon(GdkPixbuf* icon,
                                                            std::string_view identifier);

}  // namespace kevo::controls
