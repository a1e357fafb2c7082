// The figure entry points of the commands and the room set-up, over the
// real figure module: queued actions with their targets, labels and walk
// flags, received path points, the path sender, the room helpers and the
// change of a figure's model.
#include <gtest/gtest.h>

#include <cstring>

#include "ch_figure.h"
#include "ch_game.h"
#include "ch_room.h"
#include "ch_walk.h"
#include "cm_queue.h"
#include "scene_fixture.h"

namespace {

using SceneBridge = SceneFigures;

TEST_F(SceneBridge, QueuedActionsCarryTargetLabelAndWalkFlags) {
  ch_t* f = Man();
  ch_t* g = Man(50, 0);
  snprintf(g->Mesh->Name, sizeof g->Mesh->Name, "sp_77");
  const uint32_t h = ch_Handle(f);
  const float pos[3] = {1, 2, 3};

  ch_Action* e = ch_EntryFromHandle(ch_AddAction(h, CH_ACT_TO_UNIVERSE, 0, -1, -1, "dummy_TUER", pos, "cm_ExChrWalkToDummy", 0, nullptr));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Type, CH_ACT_UNIVERSE);
  EXPECT_EQ(e->UsePos, 1) << "a position wins over the name";
  EXPECT_FLOAT_EQ(e->Pos[2], 3);
  EXPECT_STREQ(e->Tag, "cm_ExChrWalkToD") << "the label is cut to its field";

