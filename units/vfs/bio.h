// Binary field reading and writing over an open vfs file. Every multi-byte
// value is a 32-bit little-endian word written as its raw 4-byte image
// (signed, unsigned and float alike); strings end with one zero byte;
// counted arrays are count, element size, then the elements. No padding,
// no markers.
#pragma once

#include <cstdint>

#include "vfs.h"

// Readers return what vfs_fread returns (bytes moved, -1 on error); a short
// read leaves the caller's storage as it was. Writers return what vfs_fwrite
// returns.
int bio_rd_byte(t_vfs_file* file, uint8_t* out);
int bio_wr_byte(t_vfs_file* file, int value);

int bio_rd_int(t_vfs_file* file, int32_t* out);
int bio_rd_int(t_vfs_file* file, uint32_t* out);
int bio_rd_int(t_vfs_file* file, float* out);
int bio_wr_int(t_vfs_file* file, int32_t value);
int bio_wr_int(t_vfs_file* file, uint32_t value);
int bio_wr_int(t_vfs_file* file, float value);

// Reads bytes into text (size bytes of storage) until it has stored a zero
// byte. Returns the bytes read including the zero (> 0), or -1 when the file
// ends first or text is full before the zero byte: text is then terminated
// after what was stored.
int bio_rd_string(t_vfs_file* file, char* text, int size);
int bio_wr_string(t_vfs_file* file, const char* text);

// Three or four ints in order; the sum of the bytes moved, -1 when any fails.
int bio_rd_vector(t_vfs_file* file, int32_t out[3]);
int bio_rd_vector(t_vfs_file* file, float out[3]);
int bio_rd_vector4(t_vfs_file* file, int32_t out[4]);
int bio_rd_vector4(t_vfs_file* file, float out[4]);
int bio_wr_vector(t_vfs_file* file, const int32_t v[3]);
int bio_wr_vector(t_vfs_file* file, const float v[3]);
int bio_wr_vector4(t_vfs_file* file, const int32_t v[4]);
int bio_wr_vector4(t_vfs_file* file, const float v[4]);

// Writes count, element size, then count x size bytes of data; the bytes
// written in all, -1 when a part fails.
int bio_wr_array(t_vfs_file* file, int element_size, int count, const void* data);
// Reads a counted array into a new block (tag "bio:bio_rd_array_quick"),
// which the caller frees with m_free. Returns the count, or 0 with a null
// block for an empty array, a different element size (the array is
// skipped), or a count and size that are negative, overflow, run past the
// end of the file or cannot be read in full.
int bio_rd_array_quick(t_vfs_file* file, int expected_size, void** out);
