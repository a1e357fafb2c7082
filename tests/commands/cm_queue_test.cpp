// Command records, queues, request slots, payloads, groups and batches in a
// local game, where every command loops back through the same execution.
#include "cm_fixture.h"
#include "cm_exec_table.h"
#include "err.h"
#include "nt.h"
#include "tb.h"

TEST(CommandLength, TableAndComputedLengths) {
  struct Case {
    int id;
    int byte16;
    int length;
  } cases[] = {
      {0, 0, 145}, {3, 0, 20}, {4, 0, 17}, {10, 0, 80}, {14, 0, 145}, {15, 0, 33}, {16, 0, 145},
      {25, 0, 36}, {26, 0, 28}, {29, 0, 95}, {32, 14, 17}, {32, 18, 141}, {65, 0, 74},
      {75, 0, 144}, {95, 0, 145}, {96, 0, 145}, {200, 0, 145}, {255, 0, 145},
  };
  for (const Case& c : cases) {
    cm_Command r;
    memset(&r, 0, sizeof r);
    r.Id = static_cast<uint8_t>(c.id);
    r.Body[0] = static_cast<uint8_t>(c.byte16);
    EXPECT_EQ(cm_GetCommandSize(&r), c.length) << "id " << c.id;
  }
  // Two entries of width 4 and count 2: 21 + 2 x 12.
  cm_Command p;
  memset(&p, 0, sizeof p);
  p.Id = 22;
  uint8_t* b = cm_Bytes(&p);
  b[20] = 2;
  b[21] = 4, b[22] = 2;
  b[33] = 4, b[34] = 2;
  EXPECT_EQ(cm_GetCommandSize(&p), 45);
  // Entries that run past the record make it malformed, not longer.
  b[22] = 40;
  EXPECT_EQ(cm_GetCommandSize(&p), -1);
  p.Id = 24;
  b[20] = 23;
  EXPECT_EQ(cm_GetCommandSize(&p), 21 + 5 * 23);
  b[20] = 25;
  EXPECT_EQ(cm_GetCommandSize(&p), -1);
}

TEST_F(CommandTest, AfterInitEveryStateIsDoneAndAnEmptyBatchPasses) {
  for (int s : {0, 1, 100, CM_SLOTS - 1}) EXPECT_EQ(cm_GetRequestState(s), CM_DONE) << s;
  EXPECT_EQ(cm_GetRequestState(-1), -1);
  EXPECT_EQ(cm_GetRequestState(CM_SLOTS), -1);
  EXPECT_EQ(cm_GetRequestResult(CM_SLOTS), 0);
  EXPECT_EQ(cm_CheckBatch(), 1);
  // The hello went round and was taken out of the queue without executing.
  EXPECT_EQ(cm_IncomingCount(), 0);
  EXPECT_EQ(cm_OutgoingCount(), 0);
  EXPECT_EQ(cm_RequCount, 1);
}

TEST_F(CommandTest, LoopBackExecutesInPostOrderAndAnswersSlots) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  cm_SetExecutor(94, RefusingExec);
  std::vector<int> slots;
  for (int i = 1; i <= 5; ++i) slots.push_back(PostTagged(i));
  int refused = PostTagged(6, 94);
  for (int s : slots) EXPECT_EQ(cm_GetRequestState(s), CM_PENDING);
  EXPECT_EQ(cm_IncomingCount(), 0);  // nothing runs before the step
  Step();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{1, 2, 3, 4, 5, -6}));
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(cm_GetRequestState(slots[i]), CM_DONE);
    EXPECT_EQ(cm_GetRequestResult(slots[i]), static_cast<int32_t>(2 * (i + 1)));
  }
  EXPECT_EQ(cm_GetRequestState(refused), CM_FAILED);
  // The poster's own commands carry their state; the head is filled by the post.
  EXPECT_EQ(g_seen.had_state, std::vector<bool>(5, true));
  const cm_Command& out = cm_OutRecords[slots[0]];
  EXPECT_EQ(+out.Length, 145);
  EXPECT_EQ(+out.Sender, 0);
  EXPECT_EQ(+out.Slot, slots[0]);
  EXPECT_EQ(+out.Count, cm_RequCount - 5);
  EXPECT_EQ(cm_IncomingCount(), 0);
}

