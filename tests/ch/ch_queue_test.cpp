/*
 * Tests the action queue: the table of action types, linking and removing entries, the functions
 * that fill them, and saving and loading. All figures draw their entries from one pool of
 * CH_QUEUE_SIZE, and each figure's Queue points to the head of its own chain within it. Most tests
 * compare the chain's types or the pool's count without running a frame, so they see the entries
 * as they were queued. Loading works in two steps: ch_LoadQueue reads and checks a block, and
 * ch_CommitQueue then puts it in place.
 */
#include <cstring>
#include <vector>

#include "ch_fixture.h"
#include "ch_save.h"
#include "vfs.h"

namespace {

using ChQueue = ChTest;

// Entries refer to each other by number and not by pointer, so the chain has to be followed with
// ch_NextAction.
std::vector<int> types_of(const ch_t* f) {
  std::vector<int> t;
  for (const ch_Action* e = f->Queue; e; e = ch_NextAction(e)) t.push_back(e->Type);
  return t;
}

// Counting the filled rows and then checking each listed type proves both directions: 18 handlers
// in total and 18 numbers that have one leave no room for an extra type.
TEST_F(ChQueue, TheEighteenTypesAreDeclaredAndNoOthers) {
  const int declared[] = {0, 7, 23, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
  int n = 0;
  for (int t = 0; t < CH_ACTION_TYPES; t++) n += ch_ActionTable[t].Handler != nullptr;
  EXPECT_EQ(n, 18);
  for (int t : declared) EXPECT_NE(ch_ActionTable[t].Handler, nullptr) << t;
  // The parameter count tells the queuing functions how many of the values passed are copied into
  // Data. The default motion is the one used when an action names none, and it may be empty.
  struct {
    int type, params;
    const char* motion;
  } rows[] = {{7, 2, "bewegung/dreh_90_rechts"}, {0, 0, ""}, {45, 3, "bewegung/gehen"}, {58, 3, "bewegung/gehen"},
              {57, 1, ""}, {46, 1, ""}, {51, 3, ""}, {52, 5, ""}, {53, 1, ""}, {56, 1, ""}, {59, 1, ""}, {23, 0, ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(ch_ActionTable[r.type].ParamCount, r.params) << r.type;
    EXPECT_STREQ(ch_ActionTable[r.type].DefaultMotion, r.motion) << r.type;
  }
  EXPECT_EQ(ch_ActionTable[23].Handler, ch_ActionTable[46].Handler) << "one handler plays motions";
  const unsigned before = err_MessageCount();
  EXPECT_EQ(ch_DeclareAction(7, ch_WaitAction, 1, "", 0), 0);
  EXPECT_STREQ(err_LastMessage(), "ch_DeclareAction:Function already declared!");
  EXPECT_EQ(err_MessageCount(), before + 1);
  EXPECT_EQ(ch_ActionTable[7].Handler, ch_TurnAction) << "the first declaration stays";
  EXPECT_EQ(ch_DeclareAction(64, ch_WaitAction, 1, "", 0), 0);
}

TEST_F(ChQueue, ActionsQueueInOrderAndCopyTheirParameters) {
  ch_t* f = Man();
  ch_Action* turn = ch_AddAction(f, CH_ACT_TURN, 90, 1);
  ch_Action* wait = ch_AddAction(f, CH_ACT_WAIT, 25);
  ASSERT_NE(turn, nullptr);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(f->Queue, turn);
  EXPECT_EQ(ch_NextAction(turn), wait);
  EXPECT_EQ(ch_PrevAction(wait), turn);
  EXPECT_EQ(ch_ActionFigure(wait), f);
  EXPECT_EQ(turn->Data[0], 90);
  EXPECT_EQ(turn->Data[1], 1);
  EXPECT_EQ(wait->Data[0], 25);
  EXPECT_EQ(wait->Data[1], 0) << "only as many values as the type takes";
  // Inserting in front of the head makes the new entry the head.
  ch_Action* vis = ch_InsertAction(f, turn, CH_ACT_VISIBLE, 0);
  ASSERT_NE(vis, nullptr);
  EXPECT_EQ(types_of(f), (std::vector<int>{55, 7, 59}));
  // An insert goes in front of the entry given. Old and new entry are both waits, so the list of
  // types cannot tell them apart and the link from mid to wait is checked as well.
  ch_Action* mid = ch_InsertAction(f, wait, CH_ACT_WAIT, 3);
  EXPECT_EQ(types_of(f), (std::vector<int>{55, 7, 59, 59}));
  EXPECT_EQ(ch_NextAction(mid), wait);
  EXPECT_EQ(ch_RemoveAction(turn), 1);
  EXPECT_EQ(types_of(f), (std::vector<int>{55, 59, 59}));
  EXPECT_EQ(ch_RemoveAction(vis), 1);
  EXPECT_EQ(f->Queue, mid) << "removing the head moves it on";
  EXPECT_EQ(ch_RemoveAction(nullptr), 0);
  EXPECT_EQ(ch_AddAction(nullptr, CH_ACT_WAIT, 1), nullptr);
  EXPECT_EQ(ch_InsertAction(f, nullptr, CH_ACT_WAIT, 1), nullptr);
}

// An undeclared type is not refused but queued as the default action, and the two functions treat
// its values differently. ch_AddAction leaves Data[0] at 0, while ch_InsertAction stores the
// requested type there, here 12.
TEST_F(ChQueue, UndeclaredTypesBecomeTheDefaultAction) {
  ch_t* f = Man();
  ch_Action* a = ch_AddAction(f, 12, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Type, CH_ACT_DEFAULT);
  EXPECT_EQ(a->Data[0], 0);
  ch_Action* b = ch_InsertAction(f, a, 12);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Type, CH_ACT_DEFAULT);
  EXPECT_EQ(b->Data[0], 12);
  EXPECT_EQ(ch_AddAction(f, 200)->Type, CH_ACT_DEFAULT);
  // The default action has no motion: it ends on its second run.
  ch_ClearQueue(f);
  ch_AddAction(f, 12);
  Frame();
  EXPECT_NE(f->Queue, nullptr);
  Frame();
  EXPECT_EQ(f->Queue, nullptr);
}

// Universe 0 is the town and goes with building -1; any other universe needs a building. So 0, -1
// and 3, 17 pass, while 0, 17 and 3, -1 are refused and take no entry from the pool.
TEST_F(ChQueue, UniverseChangesNeedABuildingExactlyOutsideTheTown) {
  ch_t* f = Man();
  struct {
    int u, building, room;
    bool ok;
  } cases[] = {{0, -1, -1, true}, {3, 17, 2, true}, {0, 17, 2, false}, {3, -1, -1, false}};
  for (const auto& c : cases) {
    const int before = ch_CountQueueEntries();
    ch_Action* a = ch_AddAction(f, CH_ACT_UNIVERSE, c.u, c.building, c.room);
    EXPECT_EQ(a != nullptr, c.ok) << c.u << " " << c.building;
    EXPECT_EQ(ch_CountQueueEntries(), before + (c.ok ? 1 : 0));
    // The first case is a valid one, so the queue has a head to insert in front of even when the
    // later additions fail.
    ch_Action* head = f->Queue;
    const unsigned msgs = err_MessageCount();
    ch_Action* b = ch_InsertAction(f, head, CH_ACT_UNIVERSE, c.u, c.building, c.room);
    EXPECT_EQ(b != nullptr, c.ok);
    EXPECT_EQ(err_MessageCount(), msgs + (c.ok ? 0 : 1));
    if (!c.ok) {
      EXPECT_STREQ(err_LastMessage(), "ch_InsertAction(): move2universe: invalid combination of ids and universeindex");
    }
  }
}

// Column, row and universe are checked before an entry is taken. Unlike a refused universe change,
// a refused walk logs nothing, so the caller has only the null result to go by. The head's Prev of
// 0 shows that no half-made link was left behind.
TEST_F(ChQueue, InsertedWalksOutsideTheMapAreRefusedSilently) {
  ch_t* f = Man();
  ch_Action* head = ch_AddAction(f, CH_ACT_WAIT, 5);
  const unsigned msgs = err_MessageCount();
  struct {
    int col, row, u;
  } bad[] = {{300, 4, 0}, {4, 256, 0}, {-1, 4, 0}, {4, 4, 64}, {4, 4, -1}};
  for (const auto& b : bad) EXPECT_EQ(ch_InsertAction(f, head, CH_ACT_WALK, b.col, b.row, b.u), nullptr) << b.col;
  d3_Universes[9].Reserved = 1;
  EXPECT_EQ(ch_InsertAction(f, head, CH_ACT_WALK, 4, 4, 9), nullptr) << "a universe only reserved";
  // The universe table is shared by all tests, so the mark is taken back here.
  d3_Universes[9].Reserved = 0;
  EXPECT_EQ(err_MessageCount(), msgs);
  EXPECT_EQ(ch_CountQueueEntries(), 1);
  EXPECT_EQ(f->Queue, head);
  EXPECT_EQ(head->Prev, 0u);
}

// One figure uses up the whole pool. Each of the seven requests then has to fail with a single
// message, null or 0 as its result, and the chain unchanged. This includes the functions that fill
// in fields after queuing, which must not write to an entry they did not get.
TEST_F(ChQueue, AFullQueueRefusesEveryRequestWithOneMessageEach) {
  ch_t* f = Man();
  for (int i = 0; i < CH_QUEUE_SIZE; i++) ASSERT_NE(ch_AddAction(f, CH_ACT_WAIT, i), nullptr) << i;
  EXPECT_EQ(ch_CountQueueEntries(), CH_QUEUE_SIZE);
  ch_Action* head = f->Queue;
  const unsigned msgs = err_MessageCount();
  EXPECT_EQ(ch_AddAction(f, CH_ACT_WAIT, 1), nullptr);
  EXPECT_EQ(ch_AddActionCallback(f, ch_WaitAction, 1, CH_ACT_WAIT, 1), nullptr);
  EXPECT_EQ(ch_InsertAction(f, head, CH_ACT_WAIT, 1), nullptr);
  EXPECT_EQ(ch_PlayAnimation(f, "winken", 1), 0);
  EXPECT_EQ(ch_SitDown(f, "sitzend/hinsetzen"), nullptr);
  EXPECT_EQ(ch_UseGate(f, "dummy_EINGANG", "dummy_TUER", 3, 1, 2), nullptr);
  EXPECT_EQ(ch_DropObjectRight(f, "", "", 0), 0);
  EXPECT_EQ(err_MessageCount(), msgs + 7);
  EXPECT_STREQ(err_LastMessage(), "ch_InsertAction(): Could not ch_GetFreeQueueEntry()");
  EXPECT_EQ(f->Queue, head);
  ch_ClearQueue(f);
  EXPECT_EQ(ch_CountQueueEntries(), 0);
  EXPECT_EQ(f->Queue, nullptr);
}

// The head may be in the middle of its work, so it is only marked with Stop and left to end by
// itself. The entries behind it are removed. A sitting figure also gets one action to stand up,
// otherwise it would stay seated with nothing left to do.
TEST_F(ChQueue, StoppingASittingFigureKeepsTheHeadAndQueuesOneGetUp) {
  ch_t* f = Man();
  ch_Action* head = ch_AddAction(f, CH_ACT_WAIT, 1000);
  ch_AddAction(f, CH_ACT_WAIT, 1);
  ch_PlayAnimation(f, "winken", 1);
  f->Flags |= CH_F_SITTING;
  EXPECT_EQ(ch_StopActions(f), 1);
  EXPECT_EQ(f->Queue, head);
  EXPECT_EQ(head->Stop, 1);
  EXPECT_EQ(types_of(f), (std::vector<int>{CH_ACT_WAIT, CH_ACT_GETUP}));
  EXPECT_STREQ(ch_NextAction(head)->Name, "sitzend/aufstehen");
  // The complement is an int after promotion; the cast brings it back to the 16 bits of Flags.
  f->Flags &= (uint16_t)~CH_F_SITTING;
  ch_ClearQueue(f);
  EXPECT_EQ(ch_StopActions(f), 0) << "nothing to stop";
  EXPECT_EQ(ch_GetUp(f, "sitzend/aufstehen"), 0) << "only a sitting figure gets up";
}

// A missing room is logged but does not stop the gate from being queued, whereas a take without an
// object is refused. That leaves three entries: gate, play and take. A null motion name for a drop
// is stored as an empty string.
TEST_F(ChQueue, BuildersFillTheFieldsTheirHandlersRead) {
  ch_t* f = Man();
  const unsigned msgs = err_MessageCount();
  ch_Action* gate = ch_UseGate(f, "dummy_EINGANG", "dummy_TUER", 3, 17, -1);
  ASSERT_NE(gate, nullptr) << "queued all the same";
  EXPECT_EQ(err_MessageCount(), msgs + 1);
  EXPECT_STREQ(err_LastMessage(), "ch_UseGate: room_id == ID_NONE");
  EXPECT_EQ(gate->Type, CH_ACT_GATE);
  EXPECT_STREQ(gate->Name, "dummy_EINGANG");
  EXPECT_STREQ(gate->Object, "dummy_TUER");
  EXPECT_EQ(gate->Gate0, 3);
  EXPECT_EQ(gate->Gate1, 17);
  EXPECT_EQ(gate->Gate2, -1);
  ch_Action* play = ch_PlayAnimationSpeed(f, "winken", 4, 1.5f);
  EXPECT_EQ(play->Type, CH_ACT_PLAY);
  EXPECT_EQ(play->Data[0], 4);
  EXPECT_FLOAT_EQ(play->Speed, 1.5f);
  const float zero[3] = {0, 0, 0};
  d3_Object* box = d3_CreateStockObject(nullptr, zero, zero, "kiste");
  ASSERT_EQ(ch_TakeObjectLeft(f, "nehmen/nehmen", box, 7), 1);
  const ch_Action* take = ch_NextAction(play);
  EXPECT_EQ(take->Type, CH_ACT_TAKE);
  EXPECT_EQ(take->Data[0], 7);
  EXPECT_EQ(take->Data[2], CH_PLACE_LEFT);
  EXPECT_STREQ(take->Object, "kiste") << "the stock name of the object's model";
  EXPECT_EQ(ch_TakeObjectRight(f, "nehmen/nehmen", nullptr, 7), 0);
  EXPECT_EQ(ch_CountQueueEntries(), 3) << "a take without object is not queued";
  ASSERT_EQ(ch_DropObjectRight(f, nullptr, nullptr, 3), 1);
  EXPECT_EQ(ch_NextAction(take)->Data[2], CH_PLACE_RIGHT);
  EXPECT_STREQ(ch_NextAction(take)->Name, "");
  d3_RemoveObject(box);
}

TEST_F(ChQueue, AFrameCallbackFiresOncePerLoop) {
  // The callback is a plain function pointer, so the lambda may not capture anything and the
  // counter has to be static. It is reset because a static keeps its value when the test is
  // repeated.
  static int calls;
  calls = 0;
  ch_t* f = Man();
  ch_Action* a = ch_AddActionCallback(f, [](ch_Action*) { return ++calls; }, 3, CH_ACT_PLAY, 3);
  ASSERT_NE(a, nullptr);
  strcpy(a->Name, "nicken");
  EXPECT_EQ(a->CallbackFrame, 3);
  // A motion frame lasts 6 ticks and a program frame 3, so frame 3 is current on about two runs in
  // a row. The callback must still fire once in each of the three loops.
  ASSERT_GT(RunUntilIdle(f), 0);
  EXPECT_EQ(calls, 3);
}

TEST_F(ChQueue, CallbacksOfAUniverseAreCleared) {
  ch_t* f = Man();
  ch_Action* a = ch_AddActionCallback(f, ch_WaitAction, 3, CH_ACT_WAIT, 5);
  // Type 12 is not declared, so this entry becomes a default action and keeps its callback when
  // the universe is cleared. Clearing universe 2 touches neither entry, as the figure is in
  // universe 0.
  ch_Action* d = ch_AddActionCallback(f, ch_WaitAction, 3, 12);
  ch_ClearCallbacksOfUniverse(&d3_Universes[2]);
  EXPECT_NE(a->FrameCallback, 0u);
  ch_ClearCallbacksOfUniverse(&d3_Universes[0]);
  EXPECT_EQ(a->FrameCallback, 0u);
  EXPECT_NE(d->FrameCallback, 0u) << "default actions keep theirs";
}

// A savegame's queue block over a memory buffer.
struct QueueImage {
  // An entry takes 242 bytes in the file. The 64 spare bytes leave room for a write that is too
  // long to show up in the count.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(CH_QUEUE_SIZE * 242 + 64);
  int written = 0;
  bool Save() {
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), (uint32_t)bytes.size(), "WN");
    if (!f) return false;
    int ok = ch_SaveQueue(f);
    written = vfs_fclose(f);
    return ok == 1;
  }
  // The length limits what the reader can see, so a smaller value stands for a file that was cut
  // short.
  int Load(int length, int count = CH_QUEUE_SIZE) {
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), (uint32_t)length, "RN");
    int ok = ch_LoadQueue(f, count);
    vfs_fclose(f);
    return ok;
  }
  uint8_t* Entry(int i) { return bytes.data() + 242 * i; }
};

