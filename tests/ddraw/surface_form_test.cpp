// Surface forms of game_ddraw: a form drawn in software into a picture of
// its own whose upper square goes into one stock texture and the square
// below into another; the textures' own pictures come back when the form
// lets them go.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3d6.h"
#include "d3t.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "dd_interface_fixture.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"
#include "rs.h"
#include "vfs.h"

namespace {

// The law book's page: its first window is the whole page, 256 x 512 at the
// form's corner.
const char kPageForm[] = "Buch\\Gesetzbuch";

struct DdSurfaceForm : DdInterface {
  int form = 0;
  int window = -1;
  uint16_t upper = 0, lower = 0, other_upper = 0, other_lower = 0, red = 0, green = 0, blue = 0;

  void SetUp() override {
    DdInterface::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(d3d_Device, nullptr);
    upper = (uint16_t)dd_MakeColor(200, 100, 48);
    lower = (uint16_t)dd_MakeColor(48, 100, 200);
    other_upper = (uint16_t)dd_MakeColor(0, 200, 0);
    other_lower = (uint16_t)dd_MakeColor(200, 200, 200);
    red = (uint16_t)dd_MakeColor(255, 0, 0);
    green = (uint16_t)dd_MakeColor(0, 255, 0);
    blue = (uint16_t)dd_MakeColor(0, 0, 255);
    MakeTexture("PAGE_UPPER", upper);
    MakeTexture("PAGE_LOWER", lower);
    MakeTexture("OTHER_UPPER", other_upper);
    MakeTexture("OTHER_LOWER", other_lower);
    form = d2_LoadSurfaceForm(0, 0, kPageForm);
    ASSERT_GT(form, 0) << err_LastMessage();
    window = d2_GetFormWindow(form, 0);
    ASSERT_GE(window, 0);
    // Without its parchment the page shows the textures' own pictures
    // wherever nothing is drawn.
    d2_Windows[window].background = -1;
    // Red on the upper page, green on the lower one, blue across the seam.
    Block(10, 10, red);
    Block(30, 300, green);
    Block(100, 246, blue);
  }
  // A 16-bit texture of one colour with its smaller levels.
  static d3_Texture* MakeTexture(const char* name, uint16_t colour, int wide = 1) {
    std::vector<uint16_t> px(256 * 256, colour);
    std::vector<uint8_t> idx(256 * 256, 1);
    d3_Texture* t = LoadTextureSoft(name, 256, wide, 255, 0, 0, 0, wide ? (const void*)px.data() : idx.data(), 1);
    EXPECT_NE(t, nullptr) << name;
    EXPECT_NE(t ? t->DdSurface : nullptr, nullptr) << name;
    return t;
  }
  int Block(int x, int y, uint16_t colour) {
    std::vector<uint16_t> px(20 * 20, colour);
    int o = d2_AddSurfaceObject(x, y, 20, 20, px.data(), window);
    EXPECT_GE(o, 0) << err_LastMessage();
    return o;
  }
  // The pixel of a texture's level (0 the top) at x, y of the picture it
  // shows: a model's texture coordinates run up the picture, so row y of
  // the page is row size - 1 - y of the texture.
  static uint32_t Texel(const char* name, int x, int y, int level = 0) {
    d3_Texture* t = d3ts_FindTexture(name);
    if (!t || !t->DdSurface) return 0xDEADBEEF;
    dx6_Surface* s = t->DdSurface;
    dx6_SurfaceAddRef(s);
    for (int i = 0; i < level && s; i++) {
      uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
      dx6_Surface* next = nullptr;
      if (dx6_GetAttachedSurface(s, &caps, &next) != DD_OK) next = nullptr;
      dx6_SurfaceRelease(s);
      s = next;
    }
    if (!s) return 0xDEADBEEF;
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    uint32_t v = 0xDEADBEEF;
    if (dx6_Lock(s, nullptr, &d, DDLOCK_WAIT, nullptr) == DD_OK) {
      const uint8_t* row = (const uint8_t*)d.lpSurface + (size_t)((int)d.dwHeight - 1 - y) * d.lPitch;
      if (d.ddpfPixelFormat.dwRGBBitCount == 16) v = ((const uint16_t*)row)[x];
      else v = row[x];
      dx6_Unlock(s, nullptr);
    }
    dx6_SurfaceRelease(s);
    return v;
  }
  // Every pixel of a texture's top level is that colour.
  static bool AllOf(const char* name, uint32_t colour) {
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 5)
        if (Texel(name, x, y) != colour) return false;
    return true;
  }
};

