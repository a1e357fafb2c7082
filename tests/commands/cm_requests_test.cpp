// Builders that compute fields or refuse: actions with their payloads, the
// game speed, the room of a route, path points, cutscene records, and the
// builders whose data come from modules that cannot answer yet.
#include <functional>
#include <string>

#include "ai.h"
#include "cm_fixture.h"
#include "cut.h"
#include "cut_queue.h"
#include "gm_later.h"
#include "tb.h"

namespace {

// The whole struct is zeroed before any field is set because tests compare it with memcmp, which
// also sees padding. Daten counts up from 0 to 159, so a payload shifted by even one byte no
// longer matches. The participants stay 0 here, not -1, which leaves the builder something to
// normalise.
HandlungRequest MakeRequest(int32_t owner) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = 17;
  r.Owner = owner;
  r.Target = -1;
  r.Flags = 1;
  for (int i = 0; i < 160; ++i) r.Daten[i] = static_cast<uint8_t>(i);
  return r;
}

// The payload the executor of command 28 would see.
std::vector<uint8_t> g_payload;
// Copies the received bytes into g_payload, since the tests look at them after Step() has
// returned. It has to report itself done with cm_Done(), because the tests also expect the request
// to end as CM_DONE.
int KeepPayload(cm_Command*, cm_RequestState* st) {
  g_payload.assign(cm_RecvBuffer, cm_RecvBuffer + cm_RecvLength);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Gives each test one living person of kind 6, the recorder as executor of command 28, and the
// game speed at level 2 with its clock value 770. Tests reach the person through its slot, while
// commands carry its PlayerID.
class RequestTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    g_payload.clear();
    cm_SetExecutor(28, KeepPayload);
    cm_GameSpeedLevel = 2;
    cm_GameSpeed = 770;
    person = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(person, GM_NO_SLOT);
  }
  // Executor and speed are globals that outlive a test, so a case that leaves the level at 4 would
  // change what the next test posts.
  void TearDown() override {
    cm_SetExecutor(28, nullptr);
    cm_GameSpeedLevel = 2;
    cm_GameSpeed = 770;
    CommandTest::TearDown();
  }
  int32_t PersonId() const { return gm_Players[person].PlayerID; }
  uint16_t person = GM_NO_SLOT;
};

}  // namespace

TEST_F(RequestTest, ActionRequestTravelsWholeWithParticipantsSetToNone) {
  HandlungRequest r = MakeRequest(PersonId());
  r.Teilnehmer[0] = PersonId();
  r.Teilnehmer[3] = 77;
  int s = cm_RequestCreateHE(&r);
  ASSERT_GE(s, 0);
  // The builder writes to the caller's struct: participants still 0 become -1, while places 0 and
  // 3 keep the ids set above. The payload comparison below therefore runs against the already
  // normalised request.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.Teilnehmer[i], i == 0 ? PersonId() : i == 3 ? 77 : -1) << i;
  // The record stays at 20 bytes however large the action is, because the action itself travels as
  // the payload.
  EXPECT_EQ(+cm_OutRecords[s].Length, 20);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  ASSERT_EQ(g_payload.size(), sizeof r);
  EXPECT_EQ(memcmp(g_payload.data(), &r, sizeof r), 0);
}

