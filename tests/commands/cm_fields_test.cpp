// Field patches, desire deltas, bits and float adds, and their group checks.
#include <cmath>

#include "cm_fixture.h"
#include "cm_exec_table.h"

// Sends changes to persons, buildings, objects and families through the command queue and reads
// the outcome back from the records themselves. A test that uses the builders begins a patch on
// one record, adds entries and requests it; Step() then runs the queue, and the request's state
// says whether the change was done or refused. Since the builders already refuse bad entries,
// QueuePatch() writes the bytes itself to reach the checks made on execution. p and g point at the
// records the commands change, so a test sets a start value there directly and compares it
// afterwards.
class FieldTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT);
    p = &gm_Players[slot];
    g = gm_CreateGebaeude(10, GM_NO_SLOT);
    ASSERT_NE(g, nullptr);
  }
  // A raw command 22/23 with one entry, queued as if it had been received.
  int QueuePatch(int id, int32_t target, int width, int count, int offset, uint32_t value) {
    // The target id stands at offset 16 and the number of entries at 20. The entry follows from
    // 21: width, count, a two-byte field offset, then the values from 25. Width and count are
    // written unchecked, so a test can send what a builder would refuse.
    cm_Command c = Blank(id);
    uint8_t* b = cm_Bytes(&c);
    cm_SetI32(&c, 16, target);
    b[20] = 1;
    b[21] = static_cast<uint8_t>(width);
    b[22] = static_cast<uint8_t>(count);
    nt_SetU16(b + 23, static_cast<uint16_t>(offset));
    // The values stop at offset 145, and a copy needs a width of 1 to 4 because value holds only
    // four bytes. Twenty values of width 2 fill 25 to 64. Width 0 copies nothing, yet the entry
    // still announces it.
    for (int i = 0; i < count && 25 + (i + 1) * width <= 145 && width > 0 && width <= 4; ++i)
      memcpy(b + 25 + i * width, &value, static_cast<size_t>(width));
    // This command does not pass through cm_PostCommand(), so the test picks request slot 9 itself
    // and numbers the command one past the last. Setting the state to pending first keeps the
    // result of an earlier patch from being read as this one's.
    c.Slot = 9;
    c.Count = cm_LastRequCount + 1;
    cm_RequestStates[9].State = CM_PENDING;
    EXPECT_EQ(cm_QueueIncoming(&c), 0);
    cm_ExecCommand();
    return cm_GetRequestState(9);
  }
  uint16_t slot = 0;
  PlayerRecord* p = nullptr;
  GebaeudeInst* g = nullptr;
};

TEST_F(FieldTest, DeltasWrapAroundAndAddBackOnEveryMachine) {
  // A delta entry is given the value wanted and sends the difference from the value standing now,
  // so the start value must be in place before the entry is added. From 250 to 4 is -246, which is
  // 10 as a byte; the receiver adds 250 + 10 = 260 and keeps 4.
  g->Zustand = 250;
  uint8_t target = 4;
  ASSERT_TRUE(cm_BeginFieldPatch(g, g->GebID));
  ASSERT_EQ(cm_AddFieldDelta(1, 1, offsetof(GebaeudeInst, Zustand), &target), 0);
  int s = cm_RequestAddFields();
  EXPECT_EQ(cm_OutRecords[s].Body[9], 10);  // 4 - 250 as a byte
  // 21 bytes come before the first entry, then 4 for the entry's width, count and offset, and 1
  // for its single value.
  EXPECT_EQ(+cm_OutRecords[s].Length, 21 + 4 + 1);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  // The unary plus hands the macro a promoted copy instead of a reference to the field, and a
  // failure then prints a number rather than a character.
  EXPECT_EQ(+g->Zustand, 4);
  // Set entries of every width, several values each.
  int16_t ages[1] = {77};
  int32_t stats[4] = {1, -2, 3, -4};
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  ASSERT_EQ(cm_AddFieldSet(2, 1, offsetof(PlayerRecord, Age), ages), 0);
  ASSERT_EQ(cm_AddFieldSet(4, 4, offsetof(PlayerRecord, Stats), stats), 0);
  s = cm_RequestSetFields();
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(+p->Age, 77);
  EXPECT_EQ(p->Stats[3], -4);
  // Increments add to what stands there.
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  ASSERT_EQ(cm_AddFieldIncrement(4, 4, offsetof(PlayerRecord, Stats), stats), 0);
  cm_RequestAddFields();
  Step();
  // An increment sends the amount itself, not a target: -2 was set above and -2 is added to it.
  EXPECT_EQ(p->Stats[1], -4);
  EXPECT_EQ(cm_BeginFieldPatch(nullptr, 987654), nullptr);
}