TEST_F(CommandTest, ASlotStillQueuedFromTheLastRoundIsRefused) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  int first = PostTagged(1);
  for (int i = 1; i < CM_SLOTS; ++i) ASSERT_GE(PostTagged(1), 0) << i;
  int32_t count = cm_RequCount;
  // The next post would take the slot of `first`, still waiting to be sent.
  EXPECT_EQ(PostTagged(2), -1);
  EXPECT_EQ(cm_RequCount, count);
  // The loop-back stops at a full pool and keeps the rest for later.
  EXPECT_EQ(cm_FlushOutgoing(), 1);
  EXPECT_EQ(cm_IncomingCount(), CM_POOL);
  cm_ExecCommand();
  EXPECT_EQ(cm_GetRequestState(first), CM_DONE);
  EXPECT_EQ(PostTagged(3), first);  // slot first is free again
  while (cm_OutgoingCount()) Step();
  Step();
  EXPECT_EQ(g_seen.tags.size(), static_cast<size_t>(CM_SLOTS + 1));
  EXPECT_EQ(g_seen.tags.back(), 3);
}

TEST_F(CommandTest, PayloadsAreCutIntoContinuationRecordsAndJoined) {
  cm_SetExecutor(95, RecordingExec);
  struct Case {
    int bytes, pieces;
  } cases[] = {{0, 1}, {1, 1}, {126, 1}, {127, 2}, {254, 2}, {255, 3}, {1022, 8}};
  for (const Case& c : cases) {
    g_seen = {};
    std::vector<uint8_t> data(c.bytes);
    for (int i = 0; i < c.bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + c.bytes);
    ASSERT_EQ(cm_SetRequestBuffer(c.bytes, data.data()), 1);
    int32_t before = cm_RequCount;
    int slot = PostTagged(c.bytes);
    EXPECT_EQ(cm_RequCount - before, 1 + c.pieces) << c.bytes;
    EXPECT_EQ(cm_OutgoingCount(), 1 + c.pieces) << c.bytes;
    EXPECT_EQ(+cm_OutRecords[slot].Chunk, before + 2);
    Step();
    ASSERT_EQ(g_seen.payloads.size(), 1u) << c.bytes;
    EXPECT_EQ(g_seen.payloads[0], data) << c.bytes;
    EXPECT_EQ(cm_GetRequestState(slot), CM_DONE);
    // The joined pieces ran as no-ops and answered their own slots.
    for (int k = 1; k <= c.pieces; ++k) EXPECT_EQ(cm_GetRequestState(slot + k), CM_DONE);
    EXPECT_EQ(cm_IncomingCount(), 0);
  }
  // A command without payload sees none, not the last one.
  g_seen = {};
  PostTagged(1);
  Step();
  EXPECT_TRUE(g_seen.payloads.at(0).empty());
}

TEST_F(CommandTest, RequestBufferRefusalsAndPayloadOfARefusedPost) {
  cm_SetExecutor(95, RecordingExec);
  uint8_t data[CM_PAYLOAD + 1] = {1, 2, 3};
  EXPECT_EQ(cm_SetRequestBuffer(CM_PAYLOAD + 1, data), 0);
  EXPECT_EQ(cm_SetRequestBuffer(-1, data), 0);
  EXPECT_EQ(cm_SetRequestBuffer(3, data), 1);
  EXPECT_EQ(cm_SetRequestBuffer(3, data), 0);  // one is already pending
  nt_Failed = 1;
  EXPECT_EQ(PostTagged(1), -1);
  nt_Failed = 0;
  // The refused request's payload does not travel with the next one.
  g_seen = {};
  PostTagged(2);
  EXPECT_EQ(cm_OutgoingCount(), 1);
  Step();
  ASSERT_EQ(g_seen.tags.size(), 1u);
  EXPECT_TRUE(g_seen.payloads[0].empty());
}

