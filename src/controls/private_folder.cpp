/*
 * Names the tray icon's folder and makes such a folder private on disk. The two steps are
 * separate: one computes a path, the other creates or checks whatever path it is given and reports
 * a refusal as an error text.
 */
#include "controls/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/user_directories.h"

namespace kevo::controls {
namespace {

Result<> refused(const std::filesystem::path& folder, std::string_view why) {
  return fail("cannot use " + folder.string() + " for the tray icon: " + std::string(why));
}

}  // namespace

std::filesystem::path tray_icon_folder(const std::optional<std::string>& runtime_dir,
                                       const std::filesystem::path& temp_dir,
                                       std::string_view identifier, uid_t uid) {
  // With identifier "app" and uid 1000 this gives "app-tray" under the runtime directory, or
  // "app-tray-1000" under the temporary one.
  const std::string name = std::string(identifier) + "-tray";
  if (auto runtime = system::absolute_directory(runtime_dir ? runtime_dir->c_str() : nullptr)) {
    return *runtime / name;
  }
  return temp_dir / (name + "-" + std::to_string(uid));
}

Result<> ensure_private_folder(const std::filesystem::path& folder) {
  // EEXIST is let through whatever kind of entry is there; the open and the checks below decide
  // whether it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return refused(folder, std::strerror(errno));
  }
  // Opened without following a link, then checked through the descriptor,
  // so the checks and the mode change apply to the same directory.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link or a plain file in the folder's place shows up as one of these two codes, so both get
    // the same wording.
    return refused(folder, errno == ELOOP || errno == ENOTDIR ? "it is not a directory"
                                                              : std::strerror(errno));
  }
  struct stat st {};
  // Starts as success and is replaced by the first check that fails, so every outcome passes
  // through the close. The mode test covers the setuid, setgid and sticky bits too: 0755 or 02700
  // is reset to 0700.
  Result<> result;
  if (::fstat(fd, &st) != 0) {
    result = refused(folder, std::strerror(errno));
  } else if (st.st_uid != ::geteuid()) {
    result = refused(folder, "it belongs to another user");
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    result = refused(folder, std::strerror(errno));
  }
  ::close(fd);
  return result;
}

}  // namespace kevo::controls
