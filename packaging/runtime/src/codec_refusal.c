// squashfuse's decompressor table refers to the zlib, xz and LZO decoders as well as LZ4 and zstd.
// KevoMusic images are LZ4 or zstd only (the runtime refuses any other method before it opens an
// image), so these definitions stand in for the other decoders. They keep the static runtime
// small, and keep GPL-licensed LZO out of it. Each reports a data error if it is ever reached.
#include <stddef.h>
#include <stdint.h>

int uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
               unsigned long source_len);
int uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
               unsigned long source_len) {
  (void)dest, (void)dest_len, (void)source, (void)source_len;
  return -3;  // Z_DATA_ERROR
}

int lzma_stream_buffer_decode(uint64_t* memlimit, uint32_t flags, const void* allocator,
                              const uint8_t* in, size_t* in_pos, size_t in_size, uint8_t* out,
                              size_t* out_pos, size_t out_size);
int lzma_stream_buffer_decode(uint64_t* memlimit, uint32_t flags, const void* allocator,
                              const uint8_t* in, size_t* in_pos, size_t in_size, uint8_t* out,
                              size_t* out_pos, size_t out_size) {
  (void)memlimit, (void)flags, (void)allocator, (void)in, (void)in_pos, (void)in_size;
  (void)out, (void)out_pos, (void)out_size;
  return 9;  // LZMA_DATA_ERROR
}

int lzo1x_decompress_safe(const unsigned char* src, size_t src_len, unsigned char* dst,
                          size_t* dst_len, void* wrkmem);
int lzo1x_decompress_safe(const unsigned char* src, size_t src_len, unsigned char* dst,
                          size_t* dst_len, void* wrkmem) {
  (void)src, (void)src_len, (void)dst, (void)dst_len, (void)wrkmem;
  return -1;  // LZO_E_ERROR
}