TEST_F(CommandTest, ACommandWaitsForItsMissingPiecesAndOthersPass) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  uint8_t data[300];
  memset(data, 9, sizeof data);
  ASSERT_EQ(cm_SetRequestBuffer(300, data), 1);
  int slot = PostTagged(1);
  PostTagged(2);
  // Hold back the last piece: loop back everything, then take it out.
  cm_FlushOutgoing();
  cm_Command* last = nullptr;
  for (cm_Command* c = cm_FirstIncoming(); c; c = cm_NextIncoming(c))
    if (c->Id == CM_CONTINUATION) last = c;
  ASSERT_NE(last, nullptr);
  cm_Command held = *last;
  cm_FreeCommand(last);
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{2}));
  EXPECT_EQ(cm_GetRequestState(slot), CM_PENDING);
  cm_QueueIncoming(&held);
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(g_seen.payloads[1], std::vector<uint8_t>(data, data + 300));
}

TEST_F(CommandTest, AMalformedPayloadIsRejectedWithAnError) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  // A piece that claims more than a payload can hold.
  cm_Command piece = Blank(CM_CONTINUATION);
  piece.Count = 500;
  piece.Slot = -1;
  nt_SetU16(piece.Body, CM_PAYLOAD + 1);
  cm_Command cmd = Blank(95);
  cmd.Slot = 7;
  cmd.Count = 499;
  cmd.Chunk = 500;
  cm_SetI32(&cmd, 16, 1);
  cm_RequestStates[7].State = CM_PENDING;
  ASSERT_EQ(cm_QueueIncoming(&cmd), 0);
  ASSERT_EQ(cm_QueueIncoming(&piece), 0);
  cm_ExecCommand();
  EXPECT_TRUE(g_seen.tags.empty());
  EXPECT_EQ(cm_GetRequestState(7), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "payload"), nullptr) << err_LastMessage();
  // A chain whose next piece is named as none while bytes are missing.
  nt_SetU16(piece.Body, 400);
  cm_RequestStates[8].State = CM_PENDING;
  cmd.Slot = 8;
  ASSERT_EQ(cm_QueueIncoming(&cmd), 0);
  ASSERT_EQ(cm_QueueIncoming(&piece), 0);
  cm_ExecCommand();
  EXPECT_TRUE(g_seen.tags.empty());
  EXPECT_EQ(cm_GetRequestState(8), CM_FAILED);
}

// An executor that waits for its request runs network steps, and with them
// the commands behind it; the pass it interrupted must not run them again,
// nor walk on into records that went back to the free list.
static int WaitingExec(cm_Command* c, cm_RequestState* st) {
  g_seen.tags.push_back(100 + cm_GetI32(c, 16));
  g_seen.payloads.emplace_back(cm_RecvBuffer, cm_RecvBuffer + cm_RecvLength);
  cm_ExecCommand();
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

TEST_F(CommandTest, AnExecutorThatRunsTheQueueItselfLeavesEveryCommandRunOnce) {
  cm_SetExecutor(95, RecordingExec);
  cm_SetExecutor(94, WaitingExec);
  struct Case {
    int first_bytes, second_bytes;
  } cases[] = {{0, 0}, {0, 200}, {300, 1}, {40, 1022}};
  for (const Case& k : cases) {
    g_seen = {};
    std::vector<uint8_t> a(k.first_bytes, 0x5A), b(k.second_bytes, 0xA5);
    if (k.first_bytes) {
      ASSERT_EQ(cm_SetRequestBuffer(k.first_bytes, a.data()), 1);
    }
    int waiting = PostTagged(1, 94);
    if (k.second_bytes) {
      ASSERT_EQ(cm_SetRequestBuffer(k.second_bytes, b.data()), 1);
    }
    int second = PostTagged(2);
    int third = PostTagged(3);
    Step();
    EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{101, 2, 3})) << k.first_bytes << " " << k.second_bytes;
    ASSERT_EQ(g_seen.payloads.size(), 3u);
    EXPECT_EQ(g_seen.payloads[0], a);
    EXPECT_EQ(g_seen.payloads[1], b);
    EXPECT_TRUE(g_seen.payloads[2].empty());
    for (int slot : {waiting, second, third}) EXPECT_EQ(cm_GetRequestState(slot), CM_DONE);
    EXPECT_EQ(cm_IncomingCount(), 0);
    // What comes later runs as usual.
    g_seen = {};
    PostTagged(4);
    Step();
    EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{4}));
  }
}

