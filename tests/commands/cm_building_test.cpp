// The building and town commands loop back and change the model as posted:
// upgrades, removal, owners, building on a site and the tavern's lists.
#include <string>
#include <vector>

#include "cm_exec_table.h"
#include "cm_fixture.h"
#include "he.h"
#include "he_pool.h"
#include "txt.h"

namespace {

// These codes travel as the first value of commands 83 and 84. Both take kClear; kBuy goes with
// 83, kJoin and kLeave with 84.
constexpr int32_t kClear = 0x636C6572, kBuy = 0x62757920, kJoin = 0x6A6F696E, kLeave = 0x6C656176;

// Gives each test five people and a way to post one raw command and see how it ended. The commands
// go out singly, outside any group.
class BuildingTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    for (int i = 0; i < 5; ++i) {
      // Both numbers are kept because they are used differently: the slot indexes gm_Players and
      // is what a building stores as owner, while commands name people by PlayerID.
      slot[i] = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
      ASSERT_NE(slot[i], GM_NO_SLOT);
      id[i] = gm_Players[slot[i]].PlayerID;
    }
  }
  // Packs the values as consecutive 32-bit integers from offset 16, so {geb, 0} lands at 16 and
  // 20. It suits only commands whose fields are all four bytes wide.
  int Run(int cmd_id, std::initializer_list<int32_t> values) {
    cm_Command c = Blank(cmd_id);
    int at = 16;
    for (int32_t v : values) cm_SetI32(&c, at, v), at += 4;
    last = cm_PostCommand(&c);
    // The command is carried out in this step, so its state may be asked for only afterwards.
    Step();
    return cm_GetRequestState(last);
  }
  uint16_t slot[5] = {};
  int32_t id[5] = {};
  int last = -1;
};

TEST_F(BuildingTest, UpgradeTakesTheNextLevelAndHalvesTheWear) {
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  // The wear is what is missing to 100. From 40 it is 60, which the first upgrade halves to 30
  // (condition 70) and the second to 15 (condition 85).
  g->Zustand = 40;
  int32_t geb = g->GebID;
  EXPECT_EQ(Run(58, {geb, 0}), CM_DONE);
  EXPECT_EQ(int{g->Prot}, 42);
  EXPECT_EQ(int{g->Zustand}, 70);
  EXPECT_EQ(Run(58, {geb, 0}), CM_DONE);
  EXPECT_EQ(int{g->Prot}, 43);
  EXPECT_EQ(int{g->Zustand}, 85);
  // At the highest level nothing changes.
  err_Message("");
  EXPECT_EQ(Run(58, {geb, 0}), CM_FAILED);
  EXPECT_STREQ(err_LastMessage(), "cm_ExSetGebUpgrade(): already highest level");
  EXPECT_EQ(int{g->Prot}, 43);
  EXPECT_EQ(int{g->Zustand}, 85);
  // 987654 serves throughout this file as an ID that nothing in the model has.
  EXPECT_EQ(Run(58, {987654, 0}), CM_FAILED);
}

TEST_F(BuildingTest, ObjectGroupNamesTryTheNameThenItsVariants) {
  char names[4][96];
  // The return value counts the names written: the plain one and the variants A to C. A number
  // without a group, such as 200 below, gives 0.
  ASSERT_EQ(cm_GebaeudeGroupNames(41, names), 4);
  EXPECT_STREQ(names[0], "gebaeude/*gb_SCHMIEDE_1.ogr");
  EXPECT_STREQ(names[1], "gebaeude/*gb_SCHMIEDE_1_A.ogr");
  EXPECT_STREQ(names[2], "gebaeude/*gb_SCHMIEDE_1_B.ogr");
  EXPECT_STREQ(names[3], "gebaeude/*gb_SCHMIEDE_1_C.ogr");
  EXPECT_EQ(cm_GebaeudeGroupNames(200, names), 0);
}

