// Runs the bodies of the morph stream and keyframe fuzz targets over valid
// files the tools write and damaged copies of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "asw.h"

#ifdef FUZZ_ANIM_BAF
extern int fuzz_baf_loaded;
#define LOADED fuzz_baf_loaded
#else
extern int fuzz_oam_loaded;
extern int fuzz_oam_played;
#define LOADED fuzz_oam_loaded
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

asw_Bytes Valid() {
#ifdef FUZZ_ANIM_BAF
  asw_Anim a;
  a.named_names = {"hand"};
  for (int f = 0; f < 3; f++) {
    asw_AnimFrame fr;
    fr.time = 2 * f;
    for (int i = 0; i < 8; i++) fr.points.push_back({(float)(i & 1) + 0.1f * f, (float)(i >> 1 & 1), (float)(i >> 2) + f});
    fr.root_pos = {0, 0, (float)f};
    fr.named[0] = {0.5f, 1, (float)f, 0, 0, 0};
    a.frames.push_back(fr);
  }
  return asw_BAF(a);
#else
  return asw_OAM(0, {{10, {0, 0, 0}, {0, 0, 0}}, {5, {1, 0, 0}, {0, 1, 0}}, {20, {1, 2, 0}, {0, 0, 3}}});
#endif
}

TEST(FuzzAnimCorpus, AValidFileLoads) {
  asw_Bytes good = Valid();
  const int before = LOADED;
  LLVMFuzzerTestOneInput(good.data(), good.size());
  EXPECT_GT(LOADED, before);
#ifndef FUZZ_ANIM_BAF
  // The same file from the data tree, on the camera and on the mesh, in
  // every combination of the command's mode switches.
  const int played = fuzz_oam_played;
  for (size_t pad = 0; pad < 0x40; ++pad) {
    asw_Bytes longer = good;
    longer.resize(good.size() + pad, 0);
    LLVMFuzzerTestOneInput(longer.data(), longer.size());
  }
  EXPECT_EQ(fuzz_oam_played, played + 0x40);
#endif
}

TEST(FuzzAnimCorpus, TruncationsAndDamageAreSurvived) {
  asw_Bytes good = Valid();
  uint32_t seed = 5;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (size_t n = 0; n < good.size(); n += 3) LLVMFuzzerTestOneInput(good.data(), n);
  for (int i = 0; i < 80; i++) {
    asw_Bytes bad = good;
    for (int k = 0; k < 1 + i % 5; k++) bad[next() % bad.size()] = (uint8_t)next();
    LLVMFuzzerTestOneInput(bad.data(), bad.size());
  }
  // Every word at its extremes, in turn (counts, versions, durations).
  for (size_t at = 0; at + 4 <= good.size() && at < 512; at += 1)
    for (uint32_t x : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x7FC00000u}) {
      asw_Bytes bad = good;
      memcpy(&bad[at], &x, 4);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
}

}  // namespace
