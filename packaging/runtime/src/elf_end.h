// Where the runtime's own ELF file ends, which is where the appended SquashFS image begins.
#ifndef KEVO_RUNTIME_ELF_END_H
#define KEVO_RUNTIME_ELF_END_H

#include <stdint.h>

#include "runtime_error.h"

// Reads the ELF headers of the file open as fd (file_size bytes long) and stores in *end the
// largest offset covered by the ELF header, the program and section header tables and the file
// data of every segment and section. Fails on anything but a 64-bit little-endian ELF file, and
// on headers that point outside the file.
int elf_end_offset(int fd, uint64_t file_size, uint64_t* end, struct rt_error* err);

#endif