TEST_F(FieldTest, APatchHoldsExactly118BytesOfEntries) {
  uint8_t bytes[128] = {};
  for (int i = 0; i < 128; ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  // An entry costs four bytes plus width times count: 4 + 100 here, then 4 + 2 x 5 = 14. The third
  // would need five more and is refused with 1, but the two before it stay in the patch and are
  // still sent.
  ASSERT_EQ(cm_AddFieldSet(1, 100, offsetof(PlayerRecord, Desires), bytes), 0);  // 104
  ASSERT_EQ(cm_AddFieldSet(2, 5, offsetof(PlayerRecord, AiWork), bytes), 0);     // 118
  EXPECT_EQ(cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Piety), bytes), 1);      // 123
  int s = cm_RequestSetFields();
  EXPECT_EQ(+cm_OutRecords[s].Length, 21 + 118);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(memcmp(p->Desires, bytes, 100), 0);
  // Width and count limits.
  cm_BeginFieldPatch(p, p->PlayerID);
  for (int w : {0, 3, 5, 8}) EXPECT_EQ(cm_AddFieldSet(w, 1, offsetof(PlayerRecord, Piety), bytes), 1) << w;
  EXPECT_EQ(cm_AddFieldSet(1, 0, offsetof(PlayerRecord, Piety), bytes), 1);
  // The builders also refuse fields outside the record or on a handle.
  EXPECT_EQ(cm_AddFieldSet(4, 1, sizeof(PlayerRecord) - 2, bytes), 1);
  EXPECT_EQ(cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Child), bytes), 1);
  EXPECT_EQ(cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Wohnung) + 3, bytes), 1);
  // The refusals above neither use up room nor spoil the patch; a proper entry is still taken
  // after them.
  EXPECT_EQ(cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Piety), bytes), 0);
}

TEST_F(FieldTest, PatchesOutsideTheRecordOrOnHandlesAreRejected) {
  ObjektInst* o = gm_CreateObjekt(g->GebID, 60, 1);
  ASSERT_NE(o, nullptr);
  // The record after o in memory is kept as a witness: a write that ran over the end of o would
  // show up there even if o itself looked unchanged.
  ObjektInst* neighbour = o + 1;
  ObjektInst saved = *neighbour, saved_o = *o;
  struct Case {
    const char* what;
    int id;
    int32_t target;
    int width, count, offset;
  } cases[] = {
      {"past the end", 23, o->ObjID, 4, 1, sizeof(ObjektInst) - 3},
      {"far past", 22, o->ObjID, 1, 1, 60000},
      {"run of values past", 23, o->ObjID, 2, 20, 40},
      {"next link", 23, o->ObjID, 4, 1, offsetof(ObjektInst, Next)},
      {"child link, one byte", 22, o->ObjID, 1, 1, offsetof(ObjektInst, Child) + 2},
      {"building contents", 23, g->GebID, 4, 1, offsetof(GebaeudeInst, Child)},
      {"person inventory", 23, p->PlayerID, 4, 1, offsetof(PlayerRecord, Child)},
      {"width 3", 23, o->ObjID, 3, 1, offsetof(ObjektInst, Menge)},
      {"width 0", 23, o->ObjID, 0, 1, offsetof(ObjektInst, Menge)},
      {"unknown target", 23, 999999, 4, 1, 0},
  };
  // The bounds have to cover the whole run, not just its first value: twenty values of width 2
  // from offset 40 reach to 80. Both records must stay equal to their copies byte for byte, so a
  // refused patch may not have written a part of its values either.
  for (const Case& c : cases) {
    EXPECT_EQ(QueuePatch(c.id, c.target, c.width, c.count, c.offset, 0x5A5A5A5A), CM_FAILED) << c.what;
    EXPECT_EQ(memcmp(neighbour, &saved, sizeof saved), 0) << c.what;
    EXPECT_EQ(memcmp(o, &saved_o, sizeof saved_o), 0) << c.what;
  }
  // An accepted one, for contrast.
  EXPECT_EQ(QueuePatch(23, o->ObjID, 4, 1, offsetof(ObjektInst, Menge), 42), CM_DONE);
  EXPECT_EQ(+o->Menge, 42);
}

