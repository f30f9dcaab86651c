/*
 * Builds a .tar.gz in memory with libarchive, so that tests can shape archives entry by entry. The
 * output buffer is sized up front from the entries, filled through the writer, and cut to the
 * bytes used once the writer is closed.
 */
#include "tar_gz.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace kevo::test {
namespace {

struct ArchiveWriteFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// libarchive's status codes fall as severity rises, so warnings pass and ARCHIVE_FAILED or
// ARCHIVE_FATAL throws.
void check(int status, archive* writer) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

// A hard link has no file type of its own: it goes out as a regular file, and make_tar_gz sets its
// target separately.
unsigned file_type(EntryType type) {
  switch (type) {
    case EntryType::Directory:
      return AE_IFDIR;
    case EntryType::Symlink:
      return AE_IFLNK;
    default:
      return AE_IFREG;
  }
}

}  // namespace

Bytes make_tar_gz(const std::vector<TarEntry>& entries) {
  std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_new());
  check(archive_write_add_filter_gzip(writer.get()), writer.get());
  check(archive_write_set_format_pax_restricted(writer.get()), writer.get());
  // The memory writer cannot grow its buffer. One entry of 1000 bytes gives 1048576 + 2000 + 4096
  // = 1054672 bytes.
  std::size_t capacity = 1 << 20;
  for (const auto& entry : entries) capacity += entry.content.size() * 2 + 4096;
  Bytes out(capacity);
  std::size_t used = 0;
  check(archive_write_open_memory(writer.get(), out.data(), out.size(), &used), writer.get());
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), item.path.c_str());
    archive_entry_set_filetype(entry.get(), file_type(item.type));
    archive_entry_set_perm(entry.get(), item.mode);
    archive_entry_set_mtime(entry.get(), item.mtime, 0);
    if (item.type == EntryType::Symlink) {
      archive_entry_set_symlink(entry.get(), item.link_target.c_str());
    }
    if (item.type == EntryType::Hardlink) {
      archive_entry_set_hardlink(entry.get(), item.link_target.c_str());
    }
    const bool has_data = item.type == EntryType::Regular;
    // Content given for a directory or link is ignored, and its size is recorded as 0.
    archive_entry_set_size(entry.get(),
                           has_data ? static_cast<la_int64_t>(item.content.size()) : 0);
    check(archive_write_header(writer.get(), entry.get()), writer.get());
    if (has_data && !item.content.empty()) {
      if (archive_write_data(writer.get(), item.content.data(), item.content.size()) < 0) {
        throw std::runtime_error(archive_error_string(writer.get()));
      }
    }
  }
  // Closing flushes the compressor and writes the end of the archive, so `used` is final from here
  // on.
  check(archive_write_close(writer.get()), writer.get());
  out.resize(used);
  return out;
}

}  // namespace kevo::test
