// The lease auction: who may bid, the announcement a day ahead and the
// auction request the next afternoon.
#include <cstring>
#include <string>

#include "actions_fixture.h"
#include "cut.h"
#include "cut_queue.h"
#include "gm.h"
#include "evt.h"
#include "he_pacht.h"

namespace {

// Runs timed actions from request to end: the lease auction, the bard's visits and the forest
// harvest. Each test creates an action, moves the global clock gm_Now forward with RunTo and then
// checks the action's state, its next due time and what it left behind, such as boxes, queued
// scenes or stored goods. The bard and harvest fixtures derive from the lease fixture to share its
// clock and its helpers. The tests on the demo tree instead read real texts and scripts.
enum { kForestPlot = 11 };

class PachtTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ClearScenes();
  }
  void TearDown() override {
    ClearScenes();
    // The clock is global, so a time left here would carry over into the next test.
    gm_Now = {};
    ActionTest::TearDown();
  }
  static void ClearScenes() {
    memset(cut_Queue, 0, sizeof cut_Queue);
    // An id of -1 marks a free entry. Zeroed memory alone would leave entries that look taken, as
    // the search for the auction skips only -1.
    for (CutsceneEntry& e : cut_Queue) e.id = -1;
    cut_NextId = 1;
  }
  // Cash is a coin object given to the person; with 0 or less no coin is made.
  PlayerRecord& Rich(int kind, int32_t cash) {
    PlayerRecord& p = Person(kind);
    if (cash > 0) {
      EXPECT_NE(gm_AddObjekt(p.PlayerID, gm_GetTownCoin(0), cash), nullptr) << err_LastMessage();
    }
    return p;
  }
  // Goes minute by minute, so every due time on the way is met in order, and runs the posted
  // commands before the next minute. It returns early once the action is gone, so callers look the
  // id up again before using the action. The 12000 steps bound the loop if the time is not
  // reached.
  void RunTo(int32_t id, const GameTime& until) {
    for (int k = 0; k < 12000 && gm_CompareTime(&gm_Now, &until) < 0; ++k) {
      gm_AddTime(&gm_Now, 0, 1, 0);
      he_RunDue();
      Step();
      if (!he_FindById(id)) return;
    }
  }
};

TEST_F(PachtTest, HumansBidFirstThenTheRichestComputerPersonsUpToEight) {
  PlayerRecord& me = Rich(6, 500);
  Rich(6, 100);  // short of the minimum
  PlayerRecord& jailed = Rich(6, 900);
  // Jail keeps him out although his 900 is well above the minimum.
  jailed.Kerker = 1;
  int32_t want[8];
  want[0] = me.PlayerID;
  // Nine computer persons with enough cash: the poorest of them is left out;
  // two with equal cash keep their slot order.
  const int32_t cash[9] = {300, 700, 700, 250, 1000, 400, 600, 800, 500};
  int32_t ids[9];
  for (int k = 0; k < 9; ++k) ids[k] = Rich(3 + k % 3, cash[k]).PlayerID;
  // One short of the minimum of 200.
  Rich(4, 199);
  // The human takes the first place, which leaves seven: 1000, 800, 700, 700, 600, 500 and 400.
  // Indexes 1 and 2 both hold 700 and stay in the order they were made; the 300 and 250 find no
  // room.
  const int order[7] = {4, 7, 1, 2, 6, 8, 5};
  for (int k = 0; k < 7; ++k) want[1 + k] = ids[order[k]];
  int32_t got[HE_PACHT_BIDDERS];
  ASSERT_EQ(he_PachtBidders(200, got), 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want[k]) << "place " << k;
  // A minimum nobody can pay gives an empty list; being human does not replace the cash.
  EXPECT_EQ(he_PachtBidders(100000, got), 0);
}

