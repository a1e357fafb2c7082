// Binary fields: round trips of every reader and writer, their byte images,
// counted arrays and damaged input that must fail without reading past it.
#include "bio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vfs_test_util.h"

using namespace vfs_test;

namespace {

// A plain memory file to write fields into, then read them back.
struct MemFile {
  // The writer fills this storage and Bytes() and Reader() take their bytes from it, so the
  // MemFile must outlive the files opened over it.
  std::vector<uint8_t> buf;
  t_vfs_file* w = nullptr;
  // Stays 0 until Finish() stores the length, so Bytes() and Reader() are of use only after
  // Finish().
  int len = 0;
  // Base services are started here because these tests have no fixture to do it. "WN" writes plain
  // bytes, which lets a test compare the buffer with a byte image directly.
  explicit MemFile(size_t size = 4096) : buf(size) {
    OpenBaseServices();
    w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  }
  void Finish() {
    // Closing a memory file opened for writing returns the number of bytes written, which becomes
    // the end of file for the readers.
    len = vfs_fclose(w);
    w = nullptr;
  }
  // The reader ends at len, not at the size of buf, so a read past the last field meets the end of
  // file instead of leftover zeros. The caller closes it.
  t_vfs_file* Reader() { return vfs_OpenMemory(buf.data(), (uint32_t)len, "RN"); }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buf.begin(), buf.begin() + len); }
};

// Takes ints and keeps the low 8 bits of each, so character literals and hex values can stand in
// one list.
std::vector<uint8_t> B(std::initializer_list<int> v) {
  std::vector<uint8_t> r;
  for (int x : v) r.push_back((uint8_t)x);
  return r;
}

// The functions are plain pointers, so the lambdas that fill them cannot capture anything: each
// writer and each reader carries its own copy of the value.
struct FieldCase {
  const char* what;
  int (*write)(t_vfs_file*);
  // Its size is also the result expected from write, since the writers return the number of bytes
  // written.
  std::vector<uint8_t> image;
  bool (*read_back)(t_vfs_file*);  // reads the field and checks the value
};

