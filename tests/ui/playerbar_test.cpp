// The player bar of a workplace on the headless device with the demo bank,
// forms, texts and tables: the building's workers are listed by the bar's
// mode, at most 32, the dead leave it, and dismiss posts command 71 for
// every selected worker (the change travels as a command). The bar with
// two working men is compared with a golden picture.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d8x.h"
#include "he_pool.h"

#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "io.h"
#include "nt.h"
#include "sv_hover.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_pictures.h"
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

TEST_F(PlayerBarTest, TheBarShowsEachWorkersFaceNameAndWhatHeMakes) {
  PlayerRecord* a = Worker(17);
  PlayerRecord* b = Worker(18);
  snprintf(a->FirstName, sizeof a->FirstName, "Jakob");
  snprintf(b->FirstName, sizeof b->FirstName, "Ulrich");
  a->Portrait = 1222;  // the bank's blank face
  b->Portrait = -1;    // none: the blank face stands in
  // Jakob produces the smithy's goods; Ulrich has no action.
  memset(Handlungen, 0, sizeof Handlungen);
  Handlung& h = Handlungen[1];
  h.Typ = HE_PRODUKTION;
  h.Id = 7001;
  const uint16_t goods = 467;
  memcpy(h.Data, &goods, sizeof goods);
  Handlungen_LAST = 1;
  a->Handlung = h.Id;
  a->UiState = HE_PRODUKTION;
  ASSERT_EQ(sv_ShowPlayerBar(g, 0), 1) << err_LastMessage();
  sv_UpdatePlayerBar(g->GebID);
  ASSERT_EQ(Rows(), 2);
  const sv_PlayerBarRow& ra = sv_PlayerBar.rows[0];
  const sv_PlayerBarRow& rb = sv_PlayerBar.rows[1];
  ASSERT_GE(ra.name, 0) << "a name line";
  EXPECT_EQ(std::string(d2_ObjectText(ra.name)).rfind("Jakob ", 0), 0u) << d2_ObjectText(ra.name);
  ASSERT_GE(rb.button, 0) << "a face button without a portrait too";
  EXPECT_EQ(d2_Objects[ra.button].bank_entry, 1222);
  EXPECT_EQ(d2_Objects[rb.button].bank_entry, 1222);
  EXPECT_GT(d2_Objects[rb.button].width, 0);
  EXPECT_EQ(d2_Objects[ra.button].y, d2_Windows[sv_PlayerBar.window].y + 17) << "the first row at the window's top";
  EXPECT_EQ(ra.shown[0], 1194) << "a smithy worker's production";
  EXPECT_EQ(ra.shown[1], 206 + goods) << "and what he makes";
  EXPECT_EQ(rb.shown[0], 0) << "no action, no icon";

  Clear(0xFF000000u);
  d2_DrawAll(1);
  shp_FlushQuads();
  shp_EndQuads();
  std::vector<uint32_t> px = Grab();
  const char* name = "playerbar_smithy.png";
  ui_ExpectGolden(px, SW, SH, name, 500);
  memset(Handlungen, 0, sizeof Handlungen);
  Handlungen_LAST = 0;
}

}  // namespace
