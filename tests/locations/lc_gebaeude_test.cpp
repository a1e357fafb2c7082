// Who may enter a building at which hour, the message of a closed one,
// moving between the rooms of a building, and the town loop's chimney
// smoke by working hours and its jumps, on the demo prototype tables.
#include <string>

#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "cm.h"
#include "io.h"
#include "lc.h"
#include "lc_fixture.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_town.h"
#include "main.h"
#include "main_later.h"
#include "sv_hover.h"
#include "txt.h"

namespace {

// Demo prototypes by the building type they have.
enum {
  PROT_JAIL_TYPE = 17,     // type 6
  PROT_TOWN_HALL = 36,     // type 15
  PROT_HIDEOUT = 11,       // type 4
  PROT_SMITHY = 41,        // type 18
  PROT_TAVERN = 53,        // type 22
};

class Entry : public LocationTest {
 protected:
  PlayerRecord* me = nullptr;
  uint16_t keeper = GM_NO_SLOT;   // runs the buildings the player visits
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[s];
    main_CurPlayer = s;
    keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(keeper, GM_NO_SLOT);
    GameModeFlags = MAIN_MODE_SINGLE | MAIN_MODE_NEW;
    lcframes::Install();
    QuickJump = {};
  }
  void TearDown() override {
    lcframes::Uninstall();
    lc_LeavePlace();
    main_CurPlayer = -1;
    GameModeFlags = 0;
    gm_Now.hour = 0;
    LocationTest::TearDown();
  }
  // A building of the keeper's, or of another occupant.
  GebaeudeInst* Building(int prot, int occupant = -1) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant < 0 ? keeper : static_cast<uint16_t>(occupant));
    EXPECT_NE(g, nullptr) << err_LastMessage();
    return g;
  }
  // The entry check at an hour, answering the box of a closed building;
  // the check's result and the number of box frames.
  std::pair<int, int> CheckAt(GebaeudeInst* g, int hour) {
    gm_Now.hour = static_cast<uint16_t>(hour);
    lcframes::g_foreign_frames = 0;
    lcframes::g_player = [](int) { return lcframes::AnswerDialog() ? 1 : 0; };
    int r = lc_CheckZutritt(g);
    return {r, lcframes::g_foreign_frames};
  }
};

TEST_F(Entry, OpeningHoursByBuildingType) {
  struct Case {
    int prot, hour, open;
  } cases[] = {
      {PROT_TAVERN, 11, 0}, {PROT_TAVERN, 12, 1}, {PROT_TAVERN, 22, 1}, {PROT_TAVERN, 23, 0},
      {PROT_TOWN_HALL, 5, 0},  {PROT_TOWN_HALL, 6, 1},  {PROT_TOWN_HALL, 21, 1}, {PROT_TOWN_HALL, 22, 0},
      {PROT_SMITHY, 8, 0},     {PROT_SMITHY, 9, 1},     {PROT_SMITHY, 19, 1},    {PROT_SMITHY, 20, 0},
  };
  for (const Case& c : cases) {
    GebaeudeInst* g = Building(c.prot);
    ASSERT_NE(g, nullptr);
    gm_Now.hour = static_cast<uint16_t>(c.hour);
    int auf = -1, zu = -1;
    EXPECT_EQ(lc_IsGeoeffnet(g, &auf, &zu), c.open) << "prot " << c.prot << " at " << c.hour;
    EXPECT_NE(auf, -1) << "a type with hours gives them";
  }
  // A type without a row is open at every hour and writes no hours.
  GebaeudeInst* home = Building(4);
  gm_Now.hour = 3;
  int auf = -1;
  EXPECT_EQ(lc_IsGeoeffnet(home, &auf, nullptr), 1);
  EXPECT_EQ(auf, -1);
}

TEST_F(Entry, WhoMayEnterAtWhichHour) {
  GebaeudeInst* shop = Building(PROT_SMITHY);
  auto [open, boxes] = CheckAt(shop, 10);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(boxes, 0);

  QuickJump.Active = 1;
  auto [closed, closed_boxes] = CheckAt(shop, 21);
  EXPECT_EQ(closed, 0) << "a visitor out of hours is refused";
  EXPECT_GT(closed_boxes, 0) << "and told so";
  EXPECT_EQ(QuickJump.Active, 0) << "the refused jump is dropped";

  GebaeudeInst* mine = Building(PROT_SMITHY, me->Slot);
  EXPECT_EQ(CheckAt(mine, 3).first, 1) << "the occupant enters at any hour";

  mine->Flags |= 0x400;
  auto [demolished, demolished_boxes] = CheckAt(mine, 10);
  EXPECT_EQ(demolished, 0) << "a building being demolished is refused, even to its occupant";
  EXPECT_EQ(demolished_boxes, 0) << "without a message";

  GebaeudeInst* jail = Building(PROT_JAIL_TYPE);
  GebaeudeInst* hideout = Building(PROT_HIDEOUT);
  me->Kerker = 2;
  EXPECT_EQ(CheckAt(jail, 3).first, 1) << "a jailed player is carried into the jail at any hour";
  EXPECT_EQ(CheckAt(hideout, 3).first, 1) << "and into the hideout that holds him";
  me->Kerker = 0;
  EXPECT_EQ(CheckAt(jail, 3).first, 0);
}