// A family record is patched through an id of its own range: its totals
// change on every machine, its number and the room past it do not, and a
// family not in use is no target.
TEST_F(FieldTest, FamilyRecordsArePatchedByTheirOwnIds) {
  const uint16_t head = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(head, GM_NO_SLOT);
  Dynastie* d = gm_GetDynasty(&gm_Players[head]);
  ASSERT_NE(d, nullptr);
  const int32_t id = gm_FamilyPatchId(d);
  EXPECT_LE(id, GM_FAMILY_PATCH_ID);
  EXPECT_EQ(gm_FamilyFromPatchId(id), d);
  EXPECT_EQ(gm_FamilyPatchId(nullptr), -1);
  // The family ids run downwards from GM_FAMILY_PATCH_ID, one for each of the GM_DYNASTIES
  // records. The list therefore holds the id just above the range and the one just below it,
  // besides small negative numbers, which must not be mistaken for a family.
  for (int32_t other : {-1, -2, -4, GM_FAMILY_PATCH_ID + 1, int32_t{GM_FAMILY_PATCH_ID} - GM_DYNASTIES, 0x8000})
    EXPECT_EQ(gm_FamilyFromPatchId(other), nullptr) << other;

  int32_t amount = 1280;
  ASSERT_TRUE(cm_BeginFieldPatch(d, id));
  ASSERT_EQ(cm_AddFieldIncrement(4, 1, 84, &amount), 0);
  const int s = cm_RequestAddFields();
  ASSERT_GE(s, 0);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  int32_t total;
  memcpy(&total, reinterpret_cast<const uint8_t*>(d) + 84, 4);
  EXPECT_EQ(total, 1280);

  const Dynastie saved = *d;
  // An id can be worked out for a family that is not in use, so a number inside the range is not
  // enough. The patch has to be refused because the record's Number is 0xFFFF.
  const int32_t unused = gm_FamilyPatchId(&gm_Dynastien[GM_DYNASTIES - 1]);
  ASSERT_EQ(gm_Dynastien[GM_DYNASTIES - 1].Number, 0xFFFF) << "the last family is not in use";
  struct Case {
    const char* what;
    int32_t target;
    int width, offset;
  } cases[] = {
      {"its number", id, 2, 0},
      {"half its number", id, 1, 1},
      {"past its end", id, 4, static_cast<int>(sizeof(Dynastie)) - 2},
      {"a family not in use", unused, 4, 84},
  };
  // The number fills the first two bytes, so a single byte at offset 1 already touches it and is
  // refused. Four bytes starting two before the end of the record would run two bytes past it.
  for (const Case& c : cases) {
    EXPECT_EQ(QueuePatch(23, c.target, c.width, 1, c.offset, 0x5A5A5A5A), CM_FAILED) << c.what;
    EXPECT_EQ(memcmp(d, &saved, sizeof saved), 0) << c.what;
  }
}

TEST_F(FieldTest, DesireDeltasFitTwentyThreeAndClamp) {
  cm_BeginDesireDeltas(p);
  // The index runs over 0 to 13 and starts again, so 0 to 8 get 1.0 twice and 9 to 13 once. One
  // command takes 23 of these, and the next is refused.
  for (int i = 0; i < 23; ++i) ASSERT_EQ(cm_AddDesireDelta(i % 14, 1.0f), 0) << i;
  EXPECT_EQ(cm_AddDesireDelta(0, 1.0f), 1);
  EXPECT_GE(cm_RequestAddFloats(), 0);
  cm_BeginDesireDeltas(p);
  EXPECT_EQ(cm_AddDesireDelta(14, 1.0f), 1);
  EXPECT_EQ(cm_AddDesireDelta(-1, 1.0f), 1);
  // The first request is posted but not yet run, so these start values count for both commands.
  // Desire 2 goes 990 + 2 + 50 = 1042 and is held at 1000; desire 3 goes 5 + 2 - 50 = -43 and is
  // held at 0.
  p->Desires[2].limit = 990.0f;
  p->Desires[3].limit = 5.0f;
  cm_AddDesireDelta(2, 50.0f);
  cm_AddDesireDelta(3, -50.0f);
  cm_AddDesireDelta(4, 2.5f);
  // Setting the start value after the delta was added does no harm: the entry carries the amount
  // to add, not a difference from the current value.
  p->Desires[4].limit = 10.0f;
  int s = cm_RequestAddFloats();
  Step();  // the 23 first, then the 3
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_FLOAT_EQ(p->Desires[2].limit, 1000.0f);
  EXPECT_FLOAT_EQ(p->Desires[3].limit, 0.0f);
  EXPECT_FLOAT_EQ(p->Desires[4].limit, 14.5f);  // 10 + 2 x 1 + 2.5
}

