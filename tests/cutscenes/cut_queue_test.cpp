// The Cutscene-Queue: allocation into free slots, finding and freeing,
// participants that join and leave, the next cutscene of the round
// transition, and the decision records of the running cutscene.
#include "cut_fixture.h"

namespace {

using QueueTest = CutTest;

// Ids start at 100 and slots at 0, so while the queue fills for the first time the entry in slot i
// has the id 100 + i.
TEST_F(QueueTest, AllocationFillsSlotsInOrderUntilTheQueueIsFull) {
  for (int i = 0; i < CUT_QUEUE; ++i) {
    CutsceneEntry* q = Alloc(Entry(CUT_DUELL, {1000 + i}));
    ASSERT_EQ(q, &cut_Queue[i]) << i;
    EXPECT_EQ(q->id, 100 + i) << "the counter's value, advanced by the caller";
    EXPECT_EQ(q->participants[0], 1000 + i);
  }
  EXPECT_EQ(cut_FindFreeEntry(), nullptr);
  EXPECT_EQ(Alloc(Entry(CUT_DUELL, {5})), nullptr) << "the 97th";
  // Freeing one entry makes the next allocation take its slot.
  ASSERT_EQ(cut_FreeCutscene(140), 1);
  // Id 140 was given to slot 40, now the only free one.
  EXPECT_EQ(cut_FindFreeEntry(), &cut_Queue[40]);
  CutsceneEntry* q = Alloc(Entry(CUT_TOD, {7}));
  EXPECT_EQ(q, &cut_Queue[40]);
  // The 96 entries took the ids 100 to 195. The refused allocation used up no id, so the next one
  // is 196.
  EXPECT_EQ(q->id, 196);
}

TEST_F(QueueTest, AllocationCopiesTheRecordAndMarksByte49OnlyWhenZero) {
  CutsceneEntry e = Entry(CUT_PROZESS, {11, 12, 13}, 0x93, 4711);
  e.seed = 77;
  e.parameter = 5;
  // A changing pattern, wrapping at 256 (37 * 7 = 259 is stored as 3), makes a shifted or
  // shortened copy show up in the comparison below.
  for (int i = 0; i < 152; ++i) e.type_data[i] = static_cast<uint8_t>(i * 7);
  e.id = 55555;  // the allocation gives its own id
  // Called directly instead of through the fixture's Alloc, so nothing advances cut_NextId, and
  // the second entry below is given the id 100 as well.
  CutsceneEntry* q = cut_AllocCutscene(&e);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->id, 100);
  EXPECT_EQ(cut_NextId, 100) << "the caller advances the counter";
  EXPECT_EQ(q->reserved49, 8);
  // Apart from the id and reserved49, the stored entry must equal the caller's record byte for
  // byte.
  CutsceneEntry expect = e;
  expect.id = 100;
  expect.reserved49 = 8;
  EXPECT_EQ(memcmp(q, &expect, sizeof expect), 0);
  e.reserved49 = 3;
  q = cut_AllocCutscene(&e);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->reserved49, 3);
}

TEST_F(QueueTest, AllocationRefusesEntriesTheQueueCannotHold) {
  // CUT_TYPES is the first number past the valid types, and 17 is one more than the participant
  // places, so both cases test the exact limit.
  CutsceneEntry bad_type = Entry(CUT_TYPES, {1});
  CutsceneEntry too_many = Entry(CUT_SITZUNG, {1});
  too_many.count = 17;
  struct Case {
    const char* what;
    const CutsceneEntry* e;
  } cases[] = {{"cutscene type 12", &bad_type}, {"17 participants", &too_many}, {"no entry", nullptr}};
  for (const Case& c : cases) {
    // Replaces the message of the previous case, so the text found below must come from this
    // refusal.
    err_Message("");
    EXPECT_EQ(cut_AllocCutscene(c.e), nullptr) << c.what;
    EXPECT_NE(strstr(err_LastMessage(), c.what), nullptr) << err_LastMessage();
  }
  EXPECT_EQ(cut_FindFreeEntry(), &cut_Queue[0]) << "nothing was taken";
}