TEST_F(RequestTest, ActionTextsFitThePayloadOrAreRefused) {
  HandlungRequest r = MakeRequest(PersonId());
  struct Case {
    const char* what;
    std::string text;  // as passed, its length is text_len
    bool posted;
    // The payload is the 248 bytes of the request, then the text, then a zero only if the text
    // does not already end in one. "Hallo" gives 248 + 5 + 1 = 254, while the 11 bytes of the two
    // texts stay 11. The largest payload is 1022, which leaves 774 bytes for the text with its
    // zero; 774 letters would need 775 and are refused.
    size_t payload;    // with the zero the builder adds
  } cases[] = {
      {"two texts with their zeros", std::string("Hallo\0Welt\0", 11), true, 248 + 11},
      {"a text without its zero", "Hallo", true, 248 + 6},
      {"no text", "", true, 248 + 1},
      {"773 bytes and the added zero", std::string(773, 'a'), true, 1022},
      {"774 bytes ending in a zero", std::string(773, 'a') + std::string(1, '\0'), true, 1022},
      {"774 bytes without a zero", std::string(774, 'a'), false, 0},
  };
  for (const Case& c : cases) {
    g_payload.clear();
    // Size and data are passed separately because a text may hold zeros inside; measured as a C
    // string, the two texts would end after "Hallo".
    int s = cm_RequestCreateHEText(&r, static_cast<int>(c.text.size()), c.text.data());
    EXPECT_EQ(s >= 0, c.posted) << c.what;
    if (s < 0) {
      EXPECT_EQ(cm_OutgoingCount(), 0) << c.what;
      continue;
    }
    Step();
    ASSERT_EQ(g_payload.size(), c.payload) << c.what;
    EXPECT_EQ(memcmp(g_payload.data(), &r, sizeof r), 0) << c.what;
    EXPECT_EQ(memcmp(g_payload.data() + 248, c.text.data(), c.text.size()), 0) << c.what;
    EXPECT_EQ(g_payload.back(), 0) << c.what;
  }
  // A refused text leaves no payload behind for the next request.
  ASSERT_EQ(cm_RequestCreateHEText(&r, 900, std::string(900, 'x').c_str()), -1);
  int s = cm_RequestRemoveItem(5);
  // The field at offset 12 is non-zero when a payload goes with the record, so 0 shows that the
  // removal did not pick up the refused text.
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[s], 12), 0);
  // The owner must be a known person.
  HandlungRequest stranger = MakeRequest(123456);
  // The text "x" with its zero is well within the limit, so the unknown owner is the only reason
  // left for refusing.
  EXPECT_EQ(cm_RequestCreateHEText(&stranger, 2, "x"), -1);
  EXPECT_NE(strstr(err_LastMessage(), "cm_RequestCreateHEText()"), nullptr);
}

TEST_F(RequestTest, GameSpeedPostsOnlyAChange) {
  struct Case {
    int current;
    int (*request)();
    // A requested level outside 0 to 4 becomes 4, negative ones included, and is compared with the
    // current level only afterwards. So 9 asked for at level 4 turns into 4 and posts nothing,
    // while -3 at level 2 posts 4.
    int level;   // posted level, -1 nothing posted
  } cases[] = {
      {2, [] { return cm_RequestGameSpeed(7); }, 4},
      {2, [] { return cm_RequestGameSpeed(-3); }, 4},
      {2, [] { return cm_RequestGameSpeed(2); }, -1},
      {4, [] { return cm_RequestGameSpeed(9); }, -1},
      {0, [] { return cm_RequestGameSpeed(1); }, 1},
      {3, cm_RequestFaster, 4},
      {4, cm_RequestFaster, -1},
      {1, cm_RequestSlower, 0},
      {0, cm_RequestSlower, -1},
  };
  for (const Case& c : cases) {
    cm_GameSpeedLevel = c.current;
    // No Step() runs in this loop, so records of earlier cases are still queued; a refusal is
    // recognised by an unchanged count, not by a count of 0.
    int before = cm_OutgoingCount();
    int s = c.request();
    // Posting alone must not change the level; that happens when the message is executed.
    EXPECT_EQ(cm_GetGameSpeed(), c.current);
    if (c.level < 0) {
      EXPECT_EQ(s, -1) << c.current;
      EXPECT_EQ(cm_OutgoingCount(), before) << c.current;
      continue;
    }
    ASSERT_GE(s, 0) << c.current;
    EXPECT_EQ(cm_OutRecords[s].Body[0], 18);
    EXPECT_EQ(cm_GetI32(&cm_OutRecords[s], 17), c.level) << c.current;
  }
}

TEST_F(RequestTest, LeaveNamesThisMachinesPlayer) {
  int s = cm_RequestLeaveGame();
  ASSERT_GE(s, 0);
  EXPECT_EQ(cm_OutRecords[s].Body[0], 19);
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[s], 17), PersonId());
  Step();
  EXPECT_EQ(cm_LeftPlayerId, PersonId());
  gm_Players[person].Kind = 7;  // another machine's player: nobody of this machine
  s = cm_RequestLeaveGame();
  // Without a player of its own the machine still posts the message, with -1 in place of the id.
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[s], 17), -1);
}

