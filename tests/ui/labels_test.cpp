// Floating labels, status texts and the status line on the headless device
// with the demo bank: where they appear, how long they stay, and the slot
// rules when many are asked for.
#include <string>
#include <vector>

#include "d3.h"
#include "d3_mesh.h"
#include "d3_render.h"
#include "io.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "ui_frame.h"
#include "ui_test_util.h"

namespace {

class LabelsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    d3_EngineConfig c{};
    c.ScreenWidth = SW;
    c.ScreenHeight = SH;
    c.TextureSlots = 64;
    c.TextureParam = 8;
    c.ViewWidth = SW;
    c.ViewHeight = SH;
    c.Near = 1.0f;
    c.Far = 1000.0f;
    c.Focal = 0.8f * (float)SW;
    saved_geometry = d3_Geometry;
    d3_Geometry = &d3mesh_Ops;
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1) << err_LastMessage();
    // A figure stand-in: a 20-unit cube.
    d3_MeshVertex v[8];
    for (int i = 0; i < 8; i++)
      v[i] = {(i & 1) ? 10.f : -10.f, (i & 2) ? 10.f : -10.f, (i & 4) ? 10.f : -10.f, 0, 1, 0, 0, 0};
    const uint16_t idx[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                              2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    int mat[12] = {};
    cube = d3mesh_Create(v, 8, idx, mat, 12, 1, -1);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    d3_SetObjectPosition3f(d3_ActiveCamera, 0, 0, 0);
    for (auto& l : sv_ObjectLabels) l = sv_ObjectLabel{};
    sv_ReleaseStatusTexts();
    sv_StatusLine[0] = 0;
    ui_Frame.flags = nullptr;
    d2_CursorHidden = 1;
  }
  void BeforeDeviceRelease() override {
    for (auto& l : sv_ObjectLabels) l = sv_ObjectLabel{};
    sv_ReleaseStatusTexts();
    d3_Shutdown();
    d3_ResetUniverses();
    if (cube) d3mesh_Free(cube);
    cube = nullptr;
    d3_Geometry = saved_geometry;
    UiFixture::BeforeDeviceRelease();
  }
  const d3_GeometryOps* saved_geometry = nullptr;
  d3_Mesh* cube = nullptr;
  // A figure stand-in: a mesh of the scene, seen by the camera.
  d3_Object* Figure(const char* name, float x, float y, float z) {
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x, y, z);
    EXPECT_EQ(d3mesh_Attach(o, 0, cube, nullptr), 1);
    d3_TestObject(o);  // the 3D update of a frame: seen by the camera
    return o;
  }
  void DrawFrame() {
    Clear(0xFF304830u);
    d2_DrawAll(0);
    sv_DrawObjectLabels();
    sv_DrawStatusTexts();
    sv_DrawStatusLine();
    shp_FlushQuads();
  }
  // Pixels in a rectangle that differ from the cleared background.
  static int Ink(const std::vector<uint32_t>& px, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t < 0 ? 0 : t; y < b && y < SH; y++)
      for (int x = l < 0 ? 0 : l; x < r && x < SW; x++) n += (px[y * SW + x] & 0xFFFFFF) != 0x304830u;
    return n;
  }
};

TEST_F(LabelsTest, LabelStatusTextAndStatusLineInAFrame) {
  d3_Object* fig = Figure("figur_1", -100, 0, 400);
  d3_Object* contact = Figure("contact_LAGER", 150, -50, 400);
  int32_t fr[4], cr[4];
  ASSERT_EQ(d3_GetObjectScreenRect(fig, fr), 1);
  ASSERT_EQ(d3_GetObjectScreenRect(contact, cr), 1);
  tb_Ticks = 1000;
  sv_SetObjectLabel(fig, 0, "Guten Tag, Meister!");
  ASSERT_EQ(RegisterStatusText("contact_LAGER", io_Literal("Lager"), 3), contact);
  sv_SetStatusLine(io_Literal("Der Karren ist angekommen."));
  DrawFrame();
  std::vector<uint32_t> px = Grab();
  d8x_WritePNG("labels_frame.png", px.data(), SW, SH);
  const int fcx = (fr[0] + fr[2]) / 2, ccx = (cr[0] + cr[2]) / 2;
  EXPECT_GT(Ink(px, fcx - 80, fr[1] - 64, fcx + 80, fr[1] + 32), 50);
  EXPECT_GT(Ink(px, ccx - 80, cr[1] - 64, ccx + 80, cr[1] + 32), 20);
  EXPECT_GT(Ink(px, 100, 575, 700, 599), 50);
  // Nothing outside those three places.
  EXPECT_EQ(Ink(px, 0, 0, SW, 150), 0);

  // The label lasts through tick 1300, the status line until tick 1350.
  tb_Ticks = 1300;
  DrawFrame();
  px = Grab();
  EXPECT_GT(Ink(px, fcx - 80, fr[1] - 64, fcx + 80, fr[1] + 32), 50);
  tb_Ticks = 1301;
  DrawFrame();
  px = Grab();
  EXPECT_EQ(Ink(px, fcx - 80, fr[1] - 64, fcx + 80, fr[1] + 32), 0);
  EXPECT_EQ(sv_ObjectLabels[0].figure, nullptr);
  tb_Ticks = 1349;
  DrawFrame();
  EXPECT_GT(Ink(Grab(), 100, 575, 700, 599), 50);
  tb_Ticks = 1350;
  DrawFrame();
  EXPECT_EQ(Ink(Grab(), 100, 575, 700, 599), 0);
  EXPECT_EQ(sv_StatusLine[0], 0);
}

