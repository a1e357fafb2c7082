// The rooms of the demo's hideout, guard house, town hall, church and jail
// entered through the room loop, headless: each binds the contacts the
// player's rights allow, and the hideout's main room and the church's nave
// are drawn against their golden images.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "d3_demo_fixture.h"
#include "cm.h"
#include "d3_scene.h"
#include "d8x.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_town.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "sv_hover.h"
#include "sv_labels.h"

namespace {

enum { P_HIDEOUT_2 = 12, P_GUARD = 44, P_TOWN_HALL = 38, P_CHURCH = 21, P_JAIL = 17, P_ZUNFT_1 = 59, P_ZUNFT_3 = 61 };

std::string GoldenPath(const char* name) { return std::string(LC_GOLDEN_DIR) + "/" + name; }

class SpecialRooms : public D3DemoTreeTest {
 protected:
  static inline std::set<std::string> s_registered;
  static inline std::vector<uint32_t> s_shot;
  static inline bool s_shoot;
  static inline int s_room, s_frames;
  static inline SpecialRooms* s_self;
  // Scene objects looked for in the shown room, and those found there.
  static inline std::vector<std::string> s_probe;
  static inline std::set<std::string> s_found;
  uint16_t me = GM_NO_SLOT, other = GM_NO_SLOT;

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    MountDemoTree("lcspecial", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
    init_Opt = init_Options{};
    srand(1);
    ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    other = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(me, GM_NO_SLOT);
    ASSERT_NE(other, GM_NO_SLOT);
    main_CurPlayer = me;
    GameModeFlags = MAIN_MODE_SINGLE;
    gm_Now.round = 1;
    gm_Now.hour = 10;
    lcframes::Install();
    QuickJump = {};
    s_registered.clear();
    s_shot.clear();
    s_shoot = false;
    s_self = this;
    s_probe.clear();
    s_found.clear();
  }
  void TearDown() override {
    lcframes::Uninstall();
    lc_LeavePlace();
    QuickJump = {};
    main_CurPlayer = -1;
    GameModeFlags = 0;
    init_FreeUniverses();
    UnmountDemoTree();
    gm_FreeTables();
    gm_ResetPlayers();
    D3RenderTest::TearDown();
  }

  static int Player(int) {
    using namespace lcframes;
    if (top() != reinterpret_cast<sv_LoopFn>(lc_GetRaumHandler(s_room))) {
      AnswerDialog();
      return 0;
    }
    if (++s_frames == 2) {
      for (const StatusTextSlot& slot : sv_StatusTexts)
        if (slot.object) s_registered.insert(slot.name);
      for (const std::string& n : s_probe)
        if (d3_FindObject(nullptr, D3_MASK_ALL, nullptr, n.c_str())) s_found.insert(n);
      if (s_shoot) {
        for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
        d3_RenderFrame(0);
        for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
        s_shot = s_self->Grab();
      }
      lc_LeavePlace();
      sv_MasterLeave = 1;
    }
    return 1;
  }

  // Enters the building's room of the type and returns what it bound.
  std::set<std::string> Visit(GebaeudeInst* g, int room, bool shoot = false) {
    s_room = room;
    s_frames = 0;
    s_shoot = shoot;
    s_registered.clear();
    lcframes::g_player = Player;
    lc_HandleGebaeude(g, room);
    EXPECT_GE(s_frames, 2) << "room " << room << " was shown: " << err_LastMessage();
    return s_registered;
  }

  GebaeudeInst* Building(int prot, uint16_t occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    EXPECT_NE(g, nullptr);
    if (g) g->Occupant = occupant;
    return g;
  }