TEST_F(FieldTest, BitsAndFloatAdds) {
  g->Flags = 0x0F;
  // The last two arguments are the bits to set and the bits to clear: 0x0F without 0x3 is 0x0C,
  // and with 0x100 it becomes 0x10C.
  int s = cm_RequestSetFieldBits(g->GebID, offsetof(GebaeudeInst, Flags), 2, 0x100, 0x3);
  p->PersFactor = 1.5f;
  int f = cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, PersFactor), 0.25f);
  // Unlike the patch builders, these requests are posted even when they are wrong and fail only
  // when they run. They share one Step() with the good ones, so the values checked below also show
  // that none of them left a trace: bit 1 set by the bad width would make the flags 0x10D.
  int bad_width = cm_RequestSetFieldBits(g->GebID, offsetof(GebaeudeInst, Flags), 3, 1, 0);
  int bad_ofs = cm_RequestSetFieldBits(g->GebID, sizeof(GebaeudeInst) - 1, 2, 1, 0);
  int handle = cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, Figur), 1.0f);
  int nan = cm_RequestAddFieldFloat(p->PlayerID, offsetof(PlayerRecord, PersFactor), NAN);
  // A person keeps its id: no bit of it is set by a command.
  const int32_t id = p->PlayerID;
  int person_id = cm_RequestSetFieldBits(id, offsetof(PlayerRecord, PlayerID), 4, 0x100000, 0);
  Step();
  EXPECT_EQ(+p->PlayerID, id);
  EXPECT_EQ(cm_GetRequestState(person_id), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(+g->Flags, 0x10C);
  EXPECT_EQ(cm_GetRequestState(f), CM_DONE);
  EXPECT_FLOAT_EQ(p->PersFactor, 1.75f);
  for (int r : {bad_width, bad_ofs, handle, nan}) EXPECT_EQ(cm_GetRequestState(r), CM_FAILED) << r;
}

TEST_F(FieldTest, SingleFieldOffsetsFromTheWireNeverLeaveTheRecord) {
  const int32_t geb_size = sizeof(GebaeudeInst);
  GebaeudeInst saved = *g;
  struct Case {
    const char* what;
    int32_t offset;
  } cases[] = {
      {"largest offset", INT32_MAX},
      {"largest offset less the width", INT32_MAX - 3},
      {"offset that wraps to negative", INT32_MAX - 1},
      {"smallest offset", INT32_MIN},
      {"one byte short of the end", geb_size - 3},
      {"just past the end", geb_size},
  };
  // Adding the width to an offset near INT32_MAX overflows a signed 32-bit sum, and a wrapped
  // negative end would seem to lie inside the record. The bounds check has to hold without relying
  // on that sum. At geb_size - 3 a four-byte field ends just one byte too far.
  for (const Case& c : cases) {
    int bits = cm_RequestSetFieldBits(g->GebID, c.offset, 4, 0x5A5A5A5A, 0);
    int add = cm_RequestAddFieldFloat(g->GebID, c.offset, 1.0f);
    Step();
    EXPECT_EQ(cm_GetRequestState(bits), CM_FAILED) << c.what;
    EXPECT_EQ(cm_GetRequestState(add), CM_FAILED) << c.what;
    EXPECT_EQ(memcmp(g, &saved, sizeof saved), 0) << c.what;
  }
  // The last whole field of the record is still reachable.
  int last = cm_RequestSetFieldBits(g->GebID, geb_size - 4, 4, 0x11, 0);
  Step();
  EXPECT_EQ(cm_GetRequestState(last), CM_DONE);
  // Offset geb_size - 4 with width 4 is the last place that fits, and Meister[3] is the field
  // lying there.
  EXPECT_EQ(g->Meister[3] & 0x11u, 0x11u);
}

