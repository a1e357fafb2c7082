// Runs the body of the graphics bank fuzz target over damaged copies of a
// valid bank, so that every build checks them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfxw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_gfx_entries_loaded;

namespace {

std::vector<uint8_t> ValidBank() {
  gfxw_Image icon = gfxw_MakeImage(6, 5);
  for (size_t i = 0; i < icon.px.size(); i++) icon.px[i] = (i % 3) ? 0xFF00FF00u : 0u;
  std::vector<gfxw_Entry> e(3);
  e[0].name = "_RAW";
  e[0].type = 16;  // raw entry
  e[0].data = {1, 2, 3, 4, 5, 6, 7, 8};
  e[1].name = "_ICONS";
  e[1].data = gfxw_ShapeBank({icon, icon}, 1, 0);
  e[2].name = "_MORE";
  e[2].data = gfxw_ShapeBank({icon}, 1, 0, 0);
  std::string path = std::filesystem::temp_directory_path() / ("orvek_gfx_corpus_" + std::to_string(getpid()));
  EXPECT_EQ(gfxw_WriteBank(path.c_str(), e), 1);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

TEST(FuzzGfxBankCorpus, ValidBankLoadsItsRawEntry) {
  std::vector<uint8_t> good = ValidBank();
  ASSERT_GT(good.size(), 4u + 3 * 84);
  fuzz_gfx_entries_loaded = 0;
  LLVMFuzzerTestOneInput(good.data(), good.size());
  // Without a display device the shape banks are parsed and then refused
  // for want of textures; the raw entry loads.
  EXPECT_EQ(fuzz_gfx_entries_loaded, 1);
}

TEST(FuzzGfxBankCorpus, TruncationsAndDamageAreSurvived) {
  std::vector<uint8_t> good = ValidBank();
  for (size_t n = 0; n < good.size(); n += 3) LLVMFuzzerTestOneInput(good.data(), n);
  uint32_t seed = 99;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 400; i++) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 1 + i % 6; k++) bad[next() % bad.size()] = (uint8_t)next();
    LLVMFuzzerTestOneInput(bad.data(), bad.size());
  }
  // Offsets and sizes at the extremes in the first index entry.
  for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    for (size_t at = 4; at < 4 + 84; at += 4) {
      std::vector<uint8_t> bad = good;
      memcpy(&bad[at], &v, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
  }
}

}  // namespace
