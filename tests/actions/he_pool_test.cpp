// The action pool: creation by command 28 with its refusals, freeing, the
// one filter, the three run loops in their order and the owner check.
#include <string>

#include "actions_fixture.h"
#include "he_session.h"
#include "txt.h"
#include "err.h"
#include "he_fio.h"
#include "ls.h"
#include "mem.h"
#include "test_util.h"
#include "vfs.h"

namespace {

// A type whose handlers are not written yet.
enum { kUnbuilt = 135 };  // the tutorial panel, whose handlers the shell registers

std::vector<std::string> g_runs;
void record_run(Handlung* h) { g_runs.push_back("due:" + std::to_string(h->Id)); }
void record_frame(Handlung* h) { g_runs.push_back("frame:" + std::to_string(h->Id)); }
void record_round(Handlung* h) { g_runs.push_back("round:" + std::to_string(h->Id)); }
void noop(Handlung*) {}

class PoolTest : public ActionTest {};

TEST_F(PoolTest, CommandTwentyEightMakesTheRecordFromTheRequest) {
  PlayerRecord& owner = Person(1);
  he_NextId = 41;
  HandlungRequest r = Request(HE_HISTORIE, +owner.PlayerID);
  r.Target = 777;
  r.Params[0] = 5;
  r.Params[5] = -9;
  r.Start = GameTime{3, 10, 20, 30};
  r.Teilnehmer[1] = owner.PlayerID;
  r.Daten[0] = 0xAB;
  r.Daten[159] = 0xCD;
  int s = Create(r);
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_HANDLUNG);
  Handlung* h = Made(s);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->Id, 41);
  EXPECT_EQ(he_NextId, 42);
  EXPECT_EQ(+h->OwnerId, +owner.PlayerID);
  EXPECT_EQ(+h->OwnerSlot, +owner.Slot);
  EXPECT_EQ(+h->Target, 777);
  EXPECT_EQ(he_GetI32(h->Param, 0), 5);
  EXPECT_EQ(he_GetI32(h->Param, 20), -9);
  EXPECT_EQ(+h->Start.round, 3);
  EXPECT_EQ(+h->Start.minute, 20);
  EXPECT_EQ(+h->Participants[0], -1) << "participants 0 travel as -1";
  EXPECT_EQ(+h->Participants[1], +owner.PlayerID);
  EXPECT_EQ(+h->Data[0], 0xAB);
  EXPECT_EQ(+h->Data[159], 0xCD);
  EXPECT_EQ(+h->State, 0);
  EXPECT_EQ(+h->PendingRequest, -1);
  EXPECT_EQ(he_Count, 1);
  // Without an owner the slot is 0xFFFF and the id -1.
  Handlung* g = Made(Create(Request(HE_HISTORIE)));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(+g->OwnerSlot, HE_NO_SLOT);
  EXPECT_EQ(+g->OwnerId, -1);
  EXPECT_EQ(Handlungen_LAST, 1);
  // Freeing the last one lowers the high mark; freeing all leaves it at 0.
  he_Free(g);
  EXPECT_EQ(Handlungen_LAST, 0);
  he_Free(h);
  EXPECT_EQ(Handlungen_LAST, 0);
  EXPECT_EQ(he_Count, 0);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_HISTORIE), nullptr);
}

TEST_F(PoolTest, RequestsThatCannotBecomeAnActionFail) {
  struct Case {
    const char* what;
    int typ;
    int32_t owner;
  } cases[] = {
      {"the type without functions", HE_GEB_VERMIETEN_DUMMY, -1},
      {"a type past the table", HE_TYPES, -1},
      {"a type far past the table", 255, -1},
      {"an owner that names no person", HE_HISTORIE, 987654},
  };
  for (const Case& c : cases) {
    int s = Create(Request(c.typ, c.owner));
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << c.what;
    EXPECT_EQ(he_Count, 0) << c.what;
  }
  // A type whose handlers are missing says so and fails.
  err_Message("");
  int s = Create(Request(kUnbuilt));
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "not built yet: HE_TUTORIAL_MAIN"), nullptr) << err_LastMessage();
  EXPECT_EQ(he_Count, 0);
}