TEST_F(CommandTest, UnknownIdsAreQueuedButNeverExecuted) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  int before = PostTagged(1);
  Step();
  int32_t last = cm_LastRequCount;
  cm_Command c = Blank(200);
  int slot = cm_PostCommand(&c);
  ASSERT_GE(slot, 0);
  Step();
  // Dropped before its slot is preset and its Count looked at: the state
  // stays as the post left it, and the diagnostic counter does not move.
  EXPECT_EQ(cm_GetRequestState(slot), CM_PENDING);
  EXPECT_EQ(cm_LastRequCount, last);
  EXPECT_EQ(cm_IncomingCount(), 0);
  EXPECT_EQ(cm_GetRequestState(before), CM_DONE);
  // The next command follows with a Count two above the last one seen.
  PostTagged(2);
  Step();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(cm_LastRequCount, last + 2);
}

// The game's command modules leave no id without an executor of its own;
// an id whose executor is taken away is refused with its number.
TEST_F(CommandTest, EveryCommandIdHasItsExecutorAndAnUnregisteredOneIsRefused) {
  const cm_ExecFn kept = cm_ExecTable[95];
  cm_SetExecutor(95, nullptr);
  const cm_ExecFn fallback = cm_ExecTable[95];
  cm_ExecTable[95] = kept;
  for (int id = 0; id < NT_COMMAND_IDS; ++id) EXPECT_NE(cm_ExecTable[id], fallback) << id;
  cm_SetExecutor(94, nullptr);
  err_Message("");
  cm_Command c = Blank(94);
  const int slot = cm_PostCommand(&c);
  Step();
  EXPECT_EQ(cm_GetRequestState(slot), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "command 94 has no executor"), nullptr) << err_LastMessage();
}

TEST_F(CommandTest, InitSetsTheNextNetworkStepToTheCurrentTick) {
  uint32_t ticks = tb_Ticks;
  tb_Ticks = 123456;
  sv_NextNetStep = 7;
  cm_Init();
  EXPECT_EQ(sv_NextNetStep, 123456u);
  tb_Ticks = ticks;
}

// A machine left inside the group it opened: the server closes the group
// with its own end (sender 0, slot -1), and every machine refuses the group
// whole; what follows runs.
TEST_F(CommandTest, AGroupClosedByTheServerIsRefusedWhole) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  cm_Command begin = Blank(CM_GROUP_BEGIN);
  begin.Sender = 3, begin.Slot = -1, begin.Count = 10;
  cm_Command member = Blank(95);
  member.Sender = 3, member.Slot = -1, member.Count = 11;
  cm_SetI32(&member, 16, 7);
  cm_Command end = Blank(CM_GROUP_END);
  end.Sender = 0, end.Slot = -1;
  cm_Command after = Blank(95);
  after.Sender = 2, after.Slot = -1, after.Count = 5;
  cm_SetI32(&after, 16, 8);
  for (const cm_Command* c : {&begin, &member, &end, &after}) ASSERT_EQ(cm_QueueIncoming(c), 0);
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{8}));
  EXPECT_EQ(cm_IncomingCount(), 0);
  // An own group closed that way ends failed, brackets and members.
  int b = cm_RequestGroupBegin("mine");
  int m = PostTagged(9);
  cm_FlushOutgoing();
  ASSERT_EQ(cm_QueueIncoming(&end), 0);
  cm_ExecCommand();
  for (int s : {b, m}) EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << s;
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{8}));
  // A group end of a machine (its sender number set) still closes a group
  // that passes its checks.
  end.Sender = 4;
  cm_RequestGroupBegin("again");
  PostTagged(10);
  cm_FlushOutgoing();
  ASSERT_EQ(cm_QueueIncoming(&end), 0);
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{8, 10}));
}

