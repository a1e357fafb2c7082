// The town map: the projection of supermap cells onto the plan, the
// placing of buildings without a 3D object, the scroll clamps, the drag,
// the plan of the demo town on the headless device and the building test
// of the chooser's filter.
#include <cmath>
#include <cstring>
#include <string>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "lc_stadt.h"
#include "mem.h"
#include "vfs.h"
#include "ob_landkarte.h"
#include "shp.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "ui_test_util.h"

namespace {

// Cell, supermap size, plan size and town offset go in, a pixel position comes out. The middle
// cell of either supermap size lands on half the plan, and the offset is added in whole pixels:
// 800 / 2 + 17 = 417 and 600 / 2 - 9 = 291.
TEST(LandkarteProjection, CentreCellIsThePlansCentrePlusTheTownOffset) {
  float x = 0, y = 0;
  ob_ProjectLandkarte(128, 128, 256, 1024, 768, 0, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 512);
  EXPECT_FLOAT_EQ(y, 384);
  ob_ProjectLandkarte(64, 64, 128, 800, 600, 17, -9, &x, &y);
  EXPECT_FLOAT_EQ(x, 417);
  EXPECT_FLOAT_EQ(y, 291);
}

// The expected values are cell distance times 5.33, plus that distance divided by half the plan
// and multiplied by 51. One cell right of centre gives 512 + 5.33 + 0.53 = 517.86. The push is not
// capped at 51: cell 0 lies 682.24 pixels out, is pushed a further 67.96 and ends near -238.2,
// left of the plan.
TEST(LandkarteProjection, CellsFurtherOutArePushedOutwardByUpToFiftyOnePixels) {
  // Each cell is 5.33 pixels; the push grows with the distance and is the
  // full 51 pixels half a plan away from the centre.
  const struct { float cell; float expect; } cases[] = {
      {129, 512 + 5.33f + 5.33f / 512 * 51},
      {127, 512 - 5.33f - 5.33f / 512 * 51},
      {128 + 512 / 5.33f, 512 + 512 + 51},
      {128 - 512 / 5.33f, 512 - 512 - 51},
      {0, 512 - 682.24f - 682.24f / 512 * 51},
  };
  for (const auto& c : cases) {
    float x = 0, y = 0;
    ob_ProjectLandkarte(c.cell, 128, 256, 1024, 768, 0, 0, &x, &y);
    EXPECT_NEAR(x, c.expect, 0.01f) << c.cell;
    EXPECT_FLOAT_EQ(y, 384) << c.cell;
  }
  // Vertically the push is measured against half the plan's height.
  float x = 0, y = 0;
  // On a plan 768 high, 384 / 5.33 cells below the centre is half the height, so the whole push
  // applies: 384 + 384 + 51 = 819. Dividing by half the width instead would give a push of only
  // 38.25.
  ob_ProjectLandkarte(128, 128 + 384 / 5.33f, 256, 1024, 768, 0, 0, &x, &y);
  EXPECT_NEAR(y, 384 + 384 + 51, 0.01f);
}

// For a supermap of 256 the centre is 682.24, a trading post stands 654.95 from it and another
// building 593.55. Type 71 takes the longer distance and type 9 the shorter. On the diagonals the
// full distance applies to both axes, so those points lie further out than the straight ones.
TEST(LandkarteProjection, OffMapBuildingsStandAtTheirDirection) {
  // S x 2.665 is the centre; trading posts lie 0.48 of the supermap out,
  // other buildings 0.435.
  const float S = 256, c = S * 2.665f, post = S * 5.33f * 0.48f, other = S * 5.33f * 0.435f;
  const struct { int d; float dx, dy; } dirs[] = {{0, 0, -1}, {1, 1, 0}, {2, 1, 0}, {3, 1, 1},
                                                  {4, 0, 1}, {5, -1, 1}, {6, -1, 0}, {7, -1, -1}};
  for (const auto& d : dirs) {
    float x = 0, y = 0;
    ASSERT_EQ(ob_LandkarteOffMap(d.d, 71, 256, &x, &y), 1);
    EXPECT_NEAR(x, c + d.dx * post, 0.01f) << d.d;
    EXPECT_NEAR(y, c + d.dy * post, 0.01f) << d.d;
    ASSERT_EQ(ob_LandkarteOffMap(d.d, 9, 256, &x, &y), 1);
    EXPECT_NEAR(x, c + d.dx * other, 0.01f) << d.d;
  }
  // Directions 1 and 2 share one point, straight to the right of the centre. Exact equality holds
  // here because both calls must run the same arithmetic.
  float a[2], b[2];
  ob_LandkarteOffMap(1, 71, 256, &a[0], &a[1]);
  ob_LandkarteOffMap(2, 71, 256, &b[0], &b[1]);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  float x = -1, y = -1;
  // Only 0 to 7 are directions. The return value tells a caller whether the position may be used,
  // so it has to be checked before x and y.
  EXPECT_EQ(ob_LandkarteOffMap(8, 71, 256, &x, &y), 0);
  EXPECT_EQ(ob_LandkarteOffMap(-1, 71, 256, &x, &y), 0);
}

// The visible part is 512 by 360, so the largest scroll of a 1024 by 768 plan is 512 and 408. A
// plan of 300 by 200 would give a negative limit, and the result must then be 0, not -212. The 513
// by 361 case leaves exactly one pixel of travel on each axis.
TEST(LandkarteScroll, ClampsToThePlanLessTheVisiblePart) {
  // The clamp reads the plan's size from these globals, so the test overwrites them and puts the
  // old values back. The checks in the loop are EXPECTs, which don't leave the function, so the
  // restore below is reached even when a case fails.
  const int saved_w = ob_LandkarteW, saved_h = ob_LandkarteH;
  const struct { int w, h, x, y, ex, ey; } cases[] = {
      {1024, 768, -5, -5, 0, 0},   {1024, 768, 9999, 9999, 512, 408}, {1024, 768, 100, 50, 100, 50},
      {512, 360, 10, 10, 0, 0},    {512, 360, -10, -10, 0, 0},         {300, 200, 40, 40, 0, 0},
      {513, 361, 9, 9, 1, 1},
  };
  for (const auto& c : cases) {
    ob_LandkarteW = c.w;
    ob_LandkarteH = c.h;
    int x = c.x, y = c.y;
    ob_ClampLandkarteScroll(&x, &y);
    EXPECT_EQ(x, c.ex) << c.w << "x" << c.h << " " << c.x;
    EXPECT_EQ(y, c.ey) << c.w << "x" << c.h << " " << c.y;
  }
  ob_LandkarteW = saved_w;
  ob_LandkarteH = saved_h;
}

}  // namespace

