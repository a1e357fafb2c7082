// Runs the body of the scene fuzz target over damaged copies of scene
// files the tools write, at the current and at older versions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "asw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_ed3_loaded;

namespace {

asw_Scene Scene() {
  asw_Scene s;
  s.camera = "Kamera";
  asw_SceneObject cam;
  cam.kind = 3, cam.name = "Kamera";
  asw_SceneObject house;
  house.kind = 4, house.name = "gb_HAUS", house.stock = {"fehlt"};
  asw_SceneObject door;
  door.kind = 2, door.name = "dummy_TUER";
  asw_SceneObject mark;
  mark.kind = 0, mark.name = "p";
  house.children = {door, mark};
  house.events = {{"TEST", "x.esc"}};
  asw_SceneObject lamp;
  lamp.kind = 5, lamp.name = "lampe";
  asw_SceneObject holder;
  holder.stored = false;
  holder.children = {door};
  s.roots = {cam, house, lamp, holder};
  s.events = {{"SCENE_ENTER", "a.esc"}};
  return s;
}

TEST(FuzzEd3Corpus, ValidScenesLoad) {
  fuzz_ed3_loaded = 0;
  for (uint32_t v : {0x3A6C00BBu, 0x3A6C00A5u, 0x3A6C000Bu}) {
    asw_Bytes b = asw_ED3(Scene(), v);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  EXPECT_EQ(fuzz_ed3_loaded, 3);
}

// A hidden point among the top-level records is linked as a root (hidden,
// it is no point for the list) and must leave the list again when the
// universes are reset, whatever kind it keeps for when it is shown.
TEST(FuzzEd3Corpus, AHiddenTopLevelPointIsLinkedAndFreedOnce) {
  asw_Scene s = Scene();
  asw_SceneObject point;
  point.kind = 0, point.name = "p_versteckt", point.hidden = true;
  s.roots.insert(s.roots.begin(), point);
  s.roots.push_back(point);
  fuzz_ed3_loaded = 0;
  asw_Bytes b = asw_ED3(s, 0x3A6C00BBu);
  LLVMFuzzerTestOneInput(b.data(), b.size());
  EXPECT_EQ(fuzz_ed3_loaded, 1);
  // Any non-zero byte hides the object.
  size_t at = 0;
  for (size_t i = 0; i + 12 < b.size(); i++)
    if (memcmp(&b[i], "p_versteckt", 12) == 0) {
      at = i;
      break;
    }
  ASSERT_NE(at, 0u);
  // name, game record, group, kind: then the hidden byte.
  at += 12 + 4 + 4 + 4;
  ASSERT_EQ(b[at], 1);
  b[at] = 2;
  LLVMFuzzerTestOneInput(b.data(), b.size());
  EXPECT_EQ(fuzz_ed3_loaded, 2);
}

TEST(FuzzEd3Corpus, TruncationsAndDamageAreSurvived) {
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (uint32_t v : {0x3A6C00BBu, 0x3A6C00A5u}) {
    asw_Bytes good = asw_ED3(Scene(), v);
    for (size_t n = 1; n < good.size(); n += 17) LLVMFuzzerTestOneInput(good.data(), n);
    for (int i = 0; i < 80; i++) {
      asw_Bytes bad = good;
      for (int k = 0; k < 1 + i % 5; k++) bad[next() % bad.size()] = (uint8_t)next();
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
    // Every word at its extremes, in turn.
    for (size_t at = 4; at + 4 <= good.size(); at += 4)
      for (uint32_t x : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        asw_Bytes bad = good;
        memcpy(&bad[at], &x, 4);
        LLVMFuzzerTestOneInput(bad.data(), bad.size());
      }
  }
  asw_Bytes group = asw_OGR(Scene().roots);
  for (size_t n = 1; n < group.size(); n += 5) LLVMFuzzerTestOneInput(group.data(), n);
}

}  // namespace