TEST_F(CommandTest, GroupsRunAllOrNone) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  cm_SetExecutor(93, RecordingExec);
  // Accepted: brackets and members done.
  int b = cm_RequestGroupBegin("ok");
  int m1 = PostTagged(1), m2 = PostTagged(2);
  int e = cm_RequestGroupEnd("ok");
  Step();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{1, 2}));
  for (int s : {b, m1, m2, e}) EXPECT_EQ(cm_GetRequestState(s), CM_DONE) << s;
  // One refusing check fails every member and both brackets.
  g_seen = {};
  cm_SetCheck(93, RefusingCheck);
  b = cm_RequestGroupBegin("refused");
  m1 = PostTagged(3);
  m2 = PostTagged(4, 93);
  e = cm_RequestGroupEnd("refused");
  int after = PostTagged(5);
  Step();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{5}));
  for (int s : {b, m1, m2, e}) EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << s;
  EXPECT_EQ(cm_GetRequestState(after), CM_DONE);
}

TEST_F(CommandTest, AGroupMemberWithAPayloadEndsWithItsGroup) {
  cm_SetExecutor(95, RecordingExec);
  cm_SetExecutor(93, RecordingExec);
  struct Case {
    const char* what;
    bool refuse;
    int bytes;
    int state;
    size_t runs;
  } cases[] = {
      {"accepted, one piece", false, 40, CM_DONE, 2},
      {"accepted, three pieces", false, 300, CM_DONE, 2},
      {"refused, one piece", true, 40, CM_FAILED, 0},
      {"refused, three pieces", true, 300, CM_FAILED, 0},
  };
  for (const Case& c : cases) {
    g_seen = {};
    cm_SetCheck(93, c.refuse ? RefusingCheck : nullptr);
    std::vector<uint8_t> data(c.bytes, static_cast<uint8_t>(c.bytes));
    int b = cm_RequestGroupBegin("payload");
    ASSERT_EQ(cm_SetRequestBuffer(c.bytes, data.data()), 1);
    int carrier = PostTagged(1);
    int checked = PostTagged(2, 93);
    int e = cm_RequestGroupEnd("payload");
    Step();
    Step();
    EXPECT_EQ(g_seen.tags.size(), c.runs) << c.what;
    for (int s : {b, carrier, checked, e}) EXPECT_EQ(cm_GetRequestState(s), c.state) << c.what << " slot " << s;
    if (c.runs) {
      EXPECT_EQ(g_seen.payloads.at(0), data) << c.what;
    }
    // Nothing of the group stays behind in the queue.
    EXPECT_EQ(cm_IncomingCount(), 0) << c.what;
  }
}

