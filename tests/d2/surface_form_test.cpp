// Surface forms: forms drawn into two 256 x 256 pages that start from the
// images of two textures of the 3D texture stock.
#include "asw.h"
#include "d3ts.h"
#include "ui_test_util.h"

namespace {

// The tests render a form's windows into two pages, each starting from the image of a named
// texture, and read the pages back to compare colours. The fixture writes four single-colour
// textures, loads and uploads them, then loads a form with one 256 x 512 window and puts three
// blocks in it. A test names the textures, renders the form and samples points inside and outside
// the blocks. Page indexes start at 0, so what the messages call page 1 is Page(0).
class SurfaceFormTest : public UiFixture {
 protected:
  int form = 0;
  int window = -1;
  void SetUp() override {
    UiFixture::SetUp();
    // An ASSERT that fails inside a called function leaves only that function, so SetUp has to
    // look for the failure itself before it goes on.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseTempForms();
    WritePicture("LEFT", 200, 100, 50);
    WritePicture("RIGHT", 50, 100, 200);
    WritePicture("OTHER_L", 0, 200, 0);
    WritePicture("OTHER_R", 200, 200, 200);
    formw_Form f;
    f.version = 2;
    // One window over both pages: its rows 0..255 are page 1, 256..511 page 2.
    f.windows = {Win(0, 0, 256, 512)};
    WriteForm("book", f);
    if (HasFatalFailure()) return;
    // The pictures must be on disk before this point, and the textures are loaded and uploaded
    // before the form that uses their images.
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(16, 1), 1);
    for (const char* n : {"LEFT", "RIGHT", "OTHER_L", "OTHER_R"}) ASSERT_NE(d3ts_Load(n, 255, 0, 0), nullptr) << n;
    d3ts_UploadAll(nullptr);
    form = d2_LoadSurfaceForm(0, 0, "book");
    ASSERT_GT(form, 0) << err_LastMessage();
    window = d2_GetFormWindow(form, 0);
    ASSERT_GE(window, 0);
    // Red on page 1, green on page 2, blue across the seam.
    Block(10, 10, 0xF800);
    // Row 300 of the window is row 44 of page 2, so this block covers rows 44 to 63 there. The
    // next one covers window rows 246 to 265, which puts ten rows at the bottom of page 1 and ten
    // at the top of page 2.
    Block(30, 300, 0x07E0);
    Block(100, 246, 0x001F);
  }
  // The texture stock is shut down before the base fixture does its own part of the release.
  void BeforeDeviceRelease() override {
    d3ts_Shutdown();
    UiFixture::BeforeDeviceRelease();
  }
  // Writes a 256 x 256 picture of one colour, so any point outside the blocks shows which texture
  // a page came from. Rescan runs after each file is written.
  void WritePicture(const char* name, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(256 * 256 * 3);
    for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
    std::filesystem::create_directories(dir.path + "/textures");
    ASSERT_EQ(asw_WriteFile(dir.path + "/textures/" + name + ".BMP", asw_BMP24(256, 256, px)), 1);
    Rescan();
  }
  // Adds a 20 x 20 block at window coordinates, with its colour in 5-6-5 bits. The tests find the
  // red block at object_count - 3, so it must stay the first of the last three objects added.
  void Block(int x, int y, uint16_t colour) {
    std::vector<uint16_t> px(20 * 20, colour);
    ASSERT_GE(d2_AddSurfaceObject(x, y, 20, 20, px.data(), window), 0) << err_LastMessage();
  }
  std::vector<uint32_t> Page(int p) {
    std::vector<uint32_t> px(256 * 256);
    EXPECT_EQ(d8_SurfaceReadPixels(d2_Forms[form].page[p]->surface, px.data(), 256, 256), D8_OK);
    return px;
  }
  // Within the 5-bit steps of the stock's upload format.
  static bool Near(uint32_t got, int r, int g, int b) {
    // The channels become signed before the subtraction; unsigned values would wrap around when
    // the result is darker than expected. A 5-bit channel moves in steps of 8, which is the
    // tolerance.
    return std::abs((int)(got >> 16 & 255) - r) <= 8 && std::abs((int)(got >> 8 & 255) - g) <= 8 &&
           std::abs((int)(got & 255) - b) <= 8;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[y * 256 + x]; }
};

