// The open book in the smithy's working room: the demo model stands in for
// the room's book on its table with the page forms on its sheets, a turn
// swings the leaf over to show the next spread, and closing brings the
// room's book back.
#include <cstdio>
#include <filesystem>
#include <string>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "gfx.h"
#include "d3_anim.h"
#include "d3_render.h"
#include "d3d.h"
#include "d3t.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_universe.h"
#include "sb.h"
#include "shp.h"
#include "sv_book.h"
#include "tb.h"
#include "txt.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"
#include "vfs.h"

namespace {

enum { ROOM_SMITHY = 116 };

class BookRoomTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    d2_CursorHidden = 1;
    town.Open(DataRoot(), "book", SW, SH, {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "animations"});
    if (HasFatalFailure()) return;
    d3_SetAnimPath("animations/");
    // Four page forms of a parchment page with a line of text each.
    for (int i = 0; i < 4; i++) {
      formw_Form f;
      f.version = 2;
      formw_Window w = Win(0, 0, 256, 512);
      w.background = "_PERGAMENT_TILE";
      formw_Window text = Win(24, 40, 208, 420, 0x10, 1);  // a text window
      f.windows = {w, text};
      char name[64];
      snprintf(name, sizeof name, "%sforms/buch_test/page%i.form", town.root.c_str(), i);
      std::filesystem::create_directories(town.root + "forms/buch_test");
      std::string err;
      ASSERT_EQ(formw_Write(name, f, &err), 1) << err;
    }
    vfs_Close(0);
    ASSERT_EQ(vfs_init(town.root.c_str(), 0), 1);
    init_LoadObjektScene(ROOM_SMITHY);
    const int u = init_RoomEntry(ROOM_SMITHY);
    ASSERT_GT(u, 0) << err_LastMessage();
    ASSERT_EQ(d3_SelectUniverse(u), 1);
    ASSERT_NE(d3_Camera, nullptr);
  }
  void BeforeDeviceRelease() override {
    d3_SelectUniverse(0);
    town.Close();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  BookMenu* Open() {
    BookMenu* b = OpenBook("ob_PERSONALBUCH", "Buch", 4, "buch_test\\page0", "buch_test\\page1", "buch_test\\page2",
                           "buch_test\\page3");
    if (!b) return nullptr;
    for (int i = 0; i < 4; i++) {
      d2_SetForm(b->pages[i], 1);
      io_Text("$Z$[Page %i$]$N$NThe staff of the smithy, as the book lists them on its page %i.", i + 1, i + 1);
    }
    return b;
  }
  // Frames of the open book: the caller's pass (which redraws a page) and
  // the room drawn, the clock moving on by `ticks` each.
  void Frames(BookMenu* b, int n, int ticks = 3) {
    for (int f = 0; f < n; f++) {
      for (int t = 0; t < ticks; t++) tb_TimerTick();
      UpdateBook(b);
      d3_AnimateAll(D3_MASK_ALL, 1, 1, 0);
      Clear(0xFF000000u);
      // The room's light as the frame step sets it: its scene's ambient.
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k];
      d3_RefreshFloorLight(0);
      d3_RenderFrame(0);
      for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
      shp_FlushQuads();
      shp_EndQuads();
    }
  }
  UiDemoTown town;
};

TEST_F(BookRoomTest, TheOpenBookShowsItsPagesAndTurnsToTheNextSpread) {
  d3_Object* closed = d3t_FindObjectByName("ob_PERSONALBUCH", 0);
  ASSERT_NE(closed, nullptr);
  BookMenu* b = Open();
  ASSERT_NE(b, nullptr) << err_LastMessage();
  ASSERT_NE(b->shown, closed) << "the model stands in for the room's book";
  EXPECT_EQ(b->replaced, closed);
  // The camera over the book, where the click on the room's book brings it.
  const float eye[3] = {closed->Position[0], closed->Position[1] + 170.0f, closed->Position[2] - 120.0f};
  const float look[3] = {-0.956f, 0, 0};
  d3_SetObjectPosition(d3_Camera, eye);
  d3_SetObjectRotation(d3_Camera, look);
  Frames(b, 4);
  ui_ExpectGolden(Grab(), SW, SH, "book_open.png", 200);

  // The turn: a third of the way the leaf rises from the right; once it
  // lies on the left, the second spread shows. Back and forth again, each
  // turn waiting for the other's animation to end.
  ASSERT_EQ(NextBookPage(b), 1);
  Frames(b, 11);
  ui_ExpectGolden(Grab(), SW, SH, "book_turning.png", 200);
  EXPECT_EQ(NextBookPage(b), 0) << "the last spread";
  Frames(b, 35);
  EXPECT_EQ(b->current, 2);
  ui_ExpectGolden(Grab(), SW, SH, "book_turned.png", 200);
  ASSERT_EQ(PrevBookPage(b), 1);
  Frames(b, 4);
  EXPECT_EQ(PrevBookPage(b), 0) << "the first spread";
  EXPECT_EQ(NextBookPage(b), 0) << "the back turn still plays";
  Frames(b, 40);
  EXPECT_EQ(b->current, 0);
  EXPECT_EQ(NextBookPage(b), 1) << "both turns have ended";
  Frames(b, 40);
  EXPECT_EQ(b->current, 2);

  CloseBook(b);
  EXPECT_EQ(d3t_FindObjectByName("ob_PERSONALBUCH", 0), closed);
  EXPECT_EQ(d3t_FindObjectByName("Buch", 0), nullptr) << "the model is gone";
}

}  // namespace