TEST_F(QueueTest, FindNeedsParticipantsAndFreeClearsTheWholeEntry) {
  CutsceneEntry* a = Alloc(Entry(CUT_HOCHZEIT, {1, 2, 3}, 0x21, 9));
  CutsceneEntry* b = Alloc(Entry(CUT_GEBURT, {}));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cut_FindCutscene(100), a);
  EXPECT_EQ(cut_FindCutscene(101), nullptr) << "an entry with count 0 is never found";
  EXPECT_EQ(cut_FindCutscene(-1), nullptr) << "free slots are not found";
  // Everybody left, but the places are still counted.
  for (int32_t p : {1, 2, 3}) EXPECT_EQ(cut_RemoveParticipant(100, p), 1);
  // Leaving writes -1 into a place but does not lower the count, and the search goes by the count.
  // An entry everybody has left therefore stays in the queue until it is freed.
  EXPECT_EQ(cut_FindCutscene(100), a);

  // Freeing looks the entry up first, so an entry allocated with count 0 cannot be released by its
  // id.
  EXPECT_EQ(cut_FreeCutscene(101), 0) << "not found, so not freed";
  EXPECT_EQ(cut_FreeCutscene(100), 1);
  // A free slot is all zero except for the id -1. Its participant places therefore hold 0, not the
  // -1 that marks a place somebody left.
  CutsceneEntry free_slot;
  memset(&free_slot, 0, sizeof free_slot);
  free_slot.id = -1;
  EXPECT_EQ(memcmp(a, &free_slot, sizeof free_slot), 0);
  EXPECT_EQ(cut_FindCutscene(100), nullptr);
  EXPECT_EQ(cut_FreeCutscene(100), 0);
}

TEST_F(QueueTest, AddingAParticipantRefusesWithoutChange) {
  Alloc(Entry(CUT_SITZUNG, {1, 2}));
  CutsceneEntry full = Entry(CUT_SITZUNG, {});
  // Fills all 16 places with the persons 50 to 65. Person 99 is not among them, so the last
  // refusal below is for lack of room and not for a duplicate.
  for (int i = 0; i < 16; ++i) full.participants[full.count++] = 50 + i;
  Alloc(full);
  struct Case {
    const char* what;
    int32_t id, person;
  } cases[] = {{"no such entry", 999, 3}, {"already listed", 100, 2}, {"16 places used", 101, 99}};
  for (const Case& c : cases) {
    // Both entries are compared whole, so a refusal that had already raised the count or written a
    // place would be noticed.
    CutsceneEntry before[2] = {cut_Queue[0], cut_Queue[1]};
    EXPECT_EQ(cut_AddParticipant(c.id, c.person), 0) << c.what;
    EXPECT_EQ(memcmp(before, cut_Queue, sizeof before), 0) << c.what;
  }
  ASSERT_EQ(cut_AddParticipant(100, 3), 1);
  EXPECT_EQ(cut_Queue[0].count, 3);
  EXPECT_EQ(cut_Queue[0].participants[2], 3);
  // A place that was left stays counted: the newcomer goes behind it.
  ASSERT_EQ(cut_RemoveParticipant(100, 1), 1);
  // Coming back costs a second place: the count goes from 3 to 4 though only three persons are
  // listed. Leaving and joining again can thus use up the 16 places.
  EXPECT_EQ(cut_AddParticipant(100, 1), 1) << "no longer listed";
  EXPECT_EQ(cut_Queue[0].count, 4);
  EXPECT_EQ(cut_Queue[0].participants[0], -1);
  EXPECT_EQ(cut_Queue[0].participants[3], 1);
}

