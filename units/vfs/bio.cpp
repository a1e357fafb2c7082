// Binary field reading and writing.
#include "bio.h"

#include <cstring>

#include "err.h"
#include "mem.h"

// Packs and unpacks 32-bit words byte by byte, lowest byte first, so the file image is the same on
// hosts of either byte order. Integers, floats, vectors and array headers pass through rd_word and
// wr_word, while strings and array data move as plain bytes. The vfs calls use an element size of
// 1, so their results are byte counts. A short word transfer comes back as its count, not as an
// error, so callers compare it with the size they expect.
static uint32_t from_le(const uint8_t* b) {
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

static int rd_word(t_vfs_file* file, void* out) {
  uint8_t b[4];
  int r = vfs_fread(b, 1, 4, file);
  // Stores only a complete word, so a short read leaves out alone. memcpy carries the bits into an
  // int, unsigned or float without converting them.
  if (r == 4) {
    uint32_t v = from_le(b);
    memcpy(out, &v, 4);
  }
  return r;
}

static int wr_word(t_vfs_file* file, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  return vfs_fwrite(b, 1, 4, file);
}

int bio_rd_byte(t_vfs_file* file, uint8_t* out) {
  uint8_t b;
  int r = vfs_fread(&b, 1, 1, file);
  // With a null out the byte is still taken from the file and dropped.
  if (r == 1 && out) *out = b;
  return r;
}

int bio_wr_byte(t_vfs_file* file, int value) {
  // Keeps the low 8 bits: 300 is written as 44.
  uint8_t b = (uint8_t)value;
  return vfs_fwrite(&b, 1, 1, file);
}

int bio_rd_int(t_vfs_file* file, int32_t* out) { return out ? rd_word(file, out) : -1; }
int bio_rd_int(t_vfs_file* file, uint32_t* out) { return out ? rd_word(file, out) : -1; }
int bio_rd_int(t_vfs_file* file, float* out) { return out ? rd_word(file, out) : -1; }

int bio_wr_int(t_vfs_file* file, int32_t value) { return wr_word(file, (uint32_t)value); }
int bio_wr_int(t_vfs_file* file, uint32_t value) { return wr_word(file, value); }
int bio_wr_int(t_vfs_file* file, float value) {
  uint32_t v;
  // Copies the bits instead of converting the value: 1.0f becomes 0x3F800000.
  memcpy(&v, &value, 4);
  return wr_word(file, v);
}

int bio_rd_string(t_vfs_file* file, char* text, int size) {
  if (!text || size <= 0) return -1;
  int stored = 0;
  for (;;) {
    uint8_t c;
    if (vfs_fread(&c, 1, 1, file) != 1) {
      text[stored] = 0;
      return -1;
    }
    // The zero is tested before the full buffer, so with size 4 the string abc still fits. For
    // abcd the d has been read, but not stored, when -1 is returned.
    if (c == 0) {
      text[stored] = 0;
      return stored + 1;
    }
    if (stored == size - 1) {
      text[stored] = 0;
      return -1;
    }
    text[stored++] = (char)c;
  }
}

int bio_wr_string(t_vfs_file* file, const char* text) {
  if (!text) return -1;
  return vfs_fwrite(text, 1, (int)strlen(text) + 1, file);
}

// Sums the results of n word transfers; -1 as soon as one fails.
template <typename T, typename F>
static int words(int n, T* v, F op) {
  int total = 0;
  for (int i = 0; i < n; i++) {
    // A short transfer is not negative, so it is added and the loop goes on; a full vector gives
    // 12 or 16. Elements before a failure have already been moved.
    int r = op(v + i);
    if (r < 0) return -1;
    total += r;
  }
  return total;
}

int bio_rd_vector(t_vfs_file* f, int32_t out[3]) { return out ? words(3, out, [f](int32_t* p) { return rd_word(f, p); }) : -1; }
int bio_rd_vector(t_vfs_file* f, float out[3]) { return out ? words(3, out, [f](float* p) { return rd_word(f, p); }) : -1; }
int bio_rd_vector4(t_vfs_file* f, int32_t out[4]) { return out ? words(4, out, [f](int32_t* p) { return rd_word(f, p); }) : -1; }
int bio_rd_vector4(t_vfs_file* f, float out[4]) { return out ? words(4, out, [f](float* p) { return rd_word(f, p); }) : -1; }
int bio_wr_vector(t_vfs_file* f, const int32_t v[3]) { return v ? words(3, v, [f](const int32_t* p) { return bio_wr_int(f, *p); }) : -1; }
int bio_wr_vector(t_vfs_file* f, const float v[3]) { return v ? words(3, v, [f](const float* p) { return bio_wr_int(f, *p); }) : -1; }
int bio_wr_vector4(t_vfs_file* f, const int32_t v[4]) { return v ? words(4, v, [f](const int32_t* p) { return bio_wr_int(f, *p); }) : -1; }
int bio_wr_vector4(t_vfs_file* f, const float v[4]) { return v ? words(4, v, [f](const float* p) { return bio_wr_int(f, *p); }) : -1; }

int bio_wr_array(t_vfs_file* file, int element_size, int count, const void* data) {
  if (element_size < 0 || count < 0) return -1;
  // The 64-bit product shows an overflow: 65536 x 65536 would wrap to 0 in 32 bits. The test comes
  // before the header, so a refused array writes nothing.
  int64_t bytes = (int64_t)element_size * count;
  if (bytes > 0x7FFFFFFF || (bytes && !data)) return -1;
  int a = bio_wr_int(file, (int32_t)count);
  int b = bio_wr_int(file, (int32_t)element_size);
  if (a < 0 || b < 0) return -1;
  int c = bytes ? vfs_fwrite(data, 1, (int)bytes, file) : 0;
  if (c < 0) return -1;
  return a + b + c;
}

// Without a known file length, a block this large is taken as corrupt data.
static const int64_t kUnknownLengthLimit = 256ll << 20;
// Arrays are read into a block that starts at this size and doubles.
static const int64_t kReadStep = 1ll << 20;

// Moves past bytes of the file: by seeking, or by reading where the stream
// cannot seek (memory files).
static void skip_bytes(t_vfs_file* file, int64_t bytes) {
  if (vfs_fseek(file, (long)bytes, SEEK_CUR) == 0) return;
  char scratch[4096];
  while (bytes > 0) {
    int n = vfs_fread(scratch, 1, (int)(bytes < (int64_t)sizeof(scratch) ? bytes : (int64_t)sizeof(scratch)), file);
    if (n <= 0) break;
    bytes -= n;
  }
}

int bio_rd_array_quick(t_vfs_file* file, int expected_size, void** out) {
  if (out) *out = nullptr;
  if (!out) return 0;
  int32_t count = 0, size = 0;
  if (bio_rd_int(file, &count) != 4 || bio_rd_int(file, &size) != 4) {
    err_Message("bio_rd_array_quick(): the file ends inside an array header");
    return 0;
  }
  int64_t bytes = (int64_t)count * (int64_t)size;
  // A negative result means the length is unknown; the fixed limit then takes its place.
  int64_t left = vfs_Remaining(file);
  if (count < 0 || size < 0 || bytes > 0x7FFFFFFF || (left >= 0 && bytes > left) ||
      (left < 0 && bytes > kUnknownLengthLimit)) {
    err_Messagef("bio_rd_array_quick(): invalid array header (count %d, element size %d, %lld bytes left)",
                 count, size, (long long)left);
    return 0;
  }
  if (size != expected_size) {
    // Skipping leaves the file at the next field. The header was checked first, so the distance is
    // bounded.
    if (bytes) skip_bytes(file, bytes);
    err_Message("bio_rd_array_quick: Tried to load invalid array-sizes...");
    return 0;
  }
  if (!bytes) return 0;
  // The count is a claim of the file: the block grows with the data really
  // read, so a header that lies costs at most twice the bytes that are there.
  int64_t cap = bytes < kReadStep ? bytes : kReadStep;
  uint8_t* block = (uint8_t*)m_alloc_debug((size_t)cap, "bio:bio_rd_array_quick");
  int64_t have = 0;
  while (block && have < bytes) {
    if (have == cap) {
      // An array of 5 MiB is read through blocks of 1, 2, 4 and 5 MiB.
      int64_t grown = cap * 2 < bytes ? cap * 2 : bytes;
      uint8_t* bigger = (uint8_t*)m_alloc_debug((size_t)grown, "bio:bio_rd_array_quick");
      if (bigger) memcpy(bigger, block, (size_t)have);
      // The old block goes even when the larger one could not be had; the null then ends the loop
      // and is reported below.
      m_free(block);
      block = bigger;
      cap = grown;
      if (!block) break;
    }
    int r = vfs_fread(block + have, 1, (int)(cap - have), file);
    // A short read only continues the loop. At an end or an error the partial block is freed
    // below.
    if (r <= 0) break;
    have += r;
  }
  if (!block) {
    err_Messagef("bio_rd_array_quick(): no memory for %lld bytes", (long long)bytes);
    return 0;
  }
  if (have != bytes) {
    m_free(block);
    err_Messagef("bio_rd_array_quick(): the file ends inside an array (%lld of %lld bytes read)",
                 (long long)have, (long long)bytes);
    return 0;
  }
  *out = block;
  return count;
}
