// Which action a person works on, over the real figures, the demo model
// tables and a local game whose commands loop back: participants and
// worker counts, what leaving an action does by its type, the figure's way
// into its room by the working hours, the activity type that travels as a
// patch, the door tests, the activity icons, the executors of the release
// and change commands; and the pennants and chimney smoke of the families'
// buildings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ch_figure.h"
#include "ch_game.h"
#include "cm.h"
#include "d3.h"
#include "d3_scene.h"
#include "evt.h"
#include "gm.h"
#include "he_pool.h"
#include "lc_universe.h"
#include "nt.h"
#include "ob_items.h"
#include "scene_fixture.h"
#include "sv_control.h"
#include "sv_game.h"
#include "sv_room.h"
#include "sv_view.h"
#include "d3sm.h"
#include "lc.h"
#include <filesystem>

namespace {

constexpr int kSmithy = 41;       // type 18, workshop room 18, worker classes 17 and 18
constexpr int kGuardHouse = 44;   // type 19, room 55
constexpr int kHideout = 11;      // type 4
constexpr int kBakery = 23;       // type 8
constexpr int kChurch = 20;       // type 7
constexpr int kMarket = 29;       // type 10
constexpr int kRoomUniverse = 5;

class ActionTest : public SceneFigures {
 protected:
  void SetUp() override {
    SceneFigures::SetUp();
    he_FreeAll();
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    gm_Now = {0, 10, 0, 0};
    gm_NextId = 1000;
    gm_StadtHerr = -1;
    for (int prot : {18, 55, 84, 22, 253}) init_UniverseTab[LC_ROOM_BASE + prot] = kRoomUniverse;
    for (int prot : {kSmithy, kGuardHouse, kHideout, kBakery}) init_UniverseTab[prot] = kRoomUniverse;
  }
  void TearDown() override {
    he_FreeAll();
    cm_Reset();
    if (evt_open) evt_Close();
    SceneFigures::TearDown();
  }
  static void Step() {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    while (cm_ExecCommand()) {
    }
  }
  GebaeudeInst* Building(int prot) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, GM_NO_SLOT);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    return g;
  }
  ObjektInst* Room(GebaeudeInst* g, int prot) {
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
      if (o->ObjProt == prot) return o;
    ADD_FAILURE() << "building " << int{g->Prot} << " has no object " << prot;
    return nullptr;
  }
  PlayerRecord* Worker(int slot, GebaeudeInst* work, int klasse, bool figure = true) {
    PlayerRecord* p = Person(slot, 5000 + slot);
    p->Arbeitsplatz = gm_GebHandle(work);
    p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
    p->Kind = 0;
    if (figure) {
      p->Figur = ch_CreatePersonFigure(p, "mann_MANN", 0, nullptr, nullptr);
      EXPECT_NE(p->Figur, 0u) << err_LastMessage();
    }
    return p;
  }
  Handlung* Action(int type, int32_t id) {
    for (int i = 0; i < HE_POOL; ++i)
      if (!Handlungen[i].Typ) {
        Handlung& h = Handlungen[i];
        memset(&h, 0, sizeof h);
        h.Typ = static_cast<uint8_t>(type);
        h.Id = id;
        h.OwnerSlot = HE_NO_SLOT;
        h.OwnerId = -1;
        h.PendingRequest = -1;
        for (int k = 0; k < HE_PARTICIPANTS; ++k) h.Participants[k] = -1;
        if (i > Handlungen_LAST) Handlungen_LAST = i;
        ++he_Count;
        return &h;
      }
    return nullptr;
  }
  static std::vector<int> Queued(const PlayerRecord* p) {
    std::vector<int> types;
    ch_t* f = ch_FromHandle(p->Figur);
    for (ch_Action* a = f ? f->Queue : nullptr; a; a = ch_EntryFromHandle(a->Next)) types.push_back(a->Type);
    return types;
  }
  static int32_t Param(const Handlung* h, int i) {
    int32_t v;
    memcpy(&v, h->Param + 4 * i, 4);
    return v;
  }
  bool evt_open = false;
};

TEST_F(ActionTest, ParticipantsGoIntoTheFirstFreeSlotOnceAndLeaveTheirSlot) {
  GebaeudeInst* g = Building(kSmithy);
  Handlung* h = Action(HE_PRODUKTION, 77);
  std::vector<PlayerRecord*> w;
  for (int i = 0; i < 9; ++i) w.push_back(Worker(10 + i, g, 17, false));
  h->Participants[0] = 4242;  // someone else holds the first slot
  EXPECT_EQ(sv_AddHEParticipant(w[0]->Slot, h), 1);
  EXPECT_EQ(int32_t{h->Participants[1]}, w[0]->PlayerID);
  EXPECT_EQ(sv_AddHEParticipant(w[0]->Slot, h), 1) << "already listed";
  EXPECT_EQ(sv_CountHEParticipants(h), 2);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(sv_AddHEParticipant(w[i]->Slot, h), 1);
  EXPECT_EQ(sv_CountHEParticipants(h), 8);
  EXPECT_EQ(sv_AddHEParticipant(w[7]->Slot, h), 0) << "eight slots are all there are";
  EXPECT_EQ(sv_RemoveHEParticipant(w[3]->Slot, h), 1);
  EXPECT_EQ(int32_t{h->Participants[4]}, -1);
  EXPECT_EQ(sv_RemoveHEParticipant(w[3]->Slot, h), 0);
  EXPECT_EQ(sv_AddHEParticipant(w[8]->Slot, h), 1);
  EXPECT_EQ(int32_t{h->Participants[4]}, w[8]->PlayerID) << "the freed slot is the first free one";
  EXPECT_EQ(sv_AddHEParticipant(GM_PLAYERS, h), 0);
}

