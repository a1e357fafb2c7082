// The 3D book: page turns in steps of two, the turn refused while its
// animation still plays, the page sheets bound to the model's materials and
// given back at closing, and the W-buffer switched off only while it is open.
#include <filesystem>

#include "asw.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3d.h"
#include "d3ts.h"
#include "dd.h"
#include "di.h"
#include "sv_book.h"
#include "ui_test_util.h"

namespace {

class BookTest : public UiFixture {
 protected:
  d3_Object* scene = nullptr;
  d3_Object* book = nullptr;
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseTempForms();
    for (int sheet = 1; sheet <= BOOK_SHEETS; sheet++) {
      char upper[64], lower[64];
      book_SheetTextures(sheet, upper, lower);
      WritePicture(upper);
      WritePicture(lower);
    }
    formw_Form f;
    f.version = 2;
    f.windows = {Win(0, 0, 256, 512)};
    for (const char* n : {"p0", "p1", "p2", "p3"}) WriteForm(n, f);
    if (HasFatalFailure()) return;
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(16, 1), 1);
    for (int sheet = 1; sheet <= BOOK_SHEETS; sheet++) {
      char upper[64], lower[64];
      book_SheetTextures(sheet, upper, lower);
      ASSERT_NE(d3ts_Load(upper, 255, 0, 0), nullptr) << upper;
      ASSERT_NE(d3ts_Load(lower, 255, 0, 0), nullptr) << lower;
    }
    d3ts_UploadAll(nullptr);
    d3_ResetUniverses();
    scene = SpawnObject(D3_KIND_DUMMY, "scene");
    d3_LinkObject(scene);
    book = SpawnObject(D3_KIND_POINT, "Buch_Regal");
    d3_AttachObject(scene, book);
  }
  void TearDown() override {
    if (book) book->Model = nullptr, book->DrawData = nullptr;
    d3_ResetUniverses();
    UiFixture::TearDown();
  }
  void BeforeDeviceRelease() override {
    d3ts_Shutdown();
    UiFixture::BeforeDeviceRelease();
  }
  void WritePicture(const char* name) {
    std::vector<uint8_t> px(256 * 256 * 3, 90);
    std::filesystem::create_directories(dir.path + "/textures");
    ASSERT_EQ(asw_WriteFile(dir.path + "/textures/" + name + ".BMP", asw_BMP24(256, 256, px)), 1);
    Rescan();
  }
  BookMenu* Open(int pages) {
    return pages == 2 ? OpenBook("buch_regal", nullptr, 2, "p0", "p1")
                      : OpenBook("buch_regal", nullptr, 4, "p0", "p1", "p2", "p3");
  }
  static std::string Sheet(const BookMenu* b, int page) { return d2_Forms[b->pages[page]].texture_name[0]; }
  static std::string SheetName(int sheet) {
    char upper[64], lower[64];
    book_SheetTextures(sheet, upper, lower);
    return upper;
  }
};