TEST_F(PoolTest, ThePoolHoldsTenTwentyFourAndTheFrameListTwoFiftySix) {
  for (int i = 0; i < HE_POOL; ++i) {
    HandlungRequest r = Request(HE_HISTORIE);
    ASSERT_NE(he_Alloc(&r), nullptr) << i;
  }
  EXPECT_EQ(he_Count, HE_POOL);
  EXPECT_EQ(Handlungen_LAST, HE_POOL - 1);
  int s = Create(Request(HE_HISTORIE));
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << "the 1025th action";
  he_FreeAll();
  EXPECT_EQ(he_Count, 0);
  for (int i = 0; i < HE_FRAME_LIST; ++i) {
    HandlungRequest r = Request(HE_HISTORIE, -1, HE_FLAG_FRAME);
    ASSERT_NE(he_Alloc(&r), nullptr) << i;
  }
  HandlungRequest r = Request(HE_HISTORIE, -1, HE_FLAG_FRAME);
  EXPECT_EQ(he_Alloc(&r), nullptr) << "the 257th every-frame action";
  EXPECT_EQ(he_Count, HE_FRAME_LIST);
  r.Flags = 0;
  EXPECT_NE(he_Alloc(&r), nullptr) << "the pool itself still has room";
}

TEST_F(PoolTest, TypesWhoseCommandIsTheWholeEffectAreGoneAtOnce) {
  for (int typ : {HE_PRODUKTION_FERTIG_MSG, HE_DROHEN_MSG, HE_BUCH_SCHREIBEN, HE_MISSION_DONE_MSG, HE_LEER}) {
    int s = Create(Request(typ));
    EXPECT_EQ(cm_GetRequestState(s), CM_DONE) << typ;
    EXPECT_EQ(Made(s), nullptr) << typ;
    EXPECT_EQ(he_Count, 0) << typ << ": the live count stays right when the alloc frees";
  }
  // The regulars' table message runs at once and ends at its first due run.
  gm_Now = GameTime{2, 8, 0, 0};
  Handlung* h = Made(Create(Request(HE_STAMMTISCH_MSG)));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gm_CompareTime(&h->Next, &gm_Now), 0);
  he_RunDue();
  EXPECT_EQ(he_FindById(h->Id), h) << "not later than now yet";
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  EXPECT_EQ(he_Count, 0);
}

TEST_F(PoolTest, FilterKeysAndTheirWalk) {
  PlayerRecord& a = Person(1);
  HandlungRequest r = Request(HE_HISTORIE, +a.PlayerID);
  r.Target = 5;
  Handlung* h1 = he_Alloc(&r);
  // One action alone is found by a key that matches it.
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TARGET, 5), h1);
  EXPECT_EQ(he_fn_Handlung(), nullptr);
  r.Target = 6;
  Handlung* h2 = he_Alloc(&r);
  r = Request(HE_MAUER_BAUEN);
  r.Target = 5;
  Handlung* h3 = he_Alloc(&r);
  ASSERT_TRUE(h1 && h2 && h3);
  // No key: nothing, even though actions exist.
  EXPECT_EQ(he_ff_Handlung(0), nullptr);
  // A key above 3 carries no value: the target key after it still counts.
  EXPECT_EQ(he_ff_Handlung(2, 9, HE_KEY_TARGET, 6), h2);
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_ID, h3->Id), h3);
  std::vector<Handlung*> seen;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_OWNERSLOT, static_cast<int>(a.Slot)); h; h = he_fn_Handlung())
    seen.push_back(h);
  EXPECT_EQ(seen, (std::vector<Handlung*>{h1, h2}));
  seen.clear();
  for (Handlung* h = he_ff_Handlung(2, HE_KEY_TARGET, 5, HE_KEY_TYP, HE_MAUER_BAUEN); h; h = he_fn_Handlung())
    seen.push_back(h);
  EXPECT_EQ(seen, (std::vector<Handlung*>{h3}));
  // A record freed during a walk is not found again.
  Handlung* first = he_ff_Handlung(1, HE_KEY_TARGET, 5);
  EXPECT_EQ(first, h1);
  he_Free(h3);
  EXPECT_EQ(he_fn_Handlung(), nullptr);
}