TEST_F(ActionTest, JoiningAProductionCountsItsWorkersByClassAndPatchesTheActivityType) {
  GebaeudeInst* g = Building(kSmithy);
  Handlung* h = Action(HE_PRODUKTION, 77);
  PlayerRecord* a = Worker(10, g, 17, false);
  PlayerRecord* b = Worker(11, g, 18, false);
  PlayerRecord* c = Worker(12, g, 99, false);  // a class the smithy does not employ
  for (PlayerRecord* p : {a, b, c}) EXPECT_EQ(sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h), 1);
  EXPECT_EQ(Param(h, 0), 1);
  EXPECT_EQ(Param(h, 1), 1);
  EXPECT_EQ(a->Handlung, 77);
  EXPECT_EQ(a->UiState, 0) << "the type arrives with the patch";
  Step();
  for (PlayerRecord* p : {a, b, c}) EXPECT_EQ(p->UiState, HE_PRODUKTION);

  // The same action again: nothing, not even a patch.
  a->UiState = 55;
  EXPECT_EQ(sv_ChangePlayerHE(nullptr, nullptr, a->Slot, h), 0);
  Step();
  EXPECT_EQ(a->UiState, 55);
  a->UiState = HE_PRODUKTION;

  // Out of it: recounted, type 0 on every machine, no local link.
  EXPECT_EQ(sv_ChangePlayerHE(nullptr, nullptr, b->Slot, nullptr), 1);
  EXPECT_EQ(Param(h, 1), 0);
  EXPECT_EQ(b->Handlung, 0);
  Step();
  EXPECT_EQ(b->UiState, 0);
  EXPECT_EQ(sv_ChangePlayerHE(nullptr, nullptr, 768, h), 0) << "slots past the table are ignored";
}

// What leaving an action does to it, by the action's type.
TEST_F(ActionTest, LeavingAnActionEndsOrKeepsItByItsType) {
  GebaeudeInst* g = Building(kSmithy);
  struct Case {
    int type;
    int32_t state;
    bool freed;
    bool next_now;
    int32_t state_after;
  };
  const Case cases[] = {
      {20, 0, false, true, 0},      // herb collecting, last participant: next run now
      {21, 1, false, true, 1},      // catching animals likewise
      {22, 0, true, false, 0},      // training is freed
      {40, 2, false, true, -1},     // harvest before state 3 ends
      {40, 3, false, false, 3},     // harvest from state 3 on goes on
      {HE_PRODUKTION, 0, false, false, 0},
      {72, 0, false, false, 0},
  };
  int slot = 20;
  int32_t id = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Handlung* h = Action(c.type, ++id);
    h->State = c.state;
    h->Next = {5, 20, 0, 0};
    PlayerRecord* p = Worker(slot++, g, 17, false);
    ASSERT_EQ(sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h), 1);
    ASSERT_EQ(sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr), 1);
    Handlung* after = he_FindById(id);
    EXPECT_EQ(after == nullptr, c.freed);
    if (!after) continue;
    EXPECT_EQ(sv_CountHEParticipants(after), 0);
    EXPECT_EQ(gm_CompareTime(&after->Next, &gm_Now) == 0, c.next_now);
    EXPECT_EQ(int32_t{after->State}, c.state_after);
  }
  // A gatherer with a second participant left goes on.
  Handlung* h = Action(20, ++id);
  h->Next = {5, 20, 0, 0};
  PlayerRecord* a = Worker(slot++, g, 17, false);
  PlayerRecord* b = Worker(slot++, g, 17, false);
  sv_ChangePlayerHE(nullptr, nullptr, a->Slot, h);
  sv_ChangePlayerHE(nullptr, nullptr, b->Slot, h);
  sv_ChangePlayerHE(nullptr, nullptr, a->Slot, nullptr);
  EXPECT_EQ(int32_t{h->Next.round}, 5);
  EXPECT_EQ(sv_CountHEParticipants(h), 1);
}

// The figure goes to the room during the season's working hours; the town
// guard and the hideout work at any hour.
TEST_F(ActionTest, TheFigureWalksIntoItsRoomOnlyInWorkingHoursExceptAtAnyHourBuildings) {
  struct Case {
    int prot, room;
    int round, hour;  // round % 4 is the season
    bool moves;
  };
  const Case cases[] = {
      {kSmithy, 18, 0, 20, false},     // spring ends at 20
      {kSmithy, 18, 1, 20, true},      // summer to 21
      {kSmithy, 18, 3, 8, false},      // winter from 9
      {kSmithy, 18, 2, 8, true},       // autumn from 8
      {kGuardHouse, 55, 0, 20, true},  // type 19
      {kHideout, 84, 3, 2, true},      // type 4
      {kSmithy, 253, 1, 12, true},     // the outer room: the building's universe
  };
  int slot = 40;
  int32_t id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.prot) + " at " + std::to_string(c.hour) + " in season " + std::to_string(c.round));
    gm_Now = {c.round, static_cast<uint16_t>(c.hour), 0, 0};
    GebaeudeInst* g = Building(c.prot);
    ASSERT_NE(g, nullptr);
    ObjektInst* room = Room(g, c.room);
    ASSERT_NE(room, nullptr);
    PlayerRecord* p = Worker(slot++, g, 17);
    Handlung* h = Action(HE_PRODUKTION, ++id);
    ASSERT_EQ(sv_ChangePlayerHE(g, room, p->Slot, h), 1);
    if (c.moves) {
      EXPECT_EQ(Queued(p), (std::vector<int>{CH_ACT_TO_UNIVERSE, CH_ACT_ENTER_ROOM}));
      ch_t* f = ch_FromHandle(p->Figur);
      ASSERT_NE(f->Queue, nullptr);
      EXPECT_EQ(f->Queue->Data[0], kRoomUniverse);
    } else {
      EXPECT_TRUE(Queued(p).empty());
    }
    EXPECT_EQ(p->Handlung, id) << "the action changes at any hour";
  }
  // A figure already in the room's universe stays where it is.
  gm_Now = {1, 12, 0, 0};
  GebaeudeInst* g = Building(kSmithy);
  PlayerRecord* p = Worker(slot++, g, 17);
  ch_t* f = ch_FromHandle(p->Figur);
  f->Universe = &d3_Universes[kRoomUniverse];
  ASSERT_EQ(sv_ChangePlayerHE(g, Room(g, 18), p->Slot, Action(HE_PRODUKTION, ++id)), 1);
  EXPECT_TRUE(Queued(p).empty());
  f->Universe = &d3_Universes[0];
}

TEST_F(ActionTest, TheReleaseAndChangeCommandsTakeThePersonOutOfItsActionOnEveryMachine) {
  GebaeudeInst* g = Building(kSmithy);
  Handlung* h = Action(HE_PRODUKTION, 88);
  PlayerRecord* a = Worker(10, g, 17, false);
  PlayerRecord* b = Worker(11, g, 17, false);
  sv_ChangePlayerHE(nullptr, nullptr, a->Slot, h);
  sv_ChangePlayerHE(nullptr, nullptr, b->Slot, h);
  Step();
  ASSERT_EQ(Param(h, 0), 2);
  EXPECT_GE(cm_RequestChangePlayerHe(a->PlayerID, 0, 0), 0);
  Step();  // the change, which posts the activity type
  Step();
  EXPECT_EQ(a->Handlung, 0);
  EXPECT_EQ(a->UiState, 0);
  EXPECT_EQ(Param(h, 0), 1);
  EXPECT_GE(cm_RequestReleaseChr(b->PlayerID, 1), 0);
  Step();
  EXPECT_EQ(b->Handlung, 0);
  EXPECT_EQ(sv_CountHEParticipants(h), 0);
  EXPECT_EQ(Param(h, 0), 0);
}

