// The person, opinion, crime and office commands loop back and change the
// model as posted; refusals leave it as it was.
#include "cm_fixture.h"
#include "gm_relations.h"
#include "gs.h"
#include "he.h"
#include "tb.h"

namespace {

// Makes three persons per test and posts commands that name them by id, while the checks read
// their records by slot. Run and RunCommand post, step once and return the request's state; they
// leave the request in last, from which a test then reads the result and its kind. Opinion, Crime
// and Employ lay out the commands whose fields are more than a row of int32 values.
class PersonTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The crime table and its counter are global, so they are cleared here; the first crime of a
    // test then gets id 1.
    gs_ResetStraftaten();
    for (int i = 0; i < 3; ++i) {
      slot[i] = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
      ASSERT_NE(slot[i], GM_NO_SLOT);
      id[i] = gm_Players[slot[i]].PlayerID;
    }
  }
  PlayerRecord& P(int i) { return gm_Players[slot[i]]; }
  // Posts a command with int32 values from offset 16 on and runs it; its state.
  int Run(int cmd_id, std::initializer_list<int32_t> values) {
    cm_Command c = Blank(cmd_id);
    int at = 16;
    // Each value moves the offset on by 4, so three values land at bytes 16, 20 and 24. Bytes that
    // are not given stay zero.
    for (int32_t v : values) cm_SetI32(&c, at, v), at += 4;
    return RunCommand(c);
  }
  int RunCommand(const cm_Command& c) {
    last = cm_PostCommand(&c);
    Step();
    return cm_GetRequestState(last);
  }
  static cm_Command Opinion(int32_t a, int32_t b, int32_t delta, int32_t mode, int32_t level = 0) {
    cm_Command c = Blank(27);
    cm_SetI32(&c, 16, a);
    cm_SetI32(&c, 20, b);
    cm_SetI32(&c, 24, delta);
    cm_SetI32(&c, 28, mode);
    float scale = 0.5f;
    int32_t bits;
    // The scale travels as the bit pattern of a float in an int32 field; a cast would turn 0.5
    // into 0.
    memcpy(&bits, &scale, 4);
    cm_SetI32(&c, 32, bits);
    cm_SetI32(&c, 36, level);
    return c;
  }
  static cm_Command Crime(int32_t victim, int32_t offender, int law, int32_t place) {
    cm_Command c = Blank(34);
    // The crime record starts at byte 16 of the command and is not aligned, so the victim at 34 is
    // byte 18 of the record. The int32 fields after the law byte begin at odd offsets.
    cm_SetI32(&c, 34, victim);
    cm_SetI32(&c, 38, offender);
    cm_Bytes(&c)[44] = static_cast<uint8_t>(law);
    cm_SetI32(&c, 45, 700);
    cm_SetI32(&c, 49, place);
    cm_SetI32(&c, 53, 1);
    return c;
  }
  uint16_t slot[3] = {};
  int32_t id[3] = {};
  int last = -1;
};