TEST_F(DdSurfaceForm, TheScreenSkipsItAndTheTexturesShowItsUpperAndLowerSquare) {
  // Loaded hidden and marked: the screen's frame draws none of it.
  EXPECT_TRUE(d2_Forms[form].surface_form);
  gfx_ClearSurface(d2_BackgroundSurface);
  gfx_ClearSurface(d2_ScreenSurface);
  DrawFrame();
  auto screen = Screen();
  EXPECT_EQ(screen[15 * 800 + 15], 0) << "the red block";
  EXPECT_EQ(screen[100 * 800 + 100], 0) << "the page's windows";

  d2_SetFormSurfaceTextures(form, "page_upper", "PAGE_LOWER");  // found without regard to case
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "page_upper");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "PAGE_LOWER");
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper)) << "binding alone changes no texture";
  d2_RenderFormSurface(form);
  struct Case {
    const char* texture;
    int x, y;
    uint16_t colour;
    const char* what;
  };
  const Case cases[] = {
      {"PAGE_UPPER", 15, 15, red, "the red block"},
      {"PAGE_UPPER", 9, 9, upper, "beside the block"},
      {"PAGE_UPPER", 200, 200, upper, "the upper texture's own picture"},
      {"PAGE_UPPER", 105, 250, blue, "the seam block's upper part"},
      {"PAGE_UPPER", 35, 50, upper, "the green block is on the lower page"},
      {"PAGE_LOWER", 35, 50, green, "the green block at form row 306"},
      {"PAGE_LOWER", 105, 5, blue, "the seam block's lower part"},
      {"PAGE_LOWER", 105, 12, lower, "below the seam block"},
      {"PAGE_LOWER", 15, 15, lower, "the red block is on the upper page"},
      {"PAGE_LOWER", 200, 200, lower, "the lower texture's own picture"},
  };
  for (const Case& c : cases) EXPECT_EQ(Texel(c.texture, c.x, c.y), c.colour) << c.texture << ": " << c.what;
  // The smaller levels follow: level 1 halves the block at 10..29.
  EXPECT_EQ(Texel("PAGE_UPPER", 7, 7, 1), red);
  EXPECT_EQ(Texel("PAGE_UPPER", 100, 100, 1), upper);
  // The page picture, not the screen, was drawn into.
  screen = Screen();
  EXPECT_EQ(screen[15 * 800 + 15], 0);

  // Each drawing starts again from the textures' pictures.
  d2_SetObjectPos(150, 150, d2_GetWindowObject(form, 0, d2_Windows[window].object_count - 3));
  d2_RenderFormSurface(form);
  EXPECT_EQ(Texel("PAGE_UPPER", 15, 15), upper);
  EXPECT_EQ(Texel("PAGE_UPPER", 155, 155), red);
}

TEST_F(DdSurfaceForm, ReleaseAndRetargetGiveTheTexturesTheirPicturesBack) {
  d2_SetFormSurfaceTextures(form, "PAGE_UPPER", "PAGE_LOWER");
  d2_RenderFormSurface(form);
  ASSERT_EQ(Texel("PAGE_UPPER", 15, 15), red);
  d2_ReleaseFormSurfaceTextures(form);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "");
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
  EXPECT_TRUE(AllOf("PAGE_LOWER", lower));
  EXPECT_EQ(Texel("PAGE_UPPER", 7, 7, 1), upper) << "and their smaller levels";
  d2_RenderFormSurface(form);
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper)) << "an unbound form draws into no texture";

  // Retargeting binds and draws at once.
  EXPECT_EQ(d2_RetargetFormSurface(form, "OTHER_UPPER", "OTHER_LOWER"), 1);
  EXPECT_EQ(Texel("OTHER_UPPER", 15, 15), red);
  EXPECT_EQ(Texel("OTHER_UPPER", 200, 200), other_upper);
  EXPECT_EQ(Texel("OTHER_LOWER", 35, 50), green);
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
  // Moved on, the form gives the first pair back.
  EXPECT_EQ(d2_RetargetFormSurface(form, "PAGE_UPPER", "PAGE_LOWER"), 1);
  EXPECT_TRUE(AllOf("OTHER_UPPER", other_upper));
  EXPECT_TRUE(AllOf("OTHER_LOWER", other_lower));
  EXPECT_EQ(Texel("PAGE_LOWER", 35, 50), green);
  // Binding a page again without a release keeps the texture's own picture,
  // not the page drawn into it.
  d2_SetFormSurfaceTextures(form, "PAGE_UPPER", nullptr);
  d2_ReleaseFormSurfaceTextures(form);
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
  EXPECT_TRUE(AllOf("PAGE_LOWER", lower));

  // Empty names only release; a missing name changes nothing.
  EXPECT_EQ(d2_RetargetFormSurface(form, "OTHER_UPPER", "OTHER_LOWER"), 1);
  EXPECT_EQ(d2_RetargetFormSurface(form, "OTHER_UPPER", nullptr), 1);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "OTHER_UPPER");
  EXPECT_EQ(Texel("OTHER_UPPER", 15, 15), red);
  EXPECT_EQ(d2_RetargetFormSurface(form, "", ""), 1);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "");
  EXPECT_TRUE(AllOf("OTHER_UPPER", other_upper));
  EXPECT_TRUE(AllOf("OTHER_LOWER", other_lower));

  // Forms that are not surface forms.
  const int plain = d2_LoadForm(0, 0, kPageForm);
  ASSERT_GT(plain, 0);
  for (int f : {plain, 0, -1, 47, 48}) EXPECT_EQ(d2_RetargetFormSurface(f, "PAGE_UPPER", "PAGE_LOWER"), 0) << f;
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
}

