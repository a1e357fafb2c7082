// Runs the body of the world-file fuzz target over world files as a peer
// sends them and damaged copies of them; a whole savegame is not a world.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cm.h"
#include "ls.h"
#include "ls_world.h"
#include "vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_ls_world_loaded;
extern int fuzz_ls_world_changed_on_failure;

namespace {

// The test world written with the given flags, uncompressed or as gzip.
std::string Written(int flags, bool gzip) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>("x"), 1);  // sets the world up
  std::string buf(16 << 20, '\0');
  t_vfs_file* f = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), gzip ? "wz" : "wn");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(ls_WriteGame(f, flags), 1);
  int n = vfs_fclose(f);
  EXPECT_GT(n, 0);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

void Feed(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(FuzzLsWorldCorpus, WorldFilesLoadAndAWholeSavegameDoesNot) {
  for (bool gz : {false, true}) {
    SCOPED_TRACE(gz ? "gzip" : "plain");
    int loaded = fuzz_ls_world_loaded;
    Feed(Written(LS_FLAG_WORLD, gz));
    EXPECT_EQ(fuzz_ls_world_loaded, loaded + 1);
    Feed(Written(LS_FLAG_FULL, gz));
    EXPECT_EQ(fuzz_ls_world_loaded, loaded + 1) << "only world files come over the network";
    EXPECT_EQ(fuzz_ls_world_changed_on_failure, 0);
  }
}

TEST(FuzzLsWorldCorpus, TruncationsAndFlippedBytesFailWithoutChangingTheGame) {
  const std::string plain = Written(LS_FLAG_WORLD, false), gz = Written(LS_FLAG_WORLD, true);
  for (const std::string* s : {&plain, &gz}) {
    for (size_t len = 1; len < s->size(); len += len < 70000 ? 9973 : s->size() / 6) Feed(s->substr(0, len));
    for (size_t at = 0; at < s->size(); at += s->size() / 7 + 1) {
      std::string bad = *s;
      bad[at] = static_cast<char>(bad[at] ^ 0xA5);
      bad[at / 2] = static_cast<char>(0xFF);
      Feed(bad);
    }
  }
  EXPECT_EQ(fuzz_ls_world_changed_on_failure, 0);
  EXPECT_EQ(vfs_open_files, 0);
}

}  // namespace