  void Golden(const char* name) {
    ASSERT_FALSE(s_shot.empty());
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    if (getenv("LC_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath(name).c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
    }
    d8x_Image golden;
    ASSERT_EQ(d8x_ReadImageFile(GoldenPath(name).c_str(), &golden), 1) << "missing golden; run with LC_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, (uint32_t)W);
    int bad = 0;
    for (int i = 0; i < W * H; i++)
      if (d3test_MaxDiff(golden.pixels[i], s_shot[i]) > 8) bad++;
    d8x_FreeImage(&golden);
    EXPECT_LE(bad, W * H / 200) << name;
  }
};

using Names = std::set<std::string>;

TEST_F(SpecialRooms, TheHideoutsMainRoomOffersItsJobsAndMatchesGolden) {
  GebaeudeInst* hideout = Building(P_HIDEOUT_2, me);
  ASSERT_NE(hideout, nullptr);
  gm_Players[me].Beruf = 6;   // a thief of the hideout's trade
  const Names seen = Visit(hideout, 84, true);
  for (const char* c : {"contact_EINBRUCH", "contact_GEBAEUDE_AUSSPIONIEREN", "contact_ANGRIFF",
                        "contact_TASCHENDIEBSTAHL", "ob_INFORMATIONSPERGAMENT", "ob_PERSONALBUCH", "ob_MEISTERBRIEF"})
    EXPECT_TRUE(seen.count(c)) << c;
  Golden("versteck.png");
}

TEST_F(SpecialRooms, TheHideoutsPrisonOffersTheBreakOutOnlyToItsCaptive) {
  GebaeudeInst* hideout = Building(11, me);
  ASSERT_NE(hideout, nullptr);
  gm_Players[me].Beruf = 6;
  Names seen = Visit(hideout, 101);
  EXPECT_TRUE(seen.count("contact_ENTFUEHREN"));
  EXPECT_TRUE(seen.count("contact_LOESEGELD"));
  EXPECT_FALSE(seen.count("contact_AUSBRECHEN"));
  // Held there by another's hideout: he may try to break out.
  hideout->Occupant = other;
  gm_SetI32(hideout->Daten, 0, gm_Players[me].PlayerID);
  gm_Players[me].Kerker = 2;
  seen = Visit(hideout, 101);
  EXPECT_TRUE(seen.count("contact_AUSBRECHEN"));
  EXPECT_FALSE(seen.count("contact_ENTFUEHREN")) << "not his hideout";
  gm_Players[me].Kerker = 0;
}

TEST_F(SpecialRooms, TheGuardHouseBindsItsJobsAndItsCashBox) {
  GebaeudeInst* house = Building(P_GUARD, me);
  ASSERT_NE(house, nullptr);
  gm_Players[me].Beruf = 57;   // of the guard house's trade
  Names seen = Visit(house, 326);
  for (const char* c : {"contact_PATROL", "ob_WACHPLAN", "ob_PERSONALBUCH", "ob_MEISTERBRIEF", "ob_ZOLLKASSE"})
    EXPECT_TRUE(seen.count(c)) << c;
  EXPECT_FALSE(seen.count("ob_ZOLLKASSE_MIT_GEHEIMFACH"));
  seen = Visit(house, 332);
  for (const char* c : {"contact_LAGER", "contact_AUSRUESTEN", "contact_RAZZIA", "contact_GEBAEUDE_AUSSPIONIEREN",
                        "ub_INFORMATIONSPERGAMENT", "contact_TRANSPORT"})
    EXPECT_TRUE(seen.count(c)) << c;
}

TEST_F(SpecialRooms, TheTownHallShowsCitizenshipAndTreasuryByRank) {
  // The town's houses are held by the town's person.
  GebaeudeInst* hall = Building(P_TOWN_HALL, other);
  ASSERT_NE(hall, nullptr);
  PlayerRecord& p = gm_Players[me];
  Names seen = Visit(hall, 270);
  for (const char* c : {"contact_GEB_KAUFEN", "contact_TAGESORDNUNG", "contact_AMT_INFO"}) EXPECT_TRUE(seen.count(c)) << c;
  p.Stand = 1;
  p.Flags456 = 0;
  seen = Visit(hall, 272);
  EXPECT_FALSE(seen.count("contact_BUERGERRECHT")) << "title 1 without the mark";
  EXPECT_TRUE(seen.count("contact_BEWERBEN"));
  EXPECT_TRUE(seen.count("ob_GESETZBUCH_STRAFRECHT"));
  p.Flags456 = 0x4000;
  EXPECT_TRUE(Visit(hall, 272).count("contact_BUERGERRECHT"));
  p.Amt = 0;
  EXPECT_FALSE(Visit(hall, 276).count("ob_STADTKASSE")) << "no council office, no treasury";
  p.Amt = 5;
  EXPECT_TRUE(Visit(hall, 276).count("ob_STADTKASSE"));
}

TEST_F(SpecialRooms, TheNaveOffersAVisitorDonationConfessionAndBaptismAndMatchesGolden) {
  GebaeudeInst* church = Building(P_CHURCH, other);
  ASSERT_NE(church, nullptr);
  const Names seen = Visit(church, 229, true);
  for (const char* c : {"ob_WEIHWASSERBECKEN", "ob_KIRCHE_BEICHTSTUHLRAUM", "ob_SPENDENKAESTCHEN"})
    EXPECT_TRUE(seen.count(c)) << c;
  EXPECT_FALSE(seen.count("contact_PREDIGT")) << "the sermon is the priest's";
  Golden("kirchenschiff.png");
  church->Occupant = me;
  gm_Players[me].Beruf = 18;   // a priest
  const Names priest = Visit(church, 229);
  EXPECT_TRUE(priest.count("contact_PREDIGT"));
  EXPECT_FALSE(priest.count("ob_SPENDENKAESTCHEN"));
  EXPECT_TRUE(Visit(church, 240).count("contact_ABLASS"));
}

TEST_F(SpecialRooms, TheCellOffersTheBribeOnlyWhileJailed) {
  GebaeudeInst* jail = Building(P_JAIL, other);
  ASSERT_NE(jail, nullptr);
  EXPECT_FALSE(Visit(jail, 186).count("contact_BESTECHEN"));
  gm_Players[me].Kerker = 3;
  EXPECT_TRUE(Visit(jail, 186).count("contact_BESTECHEN"));
  gm_Players[me].Kerker = 0;
  EXPECT_TRUE(Visit(jail, 183).count("ob_KERKERPLAN"));
}

// The town loop carries a jailed player into the demo jail's dungeon cell
// and a kidnapped one into the cell of the hideout that holds him; each
// room's scene is loaded and shows what the prisoner may do there.
class Carried : public SpecialRooms {
 protected:
  static inline int s_seen_room, s_town_frames;
  static inline GebaeudeInst* s_seen_in;
  static inline bool s_done;
  static int Prisoner(int) {
    using namespace lcframes;
    if (s_done || ++s_town_frames > 300) {   // back in town, or never carried
      sv_MasterLeave = 1;
      return 0;
    }
    if (!lc_CurRaum || top() != reinterpret_cast<sv_LoopFn>(lc_GetRaumHandler(lc_CurRaum->ObjProt))) {
      AnswerDialog();
      return 0;
    }
    if (++s_frames == 2) {
      s_seen_room = lc_CurRaum->ObjProt;
      s_seen_in = lc_CurGebaeude;
      for (const StatusTextSlot& slot : sv_StatusTexts)
        if (slot.object) s_registered.insert(slot.name);
      for (const std::string& n : s_probe)
        if (d3_FindObject(nullptr, D3_MASK_ALL, nullptr, n.c_str())) s_found.insert(n);
      s_done = true;
      lc_LeavePlace();
      sv_MasterLeave = 1;
    }
    return 1;
  }
  // Runs the town loop until the player was shown a room; its type.
  int RunTown() {
    s_seen_room = -1;
    s_seen_in = nullptr;
    s_done = false;
    s_frames = s_town_frames = 0;
    s_registered.clear();
    s_found.clear();
    QuickJump = {};
    lcframes::g_player = Prisoner;
    lc_HandleStadt();
    return s_seen_room;
  }
};

enum { ROOM_DUNGEON = 186, ROOM_CELL = 101, TYPE_CAPTIVITY = 61 };

TEST_F(Carried, AJailedPlayerIntoTheDungeonsCell) {
  GebaeudeInst* jail = Building(P_JAIL, other);
  ASSERT_NE(jail, nullptr);
  Building(11, other);   // a hideout that holds nobody
  ASSERT_EQ(he_Init(), 0);
  gm_Players[me].Kerker = 2;
  s_probe = {"contact_BESTECHEN", "dummy_EINGANG"};
  EXPECT_EQ(RunTown(), +ROOM_DUNGEON) << err_LastMessage();
  EXPECT_EQ(s_seen_in, jail);
  EXPECT_TRUE(s_found.count("contact_BESTECHEN")) << "the dungeon's scene was loaded";
  EXPECT_TRUE(s_registered.count("contact_BESTECHEN")) << "a prisoner may bribe the jailer";
  gm_Players[me].Kerker = 0;
}

TEST_F(Carried, AKidnappedPlayerIntoTheCellOfTheHideoutThatHoldsHim) {
  Building(P_JAIL, other);
  GebaeudeInst* hideout = Building(11, other);
  ASSERT_NE(hideout, nullptr);
  ASSERT_EQ(he_Init(), 0);
  PlayerRecord& p = gm_Players[me];
  p.Kerker = 2;
  gm_SetI32(hideout->Daten, 0, p.PlayerID);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = TYPE_CAPTIVITY;
  r.Owner = gm_Players[other].PlayerID;
  r.Target = hideout->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  he_SetI32(r.Daten, 0, p.PlayerID);
  he_SetI32(r.Daten, 4, hideout->GebID);
  Handlung* captivity = he_Alloc(&r);
  ASSERT_NE(captivity, nullptr) << err_LastMessage();
  s_probe = {"dummy_EINGANG_ZELLE", "contact_AUSBRECHEN"};
  EXPECT_EQ(RunTown(), +ROOM_CELL) << err_LastMessage();
  EXPECT_EQ(s_seen_in, hideout) << "not the jail";
  EXPECT_TRUE(s_found.count("dummy_EINGANG_ZELLE")) << "the cell's scene was loaded";
  EXPECT_TRUE(s_registered.count("contact_AUSBRECHEN")) << "the captive may break out";
  he_Free(captivity);
  p.Kerker = 0;
}

TEST_F(SpecialRooms, TheZunftHouseShowsTheMastersPrivilegesByItsLevel) {
  PlayerRecord& p = gm_Players[me];
  p.APLeft = 20;
  // A visitor sees the treasury alone.
  GebaeudeInst* small = Building(P_ZUNFT_1, other);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(Visit(small, 312).count("contact_ZUNFTLEVEL1"));
  Names seen = Visit(small, 313);
  EXPECT_TRUE(seen.count("ob_ZUNFTKASSE"));
  EXPECT_FALSE(seen.count("contact_ZUNFTLEVEL3"));
  // The smiths' master in a house of level 1: prices and the treasury.
  p.Zunft = 31;
  EXPECT_TRUE(Visit(small, 312).count("contact_ZUNFTLEVEL1"));
  seen = Visit(small, 313);
  EXPECT_TRUE(seen.count("ob_ZUNFTKASSE"));
  EXPECT_FALSE(seen.count("contact_ZUNFTLEVEL3")) << "level 3 wants a house of level 3";
  // With a house of level 3 standing all three; his level-1 use of the
  // round spent, the parlour still offers it, to tell him so.
  GebaeudeInst* big = Building(P_ZUNFT_3, other);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(Visit(big, 311).count("contact_ZUNFTLEVEL2"));
  EXPECT_TRUE(Visit(big, 313).count("contact_ZUNFTLEVEL3"));
  p.Flags456 |= 0x4000000;
  EXPECT_TRUE(Visit(big, 312).count("contact_ZUNFTLEVEL1"));
  p.Zunft = 0;
  p.Flags456 = 0;
}

}  // namespace

// Every room a residence prototype lists, installed or added by its owner,
// is entered in a house of that prototype: its scene loads, its entrance and
// the gate the family's figures use are there, and its handler binds every
// contact of the room.
TEST_F(SpecialRooms, EveryResidenceRoomHasItsSceneGateAndContacts) {
  struct Room {
    int type;
    const char* scene;
    std::vector<const char*> contacts;
  };
  const Room rooms[] = {
      {19, "WOHNSTUBE",
       {"contact_VERHANDELN", "contact_HANDWERKSKUNST", "contact_BEWEISBUCH", "contact_SPIONAGE",
        "contact_MEISTERPRUEFUNG"}},
      {20, "HINTERZIMMER", {"contact_SABOTAGE", "contact_VERPRUEGELN", "contact_BEI_NACHT_UND_NEBEL", "contact_BESTECHUNG"}},
      {21, "SCHREIBSTUBE", {"contact_DROHBRIEF", "contact_PAMPHLET", "contact_RHETORIK"}},
      {22, "WEINKELLER", {"contact_WEINSCHRANK"}},
      {23, "FESTSAAL", {"contact_FESTGEBEN", "contact_KAMPF", "contact_ANSCHWAERZEN"}},
      {24, "GELIEBTENZIMMER", {"contact_GELIEBTE"}},
  };
  for (int prot = 4; prot <= 7; ++prot) {
    SCOPED_TRACE("residence prototype " + std::to_string(prot));
    GebaeudeInst* home = Building(prot, me);
    ASSERT_NE(home, nullptr);
    const GebaeudeProt* gp = gm_GebProt(prot);
    ASSERT_NE(gp, nullptr);
    std::set<int> listed;
    for (int s = 0; s < gp->UsedSlots && s < 64; ++s) {
      const int o = gp->Slots[s] & 0x7FFF;
      if (gp->Slots[s] == 0xFFFF || o == 253 || gm_ObjKind(o) != 2) continue;
      listed.insert(o);
      // A room the owner adds is built into the house as the action does.
      if (!gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, o, GM_OK_DEEP)) {
        ASSERT_NE(gm_AllocRaum(home, o), nullptr);
      }
    }
    EXPECT_EQ(listed, (std::set<int>{19, 20, 21, 22, 23, 24}));
    // The owner has a place for every room the house may hold.
    EXPECT_GE(gp->RoomCount, static_cast<int>(listed.size()));
    for (const Room& r : rooms) {
      if (!listed.count(r.type)) continue;
      SCOPED_TRACE(r.scene);
      EXPECT_STREQ(gm_ObjProt(r.type)->Name, r.scene);
      s_probe = {"dummy_EINGANG", std::string("dummy_gate_ob_") + r.scene};
      s_found.clear();
      const Names seen = Visit(home, r.type);
      for (const std::string& n : s_probe) EXPECT_TRUE(s_found.count(n)) << n;
      for (const char* c : r.contacts) EXPECT_TRUE(seen.count(c)) << c;
    }
  }
}