TEST_F(DdSurfaceForm, BadFormsAndTexturesAreRefusedWithTheirReason) {
  // A form that cannot be loaded gives 0 and takes no form slot.
  int used = 0;
  for (const d2_Form& f : d2_Forms) used += f.in_use ? 1 : 0;
  EXPECT_EQ(d2_LoadSurfaceForm(0, 0, "Buch\\NoSuchPage"), 0);
  int after = 0;
  for (const d2_Form& f : d2_Forms) after += f.in_use ? 1 : 0;
  EXPECT_EQ(after, used);

  // A name the stock does not know is kept (the pointer asks the scene for
  // it) and reported; the other page is bound as asked.
  err_Message("");
  d2_SetFormSurfaceTextures(form, "NO_SUCH_TEXTURE", "PAGE_LOWER");
  EXPECT_NE(std::string(err_LastMessage()).find("NO_SUCH_TEXTURE"), std::string::npos) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "NO_SUCH_TEXTURE");
  d2_RenderFormSurface(form);
  EXPECT_EQ(Texel("PAGE_LOWER", 35, 50), green);
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
  d2_ReleaseFormSurfaceTextures(form);

  // A palettised texture cannot take the 16-bit page: refused, untouched.
  d3_Texture* indexed = MakeTexture("PAGE_INDEXED", 0, 0);
  ASSERT_NE(indexed, nullptr);
  const uint32_t before = Texel("PAGE_INDEXED", 15, 15);
  err_Message("");
  d2_SetFormSurfaceTextures(form, "PAGE_INDEXED", nullptr);
  EXPECT_NE(std::string(err_LastMessage()).find("not in the display's format"), std::string::npos) << err_LastMessage();
  d2_RenderFormSurface(form);
  EXPECT_EQ(Texel("PAGE_INDEXED", 15, 15), before);
  d2_ReleaseFormSurfaceTextures(form);
  EXPECT_EQ(Texel("PAGE_INDEXED", 15, 15), before);

  // Not surface forms: nothing happens, setting says so.
  err_Message("");
  d2_SetFormSurfaceTextures(0, "PAGE_UPPER", "PAGE_LOWER");
  EXPECT_NE(std::string(err_LastMessage()).find("d2_SetFormSurfaceTextures()"), std::string::npos);
  d2_RenderFormSurface(0);
  d2_ReleaseFormSurfaceTextures(-3);
  EXPECT_TRUE(AllOf("PAGE_UPPER", upper));
}