TEST_F(BookTest, PagesTurnInStepsOfTwoWithinTheBook) {
  struct Case {
    int pages;
    const char* moves;    // 'n' next, 'p' previous
    const char* results;  // what each move returns
    int current;          // left page at the end
  };
  const Case cases[] = {
      {2, "np", "00", 0},      // a two-page book never turns
      {4, "p", "0", 0},        // nothing before the first spread
      {4, "n", "1", 2},
      {4, "nn", "10", 2},      // nothing after the last spread
      {4, "np", "11", 0},
      {4, "npn", "111", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, moves " + c.moves);
    BookMenu* b = Open(c.pages);
    ASSERT_NE(b, nullptr) << err_LastMessage();
    EXPECT_EQ(b->shown, book) << "without a model the room's object shows the pages";
    EXPECT_EQ(b->replaced, nullptr);
    for (int i = 0; c.moves[i]; i++) {
      const int r = c.moves[i] == 'n' ? NextBookPage(b) : PrevBookPage(b);
      EXPECT_EQ(r, c.results[i] - '0') << "move " << i;
    }
    EXPECT_EQ(b->current, c.current);
    CloseBook(b);
  }
}

TEST_F(BookTest, TurnsRebindThePagesToTheirSheets) {
  BookMenu* b = Open(4);
  ASSERT_NE(b, nullptr) << err_LastMessage();
  for (int i = 0; i < 4; i++) EXPECT_EQ(Sheet(b, i), SheetName(i + 1)) << "page " << i << " at opening";
  EXPECT_EQ(d2_Forms[b->pages[3]].enabled, 0) << "the fourth page starts disabled";
  ASSERT_EQ(NextBookPage(b), 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Sheet(b, i), SheetName(i % 4 + 1)) << "page " << i;
    EXPECT_EQ(d2_Forms[b->pages[i]].enabled, 1) << "page " << i;
  }
  // Pages outside the open spread are disabled by the next pass.
  UpdateBook(b);
  EXPECT_EQ(d2_Forms[b->pages[0]].enabled, 0);
  EXPECT_EQ(d2_Forms[b->pages[1]].enabled, 0);
  EXPECT_EQ(d2_Forms[b->pages[2]].enabled, 1);
  EXPECT_EQ(d2_Forms[b->pages[3]].enabled, 1);
  ASSERT_EQ(PrevBookPage(b), 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Sheet(b, i), SheetName(i % 4 + 1)) << "page " << i << " after turning back";
  CloseBook(b);
}

// A turn is refused while an animation that blocks it still plays; once it
// has finished it is stopped and the turn goes ahead. A back turn does not
// wait for the forward animation.
TEST_F(BookTest, ATurnWaitsForThePlayingAnimation) {
  d3_ModelSlot slot = {};
  d3_MorphSlot channel = {};
  tp_veranimstream stream = {};
  slot.Morph[1] = &channel;
  channel.Stream = &stream;
  book->Model = &slot;
  struct Case {
    const char* anim;
    bool finished;
    int start;  // turn to this page first
    int next, prev;
  };
  const Case cases[] = {
      {"Buch_vorblaettern", false, 0, 0, -1},
      {"buch_VORblaettern", true, 0, 1, -1},
      {"Buch_zurueckblaettern", false, 0, 0, -1},
      {"Buch_zurueckblaettern", false, 2, -1, 0},
      {"Buch_vorblaettern", false, 2, -1, 1},
      {"Buch_zurueckblaettern", true, 2, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + (c.finished ? " finished" : " playing") + " from page " +
                 std::to_string(c.start));
    BookMenu* b = Open(4);
    ASSERT_NE(b, nullptr) << err_LastMessage();
    snprintf(stream.Name, sizeof stream.Name, "%s", "none");
    if (c.start) {
      ASSERT_EQ(NextBookPage(b), 1);
    }
    snprintf(stream.Name, sizeof stream.Name, "%s", c.anim);
    channel.Mode = c.finished ? D3A_FINISHED : 0;
    if (c.next >= 0) {
      EXPECT_EQ(NextBookPage(b), c.next);
    }
    if (c.prev >= 0) {
      EXPECT_EQ(PrevBookPage(b), c.prev);
    }
    CloseBook(b);
  }
  book->Model = nullptr;
}