// The check decides alike on every machine: it reads nothing behind the
// message, where the queue links of this machine lie.
TEST_F(FieldTest, SpouseCheckOfAnEntryWithoutValuesReadsOnlyTheMessage) {
  uint16_t other = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 1);
  PlayerRecord* q = &gm_Players[other];
  p->Spouse = -1;
  q->Spouse = 12345;  // married to somebody else
  PlayerRecord* single = &gm_Players[gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0)];
  single->Spouse = -1;
  // The group checks stand in the same table as the commands, NT_COMMAND_IDS places further on. A
  // result other than 0 means refused.
  cm_CheckFn check = cm_ExecTable[NT_COMMAND_IDS + 22];
  struct Case {
    const char* what;
    int count;
    int32_t value;
    int refused;
  } cases[] = {
      {"no values", 0, 0, 0},
      {"one value to the married person", 1, q->PlayerID + 1, 1},
      {"one value to nobody known", 1, 500000, 1},
  };
  for (const Case& c : cases) {
    // The entry is the last one, so its values would begin at offset 145.
    cm_Command r = Blank(22);
    uint8_t* b = cm_Bytes(&r);
    cm_SetI32(&r, 16, p->PlayerID);
    // The filler entry pushes the spouse entry to the end of the message. Without values it starts
    // at 141 after 116 filler bytes; with one value it starts at 137 after 112, and the value
    // takes the last four bytes, 141 to 144.
    int entry = 145 - 4 - 4 * c.count;
    int filler = entry - 21 - 4;  // one entry of bytes before it
    b[20] = 2;
    b[21] = 1, b[22] = static_cast<uint8_t>(filler);
    nt_SetU16(b + 23, offsetof(PlayerRecord, Talente));
    b[entry] = 4, b[entry + 1] = static_cast<uint8_t>(c.count);
    nt_SetU16(b + entry + 2, offsetof(PlayerRecord, Spouse));
    if (c.count) cm_SetI32(&r, entry + 4, c.value);
    ASSERT_EQ(cm_GetCommandSize(&r), 145) << c.what;
    // Each link would mean something different if it were read as a spouse value: no change, a
    // married person, a free person, or a stray number. The verdict has to be the same for all of
    // them.
    for (uint32_t link : {0u, static_cast<uint32_t>(q->PlayerID + 1),
                           static_cast<uint32_t>(single->PlayerID + 1), 7u}) {
      r.Prev = link;
      EXPECT_EQ(check(&r, nullptr) != 0, c.refused != 0) << c.what << " link " << link;
    }
  }
}

TEST_F(FieldTest, GroupChecksOfPersonPatches) {
  uint16_t other = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 1);
  PlayerRecord* q = &gm_Players[other];
  p->Spouse = -1;
  q->Spouse = -1;
  struct Case {
    const char* what;
    int offset;
    int32_t value;
    int32_t q_spouse;
    int state;
  } cases[] = {
      {"spouse to a free person", offsetof(PlayerRecord, Spouse), q->PlayerID + 1, -1, CM_DONE},
      {"spouse to a married person", offsetof(PlayerRecord, Spouse), 0, 12345, CM_FAILED},
      {"spouse to nobody known", offsetof(PlayerRecord, Spouse), 500000, -1, CM_FAILED},
  };
  // The entry is an increment, so the spouse reached is the old value plus the one sent. From -1,
  // which stands for unmarried, q's id + 1 ends at q's id, while 500000 ends at 499999, which
  // names nobody. Spouse goes back to -1 after each case so that the next sum starts from the same
  // place.
  for (const Case& c : cases) {
    int32_t before = p->Spouse;
    q->Spouse = c.q_spouse;
    cm_RequestGroupBegin("marry");
    ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
    ASSERT_EQ(cm_AddFieldIncrement(4, 1, c.offset, &c.value), 0);
    int s = cm_RequestAddFields();
    cm_RequestGroupEnd("marry");
    Step();
    EXPECT_EQ(cm_GetRequestState(s), c.state) << c.what;
    if (c.state == CM_FAILED) {
      EXPECT_EQ(p->Spouse, before) << c.what;
    }
    p->Spouse = -1;
  }
  // A person keeps its id: the builder takes no entry for it.
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  const int32_t one = 1;
  const int32_t id = p->PlayerID;
  EXPECT_NE(cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, PlayerID), &one), 0);
  // The patch has no entry left to send, as its only one was refused; the id must be unchanged
  // after it has run.
  cm_RequestAddFields();
  Step();
  EXPECT_EQ(+p->PlayerID, id);
  // Setting the married bit twice refuses the group.
  p->Flags456 = 0x800000;
  cm_RequestGroupBegin("bits");
  // Offset 456 with width 4 is Flags456. The first group finds the bit already set and is refused;
  // after the field is cleared directly, the same request goes through.
  int s = cm_RequestSetFieldBits(p->PlayerID, 456, 4, 0x800000, 0);
  cm_RequestGroupEnd("bits");
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  p->Flags456 = 0;
  cm_RequestGroupBegin("bits");
  s = cm_RequestSetFieldBits(p->PlayerID, 456, 4, 0x800000, 0);
  cm_RequestGroupEnd("bits");
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
}