// Numbers are stored low byte first: 0x12345678 becomes 78 56 34 12. An array starts with its
// count and then its element size, so bio_wr_array(f, 2, 3, d) gives 3, 2 and six data bytes, 14
// in all, and an empty array still has its 8-byte header. One test reads the whole table from a
// single stream, so each read_back must take exactly its own image.
const FieldCase kFields[] = {
    {"byte", [](t_vfs_file* f) { return bio_wr_byte(f, 0x1AB); }, B({0xAB}),
     [](t_vfs_file* f) { uint8_t v = 0; return bio_rd_byte(f, &v) == 1 && v == 0xAB; }},
    {"negative int", [](t_vfs_file* f) { return bio_wr_int(f, (int32_t)-2); }, B({0xFE, 0xFF, 0xFF, 0xFF}),
     [](t_vfs_file* f) { int32_t v = 0; return bio_rd_int(f, &v) == 4 && v == -2; }},
    {"int", [](t_vfs_file* f) { return bio_wr_int(f, (int32_t)0x12345678); }, B({0x78, 0x56, 0x34, 0x12}),
     [](t_vfs_file* f) { int32_t v = 0; return bio_rd_int(f, &v) == 4 && v == 0x12345678; }},
    {"unsigned", [](t_vfs_file* f) { return bio_wr_int(f, 0xFFFFFFFEu); }, B({0xFE, 0xFF, 0xFF, 0xFF}),
     [](t_vfs_file* f) { uint32_t v = 0; return bio_rd_int(f, &v) == 4 && v == 0xFFFFFFFEu; }},
    {"float 1.0", [](t_vfs_file* f) { return bio_wr_int(f, 1.0f); }, B({0x00, 0x00, 0x80, 0x3F}),
     [](t_vfs_file* f) { float v = 0; return bio_rd_int(f, &v) == 4 && v == 1.0f; }},
    {"float bits through the int writer", [](t_vfs_file* f) { float one = 1.0f; int32_t bits; memcpy(&bits, &one, 4); return bio_wr_int(f, bits); },
     B({0x00, 0x00, 0x80, 0x3F}), [](t_vfs_file* f) { float v = 0; return bio_rd_int(f, &v) == 4 && v == 1.0f; }},
    {"empty string", [](t_vfs_file* f) { return bio_wr_string(f, ""); }, B({0}),
     [](t_vfs_file* f) { char t[8] = "junk"; return bio_rd_string(f, t, sizeof(t)) == 1 && !strcmp(t, ""); }},
    {"string", [](t_vfs_file* f) { return bio_wr_string(f, "Abc"); }, B({'A', 'b', 'c', 0}),
     [](t_vfs_file* f) { char t[4]; return bio_rd_string(f, t, sizeof(t)) == 4 && !strcmp(t, "Abc"); }},
    {"vector", [](t_vfs_file* f) { const int32_t v[3] = {1, -1, 256}; return bio_wr_vector(f, v); },
     B({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0}),
     [](t_vfs_file* f) { int32_t v[3] = {}; return bio_rd_vector(f, v) == 12 && v[0] == 1 && v[1] == -1 && v[2] == 256; }},
    {"float vector", [](t_vfs_file* f) { const float v[3] = {1.0f, -2.0f, 0.5f}; return bio_wr_vector(f, v); },
     B({0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}),
     [](t_vfs_file* f) { float v[3] = {}; return bio_rd_vector(f, v) == 12 && v[0] == 1.0f && v[1] == -2.0f && v[2] == 0.5f; }},
    {"vector4", [](t_vfs_file* f) { const int32_t v[4] = {1, 2, 3, 4}; return bio_wr_vector4(f, v); },
     B({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}),
     [](t_vfs_file* f) { int32_t v[4] = {}; return bio_rd_vector4(f, v) == 16 && v[0] == 1 && v[3] == 4; }},
    {"float vector4", [](t_vfs_file* f) { const float v[4] = {0, 0, 0, 1.0f}; return bio_wr_vector4(f, v); },
     B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}),
     [](t_vfs_file* f) { float v[4] = {9, 9, 9, 9}; return bio_rd_vector4(f, v) == 16 && v[0] == 0 && v[3] == 1.0f; }},
    {"array", [](t_vfs_file* f) { const uint8_t d[6] = {1, 2, 3, 4, 5, 6}; return bio_wr_array(f, 2, 3, d); },
     B({3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6}),
     [](t_vfs_file* f) {
       void* p = nullptr;
       // The result counts elements, not bytes: 3 elements of 2 bytes, hence the 6 bytes compared
       // below.
       int n = bio_rd_array_quick(f, 2, &p);
       bool ok = n == 3 && p && !memcmp(p, "\1\2\3\4\5\6", 6);
       // The reader allocates the block and the caller owns it.
       m_free(p);
       return ok;
     }},
    {"empty array", [](t_vfs_file* f) { return bio_wr_array(f, 12, 0, nullptr); }, B({0, 0, 0, 0, 12, 0, 0, 0}),
     [](t_vfs_file* f) { void* p = (void*)1; return bio_rd_array_quick(f, 12, &p) == 0 && p == nullptr; }},
};

TEST(Bio, EachFieldHasItsByteImageAndReadsBack) {
  for (const FieldCase& c : kFields) {
    // A new file for each case puts the image at offset 0 and keeps a failing case from disturbing
    // the next.
    MemFile m;
    ASSERT_NE(m.w, nullptr);
    EXPECT_EQ(c.write(m.w), (int)c.image.size()) << c.what;
    m.Finish();
    EXPECT_EQ(m.Bytes(), c.image) << c.what;
    t_vfs_file* r = m.Reader();
    EXPECT_TRUE(c.read_back(r)) << c.what;
    // A reader that took too few bytes would leave one here, and vfs_fgetc would return it instead
    // of -1.
    EXPECT_EQ(vfs_fgetc(r), -1) << c.what << ": the reader took exactly the field";
    vfs_fclose(r);
  }
}