TEST_F(PoolTest, RunsComeInTheirOrderAndOnlyWhenDue) {
  he_RegisterType(HE_HISTORIE, noop, record_run);
  he_RegisterType(HE_MAUER_BAUEN, noop, record_frame);
  he_RegisterType(HE_SITZUNG, noop, record_round);
  g_runs.clear();
  gm_Now = GameTime{2, 8, 0, 0};
  HandlungRequest r = Request(HE_HISTORIE);
  Handlung* due = he_Alloc(&r);
  due->Next = gm_Now;  // equal to now: not yet
  Handlung* late = he_Alloc(&r);
  late->Next = GameTime{1, 0, 0, 0};
  r = Request(HE_MAUER_BAUEN, -1, HE_FLAG_FRAME);
  Handlung* frame = he_Alloc(&r);
  frame->Next = GameTime{1, 0, 0, 0};
  r = Request(HE_SITZUNG, -1, HE_FLAG_ROUNDSTART);
  Handlung* round = he_Alloc(&r);
  round->Next = GameTime{1, 0, 0, 0};
  he_RunDue();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"due:" + std::to_string(late->Id)}))
      << "frame and round-start actions never run in the due run";
  g_runs.clear();
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"due:" + std::to_string(due->Id), "due:" + std::to_string(late->Id)}));
  g_runs.clear();
  he_RunFrameList();
  he_RunRoundStart();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"frame:" + std::to_string(frame->Id), "round:" + std::to_string(round->Id)}));
}

TEST_F(PoolTest, TheClockCommandRunsTheDueActionsOnEveryMachine) {
  he_RegisterType(HE_HISTORIE, noop, record_run);
  g_runs.clear();
  gm_Now = GameTime{2, 8, 0, 0};
  Handlung* h = Made(Create(Request(HE_HISTORIE)));
  ASSERT_NE(h, nullptr);
  GameTime t = gm_Now;
  gm_AddTime(&t, 0, 1, 0);
  cm_RequestSetTime(&t);
  Step();
  EXPECT_EQ(g_runs, (std::vector<std::string>{"due:" + std::to_string(h->Id)}));
}

TEST_F(PoolTest, OwnerCheckEndsActionsOfGoneOrLifelessOwners) {
  struct Case {
    const char* what;
    int typ;
    int change;  // 0 alive, 1 not alive, 2 dead kind, 3 slot re-used
    int32_t state_after;
  } cases[] = {
      {"alive owner", HE_PROZESS, 0, 0},
      {"lifeless owner of a listed type", HE_SPIONAGE, 1, -2},
      {"lifeless owner of another type", HE_PROZESS, 1, 0},
      {"owner of kind 15", HE_PROZESS, 2, -2},
      {"slot handed to another person", HE_PROZESS, 3, -2},
      {"listed type, owner alive", HE_TITEL_VERGABE, 0, 0},
  };
  gm_Now = GameTime{2, 8, 0, 0};
  for (const Case& c : cases) {
    PlayerRecord& p = Person(1);
    Handlung h{};
    h.Typ = static_cast<uint8_t>(c.typ);
    h.OwnerSlot = p.Slot;
    h.OwnerId = p.PlayerID;
    h.Next = GameTime{1, 0, 0, 0};
    p.Alive = 1;
    if (c.change == 1) p.Alive = 0;
    if (c.change == 2) p.Kind = 15;
    if (c.change == 3) p.PlayerID += 100000;
    he_CheckOwner(&h);
    EXPECT_EQ(+h.State, +c.state_after) << c.what;
    if (c.state_after < 0) {
      EXPECT_EQ(gm_CompareTime(&h.Next, &gm_Now), 0) << c.what;
    }
  }
  Handlung none{};
  none.OwnerSlot = HE_NO_SLOT;
  he_CheckOwner(&none);
  EXPECT_EQ(+none.State, 0);
}

TEST_F(PoolTest, AFrameActionMissingFromTheFrameListIsStillFreed) {
  HandlungRequest r = Request(HE_HISTORIE, -1, HE_FLAG_FRAME);
  Handlung* h = he_Alloc(&r);
  ASSERT_NE(h, nullptr);
  for (Handlung*& f : he_FrameList) f = nullptr;
  he_Free(h);
  EXPECT_EQ(+h->Typ, 0);
  EXPECT_EQ(he_Count, 0);
}

