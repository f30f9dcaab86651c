#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace kevo::desktop {

// The program a login launch should start: `appimage_variable` (the value of APPIMAGE, null when
// unset), which the application image's launcher sets to the image file's own path, when it is
// set, not empty and valid UTF-8; otherwise the path of the running executable. Fails when that
// path cannot be read or is not valid UTF-8, since a desktop entry holds UTF-8 text only.
[[nodiscard]] Result<std::string> program_path(const char* appimage_variable);

// The launch-at-login entry: a desktop entry file in the autostart folder of the user's
// configuration folder, which the desktop runs at login. The file is the only state.
class Autostart {
 public:
  // `config_home` (the folder that holds `autostart`) and `program_path` are derived once when
  // the service starts; either may hold the failure of its derivation, which enable and disable
  // then return.
  Autostart(std::string name, Result<std::filesystem::path> config_home,
            Result<std::string> program_path, std::vector<std::string> extra_arguments = {});

  // The configuration folder from an absolute XDG_CONFIG_HOME, else `.config` in the home folder
  // (HOME, else the user database), where the desktop session looks for autostart entries; the
  // program path from APPIMAGE (else the running executable).
  [[nodiscard]] static Autostart from_environment(std::string name,
                                                  std::vector<std::string> extra_arguments = {});

  // True when the entry file exists (following symbolic links). Never fails; the file is not
  // read, so an entry made by hand counts too.
  [[nodiscard]] bool is_enabled() const;

  // Writes the entry with the current content, creating the autostart folder (one level only)
  // when it is missing. An existing entry is replaced whole or left as it was.
  [[nodiscard]] Result<> enable() const;

  // Removes the entry; succeeds without a change when there is none.
  [[nodiscard]] Result<> disable() const;

  [[nodiscard]] const Result<std::filesystem::path>& entry_file() const { return entry_file_; }

 private:
  std::string name_;
  Result<std::string> program_path_;
  std::vector<std::string> extra_arguments_;
  Result<std::filesystem::path> entry_file_;
};

}  // namespace kevo::desktop
