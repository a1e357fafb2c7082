// The player bar of a workplace on the headless device with the demo bank,
// forms, texts and tables: the building's workers are listed by the bar's
// mode, at most 32, the dead leave it, and dismiss posts command 71 for
// every selected worker (the change travels as a command).
#include <cstring>
#include <vector>

#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "io.h"
#include "nt.h"
#include "sv_hover.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

constexpr int kSmithy = 41;  // worker classes 17 and 18
std::vector<int32_t> g_posted;

class PlayerBarTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    saved71 = cm_ExecTable[71];
    g_posted.clear();
    cm_ExecTable[71] = [](cm_Command* c, cm_RequestState* st) {
      g_posted.push_back(cm_GetI32(c, 16));
      cm_Done(st, CM_RESULT_NONE, 0);
      return 0;
    };
    g = gm_CreateGebaeude(kSmithy, GM_NO_SLOT);
    ASSERT_NE(g, nullptr);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  }
  void BeforeDeviceRelease() override {
    sv_HidePlayerBar();
    cm_ExecTable[71] = saved71;
    cm_Reset();
    gm_FreeTables();
    gm_ResetPlayers();
    UiFixture::BeforeDeviceRelease();
  }
  PlayerRecord* Worker(int klasse, int beruf = 0) {
    const uint16_t slot = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
    EXPECT_NE(slot, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[slot];
    p->Arbeitsplatz = gm_GebHandle(g);
    p->ArbeiterKlasse = static_cast<uint8_t>(klasse);
    p->Beruf = static_cast<uint8_t>(beruf);
    p->Figur = 1000 + slot;  // a figure handle; no figure module runs here
    return p;
  }
  static int Rows() {
    int n = 0;
    for (const sv_PlayerBarRow& r : sv_PlayerBar.rows) n += r.slot != 0xFFFF;
    return n;
  }
  static void Step() {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    while (cm_ExecCommand()) {
    }
  }
  GebaeudeInst* g = nullptr;
  cm_ExecFn saved71 = nullptr;
};

TEST_F(PlayerBarTest, TheBarListsTheBuildingsWorkersByModeAndDismissPostsACommandPerSelectedWorker) {
  PlayerRecord* a = Worker(17);
  PlayerRecord* b = Worker(18);
  PlayerRecord* master = Worker(17, 51);  // has a profession: not in mode 0
  PlayerRecord* stranger = Worker(3);
  ASSERT_EQ(sv_ShowPlayerBar(g, 0), 1) << err_LastMessage();
  EXPECT_EQ(sv_ShowPlayerBar(g, 0), 0) << "opened once";
  sv_UpdatePlayerBar(g->GebID);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(sv_PlayerBar.rows[0].slot, a->Slot);
  EXPECT_EQ(sv_PlayerBar.rows[1].slot, b->Slot);
  (void)master;
  (void)stranger;
  ASSERT_GE(sv_PlayerBar.dismiss, 0);

  // Both selected, dismiss clicked: one command 71 for each of them.
  sv_CharacterSelection[a->Slot] = sv_CharacterSelection[b->Slot] = 1;
  d2_ClickedObject = &d2_Objects[sv_PlayerBar.dismiss];
  sv_UpdatePlayerBar(g->GebID);
  d2_ClickedObject = nullptr;
  Step();
  EXPECT_EQ(g_posted, (std::vector<int32_t>{a->PlayerID, b->PlayerID}));
  EXPECT_EQ(sv_CharacterSelection[a->Slot], 0) << "the selection is cleared";

  // A dead worker leaves the bar; everyone in mode 2.
  a->Alive = 0;
  sv_UpdatePlayerBar(g->GebID);
  EXPECT_EQ(Rows(), 1);
  sv_HidePlayerBar();
  EXPECT_EQ(sv_PlayerBar.form, -1);
  ASSERT_EQ(sv_ShowPlayerBar(g, 2), 1);
  sv_UpdatePlayerBar(g->GebID);
  EXPECT_EQ(Rows(), 3);
}

TEST_F(PlayerBarTest, AThirtyThirdWorkerIsNotListed) {
  std::vector<PlayerRecord*> w;
  for (int i = 0; i < 33; ++i) w.push_back(Worker(17));
  ASSERT_EQ(sv_ShowPlayerBar(g, 0), 1) << err_LastMessage();
  sv_UpdatePlayerBar(g->GebID);
  EXPECT_EQ(Rows(), 32);
  for (const sv_PlayerBarRow& r : sv_PlayerBar.rows) EXPECT_NE(r.slot, w[32]->Slot);
}

}  // namespace
