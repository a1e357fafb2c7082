// What the message boxes of the actions ask of the game, as the program
// wires it: boxes act only in the town phase, the quick-jump caption knows
// the building and room shown (or the object building visited), and the
// quick jump to a building that is gone does nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "he_msgbox.h"
#include "he_pool.h"
#include "lc.h"
#include "main.h"
#include "sv_view.h"

namespace {

TEST(BoxServices, TheTownPhaseAndThePlaceShownAnswerTheBoxes) {
  const he_BoxServices saved = he_BoxSvc;
  main_ConnectBoxServices();
  ASSERT_NE(he_Svc.town_phase, nullptr);
  ASSERT_NE(he_BoxSvc.shown_building, nullptr);
  ASSERT_NE(he_BoxSvc.shown_room, nullptr);
  ASSERT_NE(he_BoxSvc.enter_building, nullptr);
  ASSERT_NE(he_BoxSvc.new_message_sound, nullptr);
  ASSERT_NE(he_BoxSvc.modal_box, nullptr) << "the acting player's outcome opens as the interface's modal box";

  // Outside the town phase (a round screen, a menu) no box opens.
  for (int phase : {0, 1, 2}) {
    lc_TownPhase = phase;
    EXPECT_EQ(he_Svc.town_phase(), phase);
  }
  lc_TownPhase = 0;

  GebaeudeInst visited;
  memset(&visited, 0, sizeof visited);
  visited.GebID = 23;
  struct Case {
    int32_t building;
    GebaeudeInst* object_building;
    int32_t want;
  } cases[] = {{17, nullptr, 17}, {17, &visited, 17}, {-1, &visited, 23}, {-1, nullptr, -1}};
  for (const Case& c : cases) {
    sv_CurGebaeude = c.building;
    lc_CurObjektGebaeude = c.object_building;
    EXPECT_EQ(he_BoxSvc.shown_building(), c.want);
  }
  sv_CurRaum = 5;
  EXPECT_EQ(he_BoxSvc.shown_room(), 5);
  // No building of that id: the jump does nothing and says so by 0.
  EXPECT_EQ(he_BoxSvc.enter_building(987654, -1, nullptr), 0);
  // Without the sample system the notification stays silent.
  he_BoxSvc.new_message_sound();

  sv_CurGebaeude = -1;
  sv_CurRaum = -1;
  lc_CurObjektGebaeude = nullptr;
  he_BoxSvc = saved;
  he_ResetServices();
}

}  // namespace