TEST_F(PachtTest, TheLeaseIsAnnouncedTheNextMorningAndAuctionedTheDayAfter) {
  gm_Now = {9, 7, 0, 0};
  PlayerRecord& me = Rich(6, 5000);
  PlayerRecord& lord = Rich(5, 9000);
  GebaeudeInst* plot = Building(kForestPlot, lord);
  ASSERT_NE(plot, nullptr);
  HandlungRequest r = Request(HE_PACHT, lord.PlayerID, 0);
  r.Target = plot->GebID;
  r.Start = gm_Now;
  // -1 marks a participant place as unused.
  for (int32_t& t : r.Teilnehmer) t = -1;
  he_SetI32(r.Daten, 0, plot->GebID);
  // The request data holds the plot's id at offset 0 and the lowest bid at offset 4; the queued
  // auction carries the same pair in its type data.
  he_SetI32(r.Daten, 4, 1200);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  // The id outlives the action, whereas the pointer may not, so later checks go through
  // he_FindById.
  const int32_t id = h->Id;
  // Created on round 9 at 7:00, the action still waits for 9:00 of the following round, not of the
  // same one.
  EXPECT_EQ(+h->Next.round, 10);
  EXPECT_EQ(+h->Next.hour, 9);
  EXPECT_EQ(+h->Next.minute, 0);
  const int boxes = Count(HE_MESSAGEBOX);
  // One minute past the due time, so the run at 9:00 has happened and its commands are done.
  GameTime t = {10, 9, 1, 0};
  RunTo(id, t);
  ASSERT_NE(he_FindById(id), nullptr);
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1) << "one box for the one human player";
  EXPECT_EQ(+he_FindById(id)->State, 1);
  EXPECT_EQ(+he_FindById(id)->Next.round, 11);
  EXPECT_EQ(+he_FindById(id)->Next.hour, 13);
  EXPECT_EQ(+he_FindById(id)->Next.minute, 30);
  t = {11, 13, 31, 0};
  RunTo(id, t);
  ASSERT_NE(he_FindById(id), nullptr);
  // The state is -1 but the action can still be found, because RunTo stops right after the run
  // that ended it.
  EXPECT_EQ(+he_FindById(id)->State, -1) << "ended";
  const CutsceneEntry* e = nullptr;
  for (int k = 0; k < CUT_QUEUE && !e; ++k)
    if (cut_Queue[k].id != -1 && cut_Queue[k].type == 10) e = &cut_Queue[k];
  ASSERT_NE(e, nullptr) << "the auction is requested";
  // The human stands first with 5000 although the lord has 9000, and the plot's owner is himself
  // among the bidders.
  EXPECT_EQ(+e->count, 2);
  EXPECT_EQ(+e->participants[0], me.PlayerID);
  EXPECT_EQ(+e->participants[1], lord.PlayerID);
  EXPECT_EQ(+e->flags, 34);
  int32_t geb, minimum;
  // The type data is raw bytes, so the values are copied out rather than read through a cast
  // pointer.
  memcpy(&geb, e->type_data, 4);
  memcpy(&minimum, e->type_data + 4, 4);
  EXPECT_EQ(geb, +plot->GebID);
  EXPECT_EQ(minimum, 1200);
}

}  // namespace

namespace {

class PachtTextTest : public DemoTreeActionTest {};

TEST_F(PachtTextTest, TheAnnouncementNamesTheBuildingAndTheLowestBid) {
  PlayerRecord& lord = Person(5);
  GebaeudeInst* plot = Building(kForestPlot, lord);
  ASSERT_NE(plot, nullptr);
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    LoadTexts(language);
    // A failed assertion inside LoadTexts only leaves that helper, so the test has to stop itself.
    if (HasFatalFailure()) return;
    char name[256], bid[64], text[HE_MSG_BUFFER];
    // Building name and bid are rendered by the same formatter as the announcement, so the
    // comparison holds in both languages without fixed wording.
    io_TextToBuffer(name, "%G", (const void*)plot);
    io_TextToBuffer(bid, "%T", 1200);
    io_TextToBuffer(text, 3617, (const void*)plot, 1200);
    // An empty name would be found in any text and prove nothing.
    ASSERT_NE(name[0], 0);
    EXPECT_NE(std::string(text).find(name), std::string::npos) << text;
    EXPECT_NE(std::string(text).find(bid), std::string::npos) << text;
  }
}

}  // namespace

#include "barde.h"
#include "he_barde.h"

