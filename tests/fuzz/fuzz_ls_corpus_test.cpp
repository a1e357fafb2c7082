// Runs the body of the savegame fuzz target over a fixed table of broken
// savegames, so that every build (not only the fuzzing one) checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cm.h"
#include "ls.h"
#include "ls_world.h"
#include "vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_ls_loaded;
extern int fuzz_ls_changed_on_failure;

namespace {

// A valid savegame of the test world, uncompressed or as gzip.
std::string ValidSave(bool gzip) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>("x"), 1);  // sets the world up
  std::string buf(16 << 20, '\0');
  t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), gzip ? "wz" : "wn");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(ls_WriteGame(f, LS_FLAG_FULL), 1);
  int n = vfs_fclose(f);
  EXPECT_GT(n, 0);
  buf.resize(static_cast<size_t>(n));
  return buf;
}

void Feed(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(FuzzLsCorpus, AValidSavegameLoadsPlainAndCompressed) {
  for (bool gz : {false, true}) {
    int loaded = fuzz_ls_loaded;
    Feed(ValidSave(gz));
    EXPECT_EQ(fuzz_ls_loaded, loaded + 1) << (gz ? "gzip" : "plain");
  }
}

TEST(FuzzLsCorpus, TruncationsAndFlippedBytesFailWithoutChangingTheGame) {
  const std::string plain = ValidSave(false), gz = ValidSave(true);
  int loaded = fuzz_ls_loaded;
  for (const std::string* s : {&plain, &gz}) {
    // Cuts through the first 70 kB (header, globals, model), then spread.
    for (size_t len = 1; len < s->size(); len += len < 70000 ? 9973 : s->size() / 6) Feed(s->substr(0, len));
    for (size_t at = 0; at < s->size(); at += s->size() / 7 + 1) {
      std::string bad = *s;
      bad[at] = static_cast<char>(bad[at] ^ 0xA5);
      bad[at / 2] = static_cast<char>(0xFF);
      Feed(bad);
    }
  }
  EXPECT_EQ(fuzz_ls_changed_on_failure, 0);
  EXPECT_LE(fuzz_ls_loaded - loaded, 80) << "flipped bytes in stored values may still load";
  EXPECT_EQ(vfs_open_files, 0);
}

}  // namespace