TEST_F(ActionTest, ActivityIconsFollowTheActionTypeAndItsObject) {
  GebaeudeInst* smithy = Building(kSmithy);
  GebaeudeInst* bakery = Building(kBakery);
  GebaeudeInst* church = Building(kChurch);
  struct Case {
    int type;
    GebaeudeInst* work;
    int word0, word2, word16;
    std::vector<int> icons;
  };
  const std::vector<Case> cases = {
      {3, smithy, 341, 0, 0, {1196, 206 + 341}},
      {4, smithy, 342, 0, 0, {1194, 206 + 342}},
      {4, bakery, 371, 0, 0, {1201, 206 + 371}},
      {4, church, 359, 0, 0, {1203, 206 + 359}},
      {8, smithy, 467, 0, 0, {1195, 206 + 467}},
      {9, smithy, 467, 0, 0, {1195}},
      {20, smithy, 1, 458, 0, {1195, 206 + 458}},
      {21, smithy, 1, 459, 0, {1195, 206 + 459}},
      {22, smithy, 0, 0, 0, {1204}},
      {40, smithy, 0, 0, 466, {1194, 206 + 466}},
      {60, smithy, 0, 0, 0, {1199}},
      {63, smithy, 0, 0, 0, {1205}},
      {73, smithy, 0, 0, 0, {1205}},
      {64, smithy, 0, 0, 0, {1198}},
      {67, smithy, 0, 0, 0, {1202}},
      {97, smithy, 0, 0, 0, {1202}},
      {100, smithy, 0, 0, 0, {1202}},
      {101, smithy, 0, 0, 0, {1202}},
      {72, smithy, 0, 0, 0, {1197}},
      {117, smithy, 0, 0, 0, {1197}},
      {98, smithy, 0, 0, 0, {1209}},
      {108, smithy, 0, 0, 0, {1200}},
      {66, smithy, 0, 0, 0, {}},
  };
  int slot = 60;
  int32_t id = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Handlung* h = Action(c.type, ++id);
    auto put = [&](int offset, int v) {
      uint16_t w = static_cast<uint16_t>(v);
      memcpy(h->Data + offset, &w, 2);
    };
    put(0, c.word0);
    put(2, c.word2);
    put(16, c.word16);
    PlayerRecord* p = Worker(slot++, c.work, 17, false);
    p->Handlung = h->Id;
    int icons[SV_ACTIVITY_ICONS] = {-1, -1, -1};
    const int n = sv_GetActivityText(p, icons);
    EXPECT_EQ(std::vector<int>(icons, icons + n), c.icons);
  }
  PlayerRecord* idle = Worker(slot++, smithy, 17, false);
  int icons[SV_ACTIVITY_ICONS];
  EXPECT_EQ(sv_GetActivityText(idle, icons), 0);
}

// A building's scene object with a door marker at (500, 0, 0) from the
// building at (1000, 0, 1000).
class DoorTest : public ActionTest {
 protected:
  d3_Object* Scene(GebaeudeInst* g, bool door) {
    d3_Object* o = SpawnObject(D3_KIND_DUMMY, "gb_test");
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, 1000, 0, 1000);
    if (door) {
      d3_Object* d = SpawnObject(D3_KIND_DUMMY, "dummy_TUER");
      d3_AttachObject(o, d);
      d3_SetObjectPosition3f(d, 500, 0, 0);
    }
    g->SceneObj = init_SceneHandle(o);
    objects.push_back(o);
    return o;
  }
  void TearDown() override {
    for (d3_Object* o : objects) {
      init_ForgetSceneHandle(o);
      d3_RemoveObject(o);
    }
    ActionTest::TearDown();
  }
  std::vector<d3_Object*> objects;
};

TEST_F(DoorTest, APersonStandsAtTheDoorWithinSevenHundredFiftyOnEveryAxisAndIdle) {
  GebaeudeInst* g = Building(kSmithy);
  Scene(g, true);
  PlayerRecord* p = Worker(10, g, 17);
  struct Case {
    float x, y, z;
    int at;
  };
  const Case cases[] = {{1500, 0, 1000, 1}, {2250, 0, 1000, 1}, {2251, 0, 1000, 0}, {1500, 749, 1749, 1},
                        {1500, 0, 1751, 0}, {750, 0, 1000, 1}, {749, 0, 1000, 0}};
  for (const Case& c : cases) {
    const float at[3] = {c.x, c.y, c.z};
    ASSERT_EQ(ch_SetPos(p->Figur, at), 1);
    EXPECT_EQ(sv_IsChrAtDoor(p, g), c.at) << c.x << " " << c.y << " " << c.z;
  }
  const float door[3] = {1500, 0, 1000};
  ch_SetPos(p->Figur, door);
  ASSERT_NE(ch_AddAction(p->Figur, CH_ACT_GET_UP, 0, 0, 0, nullptr, nullptr, "t", 0, nullptr), 0u);
  EXPECT_EQ(sv_IsChrAtDoor(p, g), 0) << "a figure with work queued is on its way";

  // Without a door marker the building itself; without a scene the
  // figure's building.
  GebaeudeInst* plain = Building(kSmithy);
  Scene(plain, false);
  PlayerRecord* q = Worker(11, plain, 17);
  const float near_house[3] = {1700, 0, 1000};
  ch_SetPos(q->Figur, near_house);
  EXPECT_EQ(sv_IsChrAtDoor(q, plain), 1);
  GebaeudeInst* unseen = Building(kSmithy);
  EXPECT_EQ(sv_IsChrAtDoor(q, unseen), 0);
  ch_FromHandle(q->Figur)->BuildingId = unseen->GebID;
  EXPECT_EQ(sv_IsChrAtDoor(q, unseen), 1);
}

