// News texts go only to human players and pick their variants as the game
// stands; the bard's table has its fixed structure and his commission
// changes the payer by command.
#include <string>

#include "actions_fixture.h"
#include "barde.h"
#include "he_msgbox.h"
#include "txt.h"

namespace {

// Calls the news functions and the bard's functions in a small game state and checks what reaches
// the human player. The fixture swaps the message templates for bare formats, so a box shows the
// arguments it was given instead of language text. A news function returns -1 when it posts
// nothing; otherwise the box appears once the posted command has run, which is why the tests read
// it through BoxText. The table and draw tests of the bard need no game state and use no fixture.
class NewsTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // A test that sets its own format must use an id from this list, because TearDown restores
    // just these.
    for (int id : {7321, 7326, 7336, 7344, 7345, 3962, 4963, 6613, 6614}) {
      saved_.push_back({id, txt_Texts[id]});
      txt_Texts[id] = k_fmt;
    }
  }
  void TearDown() override {
    for (auto& [id, t] : saved_) txt_Texts[id] = t;
    ActionTest::TearDown();
  }
  // The text of the box the last news posted to the person, after the
  // command ran ("" when there is none).
  std::string BoxText(const PlayerRecord& p) {
    // The news is only a queued command until this step turns it into a box.
    Step();
    std::string last;
    // The search keeps its position between he_ff_Handlung and he_fn_Handlung; of several boxes
    // the last one found wins.
    for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_OWNERSLOT, static_cast<int>(p.Slot)); h;
         h = he_fn_Handlung())
      last = he_GetText(h) ? he_GetText(h) : "";
    // Empties the pool, so the next call sees only news posted after this one.
    he_FreeAll();
    return last;
  }
  static constexpr const char* k_fmt = "%i";
  std::vector<std::pair<int, const char*>> saved_;
};

TEST_F(NewsTest, OnlyHumanPlayersGetNews) {
  PlayerRecord& master = Person(1);
  PlayerRecord& town = Person(3);
  PlayerRecord& me = Person(6);
  // The recipient is the second argument. For a computer person the call stops before anything is
  // queued, hence the outgoing count of 0.
  EXPECT_EQ(msg_Text7326(me.Slot, &master), -1);
  EXPECT_EQ(msg_Text7326(me.Slot, &town), -1);
  EXPECT_EQ(cm_OutgoingCount(), 0);
  EXPECT_GE(msg_Text7326(master.Slot, &me), 0);
  EXPECT_EQ(BoxText(me), std::to_string(master.Slot));
}

TEST_F(NewsTest, TheIndulgenceVariantFollowsFaithAndRound) {
  // The first field is the seller's slot and the last is the id of the chosen variant; the parsing
  // below cuts at the first and last space and ignores what lies between.
  txt_Texts[7321] = "%i %s %i %i %i";
  PlayerRecord& seller = Person(1);
  PlayerRecord& me = Person(6);
  struct Case {
    int faith, round, variant;
  } cases[] = {{0, 116, 7322}, {0, 117, 7322}, {1, 116, 7323}, {1, 117, 7324}, {2, 10, 7323}};
  for (const Case& c : cases) {
    me.Faith = static_cast<uint8_t>(c.faith);
    gm_Now.round = c.round;
    ASSERT_GE(msg_AblassNachricht(&seller, &me, "Ablass", 1, 2), 0);
    std::string text = BoxText(me);
    EXPECT_EQ(text.substr(0, text.find(' ')), std::to_string(seller.Slot));
    EXPECT_EQ(text.substr(text.rfind(' ') + 1), std::to_string(c.variant)) << c.faith << " " << c.round;
  }
}