TEST_F(RequestTest, RouteChoosesTheRoomWhenNoneIsGiven) {
  GebaeudeInst* inner = gm_CreateGebaeude(23, GM_NO_SLOT);
  GebaeudeInst* bare = gm_CreateGebaeude(23, GM_NO_SLOT);
  GebaeudeInst* site = gm_CreateGebaeude(30, GM_NO_SLOT);
  ASSERT_TRUE(inner && bare && site);
  ObjektInst* outer = gm_FindFirstObjekt(gm_ListOf(inner), 1, GM_OK_PROT, OBJ_OUTER_ROOM);
  if (!outer) outer = gm_CreateObjekt(inner->GebID, OBJ_OUTER_ROOM, 1);
  ASSERT_NE(outer, nullptr);
  // Takes out every outer room found directly in this building, so that the search for a room has
  // to fail in the second case.
  while (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(bare), 1, GM_OK_PROT, OBJ_OUTER_ROOM))
    gm_RemoveObjektById(gm_ListOf(bare), o->ObjID);
  ObjektInst* site_room = gm_GetGebaeudeHauptraum(site);
  if (!site_room) site_room = gm_CreateObjekt(site->GebID, OBJ_OUTER_ROOM, 1);
  ASSERT_NE(site_room, nullptr);
  struct Case {
    const char* what;
    int32_t geb, room;
    int no_room;
    int32_t want_room;
    // The flag goes with the room actually sent: 1 when the record ends up with room -1, whether
    // none was wanted or none was found, and 0 when it names a room.
    int want_flag;
  } cases[] = {
      {"interior: its main room object", inner->GebID, -1, 0, outer->ObjID, 0},
      {"interior without one: no room", bare->GebID, -1, 0, -1, 1},
      {"outside site: its main room", site->GebID, -1, 0, site_room->ObjID, 0},
      {"the town: no room", -1, -1, 0, -1, 1},
      {"a room given stays", inner->GebID, 4242, 0, 4242, 0},
      {"no room asked for", inner->GebID, -1, 1, -1, 1},
  };
  for (const Case& c : cases) {
    int s = cm_RequestChrGotoBuilding(PersonId(), c.geb, c.room, "dummy_TUER", c.no_room,
                                      std::string(40, 'c').c_str());
    ASSERT_GE(s, 0) << c.what;
    const cm_Command& r = cm_OutRecords[s];
    // Building at 20, room at 24 and flag at 28 are followed by two text fields of 32 bytes at 29
    // and 61, which end at 93.
    EXPECT_EQ(+r.Length, 93) << c.what;
    EXPECT_EQ(cm_GetI32(&r, 20), c.geb) << c.what;
    EXPECT_EQ(cm_GetI32(&r, 24), c.want_room) << c.what;
    EXPECT_EQ(cm_GetU8(&r, 28), c.want_flag) << c.what;
    EXPECT_STREQ(reinterpret_cast<const char*>(cm_Bytes(&r) + 29), "dummy_TUER");
    // Of the 40 letters passed, 31 remain and the last byte of the field is the zero. Without that
    // zero strnlen would return 32.
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(cm_Bytes(&r) + 61), 32), 31u) << c.what;
  }
  gm_KillPlayer(person, 0);
  // A person known here but dead is refused at once, unlike the unknown id below.
  EXPECT_EQ(cm_RequestChrGotoBuilding(PersonId(), inner->GebID, -1, nullptr, 0, nullptr), -1);
  // An unknown person is routed all the same; its executor decides.
  EXPECT_GE(cm_RequestChrGotoBuilding(999999, inner->GebID, -1, nullptr, 0, nullptr), 0);
}