TEST_F(ChQueue, TheQueueSurvivesASavegameWriteAndRead) {
  // Only the address matters: a mesh with a game record has its figure's actions saved, one
  // without is left out. The entries of a and b are added in turn, so their chains are mixed in
  // the pool and only the saved links can separate them again.
  static int record;
  ch_t* a = Man(0, 0);
  ch_t* b = Man(50, 0);
  ch_t* loose = Man(90, 0);  // stands for no game record: not saved
  a->Mesh->GameRecord = &record;
  b->Mesh->GameRecord = &record;
  ch_AddAction(b, CH_ACT_WAIT, 9);
  ch_PlayAnimationSpeed(a, "winken", 3, 1.25f);
  ch_AddAction(a, CH_ACT_WALK, 12, 34, 0);
  ch_Action* u = ch_AddAction(a, CH_ACT_UNIVERSE, 3, 17, 2);
  strcpy(u->Name, "dummy_HINTEN");
  ch_AddAction(loose, CH_ACT_WAIT, 1);
  ch_AddAction(b, CH_ACT_FADE, 1);
  Frame();  // the heads have run once
  ASSERT_GT(a->Queue->Phase, 0);
  QueueImage img;
  ASSERT_TRUE(img.Save());
  // The block has a fixed size, as free entries are written too.
  EXPECT_EQ(img.written, CH_QUEUE_SIZE * 242);

  // A new session: the savegame makes the figures in their slots again.
  ch_KillAll();
  EXPECT_EQ(ch_CountQueueEntries(), 0);
  const float p[3] = {0, 0, 0};
  // Saved entries name their figure by slot number, so the figures have to stand in slots 0 and 1
  // again before the queue is loaded. Of the six actions queued, five come back; the one of the
  // third figure was never saved.
  ch_t* a2 = ch_CreateAt(0);
  ASSERT_NE(a2, nullptr);
  ASSERT_EQ(ch_CreateMesh(a2, "mann_MANN", p), 1);
  ch_t* b2 = ch_CreateAt(1);
  ASSERT_EQ(ch_CreateMesh(b2, "mann_MANN", p), 1);
  ASSERT_EQ(img.Load(img.written), 1);
  ch_CommitQueue();
  EXPECT_EQ(types_of(a2), (std::vector<int>{CH_ACT_PLAY, CH_ACT_WALK, CH_ACT_UNIVERSE}));
  EXPECT_EQ(types_of(b2), (std::vector<int>{CH_ACT_WAIT, CH_ACT_FADE}));
  EXPECT_EQ(ch_CountQueueEntries(), 5);
  const ch_Action* play = a2->Queue;
  EXPECT_EQ(play->Phase, 0) << "loaded actions start from their first run";
  EXPECT_EQ(play->Data[0], 3);
  EXPECT_STREQ(play->Name, "winken");
  EXPECT_FLOAT_EQ(play->Speed, 1.25f);
  EXPECT_EQ(play->Handler, ch_FnHandle(ch_MotionAction));
  const ch_Action* walk = ch_NextAction(play);
  EXPECT_EQ(walk->Data[0], 12);
  EXPECT_EQ(walk->Data[1], 34);
  EXPECT_STREQ(ch_NextAction(walk)->Name, "dummy_HINTEN");
  EXPECT_EQ(ch_NextAction(walk)->Data[1], 17);
  EXPECT_EQ(b2->Queue->Data[0], 9);
  // The loaded queue runs: the wait and the fade of b end.
  EXPECT_GT(RunUntilIdle(b2), 0);
}

