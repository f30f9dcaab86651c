#pragma once

#include <filesystem>
#include <optional>

#include "update/update_check.h"
#include "update/updater_settings.h"
#include "update/working_dir.h"

namespace kevo::update {

// What one run of the update flow works with. Prepared afresh for every run
// (UpdateService::prepare).
struct Updater {
  UpdaterSettings settings;
  CheckInputs inputs;
  // The file an installation replaces: APPIMAGE at start, else the running
  // executable. Empty when neither could be determined.
  std::optional<std::filesystem::path> image;
  WorkingDirInputs locations;
};

}  // namespace kevo::update
