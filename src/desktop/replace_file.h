#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace kevo::desktop {

// Writes `content` to a new file in the same folder as `file`, flushes it to disk and renames it
// over `file`. Readers, a crash or a full disk therefore find either the whole old content or the
// whole new one, never a part. The new file gets 0666 less the process's umask. The folder must
// exist.
[[nodiscard]] Result<> replace_file(const std::filesystem::path& file, std::string_view content);

// Removes what replace_file leaves beside `file` when its process is killed mid-save: the
// temporary files made for `file` whose process no longer runs. One whose process still runs
// (another instance finishing its exit save) is left alone, and so is anything else in the
// folder. Failures are ignored: a leftover is only clutter.
void remove_stale_temporaries(const std::filesystem::path& file);

}  // namespace kevo::desktop
