#!/bin/sh
# Marks an ELF file as a type-2 AppImage runtime: "AI" followed by 0x02 at offset 8, inside the
# unused padding of the ELF identification bytes.
set -eu
file=$1
printf 'AI\002' | dd of="$file" bs=1 seek=8 conv=notrunc status=none
