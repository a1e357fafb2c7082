// The demo town's lane of workers' lodgings on the north road: close
// enough that a great fire started in one reaches all, with the lane's
// well, where the people of a burning house fetch water, at its end.
#include <algorithm>
#include <cmath>
#include <vector>

#include "he_fire.h"
#include "lc_fixture.h"

namespace {

// The tests pull buildings out of the loaded demo town's table by type and check the fire code
// against them. One takes each lodging in turn as the start of a great fire and looks at the ids
// of the group it reaches. The other measures world distances to the lane's well and works out the
// expected fire strength anew from them.
enum { kLodging = 1, kWell = 3, kLodging1 = 1, kLodging2 = 2, kRadius = 1000 };
constexpr int kBase = 25;

class DemoLane : public DemoTownTest {
 protected:
  // Walks the table in slot order and skips slots whose Prot is 0. It compares the type, not the
  // prototype, so lodgings of the first and second level land in the same list.
  static std::vector<GebaeudeInst*> OfType(int type) {
    std::vector<GebaeudeInst*> v;
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == type) v.push_back(&lpGebaeudeINST[i]);
    return v;
  }
  // The position comes through a service hook. A hook that is not installed gives false, as a
  // failed lookup does, and out must not be read then.
  static bool Pos(const GebaeudeInst* g, float out[3]) {
    return he_FireSvc.world_pos && he_FireSvc.world_pos(g, out) != 0;
  }
};

TEST_F(DemoLane, AFireInAnyLodgingOfTheLaneReachesTheOtherThreeAndSparesTheWells) {
  const std::vector<GebaeudeInst*> lane = OfType(kLodging), wells = OfType(kWell);
  ASSERT_EQ(lane.size(), 4u);
  ASSERT_EQ(wells.size(), 2u) << "the square's well and the lane's";
  int first_level = 0, second_level = 0;
  for (GebaeudeInst* g : lane) {
    first_level += g->Prot == kLodging1;
    second_level += g->Prot == kLodging2;
  }
  EXPECT_EQ(first_level, 3);
  EXPECT_EQ(second_level, 1) << "a lodging the mayor may raise to the third level";
  for (GebaeudeInst* start : lane) {
    SCOPED_TRACE(+start->GebID);
    ASSERT_TRUE(he_CatastropheCandidate(start, true));
    int32_t group[HE_GROUP_NEIGHBOURS];
    const int n = he_CatastropheGroup(start, kRadius, true, group);
    // Only the first n entries of group are filled. The start itself is left out of the ids
    // wanted.
    std::vector<int32_t> got(group, group + n), want;
    for (GebaeudeInst* g : lane)
      if (g != start) want.push_back(+g->GebID);
    for (int32_t id : want) EXPECT_NE(std::find(got.begin(), got.end(), id), got.end()) << id;
    for (GebaeudeInst* w : wells) EXPECT_EQ(std::find(got.begin(), got.end(), +w->GebID), got.end());
  }
  for (GebaeudeInst* w : wells) EXPECT_FALSE(he_CatastropheCandidate(w, true)) << "a well does not burn";
}

TEST_F(DemoLane, TheLanesWellIsTheNearestWaterAndANearHouseBurnsWeaker) {
  const std::vector<GebaeudeInst*> lane = OfType(kLodging);
  ASSERT_EQ(lane.size(), 4u);
  GebaeudeInst* lane_well = gm_FindNearestGebaeudeOfType(lane[0], kWell);
  ASSERT_NE(lane_well, nullptr);
  float w[3];
  ASSERT_TRUE(Pos(lane_well, w));
  int nearest = 0;
  for (GebaeudeInst* g : lane) {
    EXPECT_EQ(gm_FindNearestGebaeudeOfType(g, kWell), lane_well) << "every house of the lane fetches there";
    float p[3];
    ASSERT_TRUE(Pos(g, p));
    const double d = std::sqrt((p[0] - w[0]) * (p[0] - w[0]) + (p[1] - w[1]) * (p[1] - w[1]) +
                               (p[2] - w[2]) * (p[2] - w[2]));
    // The factor grows by 0.001 per unit and stops at 1.5, and the cast cuts the fraction: from
    // 1500 units on, 25 burns as 37, not 37.5.
    EXPECT_EQ(he_BrandStrength(g, kBase), static_cast<int>(std::fmin(1.5, 0.001 * d) * kBase));
    // The house next to the well stands 600 units from it: 25 burns as 15.
    if (std::fabs(d - 600.0) < 0.5) {
      ++nearest;
      EXPECT_EQ(he_BrandStrength(g, kBase), 15);
    }
  }
  EXPECT_EQ(nearest, 1);
}

}  // namespace
