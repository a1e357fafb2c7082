// The player's family as the session creates it from the start record: the
// player at age 16 with the record's choices, the parents of the record's
// professions, their names, links, opinions and money.
#include <cstring>
#include <string>

#include "cm_fixture.h"
#include "auf.h"
#include "auf_internal.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main_menu.h"
#include "sim.h"
#include "txt.h"
#include "vfs.h"

// The entry of the character icons the portraits count from.
extern int32_t sim_CharacterIconsBase;

namespace {

class FamilyTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (HasFatalFailure()) return;
    const char* d = getenv("ORVEK_DATA");
    std::string root = std::string(d ? d : ".") + "/";
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((root + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    main_BatchStep = [] {
      Step();
      return 0;
    };
    main_MissionNumber = 255;
  }
  void TearDown() override {
    main_BatchStep = nullptr;
    txt_CloseText();
    vfs_Close(0);
    CommandTest::TearDown();
  }
  // The person's money in credits.
  static int32_t Money(PlayerRecord* p) { return gm_GetListCurrency(gm_ListOf(p), 0); }
};

TEST_F(FamilyTest, ThePlayerAndHisParentsFollowTheStartRecord) {
  PlayerStartRecord& r = main_StartRecord;
  memset(&r, 0, sizeof r);
  r.age = 18;
  r.beruf = 10;
  r.father_beruf = main_FatherBeruf[1];
  r.mother_beruf = main_MotherBeruf[4];
  r.wappen = MAIN_WAPPEN_FIRST + 5;
  r.sex = 1;
  r.faith = 1;
  snprintf(r.first_name, sizeof r.first_name, "%s", "Walburgamariella");   // 16 kept
  snprintf(r.family_name, sizeof r.family_name, "%s", "Steinmetz");
  const uint8_t talents[5] = {21, 42, 63, 84, 105};
  memcpy(r.talents, talents, 5);
  r.portrait = 777;
  main_CreateSpieler();

  PlayerRecord *player = nullptr, *father = nullptr, *mother = nullptr;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == 0xFFFF || !p.Alive) continue;
    if (p.Kind == 6) player = &p;
  }
  ASSERT_NE(player, nullptr) << err_LastMessage();
  father = gm_GetPlayerById(player->Father);
  mother = gm_GetPlayerById(player->Mother);
  ASSERT_NE(father, nullptr) << err_LastMessage();
  ASSERT_NE(mother, nullptr);
  EXPECT_EQ(player->Age, 16);
  EXPECT_EQ(player->Beruf, 10);
  EXPECT_EQ(player->Sex, 1);
  EXPECT_EQ(player->Faith, 1);
  EXPECT_EQ(player->Wappen, MAIN_WAPPEN_FIRST + 5);
  EXPECT_EQ(std::string(player->FamilyName, strnlen(player->FamilyName, 16)), "Steinmetz");
  EXPECT_EQ(strncmp(player->FirstName, "Walburgamariella", 15), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(player->Talente[i], talents[i]) << i;
  EXPECT_EQ(player->Portrait, 777);
  // The parents: kind 9, of the record's professions, married to each other,
  // of the player's family and arms, the player their first child.
  EXPECT_EQ(father->Beruf, 49);
  EXPECT_EQ(mother->Beruf, 73);
  EXPECT_EQ(father->Sex, 0);
  EXPECT_EQ(mother->Sex, 1);
  for (PlayerRecord* p : {father, mother}) {
    EXPECT_EQ(p->Kind, 9);
    EXPECT_GE(p->Age, 32);
    EXPECT_LE(p->Age, 35);
    EXPECT_EQ(p->Family, player->Family);
    EXPECT_EQ(p->Wappen, player->Wappen);
    EXPECT_EQ(p->Children[0], player->PlayerID);
    EXPECT_NE(p->FirstName[0], 0);
    // (512 random + 500) x 32 credits in the town's coins.
    int32_t got = Money(p);
    EXPECT_GE(got, 500 * 32) << got;
    EXPECT_LT(got, 1012 * 32) << got;
  }
  EXPECT_EQ(father->Spouse, mother->PlayerID);
  EXPECT_EQ(mother->Spouse, father->PlayerID);
  EXPECT_EQ(std::string(father->FamilyName, strnlen(father->FamilyName, 16)), "Steinmetz");
  // Each parent wears the figure of his appearance row, that of his sex and
  // profession: a craftsman father (49) the worker's, a mother of rhetoric
  // (73) the maid's; their portraits show one of that row's heads.
  EXPECT_STREQ(father->Model, "arbeiter_MANN");
  EXPECT_STREQ(mother->Model, "magd_FRAU");
  EXPECT_EQ(father->Portrait - sim_CharacterIconsBase, 4);
  int mother_head = mother->Portrait - sim_CharacterIconsBase;
  EXPECT_TRUE(mother_head == 77 || mother_head == 78) << mother_head;
}