TEST_F(PersonTest, OpinionCommandAppliesItsModeOnEveryMachine) {
  gm_Opinion[slot[0]][slot[1]] = 100;
  EXPECT_EQ(RunCommand(Opinion(id[0], id[1], 100, GM_OPINION_ADD)), CM_DONE);
  // 100 + 100 stops at 127, the top of a signed byte, instead of wrapping to a negative opinion.
  EXPECT_EQ(gm_Opinion[slot[0]][slot[1]], 127);
  gm_Opinion[slot[0]][slot[1]] = 10;
  gm_OpinionMemory[slot[0]][slot[1]] = 0;
  EXPECT_EQ(RunCommand(Opinion(id[0], id[1], 20, GM_OPINION_REMEMBER)), CM_DONE);
  EXPECT_EQ(gm_Opinion[slot[0]][slot[1]], 30);
  // The opinion becomes 10 + 20 = 30, and the memory holds 15, which is that new value times the
  // scale of 0.5.
  EXPECT_EQ(gm_OpinionMemory[slot[0]][slot[1]], 15);
  // The placeholder of the last created person resolves.
  gm_LastCreated.person = id[2];
  gm_Opinion[slot[0]][slot[2]] = 0;
  EXPECT_EQ(RunCommand(Opinion(id[0], GM_LAST_PERSON, -5, GM_OPINION_ADD)), CM_DONE);
  EXPECT_EQ(gm_Opinion[slot[0]][slot[2]], -5);
  // Decay ignores the ids and takes the level of the command.
  gm_Opinion[slot[1]][slot[2]] = 71;
  EXPECT_EQ(RunCommand(Opinion(-1, -1, 0, GM_OPINION_DECAY, 2)), CM_DONE);
  // At level 2 an opinion of 71 falls to 59.
  EXPECT_EQ(gm_Opinion[slot[1]][slot[2]], 59);
  // A missing person refuses.
  EXPECT_EQ(RunCommand(Opinion(id[0], 987654, 5, GM_OPINION_ADD)), CM_FAILED);
}