TEST_F(NewsTest, PlagueEndReachesOnlyThisMachinesHumans) {
  PlayerRecord& other = Person(7);
  PlayerRecord& me = Person(6);
  Person(1);
  EXPECT_GE(msg_PestEnde(), 0);
  EXPECT_EQ(msg_LastPosted, 1);
  std::string text = BoxText(me);
  // An empty text is accepted; in any other, a leftover percent sign would mean a placeholder was
  // not filled.
  EXPECT_TRUE(text == "" || text.find("%") == std::string::npos);
  EXPECT_EQ(BoxText(other), "");
}

TEST_F(NewsTest, TheCurrentPlayerHearsOfOthersOnly) {
  PlayerRecord& me = Person(6);
  PlayerRecord& other = Person(1);
  // This news takes no recipient: it goes to the current player, and is dropped when he is himself
  // the one it tells of.
  EXPECT_EQ(msg_Text7336(me.Slot, "Gesetz"), -1);
  EXPECT_EQ(cm_OutgoingCount(), 0);
  txt_Texts[7336] = "%i %s";
  EXPECT_GE(msg_Text7336(other.Slot, "Gesetz"), 0);
  EXPECT_EQ(BoxText(me), std::to_string(other.Slot) + " Gesetz");
}

TEST_F(NewsTest, ALawSetByAnotherPersonIsNews) {
  PlayerRecord& me = Person(6);
  PlayerRecord& mayor = Person(1);
  txt_Texts[7336] = "%i";
  ASSERT_GE(gs_RequestSetGesetz(&mayor, 9, 12), 0);
  Step();
  EXPECT_EQ(he_GetGesetz(9), 12);
  EXPECT_EQ(BoxText(me), std::to_string(mayor.Slot));
  // 11 differs from the 12 now in force, so this is a real change and the silence comes from who
  // made it.
  ASSERT_GE(gs_RequestSetGesetz(&me, 9, 11), 0);
  Step();
  EXPECT_EQ(BoxText(me), "") << "the current player's own law is no news";
}

TEST_F(NewsTest, CourtlyTextsChooseThePhrasingBySex) {
  txt_Texts[3962] = "%i %i";
  PlayerRecord& suitor = Person(1);
  PlayerRecord& me = Person(6);
  for (int sex : {0, 1}) {
    me.Sex = static_cast<uint8_t>(sex);
    // The same seed before both calls makes the draws repeatable; each sex has its own three
    // phrasings.
    RandomSeed(1234);
    ASSERT_GE(msg_Text3962(&suitor, &me), 0);
    std::string text = BoxText(me);
    int id = std::stoi(text.substr(text.find(' ') + 1));
    if (sex == 0) EXPECT_TRUE(id >= 3963 && id <= 3965) << id;
    else EXPECT_TRUE(id >= 3966 && id <= 3968) << id;
  }
}

TEST_F(NewsTest, OfficeSwapNewsGoesToTheFirstHumanInvolved) {
  txt_Texts[6613] = "6613 %i %i";
  txt_Texts[6614] = "6614 %i %i %i";
  PlayerRecord& me = Person(6);
  PlayerRecord& x = Person(1);
  PlayerRecord& z = Person(1);
  // A human in second or third place gets 6613, which names the two others in call order. With no
  // human among the three, 6614 names them all to the current player. A human in first place gets
  // nothing.
  ASSERT_GE(msg_AmtTauschNachricht(&x, &me, &z), 0);
  EXPECT_EQ(BoxText(me), "6613 " + std::to_string(x.Slot) + " " + std::to_string(z.Slot));
  ASSERT_GE(msg_AmtTauschNachricht(&x, &z, &me), 0);
  EXPECT_EQ(BoxText(me), "6613 " + std::to_string(x.Slot) + " " + std::to_string(z.Slot));
  ASSERT_GE(msg_AmtTauschNachricht(&x, &z, &x), 0);
  EXPECT_EQ(BoxText(me), "6614 " + std::to_string(x.Slot) + " " + std::to_string(z.Slot) + " " + std::to_string(x.Slot));
  EXPECT_EQ(msg_AmtTauschNachricht(&me, &x, &z), -1);
}

