// Cutscene, combat and figure commands: what they change in the model and
// what they refuse before anything is touched.
#include "cm_exec_table.h"
#include "cm_fixture.h"
#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "sim.h"

namespace {

class SceneCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      slot[i] = gm_CreatePlayer(i < 2 ? 6 : 1, -1, -1, 30, nullptr, 0, 0, 0);
      ASSERT_NE(slot[i], GM_NO_SLOT);
      id[i] = gm_Players[slot[i]].PlayerID;
      gm_Players[slot[i]].v520 = -1;
    }
  }
  static cm_Command Ready(int32_t cut, std::initializer_list<int32_t> ids) {
    cm_Command c = Blank(89);
    cm_SetI32(&c, 16, cut);
    for (int i = 0; i < 16; ++i) cm_SetI32(&c, 20 + 4 * i, -1);
    int i = 0;
    for (int32_t v : ids) cm_SetI32(&c, 20 + 4 * i++, v);
    return c;
  }
  int Run(const cm_Command& c) {
    int s = cm_PostCommand(&c);
    Step();
    return cm_GetRequestState(s);
  }
  uint16_t slot[4] = {};
  int32_t id[4] = {};
};

TEST_F(SceneCommandTest, ReadyBindsEveryParticipantThatExists) {
  EXPECT_EQ(Run(Ready(7, {id[0], id[2], 987654})), CM_DONE);
  EXPECT_EQ(gm_Players[slot[0]].v520, 7);
  EXPECT_EQ(gm_Players[slot[2]].v520, 7);
  EXPECT_EQ(gm_Players[slot[1]].v520, -1);
  // A human bound to cutscene 7 cannot be made ready for cutscene 8, even
  // outside a group; nobody of the command is bound then.
  EXPECT_EQ(Run(Ready(8, {id[3], id[0]})), CM_FAILED);
  EXPECT_EQ(gm_Players[slot[3]].v520, -1);
  EXPECT_EQ(gm_Players[slot[0]].v520, 7);
}

TEST_F(SceneCommandTest, TwoHumansOfDifferentCutscenesRefuseTheWholeReadyGroup) {
  gm_Players[slot[0]].v520 = 3;
  gm_Players[slot[1]].v520 = 4;
  cm_RequestGroupBegin("cut_CutsceneReady");
  cm_Command a = Ready(5, {id[2], id[0]});
  cm_Command b = Ready(5, {id[1]});
  int sa = cm_PostCommand(&a), sb = cm_PostCommand(&b);
  cm_RequestGroupEnd("cut_CutsceneReady");
  Step();
  EXPECT_EQ(cm_GetRequestState(sa), CM_FAILED);
  EXPECT_EQ(cm_GetRequestState(sb), CM_FAILED);
  EXPECT_EQ(gm_Players[slot[2]].v520, -1);
}

TEST_F(SceneCommandTest, CombatPosesMoveOnlyBeyondEightUnits) {
  const float here[3] = {10, 0, 10};
  struct Case {
    float sent[3];
    bool moved;
  } cases[] = {
      {{15, 0, 10}, false}, {{10, 0, 18}, false}, {{19, 0, 10}, true}, {{10, 9, 10}, true},
      {{16, 0, 16}, true},  // 8.49 away
      {{10, 0, 10}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cm_PoseDiffers(here, c.sent), c.moved) << c.sent[0] << "," << c.sent[1] << "," << c.sent[2];
  const float nan_pose[3] = {__builtin_nanf(""), 0, 0};
  EXPECT_FALSE(cm_PoseDiffers(here, nan_pose)) << "a pose that is no number is never taken";
}

TEST_F(SceneCommandTest, MalformedCutscenePayloadsAreRefusedBeforeTheQueue) {
  // A decision record of the wrong size.
  uint8_t info[100] = {};
  ASSERT_EQ(cm_SetRequestBuffer(sizeof info, info), 1);
  int s = cm_RequestSendCutInfo(id[0], 1);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "cm_ExSendCutInfo()"), nullptr) << err_LastMessage();
  // An entry that claims more participants than it has places.
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.count = 17;
  for (int id_cmd : {39, 40}) {
    ASSERT_EQ(cm_SetRequestBuffer(sizeof e, &e), 1);
    cm_Command c = Blank(id_cmd);
    s = cm_PostCommand(&c);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << id_cmd;
    EXPECT_NE(strstr(err_LastMessage(), "17 participants"), nullptr) << err_LastMessage();
  }
}

