/*
 * Builds small byte images for the updater tests: an ELF header, with or without the image mark,
 * followed by the SquashFS magic and a payload.
 */
#include "app_image.h"

#include <elf.h>

#include <cstring>

namespace kevo::test {
namespace {

// The header starts zeroed, so fields not set here, such as the entry point and table offsets,
// stay 0.
Bytes elf_header(bool marked) {
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  if (marked) {
    header.e_ident[8] = 'A';
    header.e_ident[9] = 'I';
    header.e_ident[10] = 0x02;
  }
  header.e_type = ET_EXEC;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
  return Bytes(bytes, bytes + sizeof header);
}

Bytes with_squashfs(Bytes image, std::string_view payload) {
  for (const char c : std::string_view("hsqs")) image.push_back(static_cast<std::uint8_t>(c));
  image.insert(image.end(), payload.begin(), payload.end());
  return image;
}

}  // namespace

Bytes application_image(std::string_view payload) {
  return with_squashfs(elf_header(true), payload);
}

Bytes random_image(std::size_t size, unsigned seed) {
  // 68 is the 64-byte ELF header plus the 4-byte magic: size 100 leaves 32 payload bytes. A size
  // below 68 gives an empty payload, so the image is still 68 bytes long.
  const Bytes payload = random_bytes(size > 68 ? size - 68 : 0, seed);
  return application_image(
      std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

Bytes elf_without_image_mark(std::string_view payload) {
  return with_squashfs(elf_header(false), payload);
}

}  // namespace kevo::test