namespace {

// A plain 24-bit BMP of one colour.
std::string Bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and gets (15 + 3)
  // & ~3 = 16; a width of 512 needs 1536 and gets no padding.
  const int row = (w * 3 + 3) & ~3;
  std::string s(54 + (size_t)row * h, '\0');
  // Writes the value lowest byte first, as the BMP header wants it, whatever the byte order of the
  // machine.
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; k++) s[at + k] = (char)(v >> (8 * k));
  };
  s[0] = 'B';
  s[1] = 'M';
  put32(2, (uint32_t)s.size());
  // Pixel data begins after the 14-byte file header and the 40-byte info header. Fields not set
  // here, such as the compression, keep the zeros from the string's construction.
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Pixels are stored blue, green, red. A positive height means the bottom row comes first,
      // which makes no difference for a picture of one colour.
      char* p = &s[54 + (size_t)y * row + (size_t)x * 3];
      p[0] = (char)b;
      p[1] = (char)g;
      p[2] = (char)r;
    }
  return s;
}

// Runs the map on the headless device with town record 0 as the current town. A test picks the
// plan with Town or TempTown, loads it with ob_LoadLandkarteBitmap and only then calls
// OpenMapWindow, because the window takes the loaded shape as its image.
class LandkarteDeviceTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A failed ASSERT inside a called function returns from that function only, so the failure has
    // to be asked for before going on.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    // Town() overwrites the name in this record, which other code shares, so the whole record is
    // kept for the teardown.
    saved_town = init_StadtRecords[0];
    saved_current = gm_CurrentTown;
    gm_CurrentTown = 0;
    snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s", DataRoot().c_str());
    // Held keys, buttons and the pointer are global input state. They are cleared and the pointer
    // is put mid-screen, since a leftover key or a pointer at an edge would scroll the plan by
    // itself.
    memset(di_KeyHeld, 0, 256);
    for (int i = 0; i < DI_BUTTON_COUNT; i++) di_Buttons[i] = 0;
    di_SetCursorArea(0, 0, SW, SH - 8);
    di_SetCursorPos(400, 300);
  }
  // The order matters: the drag ends first because it narrows the pointer's area, and the window
  // closes before the bitmap is freed because it shows that shape. The base class comes last,
  // while the device still exists for the steps before it.
  void BeforeDeviceRelease() override {
    ob_EndLandkarteDrag();
    if (window >= 0) d2_CloseWindow(window);
    ob_FreeLandkarteBitmap();
    init_StadtRecords[0] = saved_town;
    gm_CurrentTown = saved_current;
    sv_HudDataPath[0] = 0;
    UiFixture::BeforeDeviceRelease();
  }
  void Town(const char* name) { snprintf(init_StadtRecords[0].Name, sizeof init_StadtRecords[0].Name, "%s", name); }
  // A town of the temp folder whose plan is the given file.
  void TempTown(const char* name, const std::string& bytes) {
    std::filesystem::create_directories(dir.path + "/gfx/bmp/maps");
    WriteFile(dir.path + "/gfx/bmp/maps/" + name + ".bmp", bytes);
    snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s/", dir.path.c_str());
    Town(name);
  }
  // The map window with the plan as its background and one icon on it.
  void OpenMapWindow() {
    window = d2_OpenWindow(OB_LK_WINDOW_X, OB_LK_WINDOW_Y, OB_LK_WINDOW_W, OB_LK_WINDOW_H, 0);
    ASSERT_GE(window, 0);
    d2_SetWindowImage(window, ob_LandkarteShape);
    icon = d2_AddWindowObject(300, 200, 1082 + 9, window, 0);
    ASSERT_GE(icon, 0);
  }
  // Axis 0 gives the horizontal scroll, any other value the vertical one.
  int Scroll(int axis) {
    int x, y;
    ob_GetLandkarteScroll(window, &x, &y);
    return axis ? y : x;
  }
  StadtRecord saved_town{};
  int saved_current = 0;
  int window = -1, icon = -1;
};