// A command of another machine whose pieces arrive around a refused group of
// this machine keeps its pieces and runs once the last one is there.
TEST_F(CommandTest, PiecesOfAnotherMachineInsideARefusedGroupStayItsOwn) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  cm_SetCheck(93, RefusingCheck);
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
  auto piece = [&](int32_t count, int32_t next, int from) {
    cm_Command p = Blank(CM_CONTINUATION);
    p.Sender = 2, p.Slot = -1, p.Count = count, p.Chunk = next;
    uint8_t buf[2 + 256] = {};
    nt_SetU16(buf, static_cast<uint16_t>(data.size()));
    memcpy(buf + 2, data.data(), data.size());
    memcpy(p.Body, buf + from, CM_CHUNK);
    return p;
  };
  cm_Command other = Blank(95);
  other.Sender = 2, other.Slot = -1, other.Count = 40, other.Chunk = 41;
  cm_SetI32(&other, 16, 77);
  ASSERT_EQ(cm_QueueIncoming(&other), 0);
  int b = cm_RequestGroupBegin("refused");
  cm_FlushOutgoing();
  cm_Command first = piece(41, 42, 0);
  ASSERT_EQ(cm_QueueIncoming(&first), 0);
  int m = PostTagged(1, 93);
  int e = cm_RequestGroupEnd("refused");
  cm_FlushOutgoing();
  cm_ExecCommand();
  EXPECT_TRUE(g_seen.tags.empty());
  for (int s : {b, m, e}) EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << s;
  cm_Command second = piece(42, 0, CM_CHUNK);
  ASSERT_EQ(cm_QueueIncoming(&second), 0);
  cm_ExecCommand();
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{77}));
  ASSERT_EQ(g_seen.payloads.size(), 1u);
  EXPECT_EQ(g_seen.payloads[0], data);
  EXPECT_EQ(cm_IncomingCount(), 0);
}

TEST_F(CommandTest, AnOpenGroupBlocksEverythingBehindIt) {
  g_seen = {};
  cm_SetExecutor(95, RecordingExec);
  PostTagged(1);
  cm_RequestGroupBegin("wait");
  PostTagged(2);
  Step();
  // A command of another machine arrives behind the open group.
  cm_Command other = Blank(95);
  other.Slot = -1;
  other.Sender = 2;
  cm_SetI32(&other, 16, 9);
  cm_QueueIncoming(&other);
  cm_ExecCommand();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{1}));
  // A group begin inside the group is an ordinary member; the first end closes.
  cm_RequestGroupBegin("inner");
  cm_RequestGroupEnd("wait");
  Step();
  EXPECT_EQ(g_seen.tags, (std::vector<int32_t>{1, 2, 9}));
  EXPECT_EQ(g_seen.had_state, (std::vector<bool>{true, true, false}));
}

TEST_F(CommandTest, PlaceholdersReferToWhatAnEarlierMemberCreated) {
  GebaeudeInst* before = gm_FindFirstGebaeude(1, GM_GK_ALL);
  (void)before;
  cm_RequestGroupBegin("build");
  int create = cm_RequestCreateGebaeude(10, -1, nullptr, 2);
  int pay = cm_RequestMoveWare(GM_LAST_BUILDING, -1, 0, 250);
  int bits = cm_RequestSetFieldBits(GM_LAST_BUILDING, offsetof(GebaeudeInst, Flags), 2, 0x40, 0x2);
  cm_RequestGroupEnd("build");
  Step();
  ASSERT_EQ(cm_GetRequestState(create), CM_DONE) << err_LastMessage();
  EXPECT_EQ(cm_GetRequestKind(create), CM_RESULT_GEBAEUDE);
  GebaeudeInst* g = gm_GetGebaeudeById(cm_GetRequestResult(create));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(cm_GetRequestState(pay), CM_DONE);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(g), 0), 250);
  EXPECT_EQ(cm_GetRequestState(bits), CM_DONE);
  EXPECT_EQ(+g->Flags, 0x40);
}