// The demo's law book page on the demo's own page texture: its parchment
// covers the page, and the texture's picture comes back at release.
TEST_F(DdSurfaceForm, TheDemoPageCoversItsDemoTexture) {
  const char* names[2] = {"Buch_Seite1_oben_ns_nm", "Buch_Seite1_unten_ns_nm"};
  std::vector<uint32_t> own[2];
  for (int p = 0; p < 2; p++) {
    d3_Texture* t = d3ts_Load(names[p], 255, 0, 0);
    ASSERT_NE(t, nullptr) << err_LastMessage();
    ASSERT_EQ(d3ts_Upload(t), 1) << err_LastMessage();
    for (int y = 0; y < 256; y += 3)
      for (int x = 0; x < 256; x += 3) own[p].push_back(Texel(names[p], x, y));
  }
  const int page = d2_LoadSurfaceForm(0, 0, kPageForm);
  ASSERT_GT(page, 0);
  d2_SetFormSurfaceTextures(page, names[0], names[1]);
  d2_RenderFormSurface(page);
  for (int p = 0; p < 2; p++) {
    size_t changed = 0, i = 0;
    for (int y = 0; y < 256; y += 3)
      for (int x = 0; x < 256; x += 3) changed += Texel(names[p], x, y) != own[p][i++];
    EXPECT_GT(changed, own[p].size() * 9 / 10) << names[p] << ": the parchment covers the page";
  }
  d2_ReleaseFormSurfaceTextures(page);
  for (int p = 0; p < 2; p++) {
    size_t i = 0, same = 0;
    for (int y = 0; y < 256; y += 3)
      for (int x = 0; x < 256; x += 3) same += Texel(names[p], x, y) == own[p][i++];
    EXPECT_EQ(same, own[p].size()) << names[p];
  }
}

// The demo's book model with the personnel book's four page forms on its
// sheets, as the book opens them (page i on sheet i + 1), drawn by the
// software pipeline. The model's geometry gets fast-load chunks when it is
// read, so the objects are a copy of the demo's; the rest is linked.
struct DdBook : DdInterface {
  std::string scratch;
  d3_Object* camera = nullptr;
  void SetUp() override {
    namespace fs = std::filesystem;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::string tmpl = (fs::temp_directory_path() / "orvek_ddbook_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    scratch = tmpl + "/";
    for (const auto& e : fs::directory_iterator(data)) {
      const fs::path to = fs::path(scratch) / e.path().filename();
      if (e.path().filename() == "objects") fs::copy(e.path(), to, fs::copy_options::recursive);
      else if (e.is_directory()) fs::create_directory_symlink(e.path(), to);
      else fs::create_symlink(e.path(), to);
    }
    Open(scratch);
    if (HasFatalFailure()) return;
    d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
    d3_SelectUniverse(0);
    camera = SpawnObject(D3_KIND_CAMERA, "cam");
    ASSERT_NE(camera, nullptr);
    d3_LinkObject(camera);
    d3_SetViewCamera(camera);
  }
  void TearDown() override {
    DdInterface::TearDown();
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
  }
};

TEST_F(DdBook, TheOpenBookShowsThePageFormsOnItsSheets) {
  const float at[3] = {0, 0, 0}, turn[3] = {0, 0, 0};
  d3_Object* book = d3_CreateStockObject(nullptr, at, turn, "Buch");
  ASSERT_NE(book, nullptr) << err_LastMessage();
  d3_InflateObjectTree(book);
  const char* forms[4] = {"Buch\\Personalbuch_1", "Buch\\Personalbuch_2", "Buch\\Personalbuch_3",
                          "Buch\\Personalbuch_4"};
  int pages[4];
  for (int i = 0; i < 4; i++) {
    pages[i] = d2_LoadSurfaceForm(0, 0, forms[i]);
    ASSERT_GT(pages[i], 0) << forms[i] << ": " << err_LastMessage();
    // A title in the page's title window, as the panel writes one.
    char title[32];
    snprintf(title, sizeof title, "Seite %i", i + 1);
    ASSERT_GE(ShowTxt(60, 10, title, d2_GetFormWindow(pages[i], 1)), 0) << err_LastMessage();
    char upper[64], lower[64];
    snprintf(upper, sizeof upper, "Buch_Seite%i_oben_ns_nm", i + 1);
    snprintf(lower, sizeof lower, "Buch_Seite%i_unten_ns_nm", i + 1);
    err_Message("");
    d2_SetFormSurfaceTextures(pages[i], upper, lower);
    EXPECT_STREQ(err_LastMessage(), "") << forms[i];
    d2_RenderFormSurface(pages[i]);
    EXPECT_STREQ(err_LastMessage(), "") << forms[i];
  }
  // Over the spread from behind its near edge, looking down at it.
  d3_SetObjectPosition3f(camera, 0, 170, -120);
  d3_SetObjectRotation3f(camera, -0.956f, 0, 0);
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 200;
  d3_BeginFrame(1);
  d3_RenderPass(D3_MASK_MESH, 1);
  ASSERT_TRUE(dd_LockScreen());
  DdExpectGolden("book_open.png", (const uint16_t*)dd_Screen, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
  for (int page : pages) {
    d2_ReleaseFormSurfaceTextures(page);
    d2_CloseForm(page);
  }
  d3_RemoveObject(book);
}

}  // namespace