TEST_F(SurfaceFormTest, PagesShowTheTextureImagesUnderTheWindows) {
  d2_SetFormSurfaceTextures(form, "left", "RIGHT");  // found without regard to case
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "left");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "RIGHT");
  d2_RenderFormSurface(form);
  auto p1 = Page(0), p2 = Page(1);
  EXPECT_TRUE(Near(At(p1, 200, 200), 200, 100, 50)) << std::hex << At(p1, 200, 200);
  EXPECT_TRUE(Near(At(p1, 15, 15), 255, 0, 0)) << std::hex << At(p1, 15, 15);
  // The red block starts at (10, 10), so (9, 9) is the nearest point diagonally outside it.
  EXPECT_TRUE(Near(At(p1, 9, 9), 200, 100, 50)) << "nothing past the block";
  EXPECT_TRUE(Near(At(p1, 105, 250), 0, 0, 255)) << "the seam block's upper part";
  EXPECT_TRUE(Near(At(p1, 35, 50), 200, 100, 50)) << "page 2's block is not on page 1";
  // Page 2 shows window rows 256..511 from its top.
  EXPECT_TRUE(Near(At(p2, 200, 200), 50, 100, 200)) << std::hex << At(p2, 200, 200);
  EXPECT_TRUE(Near(At(p2, 35, 50), 0, 255, 0)) << std::hex << At(p2, 35, 50);
  EXPECT_TRUE(Near(At(p2, 105, 5), 0, 0, 255)) << "the seam block's lower part";
  // The lower part of the seam block ends at row 9, so row 12 must already show the texture.
  EXPECT_TRUE(Near(At(p2, 105, 12), 50, 100, 200));
  EXPECT_TRUE(Near(At(p2, 15, 15), 50, 100, 200)) << "page 1's block is not on page 2";
  // Rendering again starts from the texture images, not from the last page.
  d2_SetObjectPos(150, 150, d2_GetWindowObject(form, 0, d2_Windows[window].object_count - 3));
  // The moved block must appear at its new place and its old place must show the texture again.
  // Drawing over the previous page would leave both.
  d2_RenderFormSurface(form);
  p1 = Page(0);
  EXPECT_TRUE(Near(At(p1, 15, 15), 200, 100, 50));
  EXPECT_TRUE(Near(At(p1, 155, 155), 255, 0, 0));
  // The screen frame does not draw the form's windows.
  Clear(0xFF000000u);
  Frame();
  auto screen = Grab();
  EXPECT_EQ(screen[150 * SW + 200] & 0xFFFFFF, 0u);
}

// Translucent backgrounds are drawn at once, not queued: they must land on
// the page too, at the page's place.
TEST_F(SurfaceFormTest, TranslucentWindowsDarkenTheirPage) {
  formw_Form f;
  f.version = 2;
  // The window starts at row 256, so it covers rows 0 to 127 of page 2 and columns 0 to 127.
  f.windows = {Win(0, 256, 128, 128, D2_WIN_TRANSLUCENT)};
  WriteForm("dark", f);
  int dark = d2_LoadSurfaceForm(0, 0, "dark");
  ASSERT_GT(dark, 0);
  d2_SetFormSurfaceTextures(dark, "LEFT", "RIGHT");
  Clear(0xFF102030u);
  d2_RenderFormSurface(dark);
  std::vector<uint32_t> p2(256 * 256), p1(256 * 256);
  ASSERT_EQ(d8_SurfaceReadPixels(d2_Forms[dark].page[1]->surface, p2.data(), 256, 256), D8_OK);
  ASSERT_EQ(d8_SurfaceReadPixels(d2_Forms[dark].page[0]->surface, p1.data(), 256, 256), D8_OK);
  // Alpha 0.65 of black leaves 0.35 of the page.
  EXPECT_TRUE(Near(At(p2, 50, 50), 17, 35, 70)) << std::hex << At(p2, 50, 50);
  EXPECT_TRUE(Near(At(p2, 200, 50), 50, 100, 200)) << "right of the window";
  EXPECT_TRUE(Near(At(p2, 50, 200), 50, 100, 200)) << "below the window";
  EXPECT_TRUE(Near(At(p1, 50, 50), 200, 100, 50)) << "page 1 holds no part of it";
  // Two places are checked: where the window sits within its page, and 256 rows lower, where it
  // sits within the form. Drawing to the screen at either offset would change the cleared colour.
  auto screen = Grab();
  EXPECT_EQ(screen[50 * SW + 50] & 0xFFFFFF, 0x102030u) << "the screen is not drawn on";
  EXPECT_EQ(screen[306 * SW + 50] & 0xFFFFFF, 0x102030u);
}

