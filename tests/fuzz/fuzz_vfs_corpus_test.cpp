// Runs the body of the zip fuzz target over a fixed table of broken archives,
// so that every build (not only the fuzzing one) checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vfs.h"
#include "vfs_test_util.h"

// Builds a small valid archive in memory, then feeds it whole, cut at each length, damaged byte by
// byte and replaced by noise. Each input goes through one helper, which also checks that the
// target left no file open and nothing mounted. The generators have fixed seeds, so a failing
// input comes back on the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_vfs_files_opened;

namespace {

using namespace vfs_test;

std::string ValidArchive(int method) {
  TempDir td;
  std::string text;
  for (int i = 0; i < 60; i++) text += "row " + std::to_string(i) + "\r\n";
  // The lengths are given because the data holds zero bytes, at which a plain literal would end.
  // The values 3 and 4 are followed by 12 letters, 3 times 4, so the target's field reads find a
  // string and then an array.
  std::string fields("name\0", 5);
  fields += std::string("\x03\0\0\0\x04\0\0\0abcdefghijkl", 20);
  WriteZip(td / "a.zip", {{"text.txt", text, Dos(2002, 2, 2), method},
                          {"sub/fields.dat", fields, Dos(2003, 3, 3), method},
                          {"dir/", ""},
                          {"empty.dat", ""}});
  return ReadDisk(td / "a.zip");
}

void RunBody(const std::string& input) {
  LLVMFuzzerTestOneInput((const uint8_t*)input.data(), input.size());
  EXPECT_EQ(vfs_open_files, 0);
  EXPECT_EQ(vfs_root, nullptr);
}

TEST(FuzzVfsZipCorpus, ValidArchivesMountAndRead) {
  for (int method : {0, Z_DEFLATED}) {
    std::string zip = ValidArchive(method);
    ASSERT_GT(zip.size(), 100u);
    RunBody(zip);
    // The target sets this counter to zero in each run, so the value is compared directly and not
    // as a difference.
    EXPECT_EQ(fuzz_vfs_files_opened, 3) << "both members and the plain file";
  }
}

TEST(FuzzVfsZipCorpus, EveryTruncationOfAnArchive) {
  for (int method : {0, Z_DEFLATED}) {
    std::string zip = ValidArchive(method);
    for (size_t len = 0; len < zip.size(); len++) RunBody(zip.substr(0, len));
  }
}

TEST(FuzzVfsZipCorpus, BitFlipsAndByteSmashes) {
  std::string zip = ValidArchive(Z_DEFLATED);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 214013u + 2531011u; };
  for (size_t i = 0; i < zip.size(); i++) {
    std::string bad = zip;
    // The remainder is taken before the shift, so exactly one bit, 0 to 7, is flipped: a draw of
    // 11 gives 1 << 3.
    bad[i] = (char)(bad[i] ^ (1 << (next() >> 16) % 8));
    RunBody(bad);
    bad = zip;
    bad[i] = (char)0xFF;
    RunBody(bad);
  }
  // Lengths and offsets of the end record and the directory set to extremes.
  size_t eocd = zip.rfind("PK\x05\x06");
  ASSERT_NE(eocd, std::string::npos);
  // Bytes 8 to 19 of the end record hold two 16-bit entry counts, then the 32-bit size and offset
  // of the directory. Steps of two hit a count whole, 0x7F making it 0x7F7F, and a 32-bit field
  // one half at a time.
  for (size_t field = eocd + 8; field < eocd + 20; field += 2)
    for (uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
      std::string bad = zip;
      bad[field] = (char)v;
      bad[field + 1] = (char)v;
      RunBody(bad);
    }
}

TEST(FuzzVfsZipCorpus, RandomBytesAndTinyInputs) {
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 214013u + 2531011u; };
  for (int round = 0; round < 40; round++) {
    std::string junk((size_t)(next() >> 16) % 2000, 0);
    for (char& c : junk) c = (char)(next() >> 16);
    // Sometimes with a plausible end record behind it.
    if (round % 2) junk += std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\0\0\0\0\0\0", 22);
    RunBody(junk);
  }
  RunBody("");
  RunBody("PK");
  // Signature and 18 zeros make a complete 22-byte end record with no entries, which is a
  // well-formed empty archive.
  RunBody(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

}  // namespace