TEST_F(PoolTest, CommandTwentyNineCarriesTheStateTimesAndDataToTheReplicas) {
  Handlung* h = Made(Create(Request(HE_HISTORIE)));
  ASSERT_NE(h, nullptr);
  h->Next = GameTime{4, 12, 30, 0};
  h->Data[7] = 99;
  // The replica's record as it was before the driver changed it.
  Handlung before = *h;
  int s = cm_RequestSetHE(-1, +h->Id);
  ASSERT_GE(s, 0);
  *h = before;
  h->Next = GameTime{0, 0, 0, 0};
  h->Data[7] = 0;
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(+h->State, -1);
  EXPECT_EQ(+h->Next.round, 4);
  EXPECT_EQ(+h->Data[7], 99);
  // An end state from the owner check: the generic run frees nothing by
  // itself, the prologue of a driven handler does.
  EXPECT_FALSE(he_RunPrologue(h));
  EXPECT_EQ(he_Count, 0);
}

TEST_F(PoolTest, TheRegistryHoldsEveryTypeButTheOneWithoutFunctions) {
  int registered = 0;
  for (int t = 0; t < HE_TYPES; ++t) registered += he_AllocTable[t] && he_RunTable[t];
  EXPECT_EQ(registered, HE_TYPES - 1);
  EXPECT_EQ(he_AllocTable[HE_GEB_VERMIETEN_DUMMY], nullptr);
  EXPECT_EQ(he_RegisterType(HE_TYPES, noop, noop), 1);
  EXPECT_STREQ(he_TypeName(0), "HE_NULL");
  EXPECT_STREQ(he_TypeName(4), "HE_PRODUKTION");
  EXPECT_STREQ(he_TypeName(114), "HE_KILL_PLAYER");
  EXPECT_STREQ(he_TypeName(115), "") << "types from 115 on have no name in the table";
  EXPECT_FALSE(he_TypeNotBuilt(HE_MESSAGEBOX));
  EXPECT_FALSE(he_TypeNotBuilt(HE_PRODUKTION));
  EXPECT_TRUE(he_TypeNotBuilt(kUnbuilt));
  EXPECT_FALSE(he_TypeNotBuilt(HE_SPIONAGE));
}

TEST_F(PoolTest, ApEventsAgeOverTwoTransitionsAndSumPerSlot) {
  ASSERT_NE(he_RegisterApEvent(3, "Pranger", -3, 0), nullptr);
  ASSERT_NE(he_RegisterApEvent(3, "Geliebte", 1, -50), nullptr);
  ASSERT_NE(he_RegisterApEvent(4, "Uni", 2, 0), nullptr);
  EXPECT_EQ(he_GetApDelta(3), -2);
  EXPECT_EQ(he_GetApGeldDelta(3), -50);
  he_TickApEvents();
  EXPECT_EQ(he_GetApDelta(3), -2) << "counted at the next round start";
  he_TickApEvents();
  EXPECT_EQ(he_GetApDelta(3), 0);
  EXPECT_EQ(he_GetApDelta(4), 0);
  // An event with nothing in it takes no record: the table still holds 256.
  he_RegisterApEvent(1, "", 0, 0);
  for (int i = 0; i < HE_APEVENTS; ++i) ASSERT_NE(he_RegisterApEvent(1, "x", 1, 0), nullptr) << i;
  EXPECT_EQ(he_RegisterApEvent(1, "x", 1, 0), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "Too many ApEvents"), nullptr);
  // Report lines lose their record when their counter runs out.
  he_RundenBericht[5].record = 77;
  he_RundenBericht[5].rounds = 2;
  he_TickRundenBericht();
  EXPECT_EQ(+he_RundenBericht[5].record, 77);
  he_TickRundenBericht();
  EXPECT_EQ(+he_RundenBericht[5].record, 0);
}

// The actions section keeps the records, their texts, the report lines and
// the ApEvents; a damaged section changes nothing.
// The round start registers its modifiers by text number, then lowers the
// ones it has just made to a single round; older ones keep their count.
TEST_F(PoolTest, TheRoundStartsModifiersCountForItsOwnRoundOnly) {
  const char* saved = txt_Texts[7223];
  txt_Texts[7223] = "Wohnung %s";
  ASSERT_NE(he_RegisterApEvent(3, "Pranger", -1, 0), nullptr);
  he_TickApEvents();  // registered last round: one round left
  ASSERT_EQ(he_RegisterApEvent(3, 7223, 2, 0, "Haus am Markt"), 1);
  ASSERT_EQ(he_RegisterApEvent(4, 7223, 5, 0, nullptr), 1);
  const ApEvent* made = nullptr;
  for (const ApEvent& e : he_ApEvents)
    if (e.slot == 3 && e.ap_delta == 2) made = &e;
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->text, "Wohnung Haus am Markt") << "the reason is the formatted text";
  txt_Texts[7223] = saved;
  ASSERT_EQ(he_AgeNewApEvents(3), 1);
  int ap = 0, money = 7;
  ASSERT_EQ(he_GetApDelta(3, &ap), 1);
  EXPECT_EQ(ap, 1);
  ASSERT_EQ(he_GetApGeldDelta(3, &money), 1);
  EXPECT_EQ(money, 0);
  he_TickApEvents();
  ASSERT_EQ(he_GetApDelta(3, &ap), 1);
  EXPECT_EQ(ap, 0) << "both gone after one transition";
  ASSERT_EQ(he_GetApDelta(4, &ap), 1);
  EXPECT_EQ(ap, 5) << "another slot's new modifier was not aged";
}

