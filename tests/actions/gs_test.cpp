// Laws change only by command 70; crimes lapse by their law's limitation,
// bound crimes wait for their trial, and the savegame section keeps both.
#include <memory>

#include "actions_fixture.h"
#include "err.h"
#include "he_fio.h"
#include "ls.h"
#include "test_util.h"
#include "txt.h"
#include "vfs.h"

namespace {

// Drives the law, crime and evidence tables and checks their state after each change. Law changes
// and new crimes go through requests that post a command: nothing changes until Step() runs it,
// and the request handle then gives the state and result. Evidence, trial binding and the release
// of a dead offender's crimes act on the tables directly, without a Step(). A crime needs a value
// that breaks its law, so tests that commit one first set that law's value. Loading a section has
// two phases: a read that leaves the running tables alone, then a commit that replaces them.
class LawTest : public ActionTest {};

TEST_F(LawTest, ValuesAreClampedBeforeTheyAreSentAndSetByTheCommand) {
  struct Case {
    int law;
    // Law 8 asked for 20 ends at 18 and asked for 3 ends at 8, while 12 passes unchanged; law 13
    // stops 30 at 25.
    int32_t asked, sent;
  } cases[] = {{8, 20, 18}, {8, 3, 8}, {8, 12, 12}, {2, 1, 1}, {13, 30, 25}};
  PlayerRecord& p = Person(1);
  for (const Case& c : cases) {
    int32_t before = he_GetGesetz(c.law);
    int s = gs_RequestSetGesetz(&p, c.law, +c.asked);
    ASSERT_GE(s, 0);
    EXPECT_EQ(he_GetGesetz(c.law), before) << "not before the command runs";
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
    EXPECT_EQ(he_GetGesetz(c.law), +c.sent) << c.law << " " << c.asked;
  }
  // Valid law numbers run from 0 to 25, so 26 and -1 are the nearest ones outside. The request
  // itself refuses them with -1, and there is no command to step.
  EXPECT_EQ(gs_RequestSetGesetz(&p, 26, 1), -1);
  EXPECT_EQ(gs_RequestSetGesetz(&p, -1, 1), -1);
}

TEST_F(LawTest, ACommandWithAnUnknownLawOrAValueOutOfRangeChangesNothing) {
  struct Case {
    int32_t law;
    uint8_t value;
  } cases[] = {{26, 0}, {-5, 0}, {1000, 1}, {8, 40}, {3, 2}};
  for (const Case& c : cases) {
    // The command is built by hand because gs_RequestSetGesetz() would clamp the value or refuse
    // the law first. This way the executor has to do its own range checks.
    cm_Command cmd = Blank(70);
    cm_SetI32(&cmd, 16, +c.law);
    cm_SetI32(&cmd, 20, -1);
    cm_Bytes(&cmd)[24] = c.value;
    int s = cm_PostCommand(&cmd);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << c.law;
  }
  // 10 and 0 are the values these two laws start the test with, so the refused 40 and 2 left no
  // trace.
  EXPECT_EQ(he_GetGesetz(8), 10);
  EXPECT_EQ(he_GetGesetz(3), 0);
}

TEST_F(LawTest, BreachTestsFollowTheLawsValue) {
  // Law 2 (test 7): any other value breaks it, except while it stands at 2.
  gs_Gesetze[2].value = 0;
  EXPECT_TRUE(gs_IsBreach(2, 1));
  EXPECT_FALSE(gs_IsBreach(2, 0));
  gs_Gesetze[2].value = 2;
  EXPECT_FALSE(gs_IsBreach(2, 0));
  EXPECT_FALSE(gs_IsBreach(2, 1));
  // Test 0 laws (the tax laws among them) cannot be broken at all.
  for (int law : {1, 5, 8, 9, 10, 11, 12})
    for (int v : {-100, 0, 1, 10, 100}) EXPECT_FALSE(gs_IsBreach(law, v)) << law << " " << v;
  // Law 13 (test 5): a value above the law's.
  EXPECT_TRUE(gs_IsBreach(13, 17));
  // The comparison is strict: 17 breaks the law and 16 does not, which holds only while law 13
  // stands at 16. The test relies on that starting value and does not set it.
  EXPECT_FALSE(gs_IsBreach(13, 16));
  // Law 20 (test 1): equal to the value.
  EXPECT_TRUE(gs_IsBreach(20, 1));
  EXPECT_FALSE(gs_IsBreach(20, 0));
  Gesetz g;
  EXPECT_EQ(gs_GetGesetz(26, &g), 0);
  // An ASSERT, because g has no initial value and its fields may be read only after a successful
  // call.
  ASSERT_EQ(gs_GetGesetz(13, &g), 1);
  EXPECT_EQ(+g.severity, 3);
  EXPECT_EQ(+g.limitation, 10);
  EXPECT_EQ(+g.office, 16);
}

class CrimeTest : public ActionTest {
 protected:
  // A crime of the law through the whole road: commit, command 34.
  int32_t Commit(int law, int32_t value, const PlayerRecord& offender, const PlayerRecord& victim) {
    int s = gs_CommitStraftat(law, value, offender.PlayerID, victim.PlayerID, -1);
    // A negative handle means the request was refused before any command was posted, for example
    // when the value does not break the law.
    if (s < 0) return -1;
    Step();
    // The request's result is the new crime's id. A command that fails gives -1 too, so callers
    // see one failure value and test for an id above 0.
    return cm_GetRequestState(s) == CM_DONE ? cm_GetRequestResult(s) : -1;
  }
  void RoundTransition() {
    gs_UpdateStraftaten();
    Step();
  }
};

TEST_F(CrimeTest, ACrimeLapsesAtTheTransitionItsLimitationCounts) {
  PlayerRecord& offender = Person(1);
  PlayerRecord& victim = Person(1);
  gs_Gesetze[3].value = 1;  // test 1: a value equal to the law's breaks it
  // The law stands at 1 and its test is equality, so value 0 is no breach and Commit() returns -1.
  EXPECT_EQ(Commit(3, 0, offender, victim), -1) << "no breach, no crime";
  int32_t st = Commit(3, 1, offender, victim);
  ASSERT_GT(st, 0);
  EXPECT_EQ(gs_CountOpenStraftaten(offender.PlayerID), 1);
  // One open crime gives a sum of 2, so a single breach of law 3 weighs 2.
  EXPECT_EQ(gs_SumSchwere(offender.PlayerID), 2);
  for (int round = 1; round <= 5; ++round) {
    RoundTransition();
    EXPECT_NE(gs_FindStraftat(st), nullptr) << "still open after transition " << round;
  }
  RoundTransition();
  EXPECT_EQ(gs_FindStraftat(st), nullptr) << "gone at the sixth transition";
  EXPECT_EQ(gs_CountOpenStraftaten(offender.PlayerID), 0);
}

TEST_F(CrimeTest, ABoundCrimeWaitsForItsTrialAndEvidenceGoesWithTheCrime) {
  PlayerRecord& offender = Person(1);
  PlayerRecord& victim = Person(1);
  PlayerRecord& witness = Person(1);
  gs_Gesetze[3].value = 1;
  int32_t st = Commit(3, 1, offender, victim);
  ASSERT_GT(st, 0);
  ASSERT_EQ(gs_AddBeweis(st, witness.PlayerID), 1);
  EXPECT_EQ(gs_AddBeweis(st, witness.PlayerID), 0) << "one pair per holder and crime";
  int32_t offenders[GS_LIST];
  int counts[GS_LIST];
  // The list is asked for by the witness's slot, while evidence is stored under his PlayerID;
  // mixing the two up would find nothing or another person.
  ASSERT_EQ(gs_ListAccusable(offenders, counts, witness.Slot), 1);
  EXPECT_EQ(offenders[0], +offender.PlayerID);
  EXPECT_EQ(counts[0], 1);
  // A trial action binds it (command 60 through its executor side).
  Handlung* trial = Made(Create(Request(HE_HISTORIE)));
  ASSERT_NE(trial, nullptr);
  EXPECT_EQ(gs_SetStraftatenHE(witness.PlayerID, offender.PlayerID, trial->Id, 1), 1);
  // Eight transitions are more than the six after which an unbound crime of this law is gone, so
  // only the binding can have kept it.
  for (int round = 0; round < 8; ++round) RoundTransition();
  ASSERT_NE(gs_FindStraftat(st), nullptr) << "a bound crime does not lapse";
  int idx[GS_LIST];
  EXPECT_EQ(gs_ListStraftatenOfHE(trial->Id, idx), 1);
  // Its trial action ends: the next transition closes it by force, and
  // every pair of evidence of it goes.
  he_Free(trial);
  RoundTransition();
  EXPECT_EQ(gs_FindStraftat(st), nullptr);
  EXPECT_EQ(gs_FindBeweis(witness.PlayerID, st), -1);
  EXPECT_EQ(gs_CloseStraftat(st, 1), 3) << "an unknown crime";
}

TEST_F(CrimeTest, TheCurrentPlayerIsToldWhenHisEvidenceLapses) {
  PlayerRecord& offender = Person(1);
  PlayerRecord& victim = Person(1);
  PlayerRecord& me = Person(6);
  gs_Gesetze[3].value = 1;
  int32_t st = Commit(3, 1, offender, victim);
  ASSERT_GT(st, 0);
  ASSERT_EQ(gs_AddBeweis(st, me.PlayerID), 1);
  Straftat* s = gs_FindStraftat(st);
  // Shortens the limitation on the record itself, so that one transition is enough instead of six.
  s->limitation = 1;
  // Cleared after the setup, so that the check below sees only what the lapse posts.
  msg_LastPosted = 0;
  RoundTransition();
  EXPECT_EQ(gs_FindStraftat(st), nullptr);
  EXPECT_EQ(msg_LastPosted, 1);
  // The message box is itself an action made by a command, so it can be found only after this
  // step.
  Step();
  EXPECT_NE(he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_OWNERSLOT, static_cast<int>(me.Slot)), nullptr);
}

