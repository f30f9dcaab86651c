#include "update/archive_image.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "update/image_writer.h"

namespace kevo::update {
namespace {

constexpr std::string_view kNotFound = "binary for the current target not found in the archive";
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
// libarchive may ask for a header read to be retried; a damaged archive must
// not keep us asking forever.
constexpr int kMaxRetries = 16;

struct ArchiveReadFree {
  void operator()(archive* reader) const noexcept { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

std::unexpected<Error> fail_archive(archive* reader) {
  const char* text = archive_error_string(reader);
  return fail(text != nullptr ? text : "the archive could not be read");
}

// The text after the last dot of the last path component.
std::string_view extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// Only a regular file with its own data can be the image: a symbolic link,
// hard link or directory of that name would install an empty or foreign file.
bool is_image_entry(archive_entry* entry) {
  if (archive_entry_filetype(entry) != AE_IFREG) return false;
  if (archive_entry_hardlink(entry) != nullptr) return false;
  const char* path = archive_entry_pathname(entry);
  return path != nullptr && extension(path) == "AppImage";
}

std::unexpected<Error> too_large(archive_entry* entry, std::uint64_t limit) {
  return fail("the archive entry " + std::string(archive_entry_pathname(entry)) +
              " is larger than the limit of " + std::to_string(limit) + " bytes");
}

Result<void> unpack_entry(archive* reader, archive_entry* entry,
                          const std::filesystem::path& destination, const UnpackLimits& limits) {
  // Holes would be written out as zeros, so a tiny archive could claim the
  // whole file system; an application image has no holes.
  if (archive_entry_sparse_count(entry) > 0) {
    return fail("the archive entry " + std::string(archive_entry_pathname(entry)) +
                " is a sparse file, which cannot be an application image");
  }
  if (archive_entry_size_is_set(entry)) {
    const auto recorded =
        static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (recorded > limits.max_bytes) return too_large(entry, limits.max_bytes);
    if (auto room = limits.free_space(recorded); !room) return room;
  }
  auto writer = ImageWriter::create(destination);
  if (!writer) return std::unexpected(writer.error());
  std::vector<std::uint8_t> buffer(kReadPiece);
  la_int64_t total = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0) return fail_archive(reader);
    if (got == 0) break;
    if (static_cast<std::uint64_t>(total + got) > limits.max_bytes) {
      return too_large(entry, limits.max_bytes);
    }
    auto written = writer->write(std::span(buffer).first(static_cast<std::size_t>(got)));
    if (!written) return written;
    total += got;
  }
  if (archive_entry_size_is_set(entry) && total != archive_entry_size(entry)) {
    return fail("the archive entry " + std::string(archive_entry_pathname(entry)) +
                " ends before its recorded size");
  }
  std::optional<timespec> modified;
  if (archive_entry_mtime_is_set(entry)) {
    modified = timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
  }
  return writer->finish(archive_entry_perm(entry) & 0777, modified);
}

}  // namespace

bool is_gzip_archive(std::span<const std::uint8_t> download) {
  return download.size() > 2 && download[0] == 0x1F && download[1] == 0x8B && download[2] == 0x08;
}

Result<void> unpack_appimage(const std::filesystem::path& archive_path,
                             const std::filesystem::path& destination, const UnpackLimits& limits) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("the archive reader could not be created");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // A stream that does not open as gzip-compressed tar has no readable entry.
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), kReadPiece) != ARCHIVE_OK) {
    return fail(std::string(kNotFound));
  }
  int retries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
    if (status == ARCHIVE_RETRY) {
      if (++retries > kMaxRetries) break;
      continue;
    }
    retries = 0;
    // ARCHIVE_OK or ARCHIVE_WARN: the header was read. Entries passed over
    // here have their data skipped by the next header read.
    if (is_image_entry(entry)) return unpack_entry(reader.get(), entry, destination, limits);
  }
  return fail(std::string(kNotFound));
}

}  // namespace kevo::update