namespace {

class BardVisitTest : public PachtTest {};

TEST_F(BardVisitTest, TheBardComesInThreeToSixRoundsStaysTillEightAndForgetsTheDaysCommissions) {
  gm_Now = {4, 7, 0, 0};
  PlayerRecord& me = Rich(6, 100);
  PlayerRecord& other = Rich(7, 100);
  // Set by hand ahead of the visit, so that its clearing at the end can be seen.
  other.Flags456 |= BARDE_COMMISSIONED;
  HandlungRequest r = Request(HE_BARDE, me.PlayerID, 0);
  r.Target = -1;
  r.Start = gm_Now;
  for (int32_t& t : r.Teilnehmer) t = -1;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  GameTime t = {4, 7, 2, 0};
  RunTo(id, t);
  ASSERT_EQ(he_FindById(id), h);
  ASSERT_EQ(+h->State, 1);
  // The visit is planned in whole rounds from now and begins at 10 o'clock.
  const int days = h->Next.round - gm_Now.round;
  EXPECT_GE(days, 3);
  EXPECT_LE(days, 6);
  EXPECT_EQ(+h->Next.hour, 10);
  int16_t poem;
  memcpy(&poem, h->Data, 2);
  EXPECT_GE(poem, 0);
  EXPECT_LT(poem, BARDE_GEDICHTE);
  // Its script id is this machine's own: the shared state does not see it.
  const uint64_t hash = he_HashPool();
  // Offset 8 holds the script id. Changing it must leave the pool hash alone; it then goes back to
  // -1 so that the rest of the visit runs as if untouched.
  he_SetI32(h->Data, 8, 12345);
  EXPECT_EQ(he_HashPool(), hash);
  he_SetI32(h->Data, 8, -1);

  const int boxes = Count(HE_MESSAGEBOX);
  t = h->Next;
  gm_AddTime(&t, 0, 1, 0);
  RunTo(id, t);
  ASSERT_EQ(he_FindById(id), h);
  EXPECT_EQ(+h->State, 2);
  // The other human player's box is made on his own machine.
  EXPECT_EQ(Count(HE_MESSAGEBOX), boxes + 1) << "a box for the human player of this machine";
  int told = 0;
  // Counts the boxes whose target is the bard's action; there must be exactly one.
  for (Handlung* b = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); b; b = he_fn_Handlung()) told += b->Target == id;
  EXPECT_EQ(told, 1) << "the box names the bard, whose dialog ends it";

  // Still the round of the visit, a few minutes after eight in the evening.
  t = {t.round, 20, 6, 0};
  RunTo(id, t);
  EXPECT_EQ(+h->State, 3) << "he leaves at eight";
  // By the next morning the action has gone from leaving back to state 1: one action serves visit
  // after visit instead of ending.
  t = {t.round + 1, 6, 1, 0};
  RunTo(id, t);
  EXPECT_EQ(+h->State, 1) << "the next visit is planned";
  EXPECT_FALSE(other.Flags456 & BARDE_COMMISSIONED) << "the day's commissions are forgotten";
}

}  // namespace

#include "he_ernten.h"
#include "lc_plants.h"

namespace {

enum { kForest = 30, kFir = 439, kStoreProt = 42 };

class HarvestTest : public PachtTest {
 protected:
  // Plants by command, then writes the stage straight into the record, so a test can have a grown
  // tree at once. Returns null if the command was refused or the farm has no plant map.
  PlantRecord* Plant(GebaeudeInst* farm, int x, int y, int stage) {
    const int s = cm_RequestSetPlant(farm->GebID, x, y, kFir, 0, -1);
    Step();
    PlantRecord* map = gm_GetPlantMap(farm);
    if (cm_GetRequestState(s) != CM_DONE || !map) return nullptr;
    // The command's result is the plot's index in the map, not its id.
    PlantRecord* p = &map[cm_GetRequestResult(s)];
    p->stage = static_cast<uint8_t>(stage);
    return p;
  }
  // Data offsets: 0 the farm, 4 the worker, 12 the plot's id. The result still has to go through
  // Made, which gives null for a refused harvest.
  int Harvest(const PlayerRecord& owner, const GebaeudeInst* farm, const PlayerRecord& worker, int32_t plot) {
    HandlungRequest r = Request(HE_ERNTEN, owner.PlayerID, HE_FLAG_PERSONAL);
    r.Target = farm->GebID;
    r.Params[0] = 1;
    r.Start = gm_Now;
    for (int32_t& t : r.Teilnehmer) t = -1;
    he_SetI32(r.Daten, 0, farm->GebID);
    he_SetI32(r.Daten, 4, worker.PlayerID);
    he_SetI32(r.Daten, 12, plot);
    return Create(r);
  }
  // What the store can hand out of the plant (a store's goods record counts
  // one more than that).
  static int32_t Stock(GebaeudeInst* farm) {
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(farm), 2, GM_OK_PROT, kStoreProt, GM_OK_DEEP);
    int32_t n = 0;
    // Without a store the loop does not start and the stock is 0. Otherwise it adds up every fir
    // object found at any depth in the farm.
    for (ObjektInst* o = store ? gm_FindFirstObjekt(gm_ListOf(farm), 2, GM_OK_PROT, kFir, GM_OK_DEEP) : nullptr; o;
         o = gm_FindNextObjekt())
      n += gm_GetUsableAmount(store, o);
    return n;
  }
};