// A handle field takes "none" or a live record of its own table; nothing
// else, and never a part of the handle.
TEST_F(FieldTest, HandleFieldsTakeNoneOrALiveRecordOfTheirTable) {
  GebaeudeInst* work = gm_CreateGebaeude(10, GM_NO_SLOT);
  GebaeudeInst* gone = gm_CreateGebaeude(10, GM_NO_SLOT);
  ASSERT_TRUE(work && gone);
  // Both handles are taken while the buildings exist. Once gone is removed, gone_h is a stale
  // handle that still looks well formed, so only a look at the table can refuse it. The killed
  // person's slot plays the same part for the two-byte slot fields.
  const uint32_t work_h = gm_GebHandle(work), gone_h = gm_GebHandle(gone);
  ASSERT_EQ(gm_RemoveGebaeude(gone), 0);
  ObjektInst* o = gm_CreateObjekt(g->GebID, 60, 1);
  ASSERT_NE(o, nullptr);
  uint16_t other = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t free_slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(other, GM_NO_SLOT);
  ASSERT_NE(free_slot, GM_NO_SLOT);
  gm_KillPlayer(free_slot, 1);
  ASSERT_EQ(+gm_Players[free_slot].Slot, GM_NO_SLOT);
  // Two kinds of handle are tried. Workplace and residence are four bytes wide with 0 for none;
  // owner and occupant are two-byte person slots with GM_NO_SLOT for none.
  const int kWork = offsetof(PlayerRecord, Arbeitsplatz), kHome = offsetof(PlayerRecord, Wohnung);
  const int kOwner = offsetof(GebaeudeInst, Owner), kOccupant = offsetof(GebaeudeInst, Occupant);
  const uint32_t kNobody = GM_NO_SLOT;
  struct Case {
    const char* what;
    int id;
    bool geb;
    int width, offset;
    uint32_t value;
    int field;  // the handle the entry lands on
    uint32_t before, after;  // that handle before, and after the command
    int state;
  } cases[] = {
      {"a worker dismissed: workplace set to none", 23, false, 4, kWork, 0, kWork, work_h, 0, CM_DONE},
      {"a live building as workplace", 23, false, 4, kWork, work_h, kWork, 0, work_h, CM_DONE},
      {"a live building as residence", 23, false, 4, kHome, work_h, kHome, 0, work_h, CM_DONE},
      {"a removed building", 23, false, 4, kWork, gone_h, kWork, 0, 0, CM_FAILED},
      {"past the building table", 23, false, 4, kWork, GM_GEB_INST + 1, kWork, 0, 0, CM_FAILED},
      {"a wild value", 23, false, 4, kHome, 0x5A5A5A5A, kHome, work_h, work_h, CM_FAILED},
      {"an add that ends at none", 22, false, 4, kWork, 0u - work_h, kWork, work_h, 0, CM_DONE},
      {"an add that ends off the table", 22, false, 4, kWork, 1000, kWork, work_h, work_h, CM_FAILED},
      {"one byte of the handle", 23, false, 1, kWork, 0, kWork, work_h, work_h, CM_FAILED},
      {"two bytes of the handle", 23, false, 2, kWork, 0, kWork, work_h, work_h, CM_FAILED},
      {"across two handles", 23, false, 4, kWork + 2, 0, kWork, work_h, work_h, CM_FAILED},
      {"owner to a live person", 23, true, 2, kOwner, other, kOwner, kNobody, other, CM_DONE},
      {"owner to nobody", 23, true, 2, kOwner, kNobody, kOwner, other, kNobody, CM_DONE},
      {"occupant to a live person", 23, true, 2, kOccupant, slot, kOccupant, kNobody, slot, CM_DONE},
      {"occupant to a free slot", 23, true, 2, kOccupant, free_slot, kOccupant, kNobody, kNobody, CM_FAILED},
      {"occupant past the table", 23, true, 2, kOccupant, GM_PLAYERS, kOccupant, kNobody, kNobody, CM_FAILED},
  };
  for (const Case& c : cases) {
    unsigned char* rec = c.geb ? reinterpret_cast<unsigned char*>(g) : reinterpret_cast<unsigned char*>(p);
    size_t bytes = c.geb ? 2 : 4;
    memcpy(rec + c.field, &c.before, bytes);
    // The entry across two handles starts in the middle of the workplace. The residence gets a
    // live handle as well, so neither field is invalid to begin with.
    if (c.offset == kWork + 2) memcpy(rec + kHome, &c.before, bytes);
    EXPECT_EQ(QueuePatch(c.id, c.geb ? g->GebID : p->PlayerID, c.width, 1, c.offset, c.value), c.state)
        << c.what;
    // Starting from 0 lets a two-byte slot be compared with the 32-bit value expected, as only the
    // low bytes are copied in.
    uint32_t now = 0;
    memcpy(&now, rec + c.field, bytes);
    EXPECT_EQ(now, c.after) << c.what;
  }
  // List links and scene handles stay out of reach, also for "none".
  EXPECT_EQ(QueuePatch(23, o->ObjID, 4, 1, offsetof(ObjektInst, Next), 0), CM_FAILED);
  EXPECT_EQ(QueuePatch(23, g->GebID, 4, 1, offsetof(GebaeudeInst, Child), 0), CM_FAILED);
  EXPECT_EQ(QueuePatch(23, p->PlayerID, 4, 1, offsetof(PlayerRecord, Figur), 0), CM_FAILED);
  // Bits never reach a handle.
  p->Arbeitsplatz = work_h;
  // Clearing every bit would leave 0, the value for none that a whole-field set may write. It is
  // refused all the same, since bits are not allowed on a handle whatever they would leave.
  int bits = cm_RequestSetFieldBits(p->PlayerID, kWork, 4, 0, -1);
  Step();
  EXPECT_EQ(cm_GetRequestState(bits), CM_FAILED);
  EXPECT_EQ(p->Arbeitsplatz, work_h);
}