TEST_F(BuildingTest, RemovalTakesCartsAndWorkplacesWithTheBuilding) {
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* other = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_TRUE(g && other);
  int32_t geb = g->GebID;
  // One cart of the building waits at another building, one is on the way
  // with a person; a cart of the other building stays.
  ObjektInst* cart = gm_CreateObjekt(other->GebID, OBJ_CART_SMALL, 1);
  ObjektInst* moving_cart = gm_CreateObjekt(id[0], OBJ_CART_SMALL, 1);
  ObjektInst* foreign_cart = gm_CreateObjekt(id[1], OBJ_CART_SMALL, 1);
  ASSERT_TRUE(cart && moving_cart && foreign_cart);
  // The first value of a cart names the building it belongs to, independent of where it stands.
  // Removal therefore cannot just empty the building's own list: here one cart is in another
  // building and one with a person.
  gm_SetI32(cart->Werte, 0, geb);
  gm_SetI32(moving_cart->Werte, 0, geb);
  gm_SetI32(foreign_cart->Werte, 0, other->GebID);
  // The IDs are noted before the removal, since the pointers to the removed carts must not be
  // followed afterwards.
  int32_t cart_id = cart->ObjID, moving_id = moving_cart->ObjID, foreign_id = foreign_cart->ObjID;
  gm_Players[slot[2]].Arbeitsplatz = gm_GebHandle(g);
  gm_Players[slot[3]].Arbeitsplatz = gm_GebHandle(other);
  EXPECT_EQ(Run(59, {geb}), CM_DONE) << "a removal that happened reads done";
  EXPECT_EQ(gm_GetGebaeudeById(geb), nullptr);
  EXPECT_EQ(gm_GetObjektById(cart_id), nullptr);
  EXPECT_EQ(gm_GetObjektById(moving_id), nullptr);
  // The cart must also be gone from the list of the person who had it, not just from the lookup by
  // ID.
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(&gm_Players[slot[0]]), 1, GM_OK_PROT, OBJ_CART_SMALL), nullptr);
  EXPECT_NE(gm_GetObjektById(foreign_id), nullptr);
  // Only the handle to the removed building is reset to 0; the worker of the other building keeps
  // his.
  EXPECT_EQ(gm_Players[slot[2]].Arbeitsplatz, 0u);
  EXPECT_EQ(gm_Players[slot[3]].Arbeitsplatz, gm_GebHandle(other));
  EXPECT_EQ(Run(59, {geb}), CM_FAILED);
}

TEST_F(BuildingTest, OwnerChangeReadsDoneAfterTheChange) {
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  // The command carries the IDs of the new owner and occupant, but the building stores their
  // slots.
  EXPECT_EQ(Run(56, {g->GebID, id[0], id[1]}), CM_DONE);
  EXPECT_EQ(uint16_t{g->Owner}, slot[0]);
  EXPECT_EQ(uint16_t{g->Occupant}, slot[1]);
  // An unknown owner fails the command before the building is touched, so the first owner remains.
  EXPECT_EQ(Run(56, {g->GebID, 987654, -1}), CM_FAILED);
  EXPECT_EQ(uint16_t{g->Owner}, slot[0]);
}

TEST_F(BuildingTest, BuildingOnASiteCreatesItForTheOwner) {
  const float pos[3] = {10, 0, 20}, rot[3] = {0, 1.5f, 0};
  int s = cm_RequestCreateGeb(id[0], 41, pos, rot);
  Step();
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  // The kind tells how to read the result number: here it is the ID of a building.
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_GEBAEUDE);
  GebaeudeInst* g = gm_GetGebaeudeById(cm_GetRequestResult(s));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(int{g->Prot}, 41);
  EXPECT_EQ(uint16_t{g->Owner}, slot[0]);
  EXPECT_EQ(gm_LastCreated.building, int32_t{g->GebID});
  // An instance with a Prot of 0 is free, so this counts the buildings in use.
  int before = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) before += lpGebaeudeINST[i].Prot != 0;
  // One request has an unknown owner and the other a Prot of 0. Both run in the same step, and the
  // equal counts show that neither leaves a half-made building behind.
  s = cm_RequestCreateGeb(987654, 41, pos, rot);
  int s2 = cm_RequestCreateGeb(id[0], 0, pos, rot);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(s2), CM_FAILED);
  int after = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) after += lpGebaeudeINST[i].Prot != 0;
  EXPECT_EQ(after, before);
}