TEST_F(CommandTest, PaymentChecksOfAGroupCountTheWholeGroupAgainstThePurse) {
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  int32_t pid = gm_Players[s].PlayerID;
  int coin = gm_GetTownCoin(0);
  gm_AddObjekt(pid, coin, 150);
  // Two payments of 100 from 150: each would pass alone, together they do
  // not, so the group runs none of them and the purse keeps all 150.
  cm_RequestGroupBegin("pay");
  int a = cm_RequestMoveWare(-1, pid, 0, 100);
  int b = cm_RequestMoveWare(-1, pid, 0, 100);
  cm_RequestGroupEnd("pay");
  Step();
  EXPECT_EQ(cm_GetRequestState(a), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(b), CM_FAILED);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(&gm_Players[s]), 0), 150);
  // Money a member receives counts for the later members: 100 in, 200 out.
  uint16_t s2 = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  int32_t pid2 = gm_Players[s2].PlayerID;
  gm_AddObjekt(pid2, coin, 100);
  cm_RequestGroupBegin("chain");
  int in = cm_RequestMoveWare(pid, pid2, 0, 100);
  int out = cm_RequestMoveWare(-1, pid, 0, 200);
  cm_RequestGroupEnd("chain");
  Step();
  EXPECT_EQ(cm_GetRequestState(in), CM_DONE);
  EXPECT_EQ(cm_GetRequestState(out), CM_DONE);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(&gm_Players[s]), 0), 50);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(&gm_Players[s2]), 0), 0);
  // A payment the purse cannot make fails the whole group: the owner change
  // of the building in it does not happen either.
  GebaeudeInst* g = gm_CreateGebaeude(10, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  g->Flags = 2;
  cm_RequestGroupBegin("buy");
  int pay = cm_RequestMoveWare(-1, pid, 0, 500);
  int own = cm_RequestSetGebOwner(g->GebID, pid, pid);
  cm_RequestGroupEnd("buy");
  Step();
  EXPECT_EQ(cm_GetRequestState(pay), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(own), CM_FAILED);
  EXPECT_EQ(+g->Owner, GM_NO_SLOT);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(&gm_Players[s]), 0), 50);
}

TEST_F(CommandTest, BatchesReportPendingFailedAndDone) {
  cm_SetExecutor(95, RecordingExec);
  cm_SetExecutor(94, RefusingExec);
  cm_BeginBatch();
  PostTagged(1);
  PostTagged(2);
  cm_EndBatch();
  EXPECT_EQ(cm_CheckBatch(), 0);
  Step();
  EXPECT_EQ(cm_CheckBatch(), 1);
  cm_BeginBatch();
  PostTagged(1);
  PostTagged(2, 94);
  cm_EndBatch();
  Step();
  EXPECT_EQ(cm_CheckBatch(), -1);
}

TEST_F(CommandTest, BulkBufferCollectsBlocksWithinItsSize) {
  uint8_t block[128];
  ASSERT_GE(cm_RequestLoadBuf(300), 0);
  for (int i = 0; i < 3; ++i) {
    memset(block, 'a' + i, sizeof block);
    cm_RequestLoadBufData(block);
  }
  int extra = cm_RequestLoadBufData(block);  // beyond the 300 bytes
  Step();
  ASSERT_NE(cm_LoadBuf, nullptr);
  EXPECT_EQ(cm_LoadBufSize, 300);
  EXPECT_EQ(cm_LoadBuf[0], 'a');
  EXPECT_EQ(cm_LoadBuf[128], 'b');
  EXPECT_EQ(cm_LoadBuf[299], 'c');
  EXPECT_EQ(cm_GetRequestState(extra), CM_FAILED);
  // Sizes no builder posts, as another machine may send them: refused at
  // the start, with no buffer made.
  for (int32_t n : {0, -5, int32_t{NT_MAX_TRANSFER} + 1, 0x7FFFFFFF}) {
    EXPECT_EQ(cm_RequestLoadBuf(n), -1) << n;
    cm_Command c = Blank(CM_LOADBUF);
    cm_SetI32(&c, 16, n);
    int s = cm_PostCommand(&c);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << n;
  }
}

TEST_F(CommandTest, ANetworkFailureFailsEveryRequestAndEndsTheSessionOnce) {
  static int calls;
  calls = 0;
  cm_OnNetworkFailure = [] { calls++; };
  int pending = PostTagged(1);
  cm_FlushOutgoing();
  nt_Failed = 1;
  cm_ExecCommand();
  cm_ExecCommand();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cm_IncomingCount(), 0);
  EXPECT_EQ(cm_GetRequestState(pending), CM_FAILED);
  for (int s : {0, 1234, CM_SLOTS - 1}) EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_EQ(PostTagged(2), -1);
}

