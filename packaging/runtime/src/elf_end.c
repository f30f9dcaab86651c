#define _GNU_SOURCE
#include "elf_end.h"

#include <elf.h>
#include <errno.h>
#include <stdbool.h>
#include <string.h>
#include <unistd.h>

// Headers of either ELF class, widened to 64 bits so one walk serves both.
struct elf_layout {
  bool is64;
  uint64_t header_size;
  uint64_t phoff, phentsize, phnum;
  uint64_t shoff, shentsize, shnum;
};

static int read_exact(int fd, void* buf, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, (char*)buf + done, size - done, (off_t)(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    done += (size_t)got;
  }
  return 0;
}

// Adds a + b*c to the running maximum, failing on overflow or on a range past the file's end.
static bool extend_end(uint64_t* end, uint64_t base, uint64_t count, uint64_t size,
                       uint64_t file_size) {
  uint64_t span = 0;
  uint64_t stop = 0;
  if (__builtin_mul_overflow(count, size, &span) || __builtin_add_overflow(base, span, &stop))
    return false;
  if (stop > file_size) return false;
  if (stop > *end) *end = stop;
  return true;
}

static int read_layout(int fd, struct elf_layout* l, struct rt_error* err) {
  unsigned char ident[EI_NIDENT];
  if (read_exact(fd, ident, sizeof ident, 0) != 0 || memcmp(ident, ELFMAG, SELFMAG) != 0)
    return rt_fail(err, "the runtime is not an ELF file");
  if (ident[EI_DATA] != ELFDATA2LSB)
    return rt_fail(err, "the runtime is not a little-endian ELF file");
  if (ident[EI_CLASS] == ELFCLASS64) {
    Elf64_Ehdr h;
    if (read_exact(fd, &h, sizeof h, 0) != 0) return rt_fail(err, "the ELF header is truncated");
    *l = (struct elf_layout){true,      h.e_ehsize, h.e_phoff,     h.e_phentsize,
                             h.e_phnum, h.e_shoff,  h.e_shentsize, h.e_shnum};
    if (h.e_phentsize != 0 && h.e_phentsize != sizeof(Elf64_Phdr)) l->phnum = UINT64_MAX;
    if (h.e_shentsize != 0 && h.e_shentsize != sizeof(Elf64_Shdr)) l->shnum = UINT64_MAX;
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    Elf32_Ehdr h;
    if (read_exact(fd, &h, sizeof h, 0) != 0) return rt_fail(err, "the ELF header is truncated");
    *l = (struct elf_layout){false,     h.e_ehsize, h.e_phoff,     h.e_phentsize,
                             h.e_phnum, h.e_shoff,  h.e_shentsize, h.e_shnum};
    if (h.e_phentsize != 0 && h.e_phentsize != sizeof(Elf32_Phdr)) l->phnum = UINT64_MAX;
    if (h.e_shentsize != 0 && h.e_shentsize != sizeof(Elf32_Shdr)) l->shnum = UINT64_MAX;
  } else {
    return rt_fail(err, "the runtime has an unknown ELF class");
  }
  if (l->phnum == UINT64_MAX || l->shnum == UINT64_MAX)
    return rt_fail(err, "the runtime's ELF header has unexpected table entry sizes");
  return 0;
}

// Section 0 holds the real counts when they do not fit the header's 16-bit fields.
static int apply_extended_counts(int fd, struct elf_layout* l, uint64_t file_size,
                                 struct rt_error* err) {
  bool many_sections = l->shnum == 0 && l->shoff != 0;
  bool many_segments = l->phnum == PN_XNUM;
  if (!many_sections && !many_segments) return 0;
  if (l->shoff == 0 || l->shoff + l->shentsize > file_size)
    return rt_fail(err, "the runtime's ELF section table is missing");
  uint64_t size = 0, info = 0;
  if (l->is64) {
    Elf64_Shdr s;
    if (read_exact(fd, &s, sizeof s, l->shoff) != 0) return rt_fail(err, "cannot read section 0");
    size = s.sh_size;
    info = s.sh_info;
  } else {
    Elf32_Shdr s;
    if (read_exact(fd, &s, sizeof s, l->shoff) != 0) return rt_fail(err, "cannot read section 0");
    size = s.sh_size;
    info = s.sh_info;
  }
  if (many_sections) l->shnum = size;
  if (many_segments) l->phnum = info;
  return 0;
}

int elf_end_offset(int fd, uint64_t file_size, uint64_t* end, struct rt_error* err) {
  struct elf_layout l = {0};
  if (read_layout(fd, &l, err) != 0) return -1;
  if (apply_extended_counts(fd, &l, file_size, err) != 0) return -1;

  uint64_t stop = 0;
  if (!extend_end(&stop, 0, 1, l.header_size, file_size) ||
      !extend_end(&stop, l.phoff, l.phnum, l.phentsize, file_size) ||
      !extend_end(&stop, l.shoff, l.shnum, l.shentsize, file_size))
    return rt_fail(err, "the runtime's ELF header tables point past the end of the file");

  for (uint64_t i = 0; i < l.phnum; ++i) {
    uint64_t offset = 0, size = 0;
    if (l.is64) {
      Elf64_Phdr p;
      if (read_exact(fd, &p, sizeof p, l.phoff + i * l.phentsize) != 0) goto unreadable;
      offset = p.p_offset;
      size = p.p_filesz;
    } else {
      Elf32_Phdr p;
      if (read_exact(fd, &p, sizeof p, l.phoff + i * l.phentsize) != 0) goto unreadable;
      offset = p.p_offset;
      size = p.p_filesz;
    }
    if (!extend_end(&stop, offset, 1, size, file_size))
      return rt_fail(err, "an ELF segment of the runtime lies past the end of the file");
  }
  for (uint64_t i = 0; i < l.shnum; ++i) {
    uint64_t offset = 0, size = 0, type = 0;
    if (l.is64) {
      Elf64_Shdr s;
      if (read_exact(fd, &s, sizeof s, l.shoff + i * l.shentsize) != 0) goto unreadable;
      offset = s.sh_offset;
      size = s.sh_size;
      type = s.sh_type;
    } else {
      Elf32_Shdr s;
      if (read_exact(fd, &s, sizeof s, l.shoff + i * l.shentsize) != 0) goto unreadable;
      offset = s.sh_offset;
      size = s.sh_size;
      type = s.sh_type;
    }
    // NOBITS sections (.bss) occupy memory only; their offset may point anywhere.
    if (type == SHT_NOBITS || type == SHT_NULL) continue;
    if (!extend_end(&stop, offset, 1, size, file_size))
      return rt_fail(err, "an ELF section of the runtime lies past the end of the file");
  }
  *end = stop;
  return 0;

unreadable:
  return rt_fail(err, "cannot read the runtime's ELF headers");
}