// The builders judge a handle entry by the value the field will take.
TEST_F(FieldTest, BuildersTakeHandleEntriesThatEndAtNoneOrALiveRecord) {
  GebaeudeInst* work = gm_CreateGebaeude(10, GM_NO_SLOT);
  ASSERT_NE(work, nullptr);
  const uint32_t work_h = gm_GebHandle(work), none = 0, wild = 0x5A5A5A5A;
  const int kWork = offsetof(PlayerRecord, Arbeitsplatz);
  p->Arbeitsplatz = work_h;
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  // A set and a delta are both given the value wanted, and an increment the amount to add, so the
  // third is judged by work_h + wild. None of the three enters the patch, which then takes the
  // increment that brings work_h to 0.
  EXPECT_EQ(cm_AddFieldSet(4, 1, kWork, &wild), 1);
  EXPECT_EQ(cm_AddFieldDelta(4, 1, kWork, &wild), 1);
  EXPECT_EQ(cm_AddFieldIncrement(4, 1, kWork, &wild), 1);
  uint32_t back = 0u - work_h;
  EXPECT_EQ(cm_AddFieldIncrement(4, 1, kWork, &back), 0);  // ends at none
  int s = cm_RequestAddFields();
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(p->Arbeitsplatz, none);
  // Dismissing a worker: the workplace set to none.
  p->Arbeitsplatz = work_h;
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  EXPECT_EQ(cm_AddFieldSet(4, 1, kWork, &none), 0);
  s = cm_RequestSetFields();
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(p->Arbeitsplatz, none);
  // A new workplace through a delta names the building itself.
  ASSERT_TRUE(cm_BeginFieldPatch(p, p->PlayerID));
  // The field stands at none here, so the difference sent equals the handle itself.
  EXPECT_EQ(cm_AddFieldDelta(4, 1, kWork, &work_h), 0);
  s = cm_RequestAddFields();
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(p->Arbeitsplatz, work_h);
}