TEST_F(BuildingTest, ResidenceDecorationsFollowTheTalents) {
  GebaeudeInst* home = gm_CreateGebaeude(5, slot[0]);
  ASSERT_NE(home, nullptr);
  // The command names only the person, so the home has to be linked to that person first.
  gm_Players[slot[0]].Wohnung = gm_GebHandle(home);
  EXPECT_EQ(Run(67, {id[0]}), CM_DONE);
  EXPECT_EQ(Run(67, {987654}), CM_FAILED);
}

class TavernCommandTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    // The demo tavern keeps its dark corner and regulars' table in its taproom.
    tavern = gm_CreateGebaeude(53, GM_NO_SLOT);
    ASSERT_NE(tavern, nullptr);
    // The deep search also looks into the lists of contained objects; a search of the top list
    // alone would miss both.
    corner = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, OBJ_DARK_CORNER, GM_OK_DEEP);
    table = gm_FindFirstObjekt(gm_ListOf(tavern), 2, GM_OK_PROT, OBJ_REGULARS, GM_OK_DEEP);
    ASSERT_TRUE(corner && table);
    // Each place holds a person's ID, and -1 marks it free.
    for (int i = 0; i < 4; ++i) gm_SetI32(table->Werte, 4 * i, -1);
  }
  int32_t Place(int i) { return gm_GetI32(table->Werte, 4 * i); }
  // The fifth value is the price, left at 0 here; a test that needs one calls Run itself.
  int Tavern(int cmd, int32_t code, int32_t who, int32_t info = 0) {
    return Run(cmd, {code, who, tavern->GebID, info, 0});
  }
  GebaeudeInst* tavern = nullptr;
  ObjektInst* corner = nullptr;
  ObjektInst* table = nullptr;
};

TEST_F(TavernCommandTest, DarkCornerClearsOncePerRoundAndSellsWhatItHolds) {
  gm_SetI32(corner->Werte, 0, 501);
  gm_SetI32(corner->Werte, 4, 502);
  gm_SetI32(corner->Werte, 8, 503);
  // The corner holds three pieces of information and then the round of its last clearing. Five
  // rounds back is long enough for the clearing below to be allowed.
  gm_SetI32(corner->Werte, 12, gm_Now.round - 5);
  EXPECT_EQ(Tavern(83, kBuy, id[0], 502), CM_DONE);
  EXPECT_EQ(gm_GetI32(corner->Werte, 4), -1);
  EXPECT_EQ(Tavern(83, kBuy, id[0], 502), CM_FAILED) << "sold already";
  // The purchase above has just written -1 into the second place, so a plain search for -1 would
  // find a match; it has to be refused explicitly.
  EXPECT_EQ(Tavern(83, kBuy, id[0], -1), CM_FAILED) << "a free place is no information";
  EXPECT_EQ(Tavern(83, kBuy, 987654, 501), CM_FAILED);
  EXPECT_EQ(gm_GetI32(corner->Werte, 0), 501);
  EXPECT_EQ(Tavern(83, kClear, id[0]), CM_DONE);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gm_GetI32(corner->Werte, 4 * i), -1);
  // The stamp is the previous round, and clearing needs one at least two rounds old. In round 10
  // it becomes 9, which blocks a second clearing in round 10 and permits one in round 11.
  EXPECT_EQ(gm_GetI32(corner->Werte, 12), gm_Now.round - 1);
  EXPECT_EQ(Tavern(83, kClear, id[0]), CM_FAILED) << "once per round";
  ++gm_Now.round;
  EXPECT_EQ(Tavern(83, kClear, id[0]), CM_DONE) << "the next round it can";
  // The executor lets an unknown code pass as done, while the group check of the same command
  // refuses it.
  EXPECT_EQ(Tavern(83, 0x12345678, id[0]), CM_DONE) << "another code changes nothing";
}