TEST_F(DoorTest, ACartIsAtTheDoorBy650AtTheMarketBy1950AndWithoutDoorBy3250) {
  PlayerRecord* owner = Person(3, 5003);
  ObjektInst* cart = gm_CreateObjekt(owner->PlayerID, OBJ_CART_SMALL, 1);
  ASSERT_NE(cart, nullptr);
  ASSERT_NE(uint32_t{cart->Figur}, 0u) << err_LastMessage();
  struct Case {
    int prot;
    bool door;
    float dx;  // from the door (or the building)
    int at;
  };
  const Case cases[] = {{kSmithy, true, 650, 1},  {kSmithy, true, 651, 0},  {kMarket, true, 1950, 1},
                        {kMarket, true, 1951, 0}, {kSmithy, false, 3250, 1}, {kSmithy, false, 3251, 0}};
  for (const Case& c : cases) {
    GebaeudeInst* g = Building(c.prot);
    Scene(g, c.door);
    const float at[3] = {(c.door ? 1500 : 1000) + c.dx, 0, 1000};
    ASSERT_EQ(ch_SetPos(cart->Figur, at), 1);
    EXPECT_EQ(sv_IsKarrenAtDoor(cart, g), c.at) << c.prot << " " << c.dx;
  }
  GebaeudeInst* g = Building(kSmithy);
  Scene(g, true);
  const float door[3] = {1500, 0, 1000};
  ch_SetPos(cart->Figur, door);
  ch_FromHandle(cart->Figur)->Universe = &d3_Universes[kRoomUniverse];
  EXPECT_EQ(sv_IsKarrenAtDoor(cart, g), 0) << "a cart inside a building is at no door";
  // A cart sent to an outside site drives through its gate into the site's
  // own universe: inside the building it was sent to it is past the door.
  GebaeudeInst* other = Building(kSmithy);
  ch_FromHandle(cart->Figur)->BuildingId = g->GebID;
  EXPECT_EQ(sv_IsKarrenAtDoor(cart, g), 1) << "inside the goal";
  EXPECT_EQ(sv_IsKarrenAtDoor(cart, other), 0) << "inside another building";
  ch_FromHandle(cart->Figur)->BuildingId = -1;
  ch_FromHandle(cart->Figur)->Universe = &d3_Universes[0];
}

// ---------------------------------------------------------------- pennants

class WimpelTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Write("objects/sp_WIMPEL.bgf", asw_BGF(BoxModel({"W0"}, true)));
    Write("objects/sp_WIMPEL.TXS", asw_TXS({{"W0"}, {"W1"}, {"W2"}}));
    for (const char* t : {"W0", "W1", "W2"}) Write(std::string("textures/") + t + ".bmp", Square(8));
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  }
  // A building of the person with `flags` flag markers below a mesh child.
  GebaeudeInst* House(PlayerRecord* occupant, int flags) {
    GebaeudeInst* g = Building(kSmithy);
    d3_Object* o = Scene(g, true);
    d3_Object* part = SpawnObject(D3_KIND_DUMMY, "dach");
    d3_AttachObject(o, part);
    d3_SetObjectPosition3f(part, 0, 300, 0);
    for (int i = 0; i < flags; ++i) {
      d3_Object* d = SpawnObject(D3_KIND_DUMMY, i % 2 ? "DUMMY_fahne" : "dummy_FAHNE");
      d3_AttachObject(part, d);
      d3_SetObjectPosition3f(d, 100.0f * i, 50, 0);
    }
    if (occupant) g->Occupant = occupant->Slot;
    return g;
  }
  static std::vector<d3_Object*> Pennants(const GebaeudeInst* g) {
    std::vector<d3_Object*> out;
    d3_Object* o = init_SceneObject(g->SceneObj);
    for (d3_Object* c = o ? o->Child : nullptr; c && c->Parent == o; c = c->Next)
      if (strcmp(c->Name, "sp_WIMPEL") == 0) out.push_back(c);
    return out;
  }
};

TEST_F(WimpelTest, FamilyBuildingsFlyPennantsInTheirArmsAtEachFlagMarker) {
  struct Case {
    int kind;
    int flags;
    int pennants;
  };
  const Case cases[] = {{5, 2, 2}, {6, 3, 3}, {7, 1, 1}, {1, 2, 0}, {3, 2, 0}, {0, 2, 0}, {6, 0, 0}};
  int slot = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " with " + std::to_string(c.flags));
    PlayerRecord* p = Person(slot, 6000 + slot);
    ++slot;
    p->Kind = static_cast<uint8_t>(c.kind);
    p->Wappen = 1344;
    GebaeudeInst* g = House(p, c.flags);
    EXPECT_EQ(sv_AddWimpel(g->GebID, -1), c.pennants) << err_LastMessage();
    std::vector<d3_Object*> got = Pennants(g);
    ASSERT_EQ(static_cast<int>(got.size()), c.pennants);
    for (size_t i = 0; i < got.size(); ++i) {
      d3_Object* w = got[i];
      EXPECT_EQ(w->Model->TextureSet, 2) << "arms 1344 is set 2";
      EXPECT_EQ(w->PickMask, 0u);
      EXPECT_NEAR(w->Rotation[1], static_cast<float>(M_PI), 1e-5);
      float world[3];
      d3_GetWorldPosition(w, w->Position, world);
      EXPECT_NEAR(world[0], 1000 + 100.0f * i, 1e-2);
      EXPECT_NEAR(world[1], 350, 1e-2);
      EXPECT_NEAR(world[2], 1000, 1e-2);
    }
    EXPECT_EQ(sv_RemoveWimpel(g->GebID), c.pennants);
    EXPECT_TRUE(Pennants(g).empty());
  }
}

TEST_F(WimpelTest, ArmsOutsideTheModelsSetsKeepTheDefaultTextureAndAtMost32AreCollected) {
  PlayerRecord* p = Person(100, 6100);
  p->Kind = 6;
  p->Wappen = 1342 + 40;  // the pennant model has three sets
  GebaeudeInst* g = House(p, 40);
  EXPECT_EQ(sv_AddWimpel(g->GebID, p->PlayerID), 32) << "32 markers are collected at most";
  for (d3_Object* w : Pennants(g)) EXPECT_EQ(w->Model->TextureSet, 0);
  EXPECT_EQ(sv_AddWimpel(g->GebID, p->PlayerID), 32);
  EXPECT_EQ(Pennants(g).size(), 64u);
  EXPECT_EQ(sv_RemoveWimpel(g->GebID), 32) << "one removal takes 32";
  EXPECT_EQ(sv_RemoveWimpel(g->GebID), 32);
  EXPECT_EQ(sv_RemoveWimpel(g->GebID), 0);
}