TEST_F(LabelsTest, TheStatusLineMovesUpInCombat) {
  static uint32_t flags;
  ui_Frame.flags = [] { return flags; };
  flags = 0;
  EXPECT_EQ(sv_StatusLineY(), 575);
  flags = 1u << 15;
  EXPECT_EQ(sv_StatusLineY(), 505);
  tb_Ticks = 10;
  sv_SetStatusLine(io_Literal("Angriff!"));
  DrawFrame();
  std::vector<uint32_t> px = Grab();
  EXPECT_GT(Ink(px, 100, 505, 700, 529), 20);
  EXPECT_EQ(Ink(px, 100, 575, 700, 599), 0);
  ui_Frame.flags = nullptr;
}

TEST_F(LabelsTest, LabelSlotsWhenAllAreUsed) {
  std::vector<d3_Object*> figs;
  for (int i = 0; i < SV_LABELS + 2; i++) figs.push_back(Figure(("f" + std::to_string(i)).c_str(), 0, 0, 300));
  tb_Ticks = 50;
  for (int i = 0; i < SV_LABELS; i++) sv_SetObjectLabel(figs[i], 100 + i, nullptr);
  // A figure that has a label keeps it.
  sv_SetObjectLabel(figs[3], 999, "neu");
  EXPECT_EQ(sv_ObjectLabels[3].text_id, 103);
  EXPECT_STREQ(sv_ObjectLabels[3].text, "");
  // All used in this tick: nothing is replaced.
  sv_SetObjectLabel(figs[SV_LABELS], 1, "a");
  for (const auto& l : sv_ObjectLabels) EXPECT_NE(l.figure, figs[SV_LABELS]);
  // A tick later the highest slot set before goes.
  tb_Ticks = 51;
  sv_SetObjectLabel(figs[SV_LABELS], 1, "a");
  EXPECT_EQ(sv_ObjectLabels[SV_LABELS - 1].figure, figs[SV_LABELS]);
  // Slot 63 is now of this tick, so the next takes 62.
  sv_SetObjectLabel(figs[SV_LABELS + 1], 2, "b");
  EXPECT_EQ(sv_ObjectLabels[SV_LABELS - 2].figure, figs[SV_LABELS + 1]);
  // A figure outside the current universe gets none; clearing frees its slot.
  d3_Object stranger{};
  sv_SetObjectLabel(&stranger, 5, "x");
  for (const auto& l : sv_ObjectLabels) EXPECT_NE(l.figure, &stranger);
  sv_ClearObjectLabel(figs[7]);
  EXPECT_EQ(sv_ObjectLabels[7].figure, nullptr);
  for (d3_Object* f : figs) sv_ClearObjectLabel(f);
  // A figure the scene disposed of is never touched (the sanitizer would see
  // a read of the freed object): its label is not drawn.
  d3_Object* gone = Figure("gone", 0, 0, 300);
  tb_Ticks = 60;
  sv_SetObjectLabel(gone, 0, "weg");
  d3_DisposeObject(gone);
  sv_DrawObjectLabels();
  for (d3_Object* f : figs) d3_DisposeObject(f);
}

TEST_F(LabelsTest, StatusTextSlots) {
  std::vector<d3_Object*> objs;
  for (int i = 0; i < SV_STATUS_TEXTS + 1; i++) objs.push_back(Figure(("contact_" + std::to_string(i)).c_str(), 0, 0, 300));
  // The same name twice: one slot, the same object, marked.
  EXPECT_EQ(RegisterStatusText("contact_0", io_Literal("eins"), 1), objs[0]);
  EXPECT_EQ(RegisterStatusText("contact_0", io_Literal("zwei"), 2), objs[0]);
  int used = 0;
  for (const auto& s : sv_StatusTexts) used += s.object != nullptr;
  EXPECT_EQ(used, 1);
  EXPECT_STREQ(sv_StatusTexts[0].text, "eins");
  EXPECT_EQ(sv_HasStatusTextMark(objs[0]), 1);
  for (int i = 1; i < SV_STATUS_TEXTS; i++)
    EXPECT_EQ(RegisterStatusText(("contact_" + std::to_string(i)).c_str(), io_Literal("t"), 0), objs[i]) << i;
  // The 33rd is refused and says why.
  EXPECT_EQ(RegisterStatusText("contact_32", io_Literal("t"), 0), nullptr);
  EXPECT_STREQ(sv_StatusTextError, "RegisterStatusText(): Too many Objects:contact_32");
  sv_ClearStatusTexts();
  EXPECT_EQ(RegisterStatusText("nirgends", io_Literal("t"), 0), nullptr);
  EXPECT_STREQ(sv_StatusTextError, "RegisterStatusText(): Object not found: nirgends");
  // Clearing keeps the marks, releasing removes them.
  EXPECT_EQ(sv_HasStatusTextMark(objs[5]), 1);
  sv_ReleaseStatusTexts();
  EXPECT_EQ(sv_HasStatusTextMark(objs[5]), 0);
  // Text and name are cut to their slots.
  const std::string long_text(300, 'x');
  ASSERT_EQ(RegisterStatusText("contact_1", io_Literal(long_text.c_str()), 0), objs[1]);
  EXPECT_EQ(strlen(sv_StatusTexts[0].text), 127u);
  for (d3_Object* o : objs) d3_DisposeObject(o);
}

}  // namespace
