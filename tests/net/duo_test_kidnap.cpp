// A kidnapping from its start on two clients, also with a slow second
// client: the band's walk, the carrying off or the beating, and the same
// model on both machines at every step.
#include <gtest/gtest.h>

#include <string>

#include "duo_harness.h"

namespace {

// The model line of every step is the same on both machines.
void ExpectSameModelAtEveryStep(const std::array<DuoRun, 2>& r) {
  for (int step = 0; step <= 5; ++step) {
    const std::string prefix = "step " + std::to_string(step) + " model ";
    int found = 0;
    for (const std::string& l : r[0].out) found += l.rfind(prefix, 0) == 0;
    EXPECT_EQ(found, 1) << prefix << "\n" << r[0].raw;
  }
  EXPECT_EQ(r[0].out, r[1].out) << r[0].raw << "\n----\n" << r[1].raw;
}

TEST(DuoKidnap, ABandCarriesTheVictimOffAlikeOnBothMachines) {
  for (int slow : {0, 40}) {
    SCOPED_TRACE(slow);
    auto r = RunDuoPair("kidnapping_taken", slow);
    EXPECT_DUO_AGREE(r);
    ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
    EXPECT_TRUE(Has(r[0].notes, "kidnappers 3")) << r[0].raw;
    EXPECT_TRUE(Has(r[0].notes, "kidnapping 1")) << r[0].raw;
    ExpectSameModelAtEveryStep(r);
    // Nobody is bound before the first half hour; then the band is bound
    // to the kidnapping and walks; after the attempt it is released, the
    // victim sits in the cell with 5 rounds and his captivity runs.
    EXPECT_TRUE(Has(r[0].out, "step 0 busy 0 held 0 cell 0 captivities 0 band vitality 0")) << r[0].raw;
    EXPECT_TRUE(Has(r[0].out, "step 1 busy 3 held 0 cell 0 captivities 0 band vitality 0")) << r[0].raw;
    EXPECT_TRUE(Has(r[0].out, "step 5 busy 0 held 5 cell 1 captivities 1 band vitality 0")) << r[0].raw;
    // The action is the thief's machine's alone and has ended there.
    EXPECT_TRUE(Has(r[0].notes, "step 1 kidnapping 1 state 1 boxes 0")) << r[0].raw;
    // The thief's box telling of the victim taken stands on his machine only.
    EXPECT_TRUE(Has(r[0].notes, "step 5 kidnapping 0 state -9 boxes 1")) << r[0].raw;
    EXPECT_TRUE(Has(r[1].notes, "step 1 kidnapping 0 state -9 boxes 0")) << r[1].raw;
    EXPECT_TRUE(Has(r[1].notes, "step 5 kidnapping 0 state -9 boxes 0")) << r[1].raw;
  }
}

TEST(DuoKidnap, ABeatenBandIsHurtAlikeOnBothMachines) {
  for (int slow : {0, 40}) {
    SCOPED_TRACE(slow);
    auto r = RunDuoPair("kidnapping_beaten", slow);
    EXPECT_DUO_AGREE(r);
    ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
    ExpectSameModelAtEveryStep(r);
    EXPECT_TRUE(Has(r[0].out, "step 1 busy 3 held 0 cell 0 captivities 0 band vitality 0")) << r[0].raw;
    // Beaten off: nobody held, the band released and every man has lost
    // vitality (the loss drawn on the thief's machine, sent by patch).
    bool hurt = false;
    for (const std::string& l : r[0].out)
      if (l.rfind("step 5 busy 0 held 0 cell 0 captivities 0 band vitality -", 0) == 0) hurt = true;
    EXPECT_TRUE(hurt) << r[0].raw;
    // The thief hears of the failure; the computer victim gets no box.
    EXPECT_TRUE(Has(r[0].notes, "step 5 kidnapping 0 state -9 boxes 1")) << r[0].raw;
    EXPECT_TRUE(Has(r[1].notes, "step 5 kidnapping 0 state -9 boxes 0")) << r[1].raw;
  }
}

// The victim is the other machine's player: the kidnapping still runs on
// the thief's machine alone, the victim's box stands on his own machine
// and the thief's on the thief's, and the model agrees at every step.
TEST(DuoKidnap, APlayerCarriedOffGetsHisBoxOnHisOwnMachine) {
  for (int slow : {0, 40}) {
    SCOPED_TRACE(slow);
    auto r = RunDuoPair("kidnapping_of_player", slow);
    EXPECT_DUO_AGREE(r);
    ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
    ExpectSameModelAtEveryStep(r);
    EXPECT_TRUE(Has(r[0].out, "step 5 busy 0 held 5 cell 1 captivities 1 band vitality 0")) << r[0].raw;
    EXPECT_TRUE(Has(r[0].notes, "step 5 kidnapping 0 state -9 boxes 1")) << r[0].raw;
    EXPECT_TRUE(Has(r[1].notes, "step 5 kidnapping 0 state -9 boxes 1")) << r[1].raw;
  }
}

}  // namespace