// The loader returns 1 with and without a plan, so success has to be read from ob_LandkarteShape.
// The loop runs after a good load: shape and width must drop back to null and 0 instead of keeping
// Augsburg's 1024.
TEST_F(LandkarteDeviceTest, TheDemoTownHasAPlanLargerThanTheView) {
  Town("Augsburg");
  ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
  ASSERT_NE(ob_LandkarteShape, nullptr) << err_LastMessage();
  EXPECT_EQ(ob_LandkarteW, 1024);
  EXPECT_EQ(ob_LandkarteH, 768);
  // Loading again replaces the plan; a town without one leaves none, and
  // the session goes on.
  ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
  EXPECT_NE(ob_LandkarteShape, nullptr);
  for (const char* name : {"Nuernberg", "..", "a\\b", ""}) {
    Town(name);
    EXPECT_EQ(ob_LoadLandkarteBitmap(), 1) << name;
    EXPECT_EQ(ob_LandkarteShape, nullptr) << name;
    EXPECT_EQ(ob_LandkarteW, 0) << name;
  }
}

TEST_F(LandkarteDeviceTest, ABrokenPlanIsReportedAndLeavesNoShape) {
  std::string bad = Bmp(600, 400, 10, 20, 30);
  // The header still promises 400 rows of 1800 bytes, but only 100 bytes of pixels remain, less
  // than a single row.
  bad.resize(54 + 100);  // rows missing
  TempTown("Broken", bad);
  err_Message("");
  EXPECT_EQ(ob_LoadLandkarteBitmap(), 1);
  EXPECT_EQ(ob_LandkarteShape, nullptr);
  EXPECT_NE(std::string(err_LastMessage()).find("ob_LoadLandkarteBitmap(): "), std::string::npos) << err_LastMessage();
  // Begins with the right two letters but is 23 bytes long, shorter than the 54 bytes of the
  // headers.
  TempTown("Garbage", "BM not a picture at all");
  EXPECT_EQ(ob_LoadLandkarteBitmap(), 1);
  EXPECT_EQ(ob_LandkarteShape, nullptr);
}