  e = ch_EntryFromHandle(ch_AddAction(h, CH_ACT_TO_UNIVERSE, 0, -1, -1, "dummy_TUER", nullptr, nullptr, 0, nullptr));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->UsePos, 0);
  EXPECT_STREQ(e->Name, "dummy_TUER");

  e = ch_EntryFromHandle(ch_AddAction(h, CH_ACT_WALK_CELL, 7, 8, 0, nullptr, nullptr, nullptr,
                                      CH_WALK_SEARCH | CH_WALK_FOLLOW, "sp_77"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->WalkFlags, (uint32_t)(CH_WF_SEND | CH_WF_FOLLOW));
  EXPECT_STREQ(e->FollowName, "sp_77");
  EXPECT_EQ(e->Data[0], 7);
  EXPECT_EQ(e->Data[1], 8);

  // A refused combination and an unknown figure queue nothing.
  const int before = ch_CountQueueEntries();
  EXPECT_EQ(ch_AddAction(h, CH_ACT_TO_UNIVERSE, 0, 777, -1, nullptr, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(ch_AddAction(999, CH_ACT_SHOW, 1, 0, 0, nullptr, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(ch_CountQueueEntries(), before);
}

TEST_F(SceneBridge, ReceivedPathPointsStayInsideTheWalksBuffer) {
  ch_t* f = Man();
  const uint32_t h = ch_Handle(f);
  const uint16_t two[2] = {0x0305, 0x0406};
  ch_Action* e = ch_EntryFromHandle(ch_AddAction(h, CH_ACT_WALK_POINTS, 4, 4, 0, nullptr, nullptr, nullptr, 0, nullptr));
  ASSERT_NE(e, nullptr);
  // Before the walk's first run it has no buffer: accepted, nothing stored.
  EXPECT_EQ(ch_SetPathPoints(h, 0, 10, two, 2), 1);
  EXPECT_EQ(e->Waypoints, 0u);
  // The walk's first run makes a buffer of 256 points.
  e->Waypoints = ch_AllocWaypoints(256, "test");
  e->WayCount = 256;
  ASSERT_EQ(ch_SetPathPoints(h, 2, 10, two, 2), 1);
  const uint8_t* w = ch_WaypointData(e->Waypoints);
  EXPECT_EQ(e->WayCount, 10);
  EXPECT_EQ(w[4], 5);
  EXPECT_EQ(w[5], 3);
  EXPECT_EQ(w[6], 6);
  EXPECT_EQ(w[7], 4);
  // A count beyond the buffer is cut to it, and points beyond it are dropped.
  ASSERT_EQ(ch_SetPathPoints(h, 255, 100000, two, 2), 1);
  EXPECT_EQ(e->WayCount, 256);
  EXPECT_EQ(w[510], 5);
  // Points for another action, or a negative index, are refused.
  EXPECT_EQ(ch_SetPathPoints(h, -1, 10, two, 2), 0);
  ch_Action* other = ch_AddAction(f, CH_ACT_WAIT, 5);
  ASSERT_NE(other, nullptr);
  ch_RemoveAction(e);
  EXPECT_EQ(ch_SetPathPoints(h, 0, 10, two, 2), 0);
}

TEST_F(SceneBridge, AWalkSharesItsNextTwoWaypointsAsACommand) {
  cm_Reset();
  ASSERT_NE(ch_SendPath, nullptr);
  ch_t* f = Man();
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "sp_42");
  ch_Action* e = ch_AddAction(f, CH_ACT_WALK, 9, 9, 0);
  ASSERT_NE(e, nullptr);
  e->Waypoints = ch_AllocWaypoints(5, "test");
  e->WayCount = 5;
  e->WayIndex = 1;
  uint8_t* w = ch_WaypointData(e->Waypoints);
  for (int i = 0; i < 10; i++) w[i] = static_cast<uint8_t>(10 + i);
  ASSERT_EQ(ch_SendPath(f), 1);
  const cm_Command* sent = nullptr;
  for (const cm_Command& c : cm_OutRecords)
    if (c.Id == 79) sent = &c;
  ASSERT_NE(sent, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(cm_Bytes(sent) + 16), "sp_42");
  EXPECT_EQ(cm_GetI32(sent, 40), 1);
  EXPECT_EQ(cm_GetI32(sent, 44), 5);
  EXPECT_EQ(cm_GetU16(sent, 48), 12 | (13 << 8));
  EXPECT_EQ(cm_GetU16(sent, 50), 14 | (15 << 8));
  cm_Reset();
}

TEST_F(SceneBridge, RoomHelpersListPlaceAndShowTheFiguresOfAUniverse) {
  ch_t* a = Man(10, 0);
  ch_t* b = Man(20, 0);
  b->BuildingId = 777;
  b->RoomId = 31;
  ch_SetVisible(b, 0);
  uint32_t list[4];
  ASSERT_EQ(ch_ListFigures(0, list, 4), 2);
  EXPECT_EQ(ch_ListFigures(0, list, 1), 1) << "no more than asked for";
  EXPECT_EQ(ch_ListFigures(5, list, 4), 0);
  EXPECT_EQ(ch_ListFigures(64, list, 4), -1);
  ch_FigurePlace place;
  ASSERT_EQ(ch_GetFigurePlace(ch_Handle(b), &place), 1);
  EXPECT_EQ(place.universe, 0);
  EXPECT_EQ(place.geb_id, 777);
  EXPECT_EQ(place.room_id, 31);
  EXPECT_EQ(place.has_cart, 0);
  EXPECT_FLOAT_EQ(place.pos[0], 20);
  EXPECT_EQ(ch_GetFigurePlace(0, &place), 0);
  EXPECT_EQ(ch_SetVisible(ch_Handle(b), 1), 1);
  EXPECT_FALSE(b->Flags & CH_F_HIDDEN);
  EXPECT_EQ(ch_SetVisible(12345, 1), 0);

  // The draught figure of a cart stands one cart length behind its person.
  ASSERT_EQ(ch_AttachBehind(ch_Handle(b), ch_Handle(a)), 1);
  EXPECT_NEAR(Dist(a->Mesh->Position, b->Mesh->Position), 70.0f, 0.5f);
  EXPECT_EQ(ch_AttachBehind(ch_Handle(a), ch_Handle(a)), 0);

  EXPECT_EQ(ch_UniverseBusy(3), 0);
  d3_Universes[3].Reserved = 1;
  EXPECT_EQ(ch_UniverseBusy(3), 1);
  d3_Universes[3].Reserved = 0;
  EXPECT_EQ(ch_UniverseBusy(-1), -1);
  EXPECT_EQ(ch_FindDummy(0, "dummy_NIRGENDS"), 0);
  EXPECT_EQ(ch_FindDummy(0, "mann_MANN"), 1) << "meshes count among the named objects";
  EXPECT_EQ(ch_FindDummy(70, "x"), -1);
}

TEST_F(SceneBridge, ANewModelKeepsTheFiguresNameRecordHandAndVisibility) {
  PlayerRecord* p = Person(4, 6004);
  p->Figur = ch_CreatePersonFigure(p, "mann_MANN", 0, nullptr, nullptr);
  ASSERT_NE(p->Figur, 0u) << err_LastMessage();
  ch_t* f = ch_FromHandle(p->Figur);
  ch_AttachObject(f, CH_PLACE_RIGHT, "kiste");
  ch_SetVisible(f, 0);
  const float at[3] = {30, 0, 5};
  ch_SetPos(f, at);
  ASSERT_EQ(ch_PlayAnimation(p->Figur, "winken", 0), 1);
  Frame();
  d3_Object* old = f->Mesh;

  ASSERT_EQ(ch_ChangeModel(p->Figur, "frau_FRAU"), 1) << err_LastMessage();
  EXPECT_NE(f->Mesh, old);
  EXPECT_STREQ(f->Mesh->Name, "sp_6004");
  EXPECT_EQ(f->Mesh->GameRecord, p);
  EXPECT_STREQ(f->Model, "frau_FRAU");
  EXPECT_STREQ(f->BaseName, "frau");
  EXPECT_STREQ(f->MotionSet, "FRAU");
  EXPECT_NEAR(f->Mesh->Position[0], 30, 1e-3);
  ASSERT_NE(f->RightHand, nullptr);
  EXPECT_EQ(f->RightHand->Parent, f->Mesh);
  EXPECT_EQ(f->Mesh->Kind, D3_KIND_HIDDEN);
  EXPECT_EQ(f->Motion, nullptr) << "the old mesh's motion went with it";
  // The figure goes on with its frames on the new mesh.
  for (int i = 0; i < 5; i++) Frame();

  EXPECT_EQ(ch_ChangeModel(p->Figur, "no_such_MODEL"), 0);
  EXPECT_STREQ(f->Model, "frau_FRAU");
  EXPECT_EQ(ch_ChangeModel(0, "frau_FRAU"), 0);
}

}  // namespace

namespace {

struct Queued {
  int type;
  int32_t d0 = 0, d1 = 0, d2 = 0;
  const char* name = nullptr;
};

class Route : public SceneFigures {
 protected:
  void SetUp() override {
    SceneFigures::SetUp();
    for (int i = 1; i < GM_GEB_PROTS && !geb_prot; i++)
      if (const GebaeudeProt* gp = gm_GebProt(i); gp && gp->Typ > 0 && !gm_IsSpecialGebaeudeType(gp->Typ)) geb_prot = i;
    for (int i = 1; i < GM_OBJ_PROTS && !room_prot; i++)
      if (gm_ObjKind(i) == 2 && i != OBJ_OUTER_ROOM && LC_ROOM_BASE + i < LC_UNIVERSE_TAB) room_prot = i;
    ASSERT_GT(geb_prot, 0);
    ASSERT_GT(room_prot, 0);
    GebaeudeInst& g = lpGebaeudeINST[0];
    g.Prot = static_cast<uint8_t>(geb_prot);
    g.GebID = 900;
    target = &g;
    room = gm_CreateObjekt(900, room_prot, 1);
    ASSERT_NE(room, nullptr);
    init_UniverseTab[geb_prot] = 4;
    init_UniverseTab[LC_ROOM_BASE + room_prot] = 5;
  }
  void Expect(const ch_t* f, std::initializer_list<Queued> want, const char* what) {
    const ch_Action* e = f->Queue;
    for (const Queued& q : want) {
      ASSERT_NE(e, nullptr) << what;
      EXPECT_EQ(e->Type, q.type) << what;
      EXPECT_EQ(e->Data[0], q.d0) << what;
      if (q.type == CH_ACT_UNIVERSE) {
        EXPECT_EQ(e->Data[1], q.d1) << what;
        EXPECT_EQ(e->Data[2], q.d2) << what;
        EXPECT_STREQ(e->Name, q.name) << what;
      }
      EXPECT_STREQ(e->Tag, "Trans") << what;
      e = ch_NextAction(e);
    }
    EXPECT_EQ(e, nullptr) << what << ": more actions than expected";
  }
  int geb_prot = 0, room_prot = 0;
  GebaeudeInst* target = nullptr;
  ObjektInst* room = nullptr;
};

TEST_F(Route, AFigureInTheTownEntersTheBuildingOrItsMainRoom) {
  ch_t* f = Man();
  const uint32_t h = ch_Handle(f);
  // No room: into the building's universe at its transporter dummy.
  ASSERT_EQ(ch_RouteToBuilding(h, 900, -1, 1, nullptr, "Trans"), 1);
  Expect(f, {{CH_ACT_FADE, 0}, {CH_ACT_UNIVERSE, 4, 900, -1, "dummy_TRANSPORTER"}, {CH_ACT_FADE, 1}}, "no room");
  ch_ClearQueue(f);
  // Without a room named the main room is taken, entered by the transporter
  // entry of its own universe.
  ASSERT_EQ(ch_RouteToBuilding(h, 900, -1, 0, nullptr, "Trans"), 1);
  Expect(f, {{CH_ACT_FADE, 0}, {CH_ACT_UNIVERSE, 5, 900, room->ObjID, "dummy_TRANSPORTER_ENTRY"}, {CH_ACT_FADE, 1}},
         "main room");
  ch_ClearQueue(f);
  // A figure already in the building does not enter it again.
  f->BuildingId = 900;
  ASSERT_EQ(ch_RouteToBuilding(h, 900, room->ObjID, 0, nullptr, "Trans"), 1);
  EXPECT_EQ(f->Queue, nullptr);
  // An unknown building or figure is no route.
  EXPECT_EQ(ch_RouteToBuilding(h, 4242, -1, 0, nullptr, "Trans"), 0);
  EXPECT_EQ(ch_RouteToBuilding(0, 900, -1, 0, nullptr, "Trans"), 0);
}

// A town building shows its rooms, each in a universe of its own; the
// building itself has a scene only when one was loaded for it. Sent to no
// room of such a building a figure (a cart coming home from an outside
// site, say) stays in the town, where it can drive on, and no universe is
// reserved for the building.
TEST_F(Route, ToNoRoomOfABuildingWithoutASceneOfItsOwnAFigureStaysInTheTown) {
  ch_t* f = Man();
  const uint32_t h = ch_Handle(f);
  struct Case {
    int8_t entry;
    bool reserved;
    const char* what;
  };
  const Case cases[] = {{LC_NO_UNIVERSE, false, "no universe"}, {4, true, "a universe reserved, never loaded"}};
  for (const Case& c : cases) {
    init_UniverseTab[geb_prot] = c.entry;
    d3_Universes[4].Reserved = c.reserved ? 1 : 0;
    ASSERT_EQ(ch_RouteToBuilding(h, 900, -1, 1, nullptr, "Trans"), 1) << c.what;
    EXPECT_EQ(f->Queue, nullptr) << c.what << ": the figure was sent out of the town";
    EXPECT_EQ(init_UniverseTab[geb_prot], c.entry) << c.what;
    ch_ClearQueue(f);
  }
  d3_Universes[4].Reserved = 0;
  // A room is still entered by its own universe.
  init_UniverseTab[geb_prot] = LC_NO_UNIVERSE;
  ASSERT_EQ(ch_RouteToBuilding(h, 900, -1, 0, nullptr, "Trans"), 1);
  Expect(f, {{CH_ACT_FADE, 0}, {CH_ACT_UNIVERSE, 5, 900, room->ObjID, "dummy_TRANSPORTER_ENTRY"}, {CH_ACT_FADE, 1}},
         "main room");
}

TEST_F(Route, ARoomWithoutAUniverseIsReportedAndNotEntered) {
  ch_t* f = Man();
  init_UniverseTab[LC_ROOM_BASE + room_prot] = LC_NO_INTERIOR;
  err_Message("");
  ASSERT_EQ(ch_RouteToBuilding(ch_Handle(f), 900, -1, 0, nullptr, "Trans"), 1);
  EXPECT_EQ(f->Queue, nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "Could not find universe"), nullptr) << err_LastMessage();
}

}  // namespace