TEST_F(PersonTest, CrimeIsRecordedWithTheNextIdAndEvidenceFollows) {
  int32_t counter = 0;
  ASSERT_EQ(gs_GetLastStraftatId(&counter), 1);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(RunCommand(Crime(id[0], id[1], 7, -1)), CM_DONE);
  EXPECT_EQ(cm_GetRequestKind(last), CM_RESULT_STRAFTAT);
  int32_t st_id = cm_GetRequestResult(last);
  EXPECT_EQ(st_id, 1);
  Straftat* s = gs_FindStraftat(st_id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(int32_t{s->victim}, id[0]);
  EXPECT_EQ(int32_t{s->offender}, id[1]);
  EXPECT_EQ(int{s->law}, 7);
  EXPECT_EQ(int32_t{s->value}, 700);
  EXPECT_EQ(RunCommand(Crime(id[0], id[2], 3, -1)), CM_DONE);
  EXPECT_EQ(cm_GetRequestResult(last), 2);

  // Evidence: stored once per holder and crime, removed once.
  EXPECT_EQ(Run(36, {st_id, id[2]}), CM_DONE);
  EXPECT_GE(gs_FindBeweis(id[2], st_id), 0);
  // Posting the same evidence again still counts as done but adds no second entry, whereas a
  // second removal below fails.
  EXPECT_EQ(Run(36, {st_id, id[2]}), CM_DONE);
  int pairs = 0;
  for (const Beweis& b : gs_Beweise) pairs += b.owner == id[2] && b.st_id == st_id;
  EXPECT_EQ(pairs, 1);
  EXPECT_EQ(Run(37, {st_id, id[2], 0}), CM_DONE);
  EXPECT_EQ(gs_FindBeweis(id[2], st_id), -1);
  EXPECT_EQ(Run(37, {st_id, id[2], 0}), CM_FAILED);
}

TEST_F(PersonTest, FullCrimeTableRefusesWithoutUsingAnId) {
  // A nonzero st_id marks an entry as taken, so this loop leaves no room. Setting entry 17 back to
  // 0 frees just that one.
  for (int i = 0; i < GS_STRAFTATEN; ++i) gs_Straftaten[i].st_id = 1000 + i;
  gs_StraftatCounter = 5;
  EXPECT_EQ(RunCommand(Crime(id[0], id[1], 1, -1)), CM_FAILED);
  EXPECT_EQ(gs_StraftatCounter, 5);
  gs_Straftaten[17].st_id = 0;
  EXPECT_EQ(RunCommand(Crime(id[0], id[1], 1, -1)), CM_DONE);
  // The refusal left the counter at 5, so the next crime gets 6 and goes into the freed entry.
  EXPECT_EQ(int32_t{gs_Straftaten[17].st_id}, 6);
}

TEST_F(PersonTest, CrimeBuilderCarriesTheCounterTheOpenStateAndASeed) {
  gs_StraftatCounter = 41;
  uint8_t rec[45];
  // The even fill makes each field that the builder overwrites stand out from those it passes on.
  memset(rec, 0x11, sizeof rec);
  int s = cm_RequestAddStraftat(rec);
  ASSERT_GE(s, 0);
  // The request number also indexes the outgoing records, which lets the test look at the posted
  // bytes before Step runs them. The command carries the last used id, 41, and its execution gives
  // out 42.
  const cm_Command& out = cm_OutRecords[s];
  EXPECT_EQ(cm_GetI32(&out, 16), 41);
  EXPECT_EQ(cm_GetI32(&out, 53), 1);
  // The 45-byte record begins at byte 16, so its last byte is at 16 + 44 = 60.
  EXPECT_EQ(cm_GetU8(&out, 60), 0x11) << "the record's last byte stays";
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(cm_GetRequestResult(s), 42);
}

TEST_F(PersonTest, PointsJailTimeAndTalentsClampToTheirRanges) {
  // The ranges are 0 to 50 for command 90, 0 to 255 for 91 and 0 to 252 for 93. In the INT32_MAX
  // case 20 plus the delta does not fit an int32, and the result must still be 50.
  struct Case {
    int cmd;
    int32_t start, delta, expected;
  } cases[] = {
      {90, 45, 10, 50}, {90, 5, -10, 0}, {90, 20, INT32_MAX, 50},
      {91, 250, 10, 255}, {91, 3, -10, 0},
      {93, 250, 10, 252}, {93, 5, -10, 0},
  };
  for (const Case& c : cases) {
    PlayerRecord& p = P(0);
    if (c.cmd == 90) p.APLeft = c.start;
    if (c.cmd == 91) p.Kerker = static_cast<uint8_t>(c.start);
    if (c.cmd == 93) p.Talente[2] = static_cast<uint8_t>(c.start);
    // Command 93 has the talent index between the person and the delta, so its values are one
    // longer than those of 90 and 91.
    int state = c.cmd == 93 ? Run(93, {id[0], 2, c.delta}) : Run(c.cmd, {id[0], c.delta, 0});
    EXPECT_EQ(state, CM_DONE) << c.cmd;
    int32_t now = c.cmd == 90 ? p.APLeft : c.cmd == 91 ? p.Kerker : p.Talente[2];
    EXPECT_EQ(now, c.expected) << c.cmd << " " << c.start << " + " << c.delta;
  }
  // A talent index outside 0..4 and an unknown person refuse.
  EXPECT_EQ(Run(93, {id[0], 5, 1}), CM_FAILED);
  EXPECT_EQ(Run(93, {id[0], -1, 1}), CM_FAILED);
  EXPECT_EQ(Run(90, {987654, 1}), CM_FAILED);
}

TEST_F(PersonTest, ReleaseMarksThePersonDeadAndProfessionChanges) {
  EXPECT_EQ(Run(33, {id[1], 3}), CM_DONE);
  // The record stays readable in its slot after the release; only its Kind and Alive show that the
  // person is gone.
  EXPECT_EQ(int{P(1).Kind}, 15);
  EXPECT_EQ(int{P(1).Alive}, 0);
  EXPECT_EQ(Run(33, {987654, 3}), CM_FAILED);
  cm_Command c = Blank(72);
  cm_SetI32(&c, 16, id[0]);
  cm_Bytes(&c)[20] = 51;
  EXPECT_EQ(RunCommand(c), CM_DONE);
  EXPECT_EQ(int{P(0).Beruf}, 51);
}

TEST_F(PersonTest, ResidenceOfAFamilyHomeIsSet) {
  GebaeudeInst* home = gm_CreateGebaeude(4, GM_NO_SLOT);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(Run(57, {home->GebID, id[0]}), CM_DONE);
  EXPECT_EQ(gm_GetResidence(&P(0)), home);
  EXPECT_EQ(Run(57, {987654, id[0]}), CM_FAILED);
  EXPECT_EQ(Run(57, {home->GebID, 987654}), CM_FAILED);
  // Neither refusal may clear or replace the residence set before.
  EXPECT_EQ(gm_GetResidence(&P(0)), home);
}

// Stands outside the fixture and so cannot use its protected Blank; it clears the command itself.
// The worker id at 25 is unaligned, and bytes 31 to 34 stay zero.
cm_Command Employ(int32_t work, int32_t home, int playermode, int32_t worker, int klasse, int beruf,
                  int32_t seed) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = 61;
  cm_SetI32(&c, 16, work);
  cm_SetI32(&c, 20, home);
  cm_Bytes(&c)[24] = static_cast<uint8_t>(playermode);
  cm_SetI32(&c, 25, worker);
  cm_Bytes(&c)[29] = static_cast<uint8_t>(klasse);
  cm_Bytes(&c)[30] = static_cast<uint8_t>(beruf);
  cm_SetI32(&c, 35, seed);
  return c;
}

