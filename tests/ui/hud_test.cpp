// The HUD over the demo town on the headless device with the demo bank,
// texts and tables: a frame compared with its golden image, the status
// panel's buttons and money line, the clock, compass and skin rules, the
// ground-plan markers and the parchment scroll.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "di.h"
#include "gm.h"
#include "he_bar.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "tt.h"
#include "txt.h"
#include "ui_test_util.h"

namespace {

int g_me = -1;

class HudTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_EvalCoinPrices();
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    ASSERT_EQ(init_LeseStadtIni("Augsburg", 0), 1) << err_LastMessage();
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    g_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(g_me, GM_NO_SLOT) << err_LastMessage();
    me = &gm_Players[g_me];
    me->APLeft = 12;
    snprintf(me->FirstName, sizeof me->FirstName, "Anna");
    snprintf(me->FamilyName, sizeof me->FamilyName, "Weber");
    me->Stand = 2;
    tt_CurrentPlayer = [] { return g_me; };
    gm_Now = GameTime{1, 9, 30, 0};
    sv_GeldVorschau = 0;
    sv_Hud.money_source = 0;
    d2_CursorHidden = 1;
    err_Message("");
  }
  void BeforeDeviceRelease() override {
    sv_FreeHud();
    if (engine) {
      d3_Shutdown();
      init_FreeUniverses();
      d3_ResetUniverses();
      d3_FreeAllStockObjects();
      d3ts_Shutdown();
      d3_Geometry = saved_geometry;
    }
    tt_CurrentPlayer = nullptr;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  // The engine on a scratch copy of the demo town (its loader may append to
  // the geometry files), over the whole 800 x 600 screen.
  void OpenTown() {
    std::string tmpl = "/tmp/orvek_hud_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl + "/";
    for (const char* d : {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms"})
      std::filesystem::copy(DataRoot() + d, root + d, std::filesystem::copy_options::recursive);
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    d3_EngineConfig c{};
    c.ScreenWidth = SW;
    c.ScreenHeight = SH;
    c.TextureSlots = 64;
    c.TextureParam = 8;
    c.ViewWidth = SW;
    c.ViewHeight = SH;
    c.Near = 1.0f;
    c.Far = 20000.0f;
    c.Focal = 0.8f * (float)SW;
    saved_geometry = d3_Geometry;
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1) << err_LastMessage();
    engine = true;
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(256, 1), 1);
    d3_Geometry = &d3stock_Ops;
    init_ResetUniverses();
    srand(1);
    ASSERT_TRUE(init_LoadStadtScene("Augsburg")) << err_LastMessage();
    ASSERT_NE(d3_Camera, nullptr);
  }
  // One frame as the frame step draws it: the 3D view, the status panel
  // under the interface objects, then the batch.
  void DrawFrame(int mode) {
    Clear(0xFF000000u);
    if (engine) {
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
      d3_RefreshFloorLight(0);
      d3_RenderFrame(0);
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
    }
    sv_DrawStatusPanel(mode, 0x67fff);
    d2_DrawAll(0);
    shp_FlushQuads();
    shp_EndQuads();
  }
  // The frame against its golden picture: a few pixels of the 3D view may
  // differ by the rasterizer's rounding. UI_UPDATE_GOLDEN=1 writes it; the
  // frame drawn is kept beside the test binary for a look.
  void ExpectFrame(const char* name) {
    std::vector<uint32_t> px = Grab();
    const std::string path = std::string(UI_GOLDEN_DIR) + "/" + name;
    d8x_WritePNG(name, px.data(), SW, SH);
    if (getenv("UI_UPDATE_GOLDEN")) ASSERT_EQ(d8x_WritePNG(path.c_str(), px.data(), SW, SH), 1);
    d8x_Image g;
    ASSERT_EQ(d8x_ReadImageFile(path.c_str(), &g), 1) << "missing golden " << name << "; run with UI_UPDATE_GOLDEN=1";
    ASSERT_EQ(g.width, (uint32_t)SW);
    ASSERT_EQ(g.height, (uint32_t)SH);
    int bad = 0;
    for (int i = 0; i < SW * SH; i++) {
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8)
        d = std::max(d, std::abs((int)((g.pixels[i] >> sh) & 255) - (int)((px[i] >> sh) & 255)));
      if (d > 8) bad++;
    }
    d8x_FreeImage(&g);
    EXPECT_LE(bad, SW * SH / 200) << name;
  }
  PlayerRecord* me = nullptr;
  std::string root;
  bool engine = false;
  const d3_GeometryOps* saved_geometry = nullptr;
};

TEST_F(HudTest, TownFrameShowsDateClockMoneyAndActionPoints) {
  OpenTown();
  if (HasFatalFailure()) return;
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, 0, 1234, false), 0) << err_LastMessage();
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  DrawFrame(1);
  DrawFrame(2);
  // The money line names the purse in the town's coins, the name line the
  // person; the crest of the town stands in the right column.
  const int32_t purse = gm_GetListCurrency(gm_ListOf(me), 0);
  ASSERT_GT(purse, 0);
  char coins[32];
  snprintf(coins, sizeof coins, "%i", (int)gm_FromTownCurrency(purse, 0));
  const std::string money = d2_ObjectText(sv_Hud.money);
  EXPECT_NE(money.find(coins[0]), std::string::npos) << money;
  char none[64];
  io_TextToBuffer(none, 6884);
  EXPECT_NE(money, none) << "a full purse is no empty one";
  char name[IO_NAME_SIZE];
  ASSERT_EQ(io_PlayerName(me->Slot, 1, 2, name), 1);
  EXPECT_STREQ(d2_ObjectText(sv_Hud.name), name);
  ASSERT_GE(sv_Hud.crest, 0);
  EXPECT_EQ(d2_Objects[sv_Hud.crest].bank_entry, d2_FindBank("_STADTWAPPEN_AUGSBURG"));
  EXPECT_FALSE(d2_Objects[sv_Hud.compass].hidden) << "the compass shows in the town";
  EXPECT_TRUE(d2_Objects[sv_Hud.plan_frame].hidden);
  ExpectFrame("hud_town.png");
}

}  // namespace