// With a plan of 512 by 360 both scroll limits are 0, so keys, screen edges and drag all have to
// report no change, and the icon must keep its position.
TEST_F(LandkarteDeviceTest, APlanOfExactlyTheViewNeverScrolls) {
  TempTown("Klein", Bmp(512, 360, 90, 140, 60));
  ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
  ASSERT_NE(ob_LandkarteShape, nullptr) << err_LastMessage();
  OpenMapWindow();
  if (HasFatalFailure()) return;
  const int ix = d2_Objects[icon].x, iy = d2_Objects[icon].y;
  for (int key : {200, 208, 203, 205}) {
    di_KeyHeld[key] = 1;
    EXPECT_EQ(ob_ScrollLandkarte(window), 0) << key;
    di_KeyHeld[key] = 0;
  }
  for (auto [x, y] : {std::pair{0, 300}, {SW, 300}, {400, 0}, {400, SH}}) {
    di_SetCursorPos(x, y);
    EXPECT_EQ(ob_ScrollLandkarte(window), 0) << x << "," << y;
  }
  di_SetCursorPos(400, 300);
  // The first call with the button held starts the drag. The second comes after the pointer has
  // moved 100 pixels on both axes and still has nowhere to scroll to.
  di_Buttons[DI_RHELD] = 1;
  EXPECT_EQ(ob_DragLandkarte(window), 0);
  di_SetCursorPos(300, 200);
  EXPECT_EQ(ob_DragLandkarte(window), 0);
  EXPECT_EQ(Scroll(0), 0);
  EXPECT_EQ(Scroll(1), 0);
  EXPECT_EQ(d2_Objects[icon].x, ix);
  EXPECT_EQ(d2_Objects[icon].y, iy);
}

// One step is 10 pixels, and icons move against the scroll so that they stay on their place in the
// plan. The return value is 1 only when the scroll really changed, not when a key or edge merely
// asked for it.
TEST_F(LandkarteDeviceTest, ScrollingMovesTheIconsAndStopsAtTheEdges) {
  Town("Augsburg");
  ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
  OpenMapWindow();
  if (HasFatalFailure()) return;
  const int ix = d2_Objects[icon].x, iy = d2_Objects[icon].y;
  di_KeyHeld[205] = 1;  // right
  EXPECT_EQ(ob_ScrollLandkarte(window), 1);
  di_KeyHeld[205] = 0;
  EXPECT_EQ(Scroll(0), 10);
  EXPECT_EQ(d2_Objects[icon].x, ix - 10);
  // Up comes before left: both held scroll only upwards, and not past 0.
  di_KeyHeld[200] = di_KeyHeld[203] = 1;
  EXPECT_EQ(ob_ScrollLandkarte(window), 0);
  di_KeyHeld[200] = di_KeyHeld[203] = 0;
  EXPECT_EQ(Scroll(0), 10);
  // The pointer at the right and bottom edges of its area.
  di_SetCursorPos(SW, SH);
  EXPECT_EQ(ob_ScrollLandkarte(window), 1);
  EXPECT_EQ(Scroll(0), 20);
  EXPECT_EQ(Scroll(1), 10);
  EXPECT_EQ(d2_Objects[icon].y, iy - 10);
  EXPECT_EQ(ob_SetLandkarteScroll(window, 5000, 5000), 1);
  EXPECT_EQ(Scroll(0), 512);
  EXPECT_EQ(Scroll(1), 408);
  // The pointer still rests at the lower right, so this call asks for more in both directions and
  // finds both limits reached.
  EXPECT_EQ(ob_ScrollLandkarte(window), 0) << "already at the far corner";
  // After several steps and a jump the icon is displaced by exactly the total scroll, so no
  // movement was lost or applied twice when the jump was clamped.
  EXPECT_EQ(d2_Objects[icon].x, ix - 512);
}

