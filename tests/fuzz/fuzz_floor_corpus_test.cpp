// Runs the body of the floor block fuzz target over a valid block written
// by the engine and damaged copies of it, so that every build checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3fl.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_floor_made;

namespace {

// A 16 x 16 floor with a wet corner and one water region, as written.
std::vector<uint8_t> ValidBlock() {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  if (!m_IsOpen()) m_Open(48000);
  std::vector<uint8_t> h(256, 64), t(256, 0), w(256, 0);
  for (int z = 2; z < 6; z++)
    for (int x = 2; x < 6; x++) t[z * 16 + x] = 1, h[z * 16 + x] = 50, w[z * 16 + x] = 60;
  d3_FloorWaterRegion region = {};
  region.Alpha = 180;
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "f");
  snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "f_tex");
  snprintf(d.TextureNames[1], 64, "WASSER");
  d.HeightData = h.data();
  d.TextureData = t.data();
  d.WaterData = w.data();
  d.WaterRegions = &region;
  d.WaterRegionCount = 1;
  d.MapSize = 16;
  d.Spacing = 1;
  d.HeightScale = 1;
  d3_Floor* f = d3fl_Load(&d);
  std::vector<uint8_t> buf(16384);
  if (!f) return {};
  t_vfs_file* out = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  d3_WriteFloor(out, f);
  buf.resize((size_t)vfs_fclose(out));
  d3fl_FreeFloor(f);
  return buf;
}

TEST(FuzzFloorCorpus, TheWrittenBlockMakesAFloorAtTheCurrentVersion) {
  std::vector<uint8_t> good = ValidBlock();
  ASSERT_GT(good.size(), 256u * 2);
  fuzz_floor_made = 0;
  LLVMFuzzerTestOneInput(good.data(), good.size());
  EXPECT_GE(fuzz_floor_made, 1);
}

TEST(FuzzFloorCorpus, TruncationsAndDamageAreSurvived) {
  std::vector<uint8_t> good = ValidBlock();
  ASSERT_FALSE(good.empty());
  uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (size_t n = 0; n < good.size(); n += 13) LLVMFuzzerTestOneInput(good.data(), n);
  for (int i = 0; i < 60; i++) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 1 + i % 6; k++) bad[next() % bad.size()] = (uint8_t)next();
    LLVMFuzzerTestOneInput(bad.data(), bad.size());
  }
  // Counts and sizes at their extremes: the map size after the name, and
  // the row count and length of the height map after it.
  for (uint32_t v : {0u, 1u, 12u, 15u, 17u, 32u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    for (size_t at : {2u, 6u, 10u}) {
      std::vector<uint8_t> bad = good;
      memcpy(&bad[at], &v, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
}

}  // namespace