TEST_F(RequestTest, PathSendsTheNextTwoPointsFromTheIndex) {
  const uint16_t path[5] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
  struct Case {
    int32_t count, index;
    int posted;
    // Points past the end are sent as 0. Index 4 of 5 has only one point left, and index 5, equal
    // to the count, is still posted with two zeros, so path[5] must not be read. Index 6 and -1
    // are refused.
    uint16_t first, second;
  } cases[] = {
      {5, 0, 1, 0x0102, 0x0304}, {5, 3, 1, 0x0708, 0x090A}, {5, 4, 1, 0x090A, 0},
      {5, 5, 1, 0, 0},           {5, 6, 0, 0, 0},           {5, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int s = cm_RequestChrPath("sp_1000", path, c.count, c.index);
    EXPECT_EQ(s >= 0, c.posted == 1) << c.index;
    if (s < 0) continue;
    const cm_Command& r = cm_OutRecords[s];
    EXPECT_EQ(+r.Length, 52);
    EXPECT_STREQ(reinterpret_cast<const char*>(cm_Bytes(&r) + 16), "sp_1000");
    EXPECT_EQ(cm_GetI32(&r, 40), c.index);
    EXPECT_EQ(cm_GetI32(&r, 44), c.count);
    EXPECT_EQ(cm_GetU16(&r, 48), c.first) << c.index;
    EXPECT_EQ(cm_GetU16(&r, 50), c.second) << c.index;
  }
}

TEST_F(RequestTest, CutsceneRecordsGiveTheirIdsAndTheSeedIsOurOwnDraw) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.id = 31;
  e.type = 4;
  e.master = -1;
  e.count = 1;
  e.participants[0] = PersonId();
  RandomSeed(4711);
  // Both requests need a seed, but drawing it from this sequence would advance it on the posting
  // machine alone and set it apart from the others.
  uint32_t lockstep = RandomGetSeed();
  int a = cm_RequestAllocCutscene(&e);
  int b = cm_RequestAllocCutscene(&e);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(RandomGetSeed(), lockstep);  // the shared sequence is untouched
  // The same entry is posted twice, so the field at 20 can differ only through the draw.
  EXPECT_NE(cm_GetI32(&cm_OutRecords[a], 20), cm_GetI32(&cm_OutRecords[b], 20));
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[a], 16), 0);  // the server's field
  EXPECT_NE(cm_GetI32(&cm_OutRecords[a], 12), 0);  // the entry travels as payload
  int m = cm_RequestSetCutMaster(&e, &gm_Players[person]);
  ASSERT_GE(m, 0);
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[m], 16), 31);
  EXPECT_EQ(cm_GetI32(&cm_OutRecords[m], 20), PersonId());
  EXPECT_EQ(cm_RequestSetCutMaster(&e, nullptr), -1);
  MarktWare w;
  // The entry is compared byte by byte below, and the builder sends unread bytes as zeros, so
  // leftovers in w would make the comparison fail.
  memset(&w, 0, sizeof w);
  w.ObjProt = 468;
  w.Price = 12.5f;
  int s = cm_RequestSetMarketGood(&w, 3);
  ASSERT_GE(s, 0);
  // The town takes one byte at 16 and the entry starts at 17, which leaves it 145 - 17 = 128
  // bytes.
  EXPECT_EQ(+cm_OutRecords[s].Length, 145);
  EXPECT_EQ(cm_GetU8(&cm_OutRecords[s], 16), 3);
  EXPECT_EQ(memcmp(cm_Bytes(&cm_OutRecords[s]) + 17, &w, sizeof w), 0);
}

// The combat builders carry the id of the cutscene running here, -1
// outside one.
TEST_F(RequestTest, CombatRecordsCarryTheRunningCutscene) {
  uint8_t rec[44] = {};
  CutsceneEntry running;
  memset(&running, 0, sizeof running);
  running.id = 77;
  for (int32_t want : {-1, 77}) {
    cut_Current = want == -1 ? nullptr : &running;
    int a = cm_RequestSetCutOrder(1, rec);
    int b = cm_RequestCombatUnitUpdate(1, rec);
    int c = cm_RequestCombatAction(1, 2, rec);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0) << want;
    EXPECT_EQ(cm_GetI32(&cm_OutRecords[a], 64), want);
    EXPECT_EQ(cm_GetI32(&cm_OutRecords[b], 64), want);
    EXPECT_EQ(cm_GetI32(&cm_OutRecords[c], 16), want);
  }
  // The pointer refers to a local entry and would dangle once this test returns.
  cut_Current = nullptr;
}

// Builders whose fields come from modules that cannot answer yet refuse and
// post nothing; each names what it lacked.
TEST_F(RequestTest, BuildersRefuseWhileTheirSourceCannotAnswer) {
  uint8_t rec[64] = {};
  GebaeudeInst* work = gm_CreateGebaeude(23, GM_NO_SLOT);
  ASSERT_NE(work, nullptr);
  int32_t work_id = work->GebID;
  struct Case {
    const char* source;
    std::function<int()> request;
  } cases[] = {
      {"he_GetActionSend", [] { return cm_RequestSetHE(1, 5); }},
  };
  for (const Case& c : cases) {
    // Empties the last message, so that a name found below comes from this request and not from an
    // earlier one.
    err_Message("");
    EXPECT_EQ(c.request(), -1) << c.source;
    EXPECT_EQ(cm_OutgoingCount(), 0) << c.source;
    EXPECT_NE(strstr(err_LastMessage(), c.source), nullptr) << c.source << ": " << err_LastMessage();
  }
  (void)rec;
  // Without the workplace nothing is asked.
  (void)work_id;
  err_Message("");
  EXPECT_EQ(cm_RequestEmployChr(987654, 1, 3, 0), -1);
  EXPECT_EQ(strstr(err_LastMessage(), "sim_"), nullptr);
}