// The places must not move up when somebody leaves, because the decision records in cut_Infos are
// matched to participants by place.
TEST_F(QueueTest, RemovingKeepsThePlacesAndFreesTheRunningRecord) {
  CutsceneEntry* e = Alloc(Entry(CUT_PROZESS, {21, 22, 23}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(cut_RemoveParticipant(100, 22), 1);
  EXPECT_EQ(e->count, 3);
  EXPECT_EQ(e->participants[0], 21);
  EXPECT_EQ(e->participants[1], -1);
  EXPECT_EQ(e->participants[2], 23);
  // The result tells whether the entry exists, not whether the person was in it: 1 for an unlisted
  // person, 0 for an unknown id.
  EXPECT_EQ(cut_RemoveParticipant(100, 77), 1) << "not listed: nothing to do";
  EXPECT_EQ(cut_RemoveParticipant(555, 21), 0) << "no such entry";

  // While the entry is not the one being played, its records stay.
  ASSERT_EQ(cut_ResetCutInfos(e), 1);
  EXPECT_EQ(cut_RemoveParticipant(100, 21), 1);
  EXPECT_EQ(cut_Infos[0].participant, 21);
  // The running cutscene's round stops waiting for whoever leaves it.
  e->participants[0] = 21;
  // Removal touches the decision records only when the entry is cut_Current. From here on it
  // clears the record at the leaver's place, 2 for person 23, and leaves the others.
  cut_Current = e;
  EXPECT_EQ(cut_RemoveParticipant(100, 23), 1);
  EXPECT_EQ(cut_Infos[2].participant, -1);
  EXPECT_EQ(cut_Infos[0].participant, 21);
  EXPECT_EQ(e->participants[2], -1);
}

TEST_F(QueueTest, TheRoundTransitionTakesTheLowestIdFirst) {
  EXPECT_EQ(cut_NextReadyCutscene(), nullptr);
  // The counter is set by hand so that the order of ids differs from the order of slots: id 7 lies
  // in front of id 5, and a search that took the first fitting slot would fail.
  cut_NextId = 7;
  Alloc(Entry(CUT_HINRICHTUNG, {1}, CUT_F_ROUND_END));
  Alloc(Entry(CUT_HINRICHTUNG, {1}, 0));  // 8: the frame's dispatch plays it
  cut_NextId = 5;
  Alloc(Entry(CUT_HINRICHTUNG, {1}, CUT_F_ROUND_END));
  cut_NextId = 2;
  Alloc(Entry(CUT_HINRICHTUNG, {}, CUT_F_ROUND_END));  // no participants
  ASSERT_NE(cut_NextReadyCutscene(), nullptr);
  // Id 2 is lower but has no participants, and 8 lacks CUT_F_ROUND_END, so 5 comes first. Asking
  // does not take the entry out; the same one is returned until it is freed.
  EXPECT_EQ(cut_NextReadyCutscene()->id, 5);
  cut_FreeCutscene(5);
  EXPECT_EQ(cut_NextReadyCutscene()->id, 7);
  // Ids compare unsigned: a negative id comes after every positive one.
  cut_NextId = -3;
  // As an unsigned number -3 is 4294967293, far behind 7.
  Alloc(Entry(CUT_HINRICHTUNG, {1}, CUT_F_ROUND_END));
  EXPECT_EQ(cut_NextReadyCutscene()->id, 7);
  cut_FreeCutscene(7);
  EXPECT_EQ(cut_NextReadyCutscene()->id, -3);
}

TEST_F(QueueTest, FindByTargetMatchesTypeAndTargetOfEntriesWithParticipants) {
  Alloc(Entry(CUT_KAMPF, {}, 0, 300));                // 100: no participants
  Alloc(Entry(CUT_VERSTEIGERUNG, {1}, 0, 300));       // 101: another type
  CutsceneEntry* combat = Alloc(Entry(CUT_KAMPF, {1, 2}, 0, 300));
  Alloc(Entry(CUT_KAMPF, {3}, 0, 300));               // 103: found later
  // Entries 102 and 103 both match, and the one in the earlier slot is returned. Entry 100 lies
  // before them with the same type and target but is passed over for its count of 0.
  EXPECT_EQ(cut_FindCutsceneByTarget(CUT_KAMPF, 300), combat);
  EXPECT_EQ(cut_FindCutsceneByTarget(CUT_KAMPF, 301), nullptr);
  EXPECT_EQ(cut_FindCutsceneByTarget(CUT_DUELL, 300), nullptr);
}

TEST_F(QueueTest, AParticipantIsListedInTheCountedPlacesAndExists) {
  int32_t a = Person(), b = Person(), c = Person();
  // Three conditions are tried one at a time: the person is listed, the place lies within the
  // count, and the id belongs to an existing person. Only a meets all of them.
  CutsceneEntry e = Entry(CUT_DUELL, {a, 987654});
  e.participants[2] = b;  // beyond the count
  CutsceneEntry* q = Alloc(e);
  EXPECT_EQ(cut_IsParticipant(a, q), 1);
  EXPECT_EQ(cut_IsParticipant(987654, q), 0) << "listed, but no such person";
  EXPECT_EQ(cut_IsParticipant(b, q), 0) << "outside the counted places";
  EXPECT_EQ(cut_IsParticipant(c, q), 0);
  EXPECT_EQ(cut_IsParticipant(a, nullptr), 0);
}

TEST_F(QueueTest, ThePersonsCutsceneTypeIsThatOfTheCutsceneItIsBoundTo) {
  int32_t a = Person(), b = Person();
  CutsceneEntry* q = Alloc(Entry(CUT_TOD, {a}));
  // The type is reached in two steps, from the person's v520 to the queue entry with that id. The
  // participant list alone does not bind anybody.
  gm_GetPlayerById(a)->v520 = q->id;
  EXPECT_EQ(cut_FindCutsceneType(a), CUT_TOD);
  EXPECT_EQ(cut_FindCutsceneType(b), -1) << "bound to none";
  // An id left behind in v520 after its cutscene has gone gives -1, just as no binding does.
  gm_GetPlayerById(b)->v520 = 4444;
  EXPECT_EQ(cut_FindCutsceneType(b), -1) << "bound to a cutscene that is gone";
  EXPECT_EQ(cut_FindCutsceneType(987654), -1) << "no such person";
}

TEST_F(QueueTest, DecisionRecordsBelongToTheEntrysPlaces) {
  // Without an entry no record belongs to anybody; nobody's record is
  // not found either.
  ASSERT_EQ(cut_ResetCutInfos(), 1);
  // Starts at a value other than -1, so the check below proves that a failed search writes the
  // slot too. After the reset each record holds -1, and a plain comparison would have found the
  // first one.
  int slot = 5;
  EXPECT_EQ(cut_FindCutInfo(-1, &slot), nullptr);
  EXPECT_EQ(slot, -1);
  for (const CutInfo& c : cut_Infos) {
    EXPECT_EQ(c.participant, -1);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.shown, 1);
  }
  CutsceneEntry* e = Alloc(Entry(CUT_SITZUNG, {31, -1, 33}));
  e->participants[3] = 34;  // beyond the count
  // Every field the reset has to restore is first set to something else; otherwise a reset that
  // skipped one could pass unnoticed.
  cut_Infos[2].decided = 1;
  cut_Infos[2].ready = 1;
  cut_Infos[2].shown = 0;
  cut_Infos[2].active = 0;
  strcpy(cut_Infos[2].text, "Ja");
  ASSERT_EQ(cut_ResetCutInfos(e), 1);
  EXPECT_EQ(cut_Infos[0].participant, 31);
  EXPECT_EQ(cut_Infos[1].participant, -1);
  EXPECT_EQ(cut_Infos[2].participant, 33);
  EXPECT_EQ(cut_Infos[3].participant, -1) << "a place beyond the count holds nobody";
  const CutInfo& r = cut_Infos[2];
  EXPECT_EQ(r.decided, 0);
  EXPECT_EQ(r.ready, 0);
  EXPECT_EQ(r.shown, 1);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.text[0], 0);
  // The record comes back as a byte pointer and its place through the second argument, which may
  // be null as in the last call.
  EXPECT_EQ(cut_FindCutInfo(33, &slot), reinterpret_cast<uint8_t*>(&cut_Infos[2]));
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(cut_FindCutInfo(34, nullptr), nullptr);
}