// A dead offender's crimes and their evidence go at once; the local human
// player who held evidence is told, the other holders are not; the dead
// man's crimes no longer keep their victims.
TEST_F(CrimeTest, AnOffendersDeathFreesHisCrimesAndTheirEvidence) {
  PlayerRecord& offender = Person(1);
  PlayerRecord& victim = Person(1);
  PlayerRecord& witness = Person(1);
  PlayerRecord& me = Person(6);
  PlayerRecord& other_offender = Person(1);
  gs_Gesetze[3].value = 1;
  // Crimes a and b share the offender but not the victim, and c shares the victim but not the
  // offender. This shows that the release goes by offender alone.
  int32_t a = Commit(3, 1, offender, victim);
  int32_t b = Commit(3, 1, offender, witness);
  int32_t c = Commit(3, 1, other_offender, victim);
  ASSERT_TRUE(a > 0 && b > 0 && c > 0);
  ASSERT_EQ(gs_AddBeweis(a, me.PlayerID), 1);
  ASSERT_EQ(gs_AddBeweis(b, witness.PlayerID), 1);
  ASSERT_EQ(gs_AddBeweis(c, me.PlayerID), 1);
  EXPECT_EQ(he_IsCrimeVictim(victim.PlayerID), 1);
  EXPECT_EQ(he_IsCrimeVictim(witness.PlayerID), 1);
  EXPECT_EQ(he_IsCrimeVictim(me.PlayerID), 0);
  msg_LastPosted = 0;
  EXPECT_EQ(he_ReleaseCrimesOfOffender(offender.PlayerID), 0);
  // There is no Step() before these checks: the release has to take effect within the call.
  EXPECT_EQ(gs_FindStraftat(a), nullptr);
  EXPECT_EQ(gs_FindStraftat(b), nullptr);
  EXPECT_NE(gs_FindStraftat(c), nullptr) << "another offender's crime stays";
  EXPECT_EQ(gs_FindBeweis(me.PlayerID, a), -1);
  EXPECT_EQ(gs_FindBeweis(witness.PlayerID, b), -1);
  EXPECT_GE(gs_FindBeweis(me.PlayerID, c), 0);
  EXPECT_EQ(msg_LastPosted, 1) << "one message to the local player";
  EXPECT_EQ(he_IsCrimeVictim(witness.PlayerID), 0) << "his only crime went with the offender";
  EXPECT_EQ(he_IsCrimeVictim(victim.PlayerID), 1) << "still the victim of the other";
  // A dead local player is not told about his own crimes.
  PlayerRecord& me_victim = Person(1);
  // Here the local player is both offender and holder of the evidence, the one case in which
  // losing it must stay silent.
  int32_t d = Commit(3, 1, me, me_victim);
  ASSERT_GT(d, 0);
  ASSERT_EQ(gs_AddBeweis(d, me.PlayerID), 1);
  msg_LastPosted = 0;
  he_ReleaseCrimesOfOffender(me.PlayerID);
  EXPECT_EQ(gs_FindStraftat(d), nullptr);
  EXPECT_EQ(msg_LastPosted, 0);
}