TEST_F(CommandTest, SyncAndSystemMessages) {
  char label[124] = "sync";
  int s = cm_RequestSysMessage(14, label, sizeof label);
  ASSERT_GE(s, 0);
  EXPECT_EQ(+cm_OutRecords[s].Length, 17);
  EXPECT_EQ(cm_LastSyncCount, +cm_OutRecords[s].Count);
  int t = cm_RequestSysMessage(18, nullptr, 0);
  EXPECT_EQ(+cm_OutRecords[t].Length, 141);
  EXPECT_EQ(cm_LastSyncCount, +cm_OutRecords[s].Count);
}

TEST_F(CommandTest, SaleCheckTestsGoodsRoomAndTheBuyersMoney) {
  uint16_t seller_slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t buyer_slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  int32_t seller = gm_Players[seller_slot].PlayerID, buyer = gm_Players[buyer_slot].PlayerID;
  int coin = gm_GetTownCoin(0);
  gm_AddObjekt(buyer, coin, 100);
  ObjektInst* goods = gm_CreateObjekt(seller, 60, 5);
  ASSERT_NE(goods, nullptr);
  // The buyer's shop: what goes in is paid by its occupant.
  GebaeudeInst* shop = gm_CreateGebaeude(10, buyer_slot);
  ASSERT_NE(shop, nullptr);
  gm_SetGebaeudeOwner(shop, buyer_slot, buyer_slot);
  int32_t buyer_person = buyer;
  buyer = shop->GebID;
  cm_CheckFn check = cm_ExecTable[NT_COMMAND_IDS + 17];
  struct Case {
    const char* what;
    int32_t dest, src;
    int prot;
    int32_t menge, price;
    int refused;
  } cases[] = {
      {"gift of what the seller has", buyer, seller, 60, 5, 0, 0},
      {"more than the seller has", buyer, seller, 60, 6, 0, 1},
      {"goods the seller lacks", buyer, seller, 61, 1, 0, 1},
      {"unknown seller", buyer, 999999, 60, 1, 0, 1},
      {"unknown buyer", 999999, seller, 60, 1, 0, 1},
      {"the buyer can pay", buyer, seller, 60, 5, 20, 0},
      {"the buyer cannot pay", buyer, seller, 60, 5, 21, 1},
      {"no source passes that part", buyer, -1, 60, 1, 0, 0},
      {"placeholders wait for the executor", GM_LAST_PERSON, GM_LAST_OBJECT, 60, 1, 0, 0},
      {"more than a person may carry", buyer_person, seller, 60, 5, 0, 1},
  };
  for (const Case& c : cases) {
    cm_Command r = Blank(17);
    cm_SetI32(&r, 16, c.dest);
    cm_SetI32(&r, 20, c.src);
    nt_SetU16(cm_Bytes(&r) + 24, static_cast<uint16_t>(c.prot));
    cm_SetI32(&r, 31, c.menge);
    cm_SetI32(&r, 35, c.price);
    EXPECT_EQ(check(&r, nullptr) != 0, c.refused != 0) << c.what;
  }
  // A sale the buyer cannot pay fails its whole group: the payment beside it too.
  cm_RequestGroupBegin("sale");
  int sale = cm_RequestSellObjekt(buyer, seller, 60, 5, 0, 50);
  int pay = cm_RequestMoveWare(seller, buyer, 0, 10);
  cm_RequestGroupEnd("sale");
  Step();
  EXPECT_EQ(cm_GetRequestState(sale), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(pay), CM_FAILED);
  EXPECT_EQ(gm_GetListCurrency(gm_ListOf(&gm_Players[buyer_slot]), 0), 100);
  EXPECT_EQ(+goods->Menge, 5);
}