TEST_F(PersonTest, EmploymentArmsGuardsAndTakesTheWorkplacesValues) {
  GebaeudeInst* work = gm_CreateGebaeude(44, GM_NO_SLOT);
  ASSERT_NE(work, nullptr);
  work->Meister[0] = 11;
  work->Meister[1] = 22;
  work->Meister[2] = 33;
  work->Meister[3] = 44;
  work->Budget = 9999;
  // Of 0x2001 only bit 0 survives the employment, and the service time of 17 starts again at 0.
  P(0).Flags456 = 0x2001;
  P(0).Dienstzeit = 17;
  EXPECT_EQ(RunCommand(Employ(work->GebID, -1, 0, id[0], 19, 0, 12345)), CM_DONE);
  // Must be read directly after the command, before any later call can draw from the generator.
  uint32_t generator_after = RandomGetSeed();
  EXPECT_EQ(cm_GetRequestKind(last), CM_RESULT_PLAYER);
  EXPECT_EQ(cm_GetRequestResult(last), id[0]);
  PlayerRecord& w = P(0);
  EXPECT_EQ(gm_GetWorkplace(&w), work);
  EXPECT_EQ(int{w.ArbeiterKlasse}, 19);
  EXPECT_EQ(int{w.Kind}, 0);
  EXPECT_EQ(w.Flags456, 1u);
  EXPECT_EQ(w.Dienstzeit, 0);
  // With playermode 0 and no profession the worker takes the Meister values, so entry 1 is 22 and
  // not the budget of 9999.
  EXPECT_EQ(w.MeisterState[0], 11);
  EXPECT_EQ(w.MeisterState[1], 22);
  EXPECT_EQ(w.MeisterState[3], 44);
  ObjektInst* weapon = gm_FindFirstObjekt(gm_ListOf(&w), 1, GM_OK_PROT, 340);
  ASSERT_NE(weapon, nullptr) << "a guard class without a weapon gets one";
  // The generator was seeded from the command's seed (nothing drew after it
  // for a worker who exists), so every machine goes on from the same state.
  RandomSeed(12345);
  EXPECT_EQ(generator_after, RandomGetSeed());
  // A worker already employed is not taken again: a new person is made for
  // the job.
  int32_t live = gm_LivePlayers;
  EXPECT_EQ(RunCommand(Employ(work->GebID, -1, 0, id[0], 19, 0, 1)), CM_DONE);
  EXPECT_EQ(gm_LivePlayers, live + 1);
  EXPECT_EQ(gm_GetWorkplace(&w), work);
  // Another class gives the weapon up; a profession takes the master's budget.
  GebaeudeInst* other = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(other, nullptr);
  other->Budget = 777;
  // Clearing the workplace makes the worker free again. Without this the command would create
  // another person, as it just did, and the checks on w would fail.
  w.Arbeitsplatz = 0;
  EXPECT_EQ(RunCommand(Employ(other->GebID, -1, 1, id[0], 17, 51, 2)), CM_DONE);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(&w), 1, GM_OK_PROT, 340), nullptr);
  // With profession 51 the same entry that held 22 now takes the workplace's budget.
  EXPECT_EQ(w.MeisterState[1], 777);
  EXPECT_EQ(int{w.Beruf}, 51);
  EXPECT_EQ(int{w.Kind}, 1);
  EXPECT_EQ(RunCommand(Employ(987654, -1, 1, id[1], 17, 51, 2)), CM_FAILED);
}