TEST_F(ChQueue, ADefaultActionComesBackFromASavegame) {
  // Type 0 is an action like any other: a queue that holds one loads whole.
  static int record;
  ch_t* f = Man();
  f->Mesh->GameRecord = &record;
  ch_AddAction(f, CH_ACT_WAIT, 4);
  // The default action sits between two waits on purpose. A loader that took type 0 for a free
  // entry would break the chain here and lose the last wait.
  ch_AddAction(f, CH_ACT_DEFAULT);
  ch_AddAction(f, CH_ACT_WAIT, 8);
  QueueImage img;
  ASSERT_TRUE(img.Save());
  ch_KillAll();
  const float p[3] = {0, 0, 0};
  ch_t* f2 = ch_CreateAt(0);
  ASSERT_NE(f2, nullptr);
  ASSERT_EQ(ch_CreateMesh(f2, "mann_MANN", p), 1);
  ASSERT_EQ(img.Load(img.written), 1);
  ch_CommitQueue();
  EXPECT_EQ(types_of(f2), (std::vector<int>{CH_ACT_WAIT, CH_ACT_DEFAULT, CH_ACT_WAIT}));
  EXPECT_EQ(ch_CountQueueEntries(), 3);
  EXPECT_EQ(ch_NextAction(ch_NextAction(f2->Queue))->Data[0], 8);
  EXPECT_GT(RunUntilIdle(f2), 0);

  // A block whose free entries carry slot 0 and links 0 (as older builds
  // wrote them) still reads as free entries.
  const int32_t zero = 0;
  // Entries 0 to 2 hold the three actions, so only those from 3 on are changed. The slot lies at
  // offset 5 and the two links at 234 and 238. A 0 in them is not harmless by itself, since slot 0
  // is the living figure and 0 is also the number of a used entry.
  for (int i = 3; i < CH_QUEUE_SIZE; i++) {
    memcpy(img.Entry(i) + 1 + 4, &zero, 4);
    memcpy(img.Entry(i) + 234, &zero, 4);
    memcpy(img.Entry(i) + 238, &zero, 4);
  }
  ASSERT_EQ(img.Load(img.written), 1);
  ch_CommitQueue();
  EXPECT_EQ(ch_CountQueueEntries(), 3);
}