TEST_F(WimpelTest, NewArmsRecolourPennantsAndCartsAndTheRefreshSkipsTheLordAndFlaggedHouses) {
  PlayerRecord* p = Person(100, 6100);
  p->Kind = 6;
  p->Wappen = 1343;
  GebaeudeInst* a = House(p, 2);
  GebaeudeInst* b = House(p, 1);
  ASSERT_EQ(sv_AddWimpel(a->GebID, -1), 2);
  ASSERT_EQ(sv_AddWimpel(b->GebID, -1), 1);
  ObjektInst* cart = gm_CreateObjekt(p->PlayerID, OBJ_CART_SMALL, 1);
  ASSERT_NE(cart, nullptr);
  cart->OwnerID = p->PlayerID;
  ch_t* cf = ch_FromHandle(cart->Figur);
  ASSERT_NE(cf, nullptr);
  cf->TextureSet = 7;
  p->Wappen = 1344;
  EXPECT_EQ(sv_UpdateWappenColors(p->PlayerID), 1);
  for (GebaeudeInst* g : {a, b})
    for (d3_Object* w : Pennants(g)) EXPECT_EQ(w->Model->TextureSet, 2);
  EXPECT_EQ(cf->TextureSet, 1344 - 1341);
  p->Wappen = 1341;
  cf->TextureSet = 7;
  sv_UpdateWappenColors(p->PlayerID);
  EXPECT_EQ(cf->TextureSet, 7) << "no arms: the cart keeps its texture";

  // After a load: the family's houses again, not a flagged one and none of
  // the town lord's.
  p->Wappen = 1343;
  PlayerRecord* lord = Person(101, 6101);
  lord->Kind = 5;
  gm_StadtHerr = lord->PlayerID;
  GebaeudeInst* palace = House(lord, 2);
  b->Flags |= 1;
  sv_RemoveWimpel(a->GebID);
  sv_RemoveWimpel(b->GebID);
  EXPECT_EQ(sv_RefreshAllWimpel(), 1);
  EXPECT_EQ(Pennants(a).size(), 2u);
  EXPECT_TRUE(Pennants(b).empty());
  EXPECT_TRUE(Pennants(palace).empty());
  EXPECT_EQ(sv_RefreshAllWimpel(), 1);
  EXPECT_EQ(Pennants(a).size(), 2u) << "removed before they are put up again";
}

// ---------------------------------------------------------------- smoke

class SmokeTest : public WimpelTest {
 protected:
  void SetUp() override {
    WimpelTest::SetUp();
    std::filesystem::create_directories(root + "scripts/effekte");
    FILE* f = fopen((root + "scripts/effekte/Schornstein_dunkel.esc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const char text[] = "void main(int x, int y, int z)\n{\n\tOut(x);\n\tOut(y);\n\tOut(z);\n}\n";
    fwrite(text, 1, sizeof text - 1, f);
    fclose(f);
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    ASSERT_EQ(evt_Open(), 1);
    evt_open = true;
    snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
    evt_ImportCommand("Out", Out, EVT_VOID, 1, EVT_INT);
  }
  static int32_t Out(void* const* args) {
    g_smoke_at.push_back(*static_cast<int32_t*>(args[0]));
    return 0;
  }
  static inline std::vector<int32_t> g_smoke_at;
  GebaeudeInst* Workshop(int prot = kSmithy) {
    GebaeudeInst* g = Building(prot);
    d3_Object* o = Scene(g, true);
    d3_Object* chimney = SpawnObject(D3_KIND_DUMMY, "dummy_RAUCH_0");
    d3_AttachObject(o, chimney);
    d3_SetObjectPosition3f(chimney, 120.6f, 700.2f, -30.9f);
    return g;
  }
  static bool Smoking(const GebaeudeInst* g) {
    const evt_t* s = g->Rauch != -1 ? evt_GetScript(g->Rauch) : nullptr;
    return s && (s->Flags & EVT_RUNNING);
  }
};

TEST_F(SmokeTest, AProducerMakesSmokeInWorkingHoursUntilNobodyProducesOrTheStopMarkerIsSet) {
  GebaeudeInst* g = Workshop();
  PlayerRecord* p = Worker(10, g, 17, false);
  Handlung* h = Action(HE_PRODUKTION, 90);
  p->Handlung = h->Id;
  p->UiState = HE_PRODUKTION;

  struct Case {
    int round, hour;
    bool starts;
  };
  const Case cases[] = {{0, 20, false}, {1, 20, true}, {0, 7, false}, {1, 7, true}, {3, 19, false}, {3, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.round) + " " + std::to_string(c.hour));
    gm_Now = {c.round, static_cast<uint16_t>(c.hour), 0, 0};
    g->Rauch = -1;
    EXPECT_EQ(sv_UpdateSchornsteinRauch(g), c.starts ? 1 : 0);
    EXPECT_EQ(Smoking(g), c.starts);
    if (!c.starts) continue;
    const evt_t* s = evt_GetScript(g->Rauch);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Figure, nullptr) << "the smoke is bound to no figure";
    // It starts at the chimney marker's world position in whole units.
    g_smoke_at.clear();
    for (int k = 0; k < 4; ++k) evt_Update();  // a statement a step
    EXPECT_EQ(g_smoke_at, (std::vector<int32_t>{1120, 700, 969}));
    evt_StopScript(evt_GetScript(g->Rauch));
  }

  // Running smoke goes on after the working day while somebody produces.
  gm_Now = {1, 12, 0, 0};
  g->Rauch = -1;
  ASSERT_EQ(sv_UpdateSchornsteinRauch(g), 1);
  const int32_t id = g->Rauch;
  gm_Now = {1, 23, 0, 0};
  EXPECT_EQ(sv_UpdateSchornsteinRauch(g), 1);
  EXPECT_EQ(int32_t{g->Rauch}, id);
  EXPECT_TRUE(Smoking(g));
  // The stop marker of the production ends it.
  const uint16_t stop = 1;
  memcpy(h->Data + 28, &stop, 2);
  EXPECT_EQ(sv_UpdateSchornsteinRauch(g), 0);
  EXPECT_EQ(int32_t{g->Rauch}, -1);
  EXPECT_FALSE(evt_GetScript(id) && (evt_GetScript(id)->Flags & EVT_RUNNING));
  // Nobody producing: no smoke at noon either.
  memset(h->Data + 28, 0, 2);
  p->UiState = 0;
  gm_Now = {1, 12, 0, 0};
  EXPECT_EQ(sv_UpdateSchornsteinRauch(g), 0);
  EXPECT_EQ(int32_t{g->Rauch}, -1);
  // A dead producer or a visitor does not count.
  p->UiState = HE_PRODUKTION;
  p->Kind = 10;
  EXPECT_EQ(sv_UpdateSchornsteinRauch(g), 0);
}