// The images add up to 104 bytes in one stream, and each read starts where the one before it
// stopped. One field that takes a byte too many or too few therefore shifts all that follow.
TEST(Bio, AllFieldsInOneStreamRoundTripOverAGzipFile) {
  OpenBaseServices();
  TempDir td;
  ASSERT_EQ(vfs_init(td.path.c_str(), 0), 1);
  t_vfs_file* w = vfs_Tfopen("fields.dat", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  for (const FieldCase& c : kFields) EXPECT_EQ(c.write(w), (int)c.image.size()) << c.what;
  vfs_fclose(w);
  t_vfs_file* r = vfs_Tfopen("fields.dat", "R", vfs_root);
  ASSERT_NE(r, nullptr);
  for (const FieldCase& c : kFields) EXPECT_TRUE(c.read_back(r)) << c.what;
  EXPECT_EQ(vfs_fgetc(r), -1);
  vfs_fclose(r);
  vfs_Close(1);
}

// The stream is an array (8 + 12 * 5 = 68 bytes), an int and the same array again, 140 bytes in
// all. Asking for elements of 16 bytes must fail and yet move past the 60 data bytes, or the int
// after them would read wrong.
TEST(Bio, ArrayOfWrongElementSizeIsSkipped) {
  OpenBaseServices();
  uint8_t elems[60];
  for (int i = 0; i < 60; i++) elems[i] = (uint8_t)i;
  // Over a plain file and a gzip file (skipped by seeking) and a memory
  // file (skipped by reading).
  for (const char* mode : {"WN", "W", "memory"}) {
    TempDir td;
    ASSERT_EQ(vfs_init(td.path.c_str(), 0), 1);
    bool memory = !strcmp(mode, "memory");
    std::vector<uint8_t> mem(200);
    t_vfs_file* w = memory ? vfs_OpenMemory(mem.data(), (uint32_t)mem.size(), "WN")
                           : vfs_Tfopen("arr.dat", mode, vfs_root);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(bio_wr_array(w, 12, 5, elems), 68);
    bio_wr_int(w, (int32_t)4242);
    bio_wr_array(w, 12, 5, elems);
    // Only the memory case uses this length, to bound its reader; the other two read a file from
    // disk.
    int len = vfs_fclose(w);

    t_vfs_file* r = memory ? vfs_OpenMemory(mem.data(), (uint32_t)len, "RN")
                           : vfs_Tfopen("arr.dat", "R", vfs_root);
    ASSERT_NE(r, nullptr);
    // A pointer that is not null shows that the failing call itself clears it.
    void* p = (void*)1;
    // Replaces the last message, so the text checked below cannot be one left by the previous
    // mode.
    err_Message("");
    EXPECT_EQ(bio_rd_array_quick(r, 16, &p), 0) << mode;
    EXPECT_EQ(p, nullptr);
    EXPECT_STREQ(err_LastMessage(), "bio_rd_array_quick: Tried to load invalid array-sizes...");
    int32_t next = 0;
    EXPECT_EQ(bio_rd_int(r, &next), 4);
    EXPECT_EQ(next, 4242) << "the next field is the one after the array";
    EXPECT_EQ(bio_rd_array_quick(r, 12, &p), 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, elems, 60), 0);
    m_free(p);
    vfs_fclose(r);
    vfs_Close(1);
  }
}

TEST(Bio, StringWithoutTerminatorOrTooLongFailsCleanly) {
  // Strings with a zero byte inside are built with an explicit length, because a plain literal
  // would stop at the zero. The result counts the zero byte: "abc" gives 4. With size 4 and
  // "abcdef" three characters are kept, the fourth place takes the terminator and the result is
  // -1.
  struct { const char* what; std::string bytes; int size; int result; const char* text; } cases[] = {
      {"end of file before the zero byte", "abc", 16, -1, "abc"},
      {"buffer full before the zero byte", std::string("abcdef\0", 7), 4, -1, "abc"},
      {"exactly fits", std::string("abc\0", 4), 4, 4, "abc"},
      {"empty file", "", 8, -1, ""},
      {"no room at all", std::string("\0", 1), 1, 1, ""},
  };
  for (const auto& c : cases) {
    MemFile m(c.bytes.size() + 1);
    if (!c.bytes.empty()) vfs_fwrite(c.bytes.data(), 1, (int)c.bytes.size(), m.w);
    m.Finish();
    // A reader over exactly these bytes: ASan catches any read past them.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    exact.shrink_to_fit();
    // A memory file of length 0 does not open, so the empty case passes a null file; the reader
    // must still return -1 and leave an empty string.
    t_vfs_file* r = exact.empty() ? nullptr : vfs_OpenMemory(exact.data(), (uint32_t)exact.size(), "RN");
    // Filled with 'X', so the terminator that EXPECT_STREQ relies on must come from the reader.
    std::vector<char> text((size_t)c.size, 'X');
    EXPECT_EQ(bio_rd_string(r, text.data(), c.size), c.result) << c.what;
    EXPECT_STREQ(text.data(), c.text) << c.what;
    if (r) vfs_fclose(r);
  }
}

