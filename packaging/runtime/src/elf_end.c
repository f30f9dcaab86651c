#define _GNU_SOURCE
#include "elf_end.h"

#include <elf.h>
#include <errno.h>
#include <stdbool.h>
#include <string.h>
#include <unistd.h>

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

// Raises *end to base + count * size, failing on overflow or on a range past the file's end.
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

int elf_end_offset(int fd, uint64_t file_size, uint64_t* end, struct rt_error* err) {
  Elf64_Ehdr h;
  if (read_exact(fd, &h, sizeof h, 0) != 0 || memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
    return rt_fail(err, "the runtime is not an ELF file");
  // The runtime is built for x86-64 only, so its own headers are always of this one kind.
  if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB)
    return rt_fail(err, "the runtime is not a 64-bit little-endian ELF file");
  // More segments or sections than the 16-bit counts hold (PN_XNUM, e_shnum 0) never occur in
  // the runtime; refuse rather than guess.
  if ((h.e_phnum != 0 && h.e_phentsize != sizeof(Elf64_Phdr)) ||
      (h.e_shnum != 0 && h.e_shentsize != sizeof(Elf64_Shdr)) || h.e_phnum == PN_XNUM ||
      (h.e_shnum == 0 && h.e_shoff != 0))
    return rt_fail(err, "the runtime's ELF header is not one this runtime writes");

  uint64_t stop = 0;
  if (!extend_end(&stop, 0, 1, h.e_ehsize, file_size) ||
      !extend_end(&stop, h.e_phoff, h.e_phnum, h.e_phentsize, file_size) ||
      !extend_end(&stop, h.e_shoff, h.e_shnum, h.e_shentsize, file_size))
    return rt_fail(err, "the runtime's ELF header tables point past the end of the file");

  for (uint64_t i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    if (read_exact(fd, &p, sizeof p, h.e_phoff + i * sizeof p) != 0)
      return rt_fail(err, "cannot read the runtime's ELF program headers");
    if (!extend_end(&stop, p.p_offset, 1, p.p_filesz, file_size))
      return rt_fail(err, "an ELF segment of the runtime lies past the end of the file");
  }
  for (uint64_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s;
    if (read_exact(fd, &s, sizeof s, h.e_shoff + i * sizeof s) != 0)
      return rt_fail(err, "cannot read the runtime's ELF section headers");
    // NOBITS sections (.bss) occupy memory only; their offset may point anywhere.
    if (s.sh_type == SHT_NOBITS || s.sh_type == SHT_NULL) continue;
    if (!extend_end(&stop, s.sh_offset, 1, s.sh_size, file_size))
      return rt_fail(err, "an ELF section of the runtime lies past the end of the file");
  }
  *end = stop;
  return 0;
}