TEST_F(SmokeTest, ChurchesAndBuildingsWithoutSceneOrChimneyStaySmokeless) {
  gm_Now = {1, 12, 0, 0};
  GebaeudeInst* church = Workshop(kChurch);
  PlayerRecord* p = Worker(10, church, 17, false);
  p->UiState = HE_PRODUKTION;
  EXPECT_EQ(sv_UpdateSchornsteinRauch(church), 0);
  EXPECT_EQ(int32_t{church->Rauch}, -1);
  GebaeudeInst* unseen = Building(kSmithy);
  PlayerRecord* q = Worker(11, unseen, 17, false);
  q->UiState = HE_PRODUKTION;
  EXPECT_EQ(sv_UpdateSchornsteinRauch(unseen), 0);
  GebaeudeInst* no_chimney = Building(kSmithy);
  Scene(no_chimney, true);
  PlayerRecord* r = Worker(12, no_chimney, 17, false);
  r->UiState = HE_PRODUKTION;
  EXPECT_EQ(sv_UpdateSchornsteinRauch(no_chimney), 0);
  EXPECT_EQ(int32_t{no_chimney->Rauch}, -1);
}

// A cart is at a building when its idle figure stands within 1350 units of
// the building on every axis, or when the building holds it; the building
// stands at (1000, 0, 1000), away from the origin, so that a position taken
// without the objects' own places would show.
TEST_F(DoorTest, ACartIsAtTheBuildingItStandsByOrThatHoldsIt) {
  GebaeudeInst* g = Building(kSmithy);
  Scene(g, false);
  GebaeudeInst* other = Building(kBakery);
  PlayerRecord* owner = Person(20, 7020);
  ObjektInst* cart = gm_CreateObjekt(owner->PlayerID, OBJ_CART_SMALL, 1);
  ASSERT_NE(cart, nullptr) << err_LastMessage();
  ASSERT_NE(uint32_t{cart->Figur}, 0u) << err_LastMessage();
  struct Case {
    float x, z;
    int at;
  } cases[] = {{1000, 1000, 1}, {2350, 1000, 1}, {2351, 1000, 0}, {1000, -350, 1}, {-400, 1000, 0}, {5000, 5000, 0}};
  for (const Case& c : cases) {
    const float at[3] = {c.x, 0, c.z};
    ASSERT_EQ(ch_SetPos(cart->Figur, at), 1);
    EXPECT_EQ(ob_IsKarrenAmZiel(g, cart), c.at) << c.x << " " << c.z;
  }
  const float far[3] = {5000, 0, 5000};
  ASSERT_EQ(ch_SetPos(cart->Figur, far), 1);
  cart->HolderID = g->GebID;
  EXPECT_EQ(ob_IsKarrenAmZiel(g, cart), 1) << "held by the building";
  EXPECT_EQ(ob_IsKarrenAmZiel(other, cart), 0) << "held by another building";
  // A cart whose figure drove into a building's own location stands there,
  // whatever its place in that universe and though the road still holds it.
  cart->HolderID = owner->PlayerID;
  ch_t* f = ch_FromHandle(cart->Figur);
  d3_Universe* town = f->Universe;
  const int32_t was_in = f->BuildingId;
  f->Universe = &d3_Universes[3];
  f->BuildingId = g->GebID;
  EXPECT_EQ(ob_IsKarrenAmZiel(g, cart), 1) << "inside the building's location";
  EXPECT_EQ(ob_IsKarrenAmZiel(other, cart), 0) << "inside another building's location";
  f->Universe = town;
  EXPECT_EQ(ob_IsKarrenAmZiel(g, cart), 0) << "in the town, far from the building";
  f->BuildingId = was_in;
  ASSERT_EQ(ch_SetPos(cart->Figur, std::array<float, 3>{1000, 0, 1000}.data()), 1);
  cart->HolderID = owner->PlayerID;
  ASSERT_NE(ch_AddAction(ch_FromHandle(cart->Figur), CH_ACT_WAIT, 25), nullptr);
  EXPECT_EQ(ob_IsKarrenAmZiel(g, cart), 0) << "a cart still under way has not arrived";
}

}  // namespace

// ---------------------------------------------------------------- room characters

namespace {

class RoomTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ASSERT_EQ(evt_Open(), 1);
    evt_open = true;
    snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  }
  void TearDown() override {
    for (PlayerRecord*& p : sv_CommandList) p = nullptr;
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    lc_CurGebaeude = nullptr;
    ActionTest::TearDown();
  }
  void Script(const std::string& rel) {
    std::string path = root + "scripts/" + rel;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const char text[] = "int n;\nvoid main(string me)\n{\n\tn = 1;\n}\n";
    fwrite(text, 1, sizeof text - 1, f);
    fclose(f);
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  }
  // A person whose figure stands in the building.
  PlayerRecord* Present(int slot, GebaeudeInst* g, GebaeudeInst* work) {
    PlayerRecord* p = Worker(slot, work ? work : g, 17);
    if (!work) p->Arbeitsplatz = 0;
    ch_FromHandle(p->Figur)->BuildingId = g->GebID;
    return p;
  }
  static int Listed() {
    int n = 0;
    while (n < 32 && sv_CommandList[n]) ++n;
    return n;
  }
  static std::string ScriptOf(const PlayerRecord* p) {
    const ch_t* f = ch_FromHandle(p->Figur);
    const evt_t* s = f && f->ScriptId >= 0 ? evt_GetScript(f->ScriptId) : nullptr;
    return s ? s->Name : "";
  }
};

TEST_F(RoomTest, TwelvePeopleAreListedAndOnlyTheFirstEightShown) {
  GebaeudeInst* g = Building(kSmithy);
  GebaeudeInst* elsewhere = Building(kSmithy);
  for (int i = 0; i < 12; ++i) Present(10 + i, g, g);
  Present(30, elsewhere, elsewhere);
  PlayerRecord* outside = Worker(31, g, 17);
  lc_CurGebaeude = g;
  sv_CollectRoomCharacters();
  EXPECT_EQ(Listed(), 12);
  for (int i = 0; i < 12; ++i) {
    const PlayerRecord* p = sv_CommandList[i];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ch_FromHandle(p->Figur)->Mesh->Kind == D3_KIND_HIDDEN, i >= 8) << i;
  }
  // In the town: everyone whose figure is in no building, none hidden.
  lc_CurGebaeude = nullptr;
  sv_CollectRoomCharacters();
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(sv_CommandList[0], outside);
  // More than 31 present: 31 listed, the list ends at its first empty slot.
  lc_CurGebaeude = g;
  for (int i = 0; i < 30; ++i) Present(100 + i, g, g);
  sv_CollectRoomCharacters();
  EXPECT_EQ(Listed(), 31);
}