TEST_F(QueueTest, ACombatsRecordsStartWithFreeUnitSlots) {
  CutsceneEntry* e = Alloc(Entry(CUT_KAMPF, {41, -1}));
  // Filled with a value the reset does not write, so that bytes it changed can be told from bytes
  // it left alone.
  for (CutInfo& c : cut_Infos) memset(c.data, 0x5A, sizeof c.data);
  ASSERT_EQ(cut_ResetCutInfos(e), 1);
  for (int u = 0; u < CUT_UNIT_SLOTS; ++u) {
    // A unit slot begins with the fighter's id in four bytes, followed by the order byte. The id
    // is copied out because the byte array need not be aligned for an int32_t.
    const uint8_t* slot = cut_Infos[0].data + u * CUT_UNIT_SLOT_BYTES;
    int32_t fighter;
    memcpy(&fighter, slot, 4);
    EXPECT_EQ(fighter, -1) << u;
    EXPECT_EQ(slot[4], 0) << "no order";
  }
  EXPECT_EQ(cut_Infos[1].data[0], 0x5A) << "a place that holds nobody is left alone";
  // Another type's decision data is its own.
  CutsceneEntry* duel = Alloc(Entry(CUT_DUELL, {41}));
  // For a duel the reset keeps the old bytes even though place 0 is occupied, so data from an
  // earlier cutscene is still there when the duel starts.
  memset(cut_Infos[0].data, 0x5A, sizeof cut_Infos[0].data);
  ASSERT_EQ(cut_ResetCutInfos(duel), 1);
  EXPECT_EQ(cut_Infos[0].data[0], 0x5A);
}

}  // namespace