TEST_F(LandkarteDeviceTest, DraggingFollowsThePointerWithinTheArea) {
  Town("Augsburg");
  ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
  OpenMapWindow();
  if (HasFatalFailure()) return;
  // Starts away from the corner so that there is room to drag both ways. The scroll during the
  // drag is the starting scroll plus the pointer's movement since the press.
  ASSERT_EQ(ob_SetLandkarteScroll(window, 100, 50), 1);
  di_SetCursorPos(400, 300);
  di_Buttons[DI_RHELD] = 1;
  EXPECT_EQ(ob_DragLandkarte(window), 0) << "the press only starts the drag";
  // The pointer is kept where the plan can follow: 300 left to 812 right.
  EXPECT_EQ(di_CursorMinX, 300);
  // The vertical range follows the same way: scroll 50 at pointer 300 puts scroll 0 at 250, and
  // the largest scroll, 408, at 658.
  EXPECT_EQ(di_CursorMinY, 250);
  EXPECT_EQ(di_CursorMaxX, 300 + 512);
  EXPECT_EQ(di_CursorMaxY, 250 + 408);
  // The pointer moves 30 right and 20 up, which takes the scroll from 100, 50 to 130, 30.
  di_SetCursorPos(430, 280);
  EXPECT_EQ(ob_DragLandkarte(window), 1);
  EXPECT_EQ(Scroll(0), 130);
  EXPECT_EQ(Scroll(1), 30);
  EXPECT_EQ(ob_DragLandkarte(window), 0) << "no move, no change";
  // On release the pointer goes back where it was pressed and the screen's
  // area returns.
  di_Buttons[DI_RHELD] = 0;
  EXPECT_EQ(ob_DragLandkarte(window), 0);
  EXPECT_EQ(di_CursorX, 400);
  EXPECT_EQ(di_CursorY, 300);
  EXPECT_EQ(di_CursorMinX, 0);
  EXPECT_EQ(di_CursorMaxY, SH - 8);
  // Only the pointer jumps back on release; the plan stays where it was dragged to.
  EXPECT_EQ(Scroll(0), 130);
}

}  // namespace

namespace {

// The building test of the chooser's filter on the demo tables: the type
// mask with its two special bits, the occupant modes and the excluded
// occupants.
class MapFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* d = getenv("ORVEK_DATA");
    // Remembers whether this fixture opened the allocator, so that TearDown closes it only in that
    // case.
    opened_memory = !m_IsOpen() && m_Open(48000) == 1;
    ASSERT_EQ(vfs_init((std::string(d ? d : ".") + "/").c_str(), 0), 1);
    // Success is 0 here but 1 for vfs_init just above.
    ASSERT_EQ(gm_LoadTables((std::string(d ? d : ".") + "/data/").c_str()), 0) << err_LastMessage();
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    other = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    lord = gm_CreatePlayer(5, -1, -1, 50, nullptr, 0, 0, 0);
    ASSERT_TRUE(me != GM_NO_SLOT && other != GM_NO_SLOT && lord != GM_NO_SLOT) << err_LastMessage();
    saved_lord = gm_StadtHerr;
    gm_StadtHerr = gm_Players[lord].PlayerID;
  }
  void TearDown() override {
    gm_StadtHerr = saved_lord;
    gm_FreeTables();
    gm_ResetPlayers();
    vfs_Close(0);
    // The next suite of this process opens the allocator itself.
    if (opened_memory) m_Close();
  }
  GebaeudeInst* Make(int prot, uint16_t occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    return g;
  }
  uint16_t me = GM_NO_SLOT, other = GM_NO_SLOT, lord = GM_NO_SLOT;
  int32_t saved_lord = -1;
  bool opened_memory = false;
};

