// The session's set-up of the cutscenes: an empty queue and the twelve
// rows of the type table.
#include "cut_fixture.h"

#include "cmb_cut.h"

namespace {

using TypesTest = CutTest;

// Row t of the expected table stands for type number t, so the order of the rows matters as much
// as their content. A null pointer states that the type must have no such callback.
TEST_F(TypesTest, TheTableHoldsEveryTypesCallbacksAndOrder) {
  struct Row {
    cut_MainFn main;
    cut_ChoiceFn human, computer;
    cut_AnnounceFn announce;
    int simultaneous;
  } rows[CUT_TYPES] = {
      {cut_MainTest, cut_ChoiceTest, nullptr, nullptr, 0},
      {cut_MainSitzung, cut_ChoiceSitzung, cut_AiSitzung, nullptr, 0},
      {cut_MainProzess, cut_ChoiceProzess, cut_AiProzess, cut_AnnounceProzess, 0},
      {cmb_CutMain, cmb_CutChoice, nullptr, cmb_CutAnnounce, 1},
      {cut_MainDuell, cut_ChoiceDuell, cut_AiDuell, cut_AnnounceDuell, 0},
      {cut_MainHinrichtung, nullptr, nullptr, cut_AnnounceHinrichtung, 0},
      {cut_MainHochzeit, nullptr, nullptr, cut_AnnounceHochzeit, 0},
      {cut_MainGeburt, nullptr, nullptr, cut_AnnounceGeburt, 0},
      {cut_MainTod, nullptr, nullptr, cut_AnnounceTod, 0},
      {cut_MainPleite, nullptr, nullptr, nullptr, 0},
      {cut_MainVersteigerung, cut_ChoiceVersteigerung, cut_AiVersteigerung, cut_AnnounceVersteigerung, 1},
      {cut_MainSalon, nullptr, nullptr, nullptr, 0},
  };
  // Cleared first, so that a callback found below can only have been put there by cut_InitTypes.
  memset(cut_TypeTable, 0, sizeof cut_TypeTable);
  ASSERT_EQ(cut_InitTypes(), 1);
  for (int t = 0; t < CUT_TYPES; ++t) {
    const CutsceneTypeOps& o = cut_TypeTable[t];
    EXPECT_EQ(o.main, rows[t].main) << t;
    EXPECT_EQ(o.human, rows[t].human) << t;
    EXPECT_EQ(o.computer, rows[t].computer) << t;
    EXPECT_EQ(o.announce, rows[t].announce) << t;
    EXPECT_EQ(o.simultaneous, rows[t].simultaneous) << t;
  }
  // The test scene asks its players and nothing comes of it.
  CutInfo info = cut_Infos[0];
  EXPECT_EQ(cut_TypeTable[CUT_TEST].human(&info, nullptr), 1);
  // The copy is compared byte for byte with the record it came from, so a change to either one
  // shows.
  EXPECT_EQ(memcmp(&info, &cut_Infos[0], sizeof info), 0);
  // Valid types run from 0 to CUT_TYPES - 1; the first number on either side is refused with 0.
  EXPECT_EQ(cut_SetType(CUT_TYPES, cut_MainTest, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(cut_SetType(-1, cut_MainTest, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(TypesTest, TheSetUpEmptiesTheQueueAndTheRecords) {
  int32_t a = Person();
  CutsceneEntry* e = Alloc(Entry(CUT_DUELL, {a}));
  ASSERT_EQ(cut_ResetCutInfos(e), 1);
  // Filled with 0x33, slot 5 is neither zero nor marked with id -1, so a set-up that skips slots
  // in use fails.
  memset(&cut_Queue[5], 0x33, sizeof cut_Queue[5]);
  ASSERT_EQ(cut_InitTypes(), 1);
  CutsceneEntry free_slot;
  // memset also clears any padding, which the memcmp below compares along with the fields.
  memset(&free_slot, 0, sizeof free_slot);
  free_slot.id = -1;
  for (const CutsceneEntry& q : cut_Queue) EXPECT_EQ(memcmp(&q, &free_slot, sizeof q), 0);
  for (const CutInfo& c : cut_Infos) EXPECT_EQ(c.participant, -1);
  EXPECT_EQ(cut_FindCutInfo(a, nullptr), nullptr);
}

}  // namespace
