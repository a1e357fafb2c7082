// Persons, opinions, crimes, buildings and cutscene readiness on two
// clients: the same commands leave the same model on both.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const DuoRun& r, const std::string& line) {
  return std::find(r.out.begin(), r.out.end(), line) != r.out.end();
}
// A line that begins so (new persons draw their talents).
bool has_start(const DuoRun& r, const std::string& start) {
  for (const std::string& l : r.out)
    if (l.compare(0, start.size(), start) == 0) return true;
  return false;
}

TEST(DuoPeople, OpinionsPointsAndTalentsAgree) {
  auto r = RunDuoPair("opinions");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  // The clients' gains on person 2 (90 and 110, mode 1) are remembered
  // halved; decay at level 2 then takes 12 off both (above 70).
  EXPECT_TRUE(has(r[0], "opinion 0 2: 78 memory 45")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "opinion 1 2: 98 memory 55")) << r[0].raw;
  // -110 is below -95: decay raises it by 7; 40 lies between the bounds.
  EXPECT_TRUE(has(r[0], "opinion 2 0: -103 memory 0")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "opinion 2 1: -103 memory 0")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "opinion 3 1: 40 memory 0")) << r[0].raw;
  EXPECT_TRUE(has_start(r[0], "person 0: points 30 jail 0 talents")) << r[0].raw;
  // Both clients' 200 days of jail clamp to 255.
  EXPECT_TRUE(has_start(r[0], "person 3: points 0 jail 255 talents")) << r[0].raw;
  // The talent index is the client's own number; 300 clamps to 252.
  EXPECT_TRUE(has(r[0], "person 2: points 0 jail 0 talents 252 252")) << r[0].raw;
  DuoRun alone = RunDuoAlone("opinions");
  EXPECT_EQ(alone.rc, 0) << alone.raw;
  EXPECT_NE(alone.hash, r[0].hash) << "the second client's commands show";
}

TEST(DuoPeople, CrimesGetOneIdEach) {
  auto r = RunDuoPair("crimes");
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(has(r[0], "crimes 2")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "evidence 2")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"crime 1"});
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"crime 1"});
}

TEST(DuoPeople, TownCommandsAgree) {
  auto r = RunDuoPair("town");
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(has(r[0], "smithy prototype 42 condition 100")) << r[0].raw;
  // Both clients seat three each at a table of four: the first four joins
  // to run take the places, whoever posted them.
  EXPECT_TRUE(has(r[0], "tavern owner 2 seated 4")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "residence of person 0: 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "guard house owner 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "tavern left 0")) << r[0].raw;
}

TEST(DuoPeople, ReadinessBindsAlikeAndRefusesAlike) {
  auto r = RunDuoPair("ready");
  EXPECT_DUO_AGREE(r);
  // Person 2 is named by both: whichever ready group runs first binds it,
  // the other group is refused as a whole on both machines.
  int bound_to_10 = has(r[0], "person 0 bound to 10") + has(r[0], "person 1 bound to 11");
  EXPECT_EQ(bound_to_10, 1) << r[0].raw;
}

}  // namespace

namespace {

TEST(DuoPeople, StaffCommandsAgree) {
  auto r = RunDuoPair("staff");
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(has(r[0], "worker at the guard house 1 with weapon 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "profession of person 1: 51")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "person 3 kind 15 alive 0")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "visitors 2")) << "one visitor with its item: " << r[0].raw;
  EXPECT_TRUE(has(r[0], "corner cleared in round 1")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"employ 1"});
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"visitor 1"});
}

}  // namespace