// Type bits choose building types; the two special bits restrict further. A special bit alone
// leaves the types open, as OB_MASK_NOT_HIDDEN passes both buildings with flags 0. Together the
// conditions all have to hold: with OB_MASK_NO_TOWN and type 15 the hall fails as a town building
// and the bakery by its type.
TEST_F(MapFilterTest, TypeMaskAndItsSpecialBits) {
  GebaeudeInst* hall = Make(36, me);     // type 15, one of the town's own
  GebaeudeInst* bakery = Make(23, me);   // type 8
  ASSERT_TRUE(hall && bakery);
  EXPECT_EQ(ob_FilterMapBuilding(me, nullptr, hall), 1) << "no filter passes everything";
  // The missing filter is looked at before the building, so even a null building passes here,
  // while with a filter it is refused below.
  EXPECT_EQ(ob_FilterMapBuilding(me, nullptr, nullptr), 1);
  PersonFilter f{};
  EXPECT_EQ(ob_FilterMapBuilding(me, &f, hall), 1) << "mask 0 and mode 0 pass everything";
  EXPECT_EQ(ob_FilterMapBuilding(me, &f, nullptr), 0);
  EXPECT_EQ(ob_FilterMapBuilding(-1, &f, hall), 0);
  const struct { uint32_t mask; uint16_t flags; int hall, bakery; } cases[] = {
      {1u << 8, 0, 0, 1},
      {1u << 15, 0, 1, 0},
      {(1u << 8) | (1u << 15), 0, 1, 1},
      {OB_MASK_NOT_HIDDEN, 0, 1, 1},
      {OB_MASK_NOT_HIDDEN, 1, 0, 0},
      {(1u << 8) | OB_MASK_NOT_HIDDEN, 1, 0, 0},
      {OB_MASK_NO_TOWN, 0, 0, 1},
      {OB_MASK_NO_TOWN | (1u << 15), 0, 0, 0},
  };
  for (const auto& c : cases) {
    f.TypeMask = c.mask;
    hall->Flags = bakery->Flags = c.flags;
    EXPECT_EQ(ob_FilterMapBuilding(me, &f, hall), c.hall) << std::hex << c.mask << " flags " << c.flags;
    EXPECT_EQ(ob_FilterMapBuilding(me, &f, bakery), c.bakery) << std::hex << c.mask << " flags " << c.flags;
  }
}

// Modes 1 and 2 ask for empty or occupied, 3 and 4 for the viewer with or without empty ones, and
// 5 and 6 leave the viewer out. Mode 7 differs from 6 only in refusing the town's owner as well.
// Mode 8 is outside the known range and passes nothing.
TEST_F(MapFilterTest, OccupantModesAndExcludedOccupants) {
  GebaeudeInst* g[4] = {Make(23, GM_NO_SLOT), Make(23, me), Make(23, other), Make(23, lord)};
  for (GebaeudeInst* b : g) ASSERT_NE(b, nullptr);
  // Columns: no occupant, the viewer, another person, the town's owner.
  const struct { int mode; int pass[4]; } modes[] = {
      {0, {1, 1, 1, 1}}, {1, {1, 0, 0, 0}}, {2, {0, 1, 1, 1}}, {3, {1, 1, 0, 0}},
      {4, {0, 1, 0, 0}}, {5, {1, 0, 1, 1}}, {6, {0, 0, 1, 1}}, {7, {0, 0, 1, 0}}, {8, {0, 0, 0, 0}},
  };
  PersonFilter f{};
  f.TypeMask = 1u << 8;
  for (const auto& m : modes) {
    f.OccupantMode = (uint8_t)m.mode;
    for (int k = 0; k < 4; k++) EXPECT_EQ(ob_FilterMapBuilding(me, &f, g[k]), m.pass[k]) << "mode " << m.mode << " column " << k;
  }
  f.OccupantMode = 2;
  // Unused entries must hold GM_NO_SLOT. The one real entry sits at index 2, so the search must
  // not stop at the first unused one.
  for (uint16_t& x : f.Excluded) x = GM_NO_SLOT;
  f.Excluded[2] = other;
  EXPECT_EQ(ob_FilterMapBuilding(me, &f, g[2]), 1) << "the list counts only with option bit 1";
  f.Options = 1;
  EXPECT_EQ(ob_FilterMapBuilding(me, &f, g[2]), 0);
  // The viewer is not in the list, so switching it on must not affect the viewer's building.
  EXPECT_EQ(ob_FilterMapBuilding(me, &f, g[1]), 1);
}

}  // namespace
