// The shared generator: state x 1103515245 + 12345 with 32-bit wrap, the
// new state's upper half modulo 32767, then modulo n taken unsigned. The
// expected values below are worked out from that rule by hand.
#include <gtest/gtest.h>

#include "cut_rnd.h"

namespace {

TEST(CutRnd, SequencesFromKnownSeeds) {
  cut_randseed(0);
  EXPECT_EQ(cut_rnd(100), 0);
  EXPECT_EQ(cut_getrandseed(), 12345) << "upper half 0";
  EXPECT_EQ(cut_rnd(100), 69);
  EXPECT_EQ(cut_rnd(100), 89);

  cut_randseed(1);
  EXPECT_EQ(cut_rnd(6), 2) << "upper half 16838";
  cut_randseed(1);
  EXPECT_EQ(cut_rnd(-1), 16838) << "n taken as 0xFFFFFFFF leaves r as it is";
}

TEST(CutRnd, ADrawOfZeroLeavesTheSequenceAlone) {
  cut_randseed(0);
  EXPECT_EQ(cut_rnd(0), 0);
  EXPECT_EQ(cut_getrandseed(), 0);
  EXPECT_EQ(cut_rnd(100), 0);
  EXPECT_EQ(cut_rnd(0), 0);
  EXPECT_EQ(cut_rnd(100), 69) << "as if the empty draws had not been made";
}

TEST(CutRnd, TheModulusIs32767) {
  // Seeds whose next state has the upper half named (solved backwards
  // through the multiplier's inverse modulo 2^32).
  struct Case {
    int32_t seed;
    int upper;
    int r;
  } cases[] = {
      {560173319, 32767, 0},
      {-1241607929, 65534, 0},
      {905875719, 32766, 32766},
  };
  for (const Case& c : cases) {
    cut_randseed(c.seed);
    EXPECT_EQ(cut_rnd(40000), c.r) << c.upper;
    EXPECT_EQ((static_cast<uint32_t>(cut_getrandseed()) >> 16), static_cast<uint32_t>(c.upper));
  }
}

TEST(CutRnd, FloatsDrawLikeIntegers) {
  cut_randseed(1);
  EXPECT_FLOAT_EQ(cut_rndfloat(), 16838.0f * (1.0f / 32767.0f));
  cut_randseed(905875719);
  EXPECT_FLOAT_EQ(cut_rndfloat(), 32766.0f / 32767.0f) << "the largest value stays below 1";
  cut_randseed(560173319);
  EXPECT_EQ(cut_rndfloat(), 0.0f);
  // One float draw moves the state as one integer draw does.
  cut_randseed(0);
  cut_rndfloat();
  EXPECT_EQ(cut_rnd(100), 69);
}

}  // namespace
