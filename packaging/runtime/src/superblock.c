/*
 * Judges a SquashFS image by its superblock alone, so that an unsupported or damaged one is
 * refused with a specific message. Fields are put together byte by byte as little-endian, whatever
 * the host's byte order or the buffer's alignment. The first check that fails reports through
 * rt_fail and ends the run; later checks build on earlier ones.
 */
#include "superblock.h"

#include <inttypes.h>
#include <stdbool.h>

enum { COMPRESSION_LZ4 = 5, COMPRESSION_ZSTD = 6 };

static uint16_t le16(const unsigned char* p) {
  return (uint16_t)(p[0] | p[1] << 8);
}
static uint32_t le32(const unsigned char* p) {
  // The casts come before the shift: le16's result promotes to signed int, which 0x8000 << 16
  // would overflow.
  return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16;
}
static uint64_t le64(const unsigned char* p) {
  return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
}

static const char* compression_name(uint16_t id) {
  static const char* const names[] = {"unknown", "gzip", "lzma", "lzo", "xz", "lz4", "zstd"};
  return id < sizeof names / sizeof names[0] ? names[id] : "an unknown method";
}

// Optional tables (xattrs, fragments, the export table) are absent when they hold all ones.
static bool table_ok(uint64_t start, uint64_t bytes_used, bool optional) {
  if (optional && start == UINT64_MAX) return true;
  return start < bytes_used;
}

int squashfs_check_superblock(const unsigned char* sb, uint64_t offset, uint64_t file_size,
                              struct rt_error* err) {
  // An offset past the end counts as zero bytes; plain unsigned subtraction would wrap to a huge
  // size.
  uint64_t available = offset <= file_size ? file_size - offset : 0;
  if (available == 0)
    return rt_fail(err, "no SquashFS image follows the runtime (the file ends at byte %" PRIu64 ")",
                   file_size);
  // The size test must stay first, because sb may hold fewer than the four bytes le32 reads.
  if (available < SQUASHFS_SUPERBLOCK_SIZE || le32(sb) != 0x73717368u)
    return rt_fail(err,
                   "no valid SquashFS image at byte %" PRIu64 " (the file is corrupt or truncated)",
                   offset);

  uint32_t block_size = le32(sb + 12);
  uint16_t compression = le16(sb + 20);
  uint16_t block_log = le16(sb + 22);
  uint16_t major = le16(sb + 28);
  uint16_t minor = le16(sb + 30);
  uint64_t bytes_used = le64(sb + 40);

  if (major != 4 || minor != 0)
    return rt_fail(err, "the image uses SquashFS %u.%u; only 4.0 is supported", major, minor);
  if (compression != COMPRESSION_LZ4 && compression != COMPRESSION_ZSTD)
    return rt_fail(err,
                   "the image is compressed with %s; this runtime reads only lz4 and zstd images",
                   compression_name(compression));
  // Blocks run from 4 KiB (log 12) to 1 MiB (log 20), and both fields must agree: log 17 needs
  // 131072. The range test also keeps the shift below 32.
  if (block_log < 12 || block_log > 20 || block_size != (uint32_t)1 << block_log)
    return rt_fail(err, "the SquashFS superblock is corrupt (block size %" PRIu32 ")", block_size);
  // Counted from offset: in a 1000-byte file with the image at 200, a bytes_used of 900 fails.
  // Extra bytes after the image are accepted.
  if (bytes_used > available)
    return rt_fail(err,
                   "the image is truncated: its SquashFS part needs %" PRIu64
                   " bytes but only %" PRIu64 " follow the runtime",
                   bytes_used, available);

  const struct {
    unsigned at;
    bool optional;
  } tables[] = {{48, false}, {56, true}, {64, false}, {72, false}, {80, true}, {88, true}};
  for (unsigned i = 0; i < sizeof tables / sizeof tables[0]; ++i) {
    if (!table_ok(le64(sb + tables[i].at), bytes_used, tables[i].optional))
      return rt_fail(err, "the SquashFS superblock is corrupt (a table lies outside the image)");
  }
  return 0;
}