TEST(Bio, DamagedArrayHeadersFailCleanly) {
  // Headers followed by exactly the bytes given: nothing may be read past them.
  struct { const char* what; int32_t count, size; int data_bytes; } cases[] = {
      {"count runs past the end", 100, 4, 40},
      {"negative count", -1, 4, 16},
      {"negative element size", 4, -4, 16},
      {"product overflows", 0x40000000, 16, 16},
      {"product overflows 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 16},
      {"one byte short", 5, 12, 59},
  };
  for (const auto& c : cases) {
    MemFile m(8 + (size_t)c.data_bytes);
    bio_wr_int(m.w, c.count);
    bio_wr_int(m.w, c.size);
    std::vector<uint8_t> fill((size_t)c.data_bytes, 0xAA);
    vfs_fwrite(fill.data(), 1, c.data_bytes, m.w);
    m.Finish();
    // Makes sure the header and the data are all there; otherwise the case would test a cut header
    // instead.
    ASSERT_EQ(m.len, 8 + c.data_bytes);
    t_vfs_file* r = m.Reader();
    void* p = (void*)1;
    err_Message("");
    // Asks for the very element size the header holds, so the failure cannot come from a size
    // mismatch.
    EXPECT_EQ(bio_rd_array_quick(r, c.size, &p), 0) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), "bio_rd_array_quick"), nullptr) << c.what;
    vfs_fclose(r);
  }
  // A header cut short.
  uint8_t half[6] = {5, 0, 0, 0, 12, 0};
  // Six of the eight header bytes: the count is whole, the element size is cut in half.
  t_vfs_file* r = vfs_OpenMemory(half, sizeof(half), "RN");
  void* p = (void*)1;
  EXPECT_EQ(bio_rd_array_quick(r, 12, &p), 0);
  EXPECT_EQ(p, nullptr);
  vfs_fclose(r);
}

TEST(Bio, ArrayRunningPastTheEndOfACompressedStreamFailsCleanly) {
  // A gzip stream does not know its length: the short read is caught.
  OpenBaseServices();
  TempDir td;
  ASSERT_EQ(vfs_init(td.path.c_str(), 0), 1);
  t_vfs_file* w = vfs_Tfopen("short.dat", "W", vfs_root);
  ASSERT_NE(w, nullptr);
  // The header claims 1000 * 8 = 8000 bytes, and only 100 follow.
  bio_wr_int(w, (int32_t)1000);
  bio_wr_int(w, (int32_t)8);
  uint8_t some[100] = {};
  vfs_fwrite(some, 1, 100, w);
  vfs_fclose(w);
  t_vfs_file* r = vfs_Tfopen("short.dat", "R", vfs_root);
  ASSERT_NE(r, nullptr);
  // With -1 for an unknown length the claim cannot be compared with what is left, so the reader
  // has to notice while reading.
  EXPECT_EQ(vfs_Remaining(r), -1);
  void* p = (void*)1;
  m_Stats before{}, after{};
  // The block count is compared with an earlier reading instead of 0, so blocks held elsewhere in
  // the group do not matter.
  m_GetGroupStats("bio:", &before);
  EXPECT_EQ(bio_rd_array_quick(r, 8, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "ends inside an array"), nullptr) << err_LastMessage();
  m_GetGroupStats("bio:", &after);
  EXPECT_EQ(after.cur_blocks, before.cur_blocks) << "the block is freed";
  vfs_fclose(r);
  vfs_Close(1);
}

TEST(Bio, ShortReadsLeaveTheCallersStorage) {
  OpenBaseServices();
  uint8_t three[3] = {1, 2, 3};
  t_vfs_file* r = vfs_OpenMemory(three, 3, "RN");
  ASSERT_NE(r, nullptr);
  int32_t v = 77;
  // The result is the number of bytes found, 3 of 4, while v keeps its 77: a partial value is not
  // stored. A null file gives -1 instead.
  EXPECT_EQ(bio_rd_int(r, &v), 3);
  EXPECT_EQ(v, 77);
  vfs_fclose(r);
  EXPECT_EQ(bio_rd_int(nullptr, &v), -1);
  EXPECT_EQ(bio_wr_int(nullptr, 5), -1);
  EXPECT_EQ(v, 77);
}

}  // namespace