TEST_F(CrimeTest, TheSectionRoundTripsAndRefusesDamagedCounts) {
  PlayerRecord& offender = Person(1);
  PlayerRecord& victim = Person(1);
  gs_Gesetze[3].value = 1;
  int32_t st = Commit(3, 1, offender, victim);
  ASSERT_GT(st, 0);
  gs_AddBeweis(st, +victim.PlayerID);
  // 17 differs from the law's starting value of 10, so finding it after the load proves that the
  // law values travel in the section.
  gs_Gesetze[8].value = 17;
  TempDir root;
  ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
  const char* path = "gs_section.bin";
  t_vfs_file* f = vfs_Tfopen(path, "wbn", vfs_root);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gs_SaveStraftaten(f), 1);
  vfs_fclose(f);
  // Copied by value, because the pointer leads into the table that gs_Init() clears next.
  Straftat saved = *gs_FindStraftat(st);
  gs_Init();
  f = vfs_Tfopen(path, "rb", vfs_root);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gs_LoadStraftaten(f), 1);
  vfs_fclose(f);
  EXPECT_EQ(gs_FindStraftat(st), nullptr) << "nothing changes before the commit";
  gs_CommitStraftaten();
  Straftat* back = gs_FindStraftat(st);
  ASSERT_NE(back, nullptr);
  // 41 is the number of bytes one crime record takes in the section.
  EXPECT_EQ(memcmp(back, &saved, 41), 0);
  EXPECT_EQ(he_GetGesetz(8), 17);
  EXPECT_GE(gs_FindBeweis(victim.PlayerID, st), 0);
  // Damaged files: a law count that is not 26, a crime count past the table,
  // a law index past the laws, a short file.
  struct Case {
    const char* what;
    // The words follow the section's order: law count, law values, crime counter, crime count. In
    // the second case 5 is therefore the counter and 513 the count that must be refused.
    std::vector<int32_t> words;
  } cases[] = {
      {"27 laws", {27}},
      {"too many crimes", {26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 513, 0}},
      {"a short file", {26, 2, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> copy = c.words;
    f = vfs_OpenMemory(copy.data(), static_cast<uint32_t>(copy.size() * 4), "rb");
    ASSERT_NE(f, nullptr);
    // Empties the last message, so that the text found below must come from this load and not from
    // the case before.
    err_Message("");
    EXPECT_EQ(gs_LoadStraftaten(f), 0) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), "gs_LoadStraftaten()"), nullptr) << c.what;
    vfs_fclose(f);
  }
  EXPECT_NE(gs_FindStraftat(st), nullptr) << "a failed read leaves the running tables";
  vfs_Close(0);
}