TEST_F(HarvestTest, TheYieldDoublesWithEachStageAndOnlyAValidStageYields) {
  // The yield is 2 to the power of stage - 1: stage 1 gives 1, stage 3 gives 4, stage 4 gives 8.
  // Below 1 or above the last stage it is 0.
  EXPECT_EQ(he_HarvestYield(1, 4), 1);
  EXPECT_EQ(he_HarvestYield(3, 4), 4);
  EXPECT_EQ(he_HarvestYield(4, 4), 8);
  EXPECT_EQ(he_HarvestYield(5, 4), 0) << "past the plant's last stage";
  EXPECT_EQ(he_HarvestYield(0, 4), 0);
  // The marker of an empty plot yields nothing, even with the last stage set as high as 255.
  EXPECT_EQ(he_HarvestYield(PFL_EMPTY, 255), 0);
  EXPECT_EQ(he_HarvestGrowth(6, 2), 3);
  EXPECT_EQ(he_HarvestGrowth(6, 0), 6) << "a divisor of 0 counts as 1";
}

TEST_F(HarvestTest, AWorkerHarvestsARipePlotIntoTheStoreAndWalksOnToTheNextRipeFir) {
  gm_Now = {6, 9, 0, 0};
  PlayerRecord& me = Rich(6, 0);
  PlayerRecord& worker = Rich(0, 0);
  GebaeudeInst* farm = gm_CreateGebaeude(kForest, me.Slot);
  ASSERT_NE(farm, nullptr);
  ASSERT_NE(gm_GetPlantMap(farm), nullptr);
  ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(farm), 2, GM_OK_PROT, kStoreProt, GM_OK_DEEP), nullptr) << "the plot's store";
  PlantRecord* ripe = Plant(farm, 3, 3, 3);
  PlantRecord* near = Plant(farm, 7, 3, 3);
  // As far from the first plot as the near one, 4 fields, so only its lower stage rules it out;
  // the far plot is ripe, so only its distance does.
  PlantRecord* young = Plant(farm, 3, 7, 2);
  PlantRecord* far = Plant(farm, 30, 30, 4);
  ASSERT_TRUE(ripe && near && young && far);
  EXPECT_EQ(+ripe->v16, -1) << "a new plot is nobody's harvest";
  const int32_t ripe_id = ripe->id, near_id = near->id;

  Handlung* h = Made(Harvest(me, farm, worker, ripe_id));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  Step();
  EXPECT_EQ(+ripe->v16, id) << "command 44 marks the plot as this harvest's";
  EXPECT_EQ(+ripe->id, ripe_id) << "the plot keeps its id";
  EXPECT_EQ(+worker.UiState, HE_ERNTEN);
  PlayerRecord& other = Rich(0, 0);
  EXPECT_EQ(Made(Harvest(me, farm, other, ripe_id)), nullptr) << "the plot is taken";
  EXPECT_EQ(Made(Harvest(me, farm, worker, far->id)), nullptr) << "the worker is busy";
  // Another action cannot take the plot over by command either.
  const int s = cm_RequestSetPlant(farm->GebID, ripe->x, ripe->y, kFir, 1, id + 50);
  Step();
  EXPECT_NE(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(+ripe->v16, id);

  const int32_t before = Stock(farm);
  GameTime t = gm_Now;
  // Six hours are an upper limit; RunTo stops as soon as the harvest is gone.
  gm_AddTime(&t, 6, 0, 0);
  RunTo(id, t);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+ripe->stage, PFL_EMPTY) << "the plot is emptied";
  EXPECT_EQ(Stock(farm), before + 4) << "stage 3 yields four";
  Handlung* next = nullptr;
  // The first harvest has just been shown to be gone, so what is found here is its successor.
  for (Handlung* x = he_ff_Handlung(1, HE_KEY_TYP, HE_ERNTEN); x; x = he_fn_Handlung()) next = x;
  ASSERT_NE(next, nullptr) << "the worker walks on";
  EXPECT_EQ(he_GetI32(next->Data, 12), near_id) << "to the ripe fir beside, not the young or the far one";
  EXPECT_EQ(he_GetI32(next->Data, 4), +worker.PlayerID);

  // Ended from outside, the harvest gives the plot back and keeps the tree.
  Step();
  EXPECT_EQ(+near->v16, +next->Id);
  const int32_t next_id = next->Id;
  // Sets the end state and calls the run function directly, without waiting for the due time; the
  // following step carries out the commands that release the plot.
  next->State = -1;
  he_RunTable[HE_ERNTEN](next);
  Step();
  EXPECT_EQ(he_FindById(next_id), nullptr);
  EXPECT_EQ(+near->v16, -1);
  EXPECT_EQ(+near->stage, 3);
}