TEST(BardTest, ThePoemTableHasItsStructure) {
  EXPECT_EQ(barde_GetGedichtCount(), 51);
  EXPECT_EQ(barde_GetGedicht(51), nullptr);
  int per_talent[5] = {}, per_group[13] = {};
  for (int i = 0; i < 51; ++i) {
    const Gedicht* g = barde_GetGedicht(i);
    ASSERT_NE(g, nullptr);
    // Poems 0 to 6 are category 0, 7 to 27 category 1 and 28 to 50 category 2; the group counts
    // below add up to the 7 and 21 of the first two.
    int expected = i <= 6 ? 0 : i <= 27 ? 1 : 2;
    EXPECT_EQ(+g->Category, expected) << i;
    if (g->Category == 0) ++per_talent[g->Group];
    if (g->Category == 1) ++per_group[g->Group];
    if (g->Category == 2) {
      EXPECT_EQ(+g->Group, 0) << i;
    }
    EXPECT_GT(strlen(g->Name), 0u) << i;
    // Title ids rise by 3 but not in one run: poem 8 has 6748, poem 9 jumps to 6865, poem 10 is
    // back at 6751, poem 47 has 6862 and poem 48 goes on at 6868.
    int title = i <= 8 ? 6724 + 3 * i : i == 9 ? 6865 : i <= 47 ? 6751 + 3 * (i - 10) : 6868 + 3 * (i - 48);
    EXPECT_EQ(+g->TitleText, title) << i;
  }
  EXPECT_EQ(per_talent[1], 1);
  EXPECT_EQ(per_talent[2], 1);
  EXPECT_EQ(per_talent[3], 4);
  EXPECT_EQ(per_talent[4], 1);
  const int groups[13] = {0, 3, 1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 4};
  for (int g = 1; g <= 12; ++g) EXPECT_EQ(per_group[g], groups[g]) << g;
  for (int i : {0, 2, 10, 11, 12, 19, 22, 24, 25, 32, 33}) EXPECT_EQ(barde_GetGedicht(i)->Announce, 1) << i;
  int announced = 0;
  for (int i = 0; i < 51; ++i) announced += barde_GetGedicht(i)->Announce;
  // A sum equal to the eleven poems checked above means that the others add nothing.
  EXPECT_EQ(announced, 11);
}

TEST(BardTest, AnnouncementTextsAndDraws) {
  struct Case {
    int poem, variant, text;
  } cases[] = {{0, 0, 6681}, {1, 0, 6671}, {1, 12, 6680}, {0, 12, 6690}, {2, 9, 6690}, {3, 5, 6676}, {51, 4, 4}};
  for (const Case& c : cases) EXPECT_EQ(barde_GetAnsageText(c.poem, c.variant), +c.text) << c.poem << " " << c.variant;
  // The argument is the poem to avoid; 500 draws over 51 poems would almost surely hit it if it
  // were not excluded.
  for (int i = 0; i < 500; ++i) EXPECT_NE(barde_RandomGedicht(3), 3);
  for (int i = 0; i < 100; ++i) {
    int v = barde_RandomAnsage(5);
    EXPECT_TRUE(v >= 0 && v < 10);
  }
  EXPECT_EQ(barde_RandomAnsage(51), 6671);
}

TEST_F(NewsTest, ATalentPoemRaisesTheTalentAtMostToItsCap) {
  PlayerRecord& p = Person(1);
  // Two below the cap of 252, so a larger raise has to be cut off. The talent and the flag change
  // by command, hence the step before the checks.
  p.Talente[3] = 250;
  barde_GedichtWirkung(&p, 1600, 2);  // a poem of talent 3
  Step();
  EXPECT_EQ(+p.Talente[3], 252);
  EXPECT_NE(p.Flags456 & BARDE_COMMISSIONED, 0u);
}

}  // namespace