TEST_F(SurfaceFormTest, ReleaseShowsTheImagesAgainAndRetargetTakesOtherTextures) {
  d2_SetFormSurfaceTextures(form, "LEFT", "RIGHT");
  d2_RenderFormSurface(form);
  ASSERT_TRUE(Near(At(Page(0), 15, 15), 255, 0, 0));
  // Releasing clears both names and puts the plain images back on the pages at once, with no
  // render call in between.
  d2_ReleaseFormSurfaceTextures(form);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "");
  EXPECT_TRUE(Near(At(Page(0), 15, 15), 200, 100, 50)) << "the block is gone";
  EXPECT_TRUE(Near(At(Page(1), 35, 50), 50, 100, 200));

  // Retargeting sets both names and renders by itself, so the blocks are on the new images
  // straight away.
  EXPECT_EQ(d2_RetargetFormSurface(form, "OTHER_L", "OTHER_R"), 1);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "OTHER_L");
  EXPECT_STREQ(d2_Forms[form].texture_name[1], "OTHER_R");
  auto p1 = Page(0), p2 = Page(1);
  EXPECT_TRUE(Near(At(p1, 200, 200), 0, 200, 0)) << std::hex << At(p1, 200, 200);
  EXPECT_TRUE(Near(At(p1, 15, 15), 255, 0, 0)) << "retargeting renders";
  EXPECT_TRUE(Near(At(p2, 200, 200), 200, 200, 200));
  EXPECT_TRUE(Near(At(p2, 35, 50), 0, 255, 0));

  // With one name missing nothing changes.
  EXPECT_EQ(d2_RetargetFormSurface(form, "LEFT", nullptr), 1);
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "OTHER_L");
  // A null name leaves that page as it was.
  d2_SetFormSurfaceTextures(form, nullptr, "RIGHT");
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "OTHER_L");
  // Page 1 keeps OTHER_L while page 2 goes back to RIGHT, so one call can change a single page.
  d2_RenderFormSurface(form);
  EXPECT_TRUE(Near(At(Page(0), 200, 200), 0, 200, 0));
  EXPECT_TRUE(Near(At(Page(1), 200, 200), 50, 100, 200));

  // Plain forms and unused handles are no surface forms.
  formw_Form plain;
  plain.windows = {Win(0, 0, 64, 64)};
  WriteForm("plain", plain);
  int other = d2_LoadForm(0, 0, "plain");
  ASSERT_GT(other, 0);
  // A valid handle is not enough: this form loaded correctly, but it has no pages to retarget.
  EXPECT_EQ(d2_RetargetFormSurface(other, "LEFT", "RIGHT"), 0);
  EXPECT_EQ(d2_RetargetFormSurface(0, "LEFT", "RIGHT"), 0);
  EXPECT_EQ(d2_RetargetFormSurface(47, "LEFT", "RIGHT"), 0);
  EXPECT_EQ(d2_RetargetFormSurface(48, "LEFT", "RIGHT"), 0);
}

TEST_F(SurfaceFormTest, BadNamesAndBrokenPagesAreReported) {
  d2_SetFormSurfaceTextures(form, "LEFT", "RIGHT");
  err_Message("");
  // The unknown name is reported but still stored, so texture_name does not prove that a texture
  // was found.
  d2_SetFormSurfaceTextures(form, "NO_SUCH_PAGE", nullptr);
  EXPECT_NE(std::string(err_LastMessage()).find("NO_SUCH_PAGE"), std::string::npos) << err_LastMessage();
  EXPECT_STREQ(d2_Forms[form].texture_name[0], "NO_SUCH_PAGE") << "kept for the pointer test";
  d2_RenderFormSurface(form);
  // Nothing was rendered between the two naming calls, so the image kept here is the one the first
  // call took from LEFT.
  EXPECT_TRUE(Near(At(Page(0), 200, 200), 200, 100, 50)) << "the page keeps its last image";

  err_Message("");
  // For a bad handle the message names the function that was called.
  d2_SetFormSurfaceTextures(0, "LEFT", "RIGHT");
  EXPECT_NE(std::string(err_LastMessage()).find("d2_SetFormSurfaceTextures()"), std::string::npos);

  // A page that is no render target stops the rendering after page 1.
  d2_Form& f = d2_Forms[form];
  d2_RenderFormSurface(form);
  // The old page is killed before its pointer is replaced. The new surface has the same size, but
  // its flags do not make it a render target.
  gfx_KillSurface(f.page[1]);
  gfx_Surface t = {};
  t.width = t.height = 256;
  f.page[1] = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT);
  ASSERT_NE(f.page[1], nullptr);
  // Moving the red block makes the next rendering visible: (155, 155) turns red only if page 1 is
  // drawn again before the failure on page 2.
  d2_SetObjectPos(150, 150, d2_GetWindowObject(form, 0, d2_Windows[window].object_count - 3));
  err_Message("");
  d2_RenderFormSurface(form);
  EXPECT_STREQ(err_LastMessage(), "Invalid form surface flags nicht da.... blah");
  EXPECT_TRUE(Near(At(Page(0), 155, 155), 255, 0, 0)) << "page 1 was drawn";
}

}  // namespace