TEST_F(RoomTest, ProducersRunTheFirstFreeVariantOfTheProductionScript) {
  GebaeudeInst* g = Building(kSmithy);
  const std::string place = gm_GebProt(kSmithy)->Name;
  Script("locations\\" + place + "\\Produktion0_" + place + ".esc");
  gm_Now = {0, 10, 0, 0};
  lc_CurGebaeude = g;
  PlayerRecord* a = Present(10, g, g);
  PlayerRecord* b = Present(11, g, g);
  for (PlayerRecord* p : {a, b}) p->UiState = HE_PRODUKTION;
  sv_CollectRoomCharacters();
  sv_UpdateRoomScripts(g->GebID);
  const std::string v0 = "Produktion0_" + place;
  EXPECT_NE(ScriptOf(a).find(v0), std::string::npos) << ScriptOf(a);
  EXPECT_NE(ScriptOf(b).find(v0), std::string::npos) << "with only variant 0 both run it";

  // With variant 1 there, a new producer takes it.
  Script("locations\\" + place + "\\Produktion1_" + place + ".esc");
  PlayerRecord* c = Present(12, g, g);
  c->UiState = HE_PRODUKTION;
  sv_CollectRoomCharacters();
  sv_UpdateRoomScripts(g->GebID);
  EXPECT_NE(ScriptOf(c).find("Produktion1_" + place), std::string::npos) << ScriptOf(c);

  // After work the production script stops; an idle master gets none
  // without his file.
  gm_Now = {0, 20, 0, 0};
  sv_UpdateRoomScripts(g->GebID);
  for (PlayerRecord* p : {a, b, c}) {
    const ch_t* f = ch_FromHandle(p->Figur);
    const evt_t* s = f->ScriptId >= 0 ? evt_GetScript(f->ScriptId) : nullptr;
    EXPECT_FALSE(s && (s->Flags & EVT_RUNNING));
  }
}

TEST_F(RoomTest, ABlockedFloorCellGivesWayToTheFirstWalkableNeighbour) {
  d3_Supermap map{};
  std::vector<d3_SupermapCell> cells(16 * 16);
  map.Size = 16;
  map.Cells = cells.data();
  for (auto& c : cells) c.Type = 1;
  struct Case {
    std::vector<std::pair<int, int>> blocked;  // (column, row) of type 0 or 13
    int c, r, want_c, want_r;
  };
  const Case cases[] = {
      {{}, 5, 5, 5, 5},                                  // walkable: stays
      {{{5, 5}}, 5, 5, 4, 5},                            // (-1, 0) first
      {{{5, 5}, {4, 5}}, 5, 5, 4, 4},                    // then (-1, -1)
      {{{5, 5}, {4, 5}, {4, 4}, {5, 4}, {6, 4}}, 5, 5, 6, 5},
      {{{0, 0}}, 0, 0, 1, 0},                            // off-map neighbours skipped
  };
  for (const Case& c : cases) {
    for (auto& cell : cells) cell.Type = 1;
    for (auto [bc, br] : c.blocked) cells[br * 16 + bc].Type = (bc + br) % 2 ? 13 : 0;
    int col = c.c, row = c.r;
    EXPECT_EQ(sv_WalkableCell(&map, &col, &row), 1);
    EXPECT_EQ(col, c.want_c);
    EXPECT_EQ(row, c.want_r);
  }
  int col = 16, row = 0;
  EXPECT_EQ(sv_WalkableCell(&map, &col, &row), 0) << "off the map";
}

TEST_F(RoomTest, FiveGuardsClickedOntoABuildingMakeAPatrolOfFourAndTheFifthIsOnlyDeselected) {
  GebaeudeInst* watch = Building(kGuardHouse);
  GebaeudeInst* target = Building(kSmithy);
  Handlung* patrol = Action(67, 900);
  std::vector<PlayerRecord*> guards;
  for (int i = 0; i < 5; ++i) {
    PlayerRecord* p = Worker(10 + i, watch, 19, false);
    p->Handlung = patrol->Id;
    sv_CharacterSelection[p->Slot] = 1;
    guards.push_back(p);
  }
  for (int k = 0; k < 4; ++k) memcpy(patrol->Data + 24 + 4 * k, &guards[k]->PlayerID, 4);
  const Handlung before = *patrol;
  // The new patrol's request as it is posted (the patrol's own handlers are
  // the actions module's).
  static std::vector<HandlungRequest> posted;
  posted.clear();
  const cm_ExecFn saved = cm_ExecTable[28];
  cm_ExecTable[28] = [](cm_Command*, cm_RequestState* st) {
    HandlungRequest r;
    memcpy(&r, cm_RecvBuffer, sizeof r);
    posted.push_back(r);
    cm_Done(st, CM_RESULT_NONE, 0);
    return 0;
  };
  EXPECT_EQ(sv_SendPatrol(target), 5);
  EXPECT_EQ(memcmp(&before, patrol, sizeof before), 0) << "the patrol changes only by command";
  for (PlayerRecord* p : guards) EXPECT_EQ(sv_CharacterSelection[p->Slot], 0);
  // The commands: the old patrol without its members, a new one with the
  // first four.
  Step();
  int32_t member[4];
  memcpy(member, patrol->Data + 24, sizeof member);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(member[k], -1) << k;
  cm_ExecTable[28] = saved;
  ASSERT_EQ(posted.size(), 1u) << "one new patrol";
  const HandlungRequest& r = posted[0];
  EXPECT_EQ(int{r.Typ}, 67);
  EXPECT_EQ(int{r.Flags}, 2);
  EXPECT_EQ(int32_t{posted[0].Target}, int32_t{target->GebID});
  memcpy(member, r.Daten + 24, sizeof member);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(member[k], guards[k]->PlayerID) << k;
  int32_t at[2];
  memcpy(at, r.Daten, sizeof at);
  EXPECT_EQ(at[0], int32_t{target->GebID});
  EXPECT_EQ(at[1], int32_t{watch->GebID}) << "the guard house is recorded";
}

}  // namespace

// ---------------------------------------------------------------- carts in the town