// The tavern's human occupant hears of a sold information: text 7327 with
// the buyer's slot, the tavern's name and the price.
TEST_F(TavernCommandTest, TheHumanOccupantHearsOfASoldInformation) {
  // Starts with an empty list, so that the boxes found below come from this test alone.
  he_FreeAll();
  ASSERT_EQ(he_Init(), 0);
  // The text table is shared by all tests, so the old pointer is put back at the end.
  const char* saved = txt_Texts[7327];
  txt_Texts[7327] = "%i|%s|%i";
  // Collects the texts of all message boxes of one slot. The extra step is needed because the sale
  // only posts the box, which appears when its own command runs.
  auto boxes = [](uint16_t slot) {
    Step();  // the box's own command
    std::vector<std::string> texts;
    for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_OWNERSLOT, static_cast<int>(slot)); h;
         h = he_fn_Handlung())
      texts.push_back(he_GetText(h) ? he_GetText(h) : "");
    return texts;
  };
  snprintf(tavern->Name, sizeof tavern->Name, "Zum Hirschen");
  gm_Players[slot[1]].Kind = 6;
  tavern->Occupant = slot[1];
  gm_SetI32(corner->Werte, 0, 501);
  gm_SetI32(corner->Werte, 4, 502);
  EXPECT_EQ(Run(83, {kBuy, id[0], tavern->GebID, 502, 75}), CM_DONE);
  // Comparing the whole list also proves that exactly one box was made.
  EXPECT_EQ(boxes(slot[1]), std::vector<std::string>{std::to_string(slot[0]) + "|Zum Hirschen|75"});
  // A computer occupant is told nothing.
  he_FreeAll();
  gm_Players[slot[1]].Kind = 1;
  EXPECT_EQ(Run(83, {kBuy, id[0], tavern->GebID, 501, 75}), CM_DONE);
  EXPECT_TRUE(boxes(slot[1]).empty());
  txt_Texts[7327] = saved;
  he_FreeAll();
}

TEST_F(TavernCommandTest, RegularsTableTakesFourOnceEach) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tavern(84, kJoin, id[i]), CM_DONE) << i;
  // Newcomers take the lowest free place, so the order of joining is the order at the table.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Place(i), id[i]);
  EXPECT_EQ(Tavern(84, kJoin, id[4]), CM_FAILED) << "a full table";
  EXPECT_EQ(Tavern(84, kLeave, id[1]), CM_DONE);
  EXPECT_EQ(Place(1), -1);
  // Place 1 is free at this moment, so the refusal comes from the membership and not from a full
  // table.
  EXPECT_EQ(Tavern(84, kJoin, id[0]), CM_FAILED) << "joining twice";
  EXPECT_EQ(Tavern(84, kJoin, id[4]), CM_DONE);
  EXPECT_EQ(Place(1), id[4]);
  EXPECT_EQ(Tavern(84, kLeave, id[1]), CM_FAILED) << "not at the table";
  // Clearing a place needs a tavern without a living keeper.
  tavern->Occupant = slot[2];
  EXPECT_EQ(Tavern(84, kClear, id[0]), CM_FAILED);
  // With Kind 15 the occupant no longer counts as living, though he is still entered in the
  // building.
  gm_Players[slot[2]].Kind = 15;
  EXPECT_EQ(Tavern(84, kClear, id[0]), CM_DONE);
  EXPECT_EQ(Place(0), -1);
  // Clearing the table frees only the place of the person named, unlike the dark corner, where it
  // empties all three.
  EXPECT_EQ(Place(2), id[2]);
}

}  // namespace