TEST_F(FamilyTest, ParentsOfEveryDescentGetTheirProfessionsFigure) {
  // Father and mother by talent kind: the professions of the descent and
  // the figures of those professions' rows.
  struct Case {
    int kind;
    const char *father, *mother;
  } cases[] = {
      {0, "buerger3_DICKER", "buergerin2_FRAU"},   // 28: merchants
      {2, "dieb4_KUTTE", "zigeunerin_FRAU"},       // 4: thieves
      {4, "abt_KUTTE", "magd_FRAU"},               // father 16, mother 73
  };
  for (const Case& c : cases) {
    gm_ResetPlayers();
    PlayerStartRecord& r = main_StartRecord;
    memset(&r, 0, sizeof r);
    r.age = 18;
    r.beruf = 10;
    r.wappen = MAIN_WAPPEN_FIRST;
    r.father_beruf = main_FatherBeruf[c.kind];
    r.mother_beruf = main_MotherBeruf[c.kind];
    snprintf(r.first_name, sizeof r.first_name, "%s", "Hans");
    snprintf(r.family_name, sizeof r.family_name, "%s", "Kolb");
    ASSERT_EQ(main_CreateSpieler(), 1) << err_LastMessage();
    PlayerRecord* player = nullptr;
    for (PlayerRecord& p : gm_Players)
      if (p.Slot != 0xFFFF && p.Alive && p.Kind == 6) player = &p;
    ASSERT_NE(player, nullptr);
    PlayerRecord* father = gm_GetPlayerById(player->Father);
    PlayerRecord* mother = gm_GetPlayerById(player->Mother);
    ASSERT_TRUE(father && mother);
    EXPECT_STREQ(father->Model, c.father) << c.kind;
    EXPECT_STREQ(mother->Model, c.mother) << c.kind;
  }
}

TEST_F(FamilyTest, AnAgeMarkerOfZeroCreatesNobody) {
  memset(&main_StartRecord, 0, sizeof main_StartRecord);
  main_CreateSpieler();
  for (const PlayerRecord& p : gm_Players) EXPECT_FALSE(p.Slot != 0xFFFF && p.Alive && p.Kind == 6);
}

}  // namespace

namespace {

// The amount of one prototype in a building's stock.
int32_t InStock(GebaeudeInst* g, int prot) {
  ObjektInst* s = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
  if (!s) return -1;
  ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(s), 1, GM_OK_PROT, prot);
  return o ? o->Menge : 0;
}

TEST_F(FamilyTest, TheDeveloperEndowmentGivesHomeWorkshopsAndStock) {
  uint16_t slot = gm_CreatePlayer(6, -1, -1, 20, nullptr, 10, 0, 0);
  ASSERT_NE(slot, GM_NO_SLOT);
  uint16_t other = gm_CreatePlayer(2, -1, -1, 30, nullptr, 10, 0, 0);
  ASSERT_NE(other, GM_NO_SLOT);
  GebaeudeInst* home = gm_CreateGebaeude(6, other);
  GebaeudeInst* store = gm_CreateGebaeude(42, other);
  GebaeudeInst* church = gm_CreateGebaeude(20, other);
  GebaeudeInst* bakery = gm_CreateGebaeude(25, other);
  GebaeudeInst* untouched = gm_CreateGebaeude(23, other);
  ASSERT_TRUE(home && store && church && bakery && untouched) << err_LastMessage();
  // The store starts with goods of its own; the endowment adds to them.
  int32_t florin = InStock(store, 471), dukaten = InStock(store, 470);
  main_CheatSetup(slot);
  EXPECT_STREQ(home->Name, "Home-Sweet-Home");
  EXPECT_EQ(int(home->Owner), int(slot));
  EXPECT_EQ(int(home->Occupant), int(slot));
  // Owner only: the occupant stays.
  EXPECT_EQ(int(store->Owner), int(slot));
  EXPECT_EQ(int(store->Occupant), int(other));
  EXPECT_EQ(int(bakery->Owner), int(slot));
  EXPECT_EQ(int(untouched->Owner), int(other));
  EXPECT_GE(InStock(store, 471), florin + 15);
  EXPECT_GE(InStock(store, 470), dukaten + 15);
  EXPECT_EQ(int(church->Owner), int(slot));
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(church), 2, GM_OK_PROT, 247, GM_OK_DEEP), nullptr);
  for (int prot : {21, 23, 24, 20})
    EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, prot, GM_OK_DEEP), nullptr) << prot;
}

TEST_F(FamilyTest, TheEndowmentNeedsAPerson) {
  main_CheatSetup(700);
  EXPECT_NE(strstr(err_LastMessage(), "main_CheatSetup()"), nullptr);
}

}  // namespace

namespace {

// The mission chosen in the new-game dialogs is entered for the new master;
// free play (0) and no choice (255) enter none and report nothing.
TEST_F(FamilyTest, TheChosenMissionIsEnteredForTheNewMaster) {
  struct Case {
    int mission;
    int entered;  // the entry's mission id, 0 none
  } cases[] = {{21, 21}, {0, 0}, {255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    gm_ResetPlayers();
    auf_InitAuftraege();
    PlayerStartRecord& r = main_StartRecord;
    memset(&r, 0, sizeof r);
    r.age = 16;
    r.beruf = 10;
    r.father_beruf = main_FatherBeruf[1];
    r.mother_beruf = main_MotherBeruf[1];
    snprintf(r.first_name, sizeof r.first_name, "%s", "Anna");
    snprintf(r.family_name, sizeof r.family_name, "%s", "Weber");
    r.mission = c.mission;
    main_MissionNumber = c.mission;
    err_Message("");
    ASSERT_EQ(main_CreateSpieler(), 1) << err_LastMessage();
    PlayerRecord* player = nullptr;
    for (PlayerRecord& p : gm_Players)
      if (p.Slot != 0xFFFF && p.Alive && p.Kind == 6) player = &p;
    ASSERT_NE(player, nullptr);
    const int entry = auf_FindAuftragOf(player->PlayerID);
    if (c.entered) {
      ASSERT_GE(entry, 0);
      EXPECT_EQ(auf_Aktive[entry].id, c.entered);
    } else {
      EXPECT_EQ(entry, -1);
      EXPECT_STREQ(err_LastMessage(), "") << "nothing to report";
    }
  }
  auf_InitAuftraege();
  main_MissionNumber = 255;
}

}  // namespace
