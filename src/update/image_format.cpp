/*
 * Checks that a file is an ELF runtime with a SquashFS image attached, and works out the offset
 * where that image begins. Both public functions open the file, read its ELF header and hand it to
 * elf_end, which raises one running offset over everything the headers describe. Read and open
 * failures are passed on as system errors, while a file with the wrong content gets a text that
 * starts with kNotAnImage. Every offset taken from the file is compared with the size recorded at
 * opening before it counts.
 */
#include "update/image_format.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "system/unique_fd.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

constexpr std::string_view kNotAnImage = "the release is not an application image: ";
constexpr std::array<unsigned char, 3> kImageMark = {'A', 'I', 0x02};
constexpr std::size_t kImageMarkOffset = 8;           // in the ELF identification's padding
constexpr std::uint32_t kSquashfsMagic = 0x73717368;  // "hsqs", little-endian

std::unexpected<Error> not_an_image(const std::string& why) {
  return fail(std::string(kNotAnImage) + why);
}

// Reads exactly `size` bytes at `offset`; false at the end of the file.
Result<bool> read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  // pread may return fewer bytes than asked, so the loop continues from `done` until the buffer is
  // full. It takes an explicit offset and leaves the descriptor's position alone, so reads can
  // come in any order.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_errno();
    // Zero means the end of the file. The buffer may be partly filled by then, so callers must
    // test the result before using it.
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Raises `end` to base + count * size; false on overflow or past the file.
bool extend_end(std::uint64_t& end, std::uint64_t base, std::uint64_t count, std::uint64_t size,
                std::uint64_t file_size) {
  // With base 64, count 13 and size 56, span is 728 and stop is 792. A count of zero still raises
  // `end` to base. On failure `end` is unchanged.
  std::uint64_t span = 0;
  std::uint64_t stop = 0;
  if (__builtin_mul_overflow(count, size, &span) || __builtin_add_overflow(base, span, &stop)) {
    return false;
  }
  // A range that stops exactly at the end of the file is accepted.
  if (stop > file_size) return false;
  if (stop > end) end = stop;
  return true;
}

// The size is read once, through the open descriptor, so it belongs to the same file that is read
// later even if the path is renamed meanwhile.
struct OpenFile {
  system::UniqueFd fd;
  std::uint64_t size = 0;
};

Result<OpenFile> open_file(const std::filesystem::path& file) {
  OpenFile opened{system::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), 0};
  if (!opened.fd.valid()) return fail_errno();
  struct stat info {};
  if (::fstat(opened.fd.get(), &info) != 0) return fail_errno();
  opened.size = static_cast<std::uint64_t>(info.st_size);
  return opened;
}

Result<std::uint64_t> elf_end(int fd, std::uint64_t file_size, const Elf64_Ehdr& header) {
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    return not_an_image("it is not a 64-bit little-endian ELF file");
  }
  // The loops below step by the size of the structs, so other entry sizes cannot be read. PN_XNUM,
  // and a zero section count with a table offset, are ELF's way of saying that the real count is
  // stored in section header 0; that form is rejected, not followed.
  if ((header.e_phnum != 0 && header.e_phentsize != sizeof(Elf64_Phdr)) ||
      (header.e_shnum != 0 && header.e_shentsize != sizeof(Elf64_Shdr)) ||
      header.e_phnum == PN_XNUM || (header.e_shnum == 0 && header.e_shoff != 0)) {
    return not_an_image("its ELF header is not one of an application-image runtime");
  }
  std::uint64_t end = 0;
  // Once these hold, the entry offsets computed in the loops cannot overflow, because both tables
  // are known to lie within the file.
  if (!extend_end(end, 0, 1, header.e_ehsize, file_size) ||
      !extend_end(end, header.e_phoff, header.e_phnum, header.e_phentsize, file_size) ||
      !extend_end(end, header.e_shoff, header.e_shnum, header.e_shentsize, file_size)) {
    return not_an_image("its ELF header tables point past the end of the file");
  }
  for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    auto read = read_at(fd, &segment, sizeof segment, header.e_phoff + i * sizeof segment);
    if (!read) return std::unexpected(read.error());
    // p_filesz counts the bytes stored in the file; p_memsz may be larger because it includes
    // zero-filled memory.
    if (!*read || !extend_end(end, segment.p_offset, 1, segment.p_filesz, file_size)) {
      return not_an_image("an ELF segment lies past the end of the file");
    }
  }
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    auto read = read_at(fd, &section, sizeof section, header.e_shoff + i * sizeof section);
    if (!read) return std::unexpected(read.error());
    if (!*read) return not_an_image("an ELF section header lies past the end of the file");
    // NOBITS sections (.bss) take memory only; their offset may point anywhere.
    if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) continue;
    // Sections need their own pass because some, such as debug data, belong to no segment and may
    // lie after the last one.
    if (!extend_end(end, section.sh_offset, 1, section.sh_size, file_size)) {
      return not_an_image("an ELF section lies past the end of the file");
    }
  }
  return end;
}

Result<Elf64_Ehdr> read_elf_header(int fd) {
  Elf64_Ehdr header{};
  auto read = read_at(fd, &header, sizeof header, 0);
  if (!read) return std::unexpected(read.error());
  // A file shorter than the 64-byte header is reported as not ELF too. The identification bytes
  // have the same place in 32-bit files, so those can pass here and are turned down by elf_end.
  if (!*read || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return not_an_image("it is not an ELF file");
  }
  return header;
}

}  // namespace

// Neither the mark nor the SquashFS magic is looked at here, so success only says where the ELF
// part ends.
Result<std::uint64_t> squashfs_offset(const std::filesystem::path& file) {
  auto opened = open_file(file);
  if (!opened) return std::unexpected(opened.error());
  auto header = read_elf_header(opened->fd.get());
  if (!header) return std::unexpected(header.error());
  return elf_end(opened->fd.get(), opened->size, *header);
}

Result<void> check_application_image(const std::filesystem::path& file) {
  auto opened = open_file(file);
  if (!opened) return std::unexpected(opened.error());
  const int fd = opened->fd.get();
  auto header = read_elf_header(fd);
  if (!header) return std::unexpected(header.error());
  if (std::memcmp(header->e_ident + kImageMarkOffset, kImageMark.data(), kImageMark.size()) != 0) {
    return not_an_image("it has no \"AI\\x02\" mark at byte 8");
  }
  auto offset = elf_end(fd, opened->size, *header);
  if (!offset) return std::unexpected(offset.error());
  std::array<unsigned char, 4> magic{};
  auto read = read_at(fd, magic.data(), magic.size(), *offset);
  if (!read) return std::unexpected(read.error());
  // Assembling the value byte by byte gives the same result on any host: 68 73 71 73 in the file
  // becomes 0x73717368.
  const std::uint32_t found =
      static_cast<std::uint32_t>(magic[0]) | static_cast<std::uint32_t>(magic[1]) << 8 |
      static_cast<std::uint32_t>(magic[2]) << 16 | static_cast<std::uint32_t>(magic[3]) << 24;
  // The read comes back false when fewer than four bytes follow the ELF part, for example in a
  // plain ELF program that ends with its section table.
  if (!*read || found != kSquashfsMagic) {
    return not_an_image("no SquashFS image follows its ELF part at byte " +
                        std::to_string(*offset));
  }
  return {};
}

}  // namespace kevo::update