TEST_F(BookTest, ThePagesStandInTheSheetMaterialsUntilClosing) {
  char upper[64], lower[64];
  book_SheetTextures(1, upper, lower);
  d3_Texture* up = d3ts_FindTexture(upper);
  d3_Texture* low = d3ts_FindTexture(lower);
  ASSERT_NE(up, nullptr);
  ASSERT_NE(low, nullptr);
  // The pages start from the sheets' images in the back buffer's format.
  d3ts_SetFormat(up, (int32_t)dd_PresentParams.BackBufferFormat);
  d3ts_SetFormat(low, (int32_t)dd_PresentParams.BackBufferFormat);
  d8_Texture* up_own = up->Device;
  d8_Texture* low_own = low->Device;
  d3_DrawData draw = {};
  void* textures[2] = {up, low};
  draw.Models[0].MaterialCount = 2;
  draw.Models[0].Textures = textures;
  book->DrawData = &draw;
  BookMenu* b = Open(4);
  ASSERT_NE(b, nullptr) << err_LastMessage();
  EXPECT_EQ(up->Device, d2_Forms[b->pages[0]].page[0]->texture);
  EXPECT_EQ(low->Device, d2_Forms[b->pages[0]].page[1]->texture);
  // Turning twice over the four sheets keeps the sheet's own texture as the one to give back.
  ASSERT_EQ(NextBookPage(b), 1);
  ASSERT_EQ(PrevBookPage(b), 1);
  EXPECT_EQ(up->Device, d2_Forms[b->pages[0]].page[0]->texture);
  CloseBook(b);
  EXPECT_EQ(up->Device, up_own);
  EXPECT_EQ(low->Device, low_own);
  book->DrawData = nullptr;
}

TEST_F(BookTest, TheWBufferIsOffOnlyWhileTheBookIsOpen) {
  // The headless device reports no W-buffer; the book only reads the switch.
  const uint32_t caps = dd_Caps.RasterCaps;
  dd_Caps.RasterCaps |= D8PRASTERCAPS_WBUFFER;
  for (int on : {0, 1}) {
    SCOPED_TRACE(on ? "on at opening" : "off at opening");
    d3d_SetWBuffer(on);
    ASSERT_EQ(d3d_WBuffer, on);
    BookMenu* b = Open(2);
    ASSERT_NE(b, nullptr) << err_LastMessage();
    EXPECT_EQ(d3d_WBuffer, 0);
    EXPECT_EQ(b->wbuffer, on);
    CloseBook(b);
    EXPECT_EQ(d3d_WBuffer, on);
  }
  d3d_SetWBuffer(0);
  dd_Caps.RasterCaps = caps;
}

TEST_F(BookTest, AMissingObjectOrPageFormOpensNoBook) {
  const UiFixture::Census before = Count();
  EXPECT_EQ(OpenBook("kein_buch", nullptr, 2, "p0", "p1"), nullptr);
  EXPECT_EQ(OpenBook("buch_regal", nullptr, 2, "p0", "fehlt"), nullptr);
  EXPECT_EQ(OpenBook("buch_regal", nullptr, 0), nullptr);
  EXPECT_EQ(OpenBook("buch_regal", nullptr, 17), nullptr);
  EXPECT_EQ(Count().forms, before.forms) << "a refused book leaves no form open";
  CloseBook(nullptr);
  UpdateBook(nullptr);
  EXPECT_EQ(NextBookPage(nullptr), 0);
}

}  // namespace

namespace {

// A left click on an arrow turns the page; the previous arrow is tested first.
TEST_F(BookTest, AClickOnAnArrowTurnsThePage) {
  struct Case {
    int start, hovered;  // hovered: 0 none, 1 next arrow, 2 previous arrow
    bool click;
    int current;
  };
  const Case cases[] = {
      {0, 1, true, 2}, {0, 1, false, 0}, {0, 0, true, 0}, {2, 2, true, 0}, {0, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.start) + " hovered " + std::to_string(c.hovered));
    BookMenu* b = Open(4);
    ASSERT_NE(b, nullptr) << err_LastMessage();
    if (c.start) {
      ASSERT_EQ(NextBookPage(b), 1);
    }
    b->next_arrow = 7;
    b->prev_arrow = 9;
    d2_HoverObject = c.hovered == 1 ? 7 : c.hovered == 2 ? 9 : -1;
    di_Buttons[DI_LCLICK] = c.click;
    UpdateBook(b);
    EXPECT_EQ(b->current, c.current);
    di_Buttons[DI_LCLICK] = 0;
    d2_HoverObject = -1;
    b->next_arrow = b->prev_arrow = -1;  // not objects of this fixture
    CloseBook(b);
  }
}

}  // namespace
