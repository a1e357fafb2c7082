// Runs the body of the bitmap fuzz target over damaged copies of valid
// bitmaps, so that every build checks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "asw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_bmp_loaded;

namespace {

std::vector<asw_Bytes> Valid() {
  std::vector<uint8_t> rgb(6 * 5 * 3), idx(6 * 5), pal;
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i * 37);
  // Indices stay within 0 to 3, matching the four palette entries below; the row starts 2, 1, 2,
  // 2, 0, 1.
  for (size_t i = 0; i < idx.size(); i++) idx[i] = (uint8_t)(i % 3 == 0 ? 2 : i % 4);
  for (int i = 0; i < 4; i++) pal.insert(pal.end(), {(uint8_t)(60 * i), 10, 20});
  return {asw_BMP24(6, 5, rgb), asw_BMP24(6, 5, rgb, true), asw_BMP8(6, 5, idx, pal), asw_BMP8(6, 5, idx, pal, true)};
}

TEST(FuzzBmpCorpus, ValidBitmapsLoadAtEveryDepth) {
  fuzz_bmp_loaded = 0;
  for (const auto& b : Valid()) LLVMFuzzerTestOneInput(b.data(), b.size());
  // Four bitmaps, each loaded with three sets of flags, give 12 when every load returns 1.
  EXPECT_EQ(fuzz_bmp_loaded, 4 * 3);
}

// Nothing is expected explicitly: a crash, or the target's trap on memory left allocated, is the
// failure.
TEST(FuzzBmpCorpus, TruncationsAndDamageAreSurvived) {
  uint32_t seed = 5;
  // A fixed seed makes the damage the same in each run. The shift drops the low bits, which repeat
  // after short periods in such a generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const auto& good : Valid()) {
    for (size_t n = 0; n < good.size(); n += 7) LLVMFuzzerTestOneInput(good.data(), n);
    for (int i = 0; i < 30; i++) {
      asw_Bytes bad = good;
      for (int k = 0; k < 1 + i % 5; k++) bad[next() % bad.size()] = (uint8_t)next();
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
    // Header words at their extremes.
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
      for (size_t at : {10u, 14u, 18u, 22u, 30u, 46u}) {
        asw_Bytes bad = good;
        // Copied bytewise since offsets such as 10 are not aligned for a 32-bit word; 0x80000000
        // makes a signed width or height the most negative value.
        memcpy(&bad[at], &v, 4);
        LLVMFuzzerTestOneInput(bad.data(), bad.size());
      }
  }
}

}  // namespace