// What the game model asks of one action: a start now (one second on),
// sent to every machine; a value sent only by the machine that drives it.
TEST_F(PoolTest, StartNowAndSendValueGoOutByCommandTwentyNine) {
  Handlung* driven = Made(Create(Request(HE_HISTORIE)));
  Handlung* replica = Made(Create(Request(HE_HISTORIE, -1, 0)));
  ASSERT_TRUE(driven && replica);
  gm_Now = GameTime{3, 14, 20, 59};
  int s = he_StartNow(driven->Id);
  ASSERT_GE(s, 0);
  driven->Start = GameTime{0, 0, 0, 0};
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(+driven->Start.round, 3);
  EXPECT_EQ(+driven->Start.hour, 14);
  EXPECT_EQ(+driven->Start.minute, 21);
  EXPECT_EQ(+driven->Start.second, 0);
  EXPECT_EQ(he_StartNow(987654), -1);
  EXPECT_EQ(he_SendValue(replica->Id, 255), -1) << "this machine does not drive it";
  s = he_SendValue(driven->Id, 255);
  ASSERT_GE(s, 0);
  Step();
  EXPECT_EQ(+driven->State, -1) << "the value travels as a signed byte";
}

// The upgrade tree asks whether a work builds a node now and how far it is:
// an object upgrade by prototype and room, a room's construction by
// prototype, each for its building only.
TEST_F(PoolTest, AWorkInProgressIsFoundByWhatItBuildsWithItsShareOfTheTime) {
  // Both types come with later handlers, so their records are laid into the
  // pool directly.
  Handlung& up = Handlungen[0];
  memset(&up, 0, sizeof up);
  up.Typ = HE_UPGRADE_DUMMY;
  up.Id = 900;
  up.Target = 77;
  const uint16_t prot = 300;
  memcpy(up.Data, &prot, sizeof prot);
  he_SetI32(up.Data, 4, 12);
  up.Start = GameTime{2, 8, 0, 0};
  up.Next = GameTime{2, 12, 0, 0};
  Handlung& room = Handlungen[1];
  memset(&room, 0, sizeof room);
  room.Typ = HE_OBJEKT_BAUEN;
  room.Id = 901;
  room.Target = 77;
  he_SetI32(room.Data, 8, 250);
  room.Start = GameTime{2, 8, 0, 0};
  room.Next = GameTime{2, 8, 0, 0};
  he_Count = 2;
  Handlungen_LAST = 1;
  gm_Now = GameTime{2, 9, 0, 0};
  struct Case {
    int type;
    int32_t geb, room;
    int prot;
    bool found;
    float progress;
  } cases[] = {
      {HE_UPGRADE_DUMMY, 77, 12, 300, true, 0.25f},  {HE_UPGRADE_DUMMY, 77, 13, 300, false, 0},
      {HE_UPGRADE_DUMMY, 77, 12, 301, false, 0},     {HE_UPGRADE_DUMMY, 78, 12, 300, false, 0},
      {HE_OBJEKT_BAUEN, 77, -1, 250, true, 1.0f},    {HE_OBJEKT_BAUEN, 77, -1, 300, false, 0},
      {HE_PRODUKTION, 77, 12, 300, false, 0},
  };
  for (const Case& c : cases) {
    float p = -1;
    EXPECT_EQ(he_FindBuildInProgress(c.type, c.geb, c.room, c.prot, &p), c.found)
        << c.type << " " << c.geb << " " << c.room << " " << c.prot;
    if (c.found) {
      EXPECT_FLOAT_EQ(p, c.progress) << c.type;
    }
  }
  gm_Now = GameTime{2, 14, 0, 0};
  float p = -1;
  ASSERT_TRUE(he_FindBuildInProgress(HE_UPGRADE_DUMMY, 77, 12, 300, &p));
  EXPECT_FLOAT_EQ(p, 1.0f) << "past its end it counts as done";
}