// In a local game the counter alone gives the ids: every created cutscene
// takes the next one, and a refused entry takes none.
// A child of a human parent brings the birth scene: type 7, wide-screen,
// led by the parent with the newborn, at the start the town gave it.
TEST_F(SceneCommandTest, ABirthRequestsTheBirthSceneOfTheParent) {
  ASSERT_EQ(cut_InitTypes(), 1);
  cut_NextId = 50;
  PlayerRecord& parent = gm_Players[slot[0]];
  PlayerRecord& spouse = gm_Players[slot[2]];
  parent.Spouse = spouse.PlayerID;
  spouse.Spouse = parent.PlayerID;
  const GameTime start{gm_Now.round + 1, 10, 0, 0};
  int s = sim_BirthCutscene(parent.PlayerID, id[3], &start);
  ASSERT_GE(s, 0);
  Step();
  ASSERT_EQ(cm_GetRequestState(s), CM_DONE) << err_LastMessage();
  const CutsceneEntry* e = cut_FindCutscene(cm_GetRequestResult(s));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(int(e->type), 7);
  EXPECT_EQ(e->flags & CUT_F_CINEMASCOPE, CUT_F_CINEMASCOPE);
  EXPECT_EQ(+e->master, parent.PlayerID);
  EXPECT_EQ(+e->target, -1);
  ASSERT_EQ(int(e->count), 2);
  EXPECT_EQ(+e->participants[0], parent.PlayerID);
  EXPECT_EQ(+e->participants[1], id[3]) << "the newborn, whom the parent names";
  GameTime at;
  memcpy(&at, e->start, sizeof at);
  EXPECT_EQ(at.round, start.round);
  EXPECT_EQ(at.hour, start.hour);
  EXPECT_EQ(sim_BirthCutscene(987654, id[3], &start), -1) << "an unknown parent";
}

TEST_F(SceneCommandTest, CreatedCutscenesTakeConsecutiveIds) {
  ASSERT_EQ(cut_InitTypes(), 1);
  cut_NextId = 30;
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = 4;
  e.count = 2;
  e.participants[0] = id[0];
  e.participants[1] = id[2];
  int32_t got[2];
  for (int32_t& g : got) {
    int s = cm_RequestAllocCutscene(&e);
    Step();
    ASSERT_EQ(cm_GetRequestState(s), CM_DONE) << err_LastMessage();
    EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_CUTSCENE);
    g = cm_GetRequestResult(s);
  }
  EXPECT_EQ(got[0], 30);
  EXPECT_EQ(got[1], 31);
  ASSERT_NE(cut_FindCutscene(31), nullptr);
  EXPECT_EQ(cut_FindCutscene(31)->participants[1], id[2]);
  EXPECT_EQ(cut_FindCutscene(31)->flags & 0x80, 0) << "no binding outside a network game";
  e.type = 12;
  int s = cm_RequestAllocCutscene(&e);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "cutscene type 12"), nullptr) << err_LastMessage();
  EXPECT_EQ(cut_NextId, 32);
  ASSERT_EQ(cut_InitTypes(), 1);
}

TEST_F(SceneCommandTest, CombatCommandsForAnotherCutsceneRefuse) {
  // This machine's human takes part in cutscene 2; an order for cutscene 9
  // is not for this machine.
  gm_Players[slot[0]].v520 = 2;
  uint8_t rec[44] = {};
  cm_Command c = Blank(80);
  cm_SetI32(&c, 16, id[0]);
  memcpy(cm_Bytes(&c) + 20, rec, sizeof rec);
  cm_SetI32(&c, 64, 9);
  err_Message("");
  EXPECT_EQ(Run(c), CM_FAILED);
  EXPECT_STREQ(err_LastMessage(), "") << "refused before the cutscene is asked";
  cm_SetI32(&c, 64, -1);
  EXPECT_EQ(Run(c), CM_FAILED);
}

TEST_F(SceneCommandTest, PathPointsOutsideTheSentPathAreRefused) {
  for (auto [index, count] : {std::pair{3, 2}, std::pair{-1, 4}, std::pair{0, -1}}) {
    cm_Command c = Blank(79);
    memcpy(cm_Bytes(&c) + 16, "sp_1000", 8);
    cm_SetI32(&c, 40, index);
    cm_SetI32(&c, 44, count);
    err_Message("");
    int s = cm_PostCommand(&c);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << index << "/" << count;
    EXPECT_NE(strstr(err_LastMessage(), "cm_ExChrPath(): path point"), nullptr) << err_LastMessage();
  }
}

}  // namespace