namespace {

// A cart from one town building to another drives to the cell of the
// goal's transport dummy on the town's map. A goal that lies off the map
// sends it nowhere (never to the map's corner cell) and is reported; the
// trip still ends in the goal after its steps on the road.
class TownCartTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(he_Init(), 0);
    cells.assign(16 * 16, d3_SupermapCell{});
    for (auto& c : cells) c.Type = D3SM_DEFAULT;
    heights.assign(16 * 16, 0);
    map = d3_Supermap{};
    map.StepX = map.StepZ = 100;
    map.Unit = 1;
    map.Size = 16;
    map.Cells = cells.data();
    map.Heights = heights.data();
    saved = d3_Universes[0].Supermap;
    d3_Universes[0].Supermap = &map;
  }
  void TearDown() override {
    d3_Universes[0].Supermap = saved;
    DoorTest::TearDown();
  }
  // Drives the cart from the smithy to a bakery standing at x; the
  // figure's queue after the first road step and the trip's end.
  struct Trip {
    std::vector<int> types;
    std::vector<int> universes;   // the universes the figure is moved into
    int32_t column = -1, row = -1;
    bool ended = false, in_goal = false;
    int road_steps = 0;      // five-minute steps until the trip ended
    float cart_at[3] = {0, 0, 0};  // where the cart's figure stood then
  };
  // headless: the figures take the step of a round without a display after
  // every step; else their queue is cleared where they stand.
  Trip Drive(float x, bool headless = false, int start_prot = kSmithy) {
    Trip t;
    GebaeudeInst* smithy = Building(start_prot);
    GebaeudeInst* bakery = Building(kBakery);
    Building(68);
    Building(69);
    d3_Object* o = Scene(bakery, false);
    d3_SetObjectPosition3f(o, x, 0, 1000);
    d3_Object* dummy = SpawnObject(D3_KIND_DUMMY, "dummy_TRANSPORTER_a");
    d3_AttachObject(o, dummy);
    d3_SetObjectPosition3f(dummy, 200, 0, 0);
    PlayerRecord* owner = Person(21, 7021);
    ObjektInst* cart = gm_CreateObjekt(smithy->GebID, OBJ_CART_SMALL, 1);
    EXPECT_NE(cart, nullptr) << err_LastMessage();
    if (!cart || !cart->Figur) return t;
    cart->Zustand = 100;
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_TRANSPORT;
    r.Owner = owner->PlayerID;
    r.Target = -1;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    const int32_t c = cart->ObjID, from = smithy->GebID, to = bakery->GebID;
    memcpy(r.Daten + 0, &c, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    const int slot = cm_RequestCreateHE(&r);
    Step();
    const int32_t id = cm_GetRequestResult(slot);
    EXPECT_NE(he_FindById(id), nullptr) << err_LastMessage();
    // The first road step falls due a second after the start.
    for (int i = 0; i < 3; ++i) {
      gm_AddTime(&gm_Now, 0, 0, 2);
      he_RunDue();
      Step();
    }
    ch_t* fig = ch_FromHandle(cart->Figur);
    for (ch_Action* a = fig ? fig->Queue : nullptr; a; a = ch_EntryFromHandle(a->Next)) {
      t.types.push_back(a->Type);
      if (a->Type == CH_ACT_WALK_CELL || a->Type == CH_ACT_WALK) t.column = a->Data[0], t.row = a->Data[1];
      if (a->Type == CH_ACT_UNIVERSE) t.universes.push_back(a->Data[0]);
    }
    // The road: a step every five minutes, the arrival by the step count
    // at the latest.
    if (fig && !headless) ch_ClearQueue(fig);
    for (int i = 0; i < 12 && he_FindById(id); ++i) {
      if (headless) ch_UpdateHeadless();
      gm_AddTime(&gm_Now, 0, 5, 0);
      he_RunDue();
      Step();
      ++t.road_steps;
    }
    if (fig && fig->Mesh) memcpy(t.cart_at, fig->Mesh->Position, sizeof t.cart_at);
    t.ended = he_FindById(id) == nullptr;
    t.in_goal = gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_ID, c, GM_OK_DEEP) == cart;
    return t;
  }
  std::vector<d3_SupermapCell> cells;
  std::vector<uint8_t> heights;
  d3_Supermap map{};
  void* saved = nullptr;
};

TEST_F(TownCartTest, TheCartDrivesToTheCellOfItsGoalsDummy) {
  // The dummy stands at (1000 + 200, 1000): column 12, row 10.
  const Trip t = Drive(1000);
  EXPECT_EQ(std::count(t.types.begin(), t.types.end(), int{CH_ACT_WALK_CELL}), 1);
  EXPECT_EQ(t.column, 12);
  EXPECT_EQ(t.row, 10);
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.in_goal);
}

// Without a display no motion moves the cart: the figures' step of such a
// round ends its walk on the goal's cell, and the trip ends there on
// arrival, long before its step count would end it.
TEST_F(TownCartTest, InARoundWithoutADisplayTheCartReachesTheGoalsCellAndArrives) {
  const Trip t = Drive(1000, true);
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.in_goal);
  EXPECT_LT(t.road_steps, 6) << "the trip ended by its step count, not on arrival";
  // Cell (12, 10) of a map of 100-unit cells.
  EXPECT_NEAR(t.cart_at[0], 1250, 60);
  EXPECT_NEAR(t.cart_at[2], 1050, 60);
  // The queue cleared where the cart stands ends the trip only by the steps.
  const Trip still = Drive(1000, false);
  EXPECT_TRUE(still.ended);
  EXPECT_GE(still.road_steps, 6);
}

// A cart coming from an outside site (a quarry, a neighbour's trading
// post) drives to a town building without a scene of its own and stays in
// the town there, at the building itself when it has no door, so that it
// can set out again from there.
TEST_F(TownCartTest, FromASiteTheCartComesIntoTheTownAndStaysThere) {
  init_UniverseTab[kBakery] = LC_NO_UNIVERSE;
  const Trip t = Drive(1000, false, 31);
  EXPECT_EQ(std::count(t.types.begin(), t.types.end(), int{CH_ACT_WALK}), 1);
  EXPECT_EQ(t.column, 10) << "the bakery itself stands at (1000, 1000)";
  EXPECT_EQ(t.row, 10);
  for (int u : t.universes) EXPECT_EQ(u, 0) << "moved out of the town";
  EXPECT_EQ(init_UniverseTab[kBakery], LC_NO_UNIVERSE) << "no universe reserved for the bakery";
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.in_goal);
}

TEST_F(TownCartTest, AGoalOffTheMapSendsTheCartNowhereAndTheTripStillEnds) {
  const Trip t = Drive(-5000);
  EXPECT_EQ(std::count(t.types.begin(), t.types.end(), int{CH_ACT_WALK_CELL}), 0)
      << "walked to cell " << t.column << ", " << t.row;
  EXPECT_NE(std::string(err_LastMessage()).find("off the town's map"), std::string::npos) << err_LastMessage();
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.in_goal) << "the load arrives by the trip's steps";
}

}  // namespace