// The forest plot of the demo town has both harvest scripts for every tree
// it grows, under the names the harvest opens, and each reads as a script
// whose main takes the figure, the plot's value and the growth.
TEST_F(DemoTreeActionTest, TheForestPlotHasAStartAndAnEndScriptForEveryTree) {
  const GebaeudeProt* forest = gm_GebProt(kForest);
  ASSERT_NE(forest, nullptr);
  ASSERT_STREQ(forest->Name, "Waldstueck");
  // Closes the scripts at the end only if this test opened them.
  const bool opened = !evt_Scripts;
  if (opened) {
    ASSERT_EQ(evt_Open(), 1);
  }
  char saved[sizeof evt_ScriptPath];
  // The script path is a global buffer, so its old content is kept and put back after the loop.
  snprintf(saved, sizeof saved, "%s", evt_ScriptPath);
  snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
  int checked = 0;
  for (const PflanzenTyp* t = PflanzenTypen; t->id; ++t)
    for (const char* phase : {"start", "end"}) {
      char path[512];
      ASSERT_EQ(he_HarvestScriptPath(path, sizeof path, forest->Name, phase, t->name), 1);
      SCOPED_TRACE(path);
      EXPECT_TRUE(vfs_FindFile(path, vfs_root, nullptr));
      // A script can load and still log errors, so the message count is compared too.
      const unsigned errors = err_MessageCount();
      evt_t* script = evt_LoadScript(path);
      ASSERT_NE(script, nullptr) << err_LastMessage();
      EXPECT_EQ(evt_PrepareScript(script), 1);
      EXPECT_EQ(err_MessageCount(), errors) << err_LastMessage();
      const evt_Func* main = nullptr;
      for (int f = 0; f < script->FunctionCount; ++f)
        if (strcmp(script->Functions[f].Name, "main") == 0) main = &script->Functions[f];
      ASSERT_NE(main, nullptr);
      EXPECT_EQ(main->ParamCount, 3);
      // Freed last, because main points into the script's own function array.
      evt_FreeScript(script);
      ++checked;
    }
  snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", saved);
  if (opened) evt_Close();
  // Two phases for each of three trees; the tree table ends at an id of 0.
  EXPECT_EQ(checked, 6);
  char tiny[16];
  // The path does not fit into 16 bytes, and the function reports 0 instead of success.
  EXPECT_EQ(he_HarvestScriptPath(tiny, sizeof tiny, "Waldstueck", "start", "TANNE"), 0) << "too long for the buffer";
}

}  // namespace