TEST_F(Entry, TheClosedMessageNamesTheOccupantTheBuildingAndTheHours) {
  const std::string data = DemoData() + "/";
  ASSERT_EQ(vfs_init(data.c_str(), 0), 1);
  io_SetLanguage("german");
  snprintf(txt_LanguageName, sizeof txt_LanguageName, "%s", "german");
  ASSERT_EQ(txt_LoadDefinition((data + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
  gm_ConnectFormatter();
  snprintf(gm_Players[keeper].FirstName, sizeof gm_Players[keeper].FirstName, "%s", "Jakob");
  snprintf(gm_Players[keeper].FamilyName, sizeof gm_Players[keeper].FamilyName, "%s", "Fugger");
  GebaeudeInst* shop = Building(PROT_SMITHY);
  char before[512], after[512];
  lc_GeschlossenText(shop, 7, before, sizeof before);
  lc_GeschlossenText(shop, 21, after, sizeof after);
  EXPECT_NE(std::string(before).find("Jakob"), std::string::npos) << before;
  EXPECT_NE(std::string(before).find("Schmiede"), std::string::npos) << before;
  EXPECT_NE(std::string(before).find("noch nicht"), std::string::npos) << before;
  EXPECT_NE(std::string(after).find("schon geschlossen"), std::string::npos) << after;
  EXPECT_NE(std::string(after).find("9 bis 20"), std::string::npos) << after;

  // The town hall names no occupant.
  GebaeudeInst* hall = Building(PROT_TOWN_HALL);
  char hall_text[512];
  lc_GeschlossenText(hall, 23, hall_text, sizeof hall_text);
  EXPECT_EQ(std::string(hall_text).find("Jakob"), std::string::npos);
  EXPECT_NE(std::string(hall_text).find("6 bis 22"), std::string::npos) << hall_text;
  txt_CloseText();
}

TEST_F(Entry, MovingToAnotherRoomEndsTheLoopsDownToTheRoomHandler) {
  GebaeudeInst* shop = Building(PROT_SMITHY);
  ASSERT_NE(shop, nullptr);
  lc_CurGebaeude = shop;
  const int shown = shop->Hauptraum;
  ASSERT_EQ(shown, 18);
  sv_MasterDepth = 5;          // town 1, room loop 2, handler 3, two dialogs above it
  lc_RaumMasterDepth = 3;
  sv_MasterLeave = 0;

  lc_PlayRaumWechselSound(3, 0);
  EXPECT_EQ(+shop->Hauptraum, +shown) << "the smithy has two rooms";
  EXPECT_EQ(sv_MasterLeave, 0);

  lc_PlayRaumWechselSound(1, 0);
  EXPECT_EQ(+shop->Hauptraum, 253) << "the first room is the outside view";
  EXPECT_EQ(sv_MasterLeave, 3) << "both dialogs and the handler end, the room loop stays";

  sv_MasterLeave = 0;
  lc_PlayRaumWechselSound(-1, 18);
  EXPECT_EQ(+shop->Hauptraum, 18);
  sv_ResetMasterStack();
}

// The town loop: the smoke of the chimneys follows the working hours, a
// jump to a building under construction is dropped.
class Town : public Entry {
 protected:
  static inline GebaeudeInst* s_a;
  static inline GebaeudeInst* s_b;
  static inline int s_hours[8];
  static inline int s_count;
  static inline int32_t s_smoke[8][2];
  // Runs the town phase over the hours, one pass each; the smoke ids seen
  // after each pass. At the hours given, the test lights the chimneys (as
  // the smoke step would have done).
  void RunHours(std::initializer_list<int> hours) {
    s_count = 0;
    lcframes::g_frame = 0;
    for (int h : hours)
      if (s_count < 8) s_hours[s_count++] = h;
    gm_Now.hour = static_cast<uint16_t>(s_hours[0]);
    lcframes::g_player = [](int frame) {
      int pass = frame - 1;   // the passes done before this frame
      if (pass > 0 && pass <= s_count) {
        s_smoke[pass - 1][0] = s_a->Rauch;
        s_smoke[pass - 1][1] = s_b->Rauch;
      }
      if (pass >= s_count) {
        if (lcframes::top() == lcframes::town()) sv_MasterLeave = 1;
        return 1;
      }
      gm_Now.hour = static_cast<uint16_t>(s_hours[pass]);
      return 0;
    };
    lc_HandleStadt();
  }
};

TEST_F(Town, SmokeStopsOutsideWorkingHoursAndStartsWhenWorkBegins) {
  s_a = Building(PROT_SMITHY);
  s_b = Building(PROT_TAVERN);
  gm_Now.round = 0;   // spring: 8 to 20
  s_a->Rauch = 7;
  s_b->Rauch = 8;
  RunHours({6, 7, 8, 12, 20, 21});
  EXPECT_EQ(s_smoke[0][0], -1) << "before work all smoke stops at once";
  EXPECT_EQ(s_smoke[0][1], -1);
  EXPECT_EQ(lc_TownPhase, 0) << "the town phase is over";

  // Started in working hours, the running smoke is left alone until work ends.
  s_a->Rauch = 7;
  s_b->Rauch = -1;
  RunHours({10, 12, 19, 20, 21});
  EXPECT_EQ(s_smoke[0][0], 7);
  EXPECT_EQ(s_smoke[2][0], 7) << "at 19:00 work goes on";
  EXPECT_EQ(s_smoke[3][0], -1) << "at 20:00 it ends";
}

TEST_F(Town, WorkingHoursBySeason) {
  struct Case {
    int season, hour, works;
  } cases[] = {{0, 7, 0}, {0, 8, 1}, {0, 19, 1}, {0, 20, 0}, {1, 6, 0}, {1, 7, 1}, {1, 20, 1}, {1, 21, 0},
               {2, 8, 1}, {2, 20, 0}, {3, 8, 0}, {3, 9, 1}, {3, 18, 1}, {3, 19, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(lc_IsArbeitszeit(c.season, static_cast<unsigned>(c.hour)), c.works) << c.season << " " << c.hour;
}

TEST_F(Town, AJumpToABuildingUnderConstructionIsDropped) {
  GebaeudeInst* site = Building(PROT_SMITHY);
  site->Flags |= 0x1;
  QuickJump = {};
  QuickJump.Active = 1;
  QuickJump.Gebaeude = site;
  QuickJump.Raum = gm_FindFirstObjekt(gm_ListOf(site), 1, GM_OK_PROT, 18);
  ASSERT_NE(QuickJump.Raum, nullptr);
  gm_Now.hour = 10;
  lcframes::g_player = [](int frame) {
    if (frame > 2) sv_MasterLeave = 1;
    return 0;
  };
  lc_HandleStadt();
  EXPECT_EQ(QuickJump.Active, 0);
  EXPECT_EQ(lc_CurGebaeude, nullptr) << "it was never entered";
}

TEST_F(Town, AJailedPlayerWithoutAJailStaysWhereHeIs) {
  me->Kerker = 1;
  gm_Now.hour = 10;
  static std::string s_seen;
  s_seen.clear();
  lcframes::g_player = [](int frame) {
    // What the second pass reported last: its jail check comes after the
    // hover step's one-time report of the first.
    if (frame == 3) s_seen = err_LastMessage();
    if (frame > 2) sv_MasterLeave = 1;
    return 0;
  };
  lc_HandleStadt();
  EXPECT_NE(s_seen.find("lc_PlayerInJail(): Could not find a jail"), std::string::npos) << s_seen;
  EXPECT_EQ(lc_CurGebaeude, nullptr);
  me->Kerker = 0;
}

// A jailed player is carried into the jail's dungeon; a kidnapped one into
// the cell of the hideout that holds him (its data names the captive), not
// into the jail: the town loop is asked to enter there.
TEST_F(Town, AJailedPlayerIsCarriedIntoTheDungeonAKidnappedOneIntoTheCell) {
  enum { ROOM_DUNGEON = 186, ROOM_CELL = 101, TYPE_CAPTIVITY = 61 };
  GebaeudeInst* jail = Building(PROT_JAIL_TYPE);
  GebaeudeInst* hideout = Building(PROT_HIDEOUT);
  ASSERT_NE(jail, nullptr);
  ASSERT_NE(hideout, nullptr);
  ASSERT_EQ(gm_GebTyp(jail), 6);
  ASSERT_EQ(gm_GebTyp(hideout), 4);
  // The demo's jail and hideout are built with their dungeon and cell.
  for (auto [g, prot] : {std::pair{jail, (int)ROOM_DUNGEON}, std::pair{hideout, (int)ROOM_CELL}})
    ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, prot), nullptr) << "room " << prot;
  gm_SetI32(hideout->Daten, 0, me->PlayerID);
  me->Kerker = 1;
  gm_Now.hour = 10;
  ASSERT_EQ(he_Init(), 0);
  // What the town loop is asked to enter: the building and its room.
  auto carried = [] {
    QuickJump = {};
    lc_PlayerInJail();
    const std::pair<int32_t, int> to{QuickJump.Gebaeude ? int32_t{QuickJump.Gebaeude->GebID} : -1,
                                     QuickJump.Raum ? int(QuickJump.Raum->ObjProt) : -1};
    QuickJump = {};
    return to;
  };
  EXPECT_EQ(carried(), std::make_pair(int32_t{jail->GebID}, +ROOM_DUNGEON)) << err_LastMessage();

  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = TYPE_CAPTIVITY;
  r.Owner = me->PlayerID;
  r.Target = hideout->GebID;   // the place that holds him
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  he_SetI32(r.Daten, 0, me->PlayerID);
  Handlung* captivity = he_Alloc(&r);
  ASSERT_NE(captivity, nullptr) << err_LastMessage();
  EXPECT_EQ(carried(), std::make_pair(int32_t{hideout->GebID}, +ROOM_CELL)) << err_LastMessage();
  he_Free(captivity);
  me->Kerker = 0;
}

// A captivity names its captive in its data and the hideout as its target:
// the kidnapped player is looked for in a hideout's cell, not in the jail.
TEST_F(Town, AKidnappedPlayerIsSoughtInAHideoutNotInTheJail) {
  me->Kerker = 1;
  gm_Now.hour = 10;
  ASSERT_EQ(he_Init(), 0);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = 61;
  r.Owner = me->PlayerID;
  r.Target = 4242;  // the place that holds him, not his id
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  he_SetI32(r.Daten, 0, me->PlayerID);
  he_SetI32(r.Daten, 4, 4242);
  Handlung* captivity = he_Alloc(&r);
  ASSERT_NE(captivity, nullptr) << err_LastMessage();
  static std::string s_seen;
  s_seen.clear();
  lcframes::g_player = [](int frame) {
    if (frame == 3) s_seen = err_LastMessage();
    if (frame > 2) sv_MasterLeave = 1;
    return 0;
  };
  lc_HandleStadt();
  EXPECT_NE(s_seen.find("Could not find ob_DIEBESORVEK_GEFAENGNIS"), std::string::npos) << s_seen;
  he_Free(captivity);
  me->Kerker = 0;
}

}  // namespace

namespace {

// The north key turns the town camera's heading back to 0, only while the
// town loop is on top.
TEST_F(Entry, TheNorthKeyTurnsTheTownCameraOnlyInTheTown) {
  d3_Object* cam = d3_ActiveCamera;
  ASSERT_NE(cam, nullptr);
  d3_FreeObjAnim(cam);
  const float rot[3] = {0.3f, 1.2f, 0.0f};
  d3_SetObjectRotation(cam, rot);
  sv_ResetMasterStack();
  ASSERT_EQ(MASTER(lc_HandleStadt, 0), 1);
  ASSERT_EQ(MASTER(lcframes::default_room(), 0), 1);   // a room on top
  di_Key = 0x31;
  lc_CameraNorden();
  EXPECT_EQ(cam->ObjAnim, nullptr) << "nothing moves while a room is shown";

  sv_MasterLeave = 1;
  ASSERT_EQ(MASTER(lcframes::default_room(), 0), 0);
  di_Key = 0x30;
  lc_CameraNorden();
  EXPECT_EQ(cam->ObjAnim, nullptr) << "another key";
  di_Key = 0x31;
  lc_CameraNorden();
  EXPECT_NE(cam->ObjAnim, nullptr) << "the camera turns towards north";
  d3_FreeObjAnim(cam);

  const float north[3] = {0.3f, 0.05f, 0.0f};
  d3_SetObjectRotation(cam, north);
  lc_CameraNorden();
  EXPECT_EQ(cam->ObjAnim, nullptr) << "already facing north";
  di_Key = 0;
  sv_ResetMasterStack();
}

}  // namespace