TEST_F(ChQueue, ADamagedQueueBlockChangesNothing) {
  static int record;
  ch_t* f = Man();
  f->Mesh->GameRecord = &record;
  ch_AddAction(f, CH_ACT_WAIT, 5);
  ch_AddAction(f, CH_ACT_WAIT, 6);
  QueueImage img;
  ASSERT_TRUE(img.Save());
  // Offsets such as 5 and 234 are not aligned for an int, so the value is copied byte by byte.
  auto set32 = [&](int entry, int offset, int32_t v) { memcpy(img.Entry(entry) + offset, &v, 4); };
  struct Case {
    const char* what;
    int entry, offset, value;
  } cases[] = {
      {"type", 0, 0, 70},          // byte: the low byte of the int lands in the type
      {"slot", 0, 5, 900},
      {"prev", 1, 234, 7},
      {"next", 0, 238, 2000},
      {"self", 0, 238, 0},
  };
  // Each case damages one field of a fresh copy, so a refusal can only come from that field. The
  // values are an unknown type, a slot beyond the 768 figures, a Prev that does not match its
  // neighbour, a Next that leads nowhere and an entry that follows itself.
  const std::vector<uint8_t> good = img.bytes;
  for (const Case& c : cases) {
    img.bytes = good;
    if (c.offset == 0)
      img.Entry(c.entry)[0] = (uint8_t)c.value;
    else
      set32(c.entry, c.offset, c.value);
    const unsigned msgs = err_MessageCount();
    EXPECT_EQ(img.Load(img.written), 0) << c.what;
    EXPECT_EQ(err_MessageCount(), msgs + 1) << c.what;
    // After a refused load there must be nothing to commit, so the two waits queued before are
    // still there. A loader that filled the queue while it was still checking would fail here.
    ch_CommitQueue();
    EXPECT_EQ(types_of(f), (std::vector<int>{CH_ACT_WAIT, CH_ACT_WAIT})) << c.what;
  }
  img.bytes = good;
  // One missing byte is enough to refuse the block, and so is a count larger than the pool.
  EXPECT_EQ(img.Load(img.written - 1), 0) << "cut short";
  EXPECT_EQ(img.Load(img.written, CH_QUEUE_SIZE + 1), 0);
  ch_CommitQueue();
  EXPECT_EQ(ch_CountQueueEntries(), 2);
}

}  // namespace