TEST_F(CrimeTest, AnOldSectionHoldsTheWholeTablesAndACrimeNeedsItsLaw) {
  // Before 0x10041 the section has no counts: 128 records and 512 pairs,
  // free ones among them.
  std::string d;
  auto i32 = [&](int32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
  i32(26);
  for (int i = 0; i < 26; ++i) i32(gs_Gesetze[i].value);
  i32(9);
  for (int i = 0; i < 128; ++i) {
    Straftat s{};
    // Only record 5 is in use, with id 9; the other 127 are free and must be skipped by the load.
    s.st_id = i == 5 ? 9 : -1;
    s.victim = s.offender = -1;
    s.law = 3;
    s.state = i == 5 ? 1 : 0;
    d.append(reinterpret_cast<const char*>(&s), 41);
  }
  for (int i = 0; i < 512; ++i) {
    // The first pair says that holder 1234 has evidence of crime 9; the remaining 511 are free.
    i32(i == 0 ? 1234 : -1);
    i32(i == 0 ? 9 : -1);
  }
  uint32_t saved = ls_Version;
  // The loader picks the layout by this global version. 0x10040 is the last value before the
  // counts came in, and the old value is put back right after the read.
  ls_Version = 0x10040;
  t_vfs_file* f = vfs_OpenMemory(d.data(), static_cast<uint32_t>(d.size()), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gs_LoadStraftaten(f), 1) << err_LastMessage();
  vfs_fclose(f);
  ls_Version = saved;
  gs_CommitStraftaten();
  EXPECT_EQ(gs_StraftatCounter, 9);
  // The record was sixth in the file but lands at index 0, so a crime must be looked up by its id
  // and not by its old position.
  EXPECT_EQ(gs_FindStraftatIndex(9), 0) << "the crimes are read into the first records";
  EXPECT_EQ(gs_FindBeweis(1234, 9), 0);
  int used = 0;
  for (const Straftat& s : gs_Straftaten) used += gs_InUse(s);
  EXPECT_EQ(used, 1);
  // Command 34 for a law past the table is refused.
  cm_Command c = Blank(34);
  // Byte 44 carries the law, and 26 is the first number past the table.
  cm_Bytes(&c)[44] = 26;
  cm_SetI32(&c, 53, 1);
  int s = cm_PostCommand(&c);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_EQ(used, 1);
}

TEST_F(CrimeTest, CrimeTextsTakeTheirArgumentsInTheLawsOrder) {
  static const char* saved[3];
  const int ids[3] = {4173, 4232, 4273};
  // The text table is global, so the three replaced pointers are kept here and put back at the
  // end; otherwise later tests would read these short formats.
  for (int i = 0; i < 3; ++i) saved[i] = txt_Texts[ids[i]];
  txt_Texts[4173] = "T3";
  txt_Texts[4232] = "V=%i";
  txt_Texts[4273] = "V=%i P=%s";
  PlayerRecord& victim = Person(1);
  Straftat s{};
  s.victim = victim.PlayerID;
  s.place = -1;
  char out[128];
  s.law = 3;
  EXPECT_EQ(gs_GetStraftatText(out, sizeof out, &s, 0), 1);
  EXPECT_STREQ(out, "T3") << "form 0 takes t + 1";
  s.law = 15;
  gs_GetStraftatText(out, sizeof out, &s, 2);
  // The record stores the victim's PlayerID, but the text receives his slot, so the id is resolved
  // to a person first.
  EXPECT_EQ(std::string(out), "V=" + std::to_string(victim.Slot)) << "form 2 takes t, victim first";
  s.law = 8;
  // Law 8 cannot be broken and has no crime text: the call returns 0 yet still fills the buffer
  // with a fallback sentence.
  EXPECT_EQ(gs_GetStraftatText(out, sizeof out, &s, 0), 0);
  EXPECT_STREQ(out, "Hm, das ist doch nicht verboten");
  // A law number past the table must be refused with 0 before it is used as an index.
  s.law = 40;
  EXPECT_EQ(gs_GetStraftatText(out, sizeof out, &s, 0), 0);
  for (int i = 0; i < 3; ++i) txt_Texts[ids[i]] = saved[i];
}

}  // namespace