// The opinion command carries the computer players' scale of the
// difficulty: the level and level / 16 + 0.5.
TEST_F(RequestTest, OpinionCommandsCarryTheDifficultyScale) {
  ai_OpinionScale[0] = 3.0f;
  // For level 3 this is 3 / 16 + 0.5 = 0.6875, the value expected from the record.
  ai_OpinionScale[1] = 3.0f * 0.0625f + 0.5f;
  // The executor is a lambda without captures, so it can hand values back only through statics.
  // They are reset before use because they would survive a repeated run.
  static float s_scale;
  static int32_t s_level;
  s_scale = 0;
  s_level = -1;
  cm_SetExecutor(27, [](cm_Command* c, cm_RequestState* st) {
    // The order is the reverse of ai_OpinionScale: the scale comes first, as a float at 32, then
    // the level as an integer at 36.
    memcpy(&s_scale, cm_Bytes(c) + 32, 4);
    s_level = cm_GetI32(c, 36);
    cm_Done(st, CM_RESULT_NONE, 0);
    return 0;
  });
  ASSERT_GE(cm_RequestChangeOpinion(1, 2, 5, 0), 0);
  Step();
  EXPECT_FLOAT_EQ(s_scale, 0.6875f);
  EXPECT_EQ(s_level, 3);
}

TEST_F(RequestTest, ClockPostsOnlyALaterOrEarlierTimeNotTheSame) {
  GameTime same = gm_Now;
  EXPECT_EQ(cm_RequestSetTime(&same), -1);
  GameTime later = gm_Now;
  gm_AddTime(&later, 0, 30, 0);
  int s = cm_RequestSetTime(&later);
  ASSERT_GE(s, 0);
  EXPECT_EQ(+cm_OutRecords[s].Length, 30);
  EXPECT_EQ(memcmp(cm_OutRecords[s].Body, &later, sizeof later), 0);
  EXPECT_EQ(cm_RequestSetTime(nullptr), -1);
}

// System message 2 ends the town phase and tells this machine whether it
// drives the shared events.
TEST_F(RequestTest, RoundOverTellsThisMachineWhetherItDrives) {
  struct Case {
    uint32_t before;
    int32_t value;
    // A value other than 0 sets bit 8 and clears bit 16, 0 does the opposite, and the remaining
    // bits stay. So 1 + 4 + 16 with value 1 becomes 1 + 4 + 8, and 5 counts like 1.
    uint32_t after;
  } cases[] = {
      {1 | 4 | 16, 1, 1 | 4 | 8}, {4 | 8, 0, 4 | 16}, {4 | 8, 5, 4 | 8}, {0, 0, 16},
  };
  for (const Case& c : cases) {
    cm_NetGameFlags = c.before;
    cm_RoundOver = 0;
    uint8_t v[4];
    nt_SetI32(v, c.value);
    int s = cm_RequestSysMessage(2, v, sizeof v);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
    EXPECT_EQ(cm_NetGameFlags, c.after) << c.before << " " << c.value;
    EXPECT_EQ(cm_RoundOver, 1);
  }
  cm_NetGameFlags = 0;
  cm_RoundOver = 0;
}

// System message 18 is what changes the game speed on every machine: the
// builders ask for a level, the executor stores it with its clock value.
TEST_F(RequestTest, GameSpeedChangesWhenItsMessageRuns) {
  // Two steps up from the start level reach the top: each request compares
  // with the level the previous message stored.
  ASSERT_GE(cm_RequestFaster(), 0);
  // Until the message has run the level is still 2, and a second request would ask for 3 again
  // instead of 4.
  Step();
  ASSERT_GE(cm_RequestFaster(), 0);
  Step();
  EXPECT_EQ(cm_GetGameSpeed(), 4);
  EXPECT_EQ(cm_GameSpeed, cm_GameSpeedValues[4]);
  EXPECT_EQ(cm_RequestFaster(), -1);
  // Levels as they may arrive from the wire.
  struct Case {
    int32_t sent;
    int32_t level;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {7, 4}, {-1, 4}, {INT32_MIN, 4}};
  // Written out here instead of read from cm_GameSpeedValues, so a changed table entry is noticed.
  // A higher level has a smaller clock value.
  const int32_t values[5] = {1155, 937, 770, 577, 385};
  for (const Case& c : cases) {
    // Starts from a level other than the expected one, otherwise a message without effect would
    // pass.
    cm_GameSpeedLevel = c.sent == 0 ? 2 : 0;
    uint8_t v[4];
    nt_SetI32(v, c.sent);
    // Posts the message directly, past the limit in cm_RequestGameSpeed(), so the executor itself
    // has to turn 7, -1 and INT32_MIN into 4 before the level can index the table.
    int s = cm_RequestSysMessage(18, v, sizeof v);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_DONE) << c.sent;
    EXPECT_EQ(cm_GetGameSpeed(), c.level) << c.sent;
    EXPECT_EQ(cm_GameSpeed, values[c.level]) << c.sent;
  }
}
