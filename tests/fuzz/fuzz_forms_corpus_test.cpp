// Runs the body of the form fuzz target over forms of both versions written
// by the form writer and damaged copies of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d2_ui.h"
#include "err.h"
#include "formw.h"

// Builds form files in memory at versions 0 and 2 and passes them to the fuzz entry point, which
// loads and closes each one and traps if a window, object or memory block is left over. The entry
// point returns quietly when its own setup fails, so the test that counts loaded forms is also the
// one that shows the loader was reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int fuzz_forms_loaded;

namespace {

formw_Form Form(int version) {
  formw_Form f;
  f.version = version;
  formw_Window a;
  a.x = 100, a.y = 80, a.width = 300, a.height = 200, a.flags = D2_WIN_BORDER | D2_WIN_TEXT;
  a.caption = "_HELLO";
  formw_Object pic;
  pic.kind = 1, pic.x = 10, pic.y = 20, pic.name = "_MISC";
  formw_Object text;
  text.kind = D2_KIND_TEXT, text.x = 10, text.y = 60, text.name = "_HELLO";
  formw_Object in;
  in.kind = D2_KIND_INPUT, in.x = 10, in.y = 120, in.style[0] = D2_IN_TEXT, in.style[1] = 80, in.style[2] = 20;
  formw_Object slider;
  slider.kind = D2_KIND_SLIDER, slider.x = 10, slider.y = 150, slider.name = "_SLIDER", slider.slider_length = 120;
  a.objects = {pic, text, in, slider};
  formw_Window b;
  b.x = 150, b.y = 130, b.width = 100, b.height = 50, b.flags = D2_WIN_TRANSLUCENT, b.parent = 1;
  // These names are set only for version 2, and before the windows are copied into the form below.
  if (version == 2) {
    a.border = "_WIN_BORDER_PERGA";
    a.background = "_PERGAMENT_TILE";
    a.font = "_FONT_SMALL";
  }
  f.windows = {a, b};
  return f;
}

TEST(FuzzFormsCorpus, BothVersionsLoad) {
  for (int version : {0, 2}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> b = formw_Build(Form(version));
    ASSERT_FALSE(b.empty());
    const int before = fuzz_forms_loaded;
    LLVMFuzzerTestOneInput(b.data(), b.size());
    EXPECT_EQ(fuzz_forms_loaded, before + 1) << err_LastMessage();
  }
}

TEST(FuzzFormsCorpus, TruncationsAndDamageAreSurvived) {
  // Seeded once for both versions, so the second gets different damage from the first.
  uint32_t seed = 13;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int version : {0, 2}) {
    const std::vector<uint8_t> good = formw_Build(Form(version));
    ASSERT_FALSE(good.empty());
    // 97 is no multiple of 4, so the cuts also fall inside four-byte values.
    for (size_t n = 0; n < good.size(); n += 97) LLVMFuzzerTestOneInput(good.data(), n);
    for (int i = 0; i < 60; i++) {
      std::vector<uint8_t> bad = good;
      // One to six writes by round: i = 0 makes one, i = 5 six, i = 6 one again. Two may hit the
      // same byte.
      for (int k = 0; k < 1 + i % 6; k++) bad[next() % bad.size()] = (uint8_t)next();
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
    // Counts, sizes, flags and parents at their extremes, every fourth byte
    // of the first record.
    for (size_t at = 0; at + 4 <= good.size() && at < 4200; at += 4)
      for (uint32_t x : {0u, 0xFFFFFFFFu, 0x80000000u, 97u}) {
        std::vector<uint8_t> bad = good;
        memcpy(&bad[at], &x, 4);
        LLVMFuzzerTestOneInput(bad.data(), bad.size());
      }
  }
}

}  // namespace