TEST_F(PoolTest, TheActionsSectionRoundTripsAndRefusesDamage) {
  PlayerRecord& owner = Person(1);
  HandlungRequest r = Request(HE_HISTORIE, owner.PlayerID, HE_FLAG_LOCAL | HE_FLAG_FRAME);
  r.Target = 31;
  r.Daten[10] = 7;
  Handlung* h = he_Alloc(&r);
  ASSERT_NE(h, nullptr);
  h->State = 3;
  char* text = static_cast<char*>(m_alloc_debug(6, "messagebox"));
  memcpy(text, "Hallo", 6);
  he_SetText(h, text, 6);
  r = Request(HE_MAUER_BAUEN);
  Handlung* g = he_Alloc(&r);
  ASSERT_NE(g, nullptr);
  he_RundenBericht[0] = RundenBerichtEintrag{};
  he_RundenBericht[0].record = h->Id;
  he_RundenBericht[0].rounds = 2;
  strcpy(he_RundenBericht[0].text, "Bericht");
  he_RegisterApEvent(owner.Slot, "Pranger", -2, 0);
  Handlung saved_h = *h, saved_g = *g;

  TempDir root;
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  t_vfs_file* f = vfs_Tfopen("actions.bin", "wbn", vfs_root);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(he_SaveHandlungen(f), 1);
  vfs_fclose(f);
  std::string bytes = ReadFile(root / "actions.bin");
  he_FreeAll();
  he_ClearApEvents();
  he_ClearRundenBericht();
  f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
  ASSERT_EQ(he_LoadHandlungen(f), 1) << err_LastMessage();
  vfs_fclose(f);
  EXPECT_EQ(he_Count, 0) << "nothing before the commit";
  he_CommitHandlungen();
  EXPECT_EQ(he_Count, 2);
  EXPECT_EQ(Handlungen_LAST, 1);
  Handlung* back = he_FindById(saved_h.Id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(+back->Target, 31);
  EXPECT_EQ(+back->Data[10], 7);
  EXPECT_EQ(+back->State, 3) << "an every-frame action's first step runs again, its state stays";
  EXPECT_STREQ(he_GetText(back), "Hallo");
  EXPECT_EQ(+he_FrameList[0], back);
  EXPECT_EQ(memcmp(back->Param, saved_h.Param, HE_PARAM_BYTES), 0);
  EXPECT_NE(he_FindById(saved_g.Id), nullptr);
  EXPECT_EQ(+he_RundenBericht[0].record, +saved_h.Id);
  EXPECT_STREQ(he_RundenBericht[0].text, "Bericht");
  EXPECT_EQ(he_GetApDelta(owner.Slot), -2);
  EXPECT_GT(he_NextId, +saved_g.Id) << "new actions do not take a loaded id";

  // Damage: a count past the pool, a type without functions, an owner slot
  // past the persons, a text past 1024 bytes, a short file.
  struct Case {
    const char* what;
    size_t at;      // byte to patch, or the length to cut to
    int32_t value;  // -1: cut the file
  } cases[] = {
      {"count past the pool", 0, 1025},
      {"type 29", 8, 29},
      {"owner slot past the table", 13, 0x7FFF},
      {"a text of 2000 bytes", 8 + 1 + 4 + 2 + 4 + 4 + 48 + 42 + 4 + 1 + 32, 2000},
      {"a short file", 40, -1},
  };
  for (const Case& c : cases) {
    std::string d = bytes;
    if (c.value == -1) d.resize(c.at);
    else if (c.at == 8) d[8] = static_cast<char>(c.value);
    else if (c.at == 13) memcpy(&d[13], &c.value, 2);
    else memcpy(&d[c.at], &c.value, 4);
    f = vfs_OpenMemory(d.data(), static_cast<uint32_t>(d.size()), "rb");
    err_Message("");
    EXPECT_EQ(he_LoadHandlungen(f), 0) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), "he_LoadHandlungen()"), nullptr) << c.what;
    vfs_fclose(f);
  }
  EXPECT_EQ(he_Count, 2) << "a failed read leaves the pool";
  vfs_Close(0);
}

}  // namespace