TEST_F(PersonTest, EmploymentAndVisitorBuildersSetTheirSeeds) {
  // Two visitors posted one after the other carry different seeds drawn by
  // the poster, never left as zero by accident of the record.
  GebaeudeInst* g = gm_CreateGebaeude(3, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  int a = cm_RequestCreateVisitor(0, g->GebID, -1, 0, 0, 0, "Gast");
  int b = cm_RequestCreateVisitor(0, g->GebID, -1, 0, 0, 0, "Gast");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The seeds at byte 35 are compared in the outgoing records before Step. Everything else in the
  // two calls is the same, so only a fresh draw can make them differ.
  EXPECT_NE(cm_GetI32(&cm_OutRecords[a], 35), cm_GetI32(&cm_OutRecords[b], 35));
  Step();
  ASSERT_EQ(cm_GetRequestState(b), CM_DONE);
  PlayerRecord* v = gm_GetPlayerById(cm_GetRequestResult(b));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(int{v->Kind}, 13);
  EXPECT_EQ(v->Arbeitsplatz, 0u);
  // The second visitor is posted last and so runs last, which makes it the last created person.
  EXPECT_EQ(gm_LastCreated.person, v->PlayerID);
}

TEST_F(PersonTest, VisitorGetsItsItemAndUnknownBuildingsRefuse) {
  GebaeudeInst* g = gm_CreateGebaeude(3, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  cm_Command c = Blank(73);
  cm_SetI32(&c, 23, g->GebID);
  cm_SetI32(&c, 27, -1);
  // The item prototype is a 16-bit field at 33, directly before the seed at 35.
  nt_SetU16(cm_Bytes(&c) + 33, 341);
  cm_SetI32(&c, 35, 99);
  EXPECT_EQ(RunCommand(c), CM_DONE);
  PlayerRecord* v = gm_GetPlayerById(cm_GetRequestResult(last));
  ASSERT_NE(v, nullptr);
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(v), 1, GM_OK_PROT, 341), nullptr);
  int live = gm_LivePlayers;
  cm_SetI32(&c, 23, 987654);
  EXPECT_EQ(RunCommand(c), CM_FAILED);
  nt_SetU16(cm_Bytes(&c) + 33, 60000);
  // The valid building is put back so that the prototype 60000 is the only reason left to refuse.
  cm_SetI32(&c, 23, g->GebID);
  EXPECT_EQ(RunCommand(c), CM_FAILED) << "an item prototype outside the table";
  // A refused command leaves no half-made visitor behind, whichever of the two fields was wrong.
  EXPECT_EQ(gm_LivePlayers, live);
}

TEST_F(PersonTest, LawNumbersOutsideTheTableAreRefusedBeforeUse) {
  // The law number is signed, so a check against the upper end alone would let -1 through.
  for (int32_t law : {-1, 26, 1000}) {
    // Emptying the last message keeps the text of an earlier round from satisfying the search
    // below.
    err_Message("");
    EXPECT_EQ(Run(70, {law, 1, 0}), CM_FAILED) << law;
    // The function's name in the message shows that the law command itself refused, not some
    // earlier stage.
    EXPECT_NE(strstr(err_LastMessage(), "cm_ExSetGesetz()"), nullptr) << err_LastMessage();
  }
}

}  // namespace
