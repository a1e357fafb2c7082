// The display device: colour packing, lines, clears, presenting, flip
// chains, lost surfaces and picture conversion.
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dd_vesa.h"
#include "err.h"
#include "main_device.h"
#include "main_display.h"
#include "mem.h"

namespace {

// Fixture of the display tests. It prepares the heap alone and leaves opening the display to the
// test, because some tests work on the format globals, the GUID texts or a missing DirectDraw
// object.
struct DdDisplay : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
  }
  // Type 1 gives a window and type 3 the full screen; triple asks for a third buffer in the flip
  // chain.
  void Open(int type, int triple = 0) {
    ASSERT_TRUE(dd_CreateDirectDraw(type, 16, nullptr, nullptr));
    ASSERT_TRUE(dd_OpenDisplay(800, 600, 16, type, nullptr, nullptr, triple));
  }
  void TearDown() override { dd_CloseDisplay(); }
  // Valid only between dd_LockScreen and dd_UnlockScreen, as dd_Screen is null after the unlock.
  // Rows are dd_PitchPixels apart, which need not equal the screen width.
  static uint16_t ScreenAt(int x, int y) {
    return ((const uint16_t*)dd_Screen)[(size_t)y * dd_PitchPixels + x];
  }
};

}  // namespace

TEST_F(DdDisplay, OpensWindowedWithTheDisplayFormat) {
  Open(1);
  EXPECT_EQ(dd_FormatCode, 565);
  EXPECT_EQ(rShift, 11);
  EXPECT_EQ(gShift, 5);
  EXPECT_EQ(bShift, 0);
  EXPECT_EQ(rLoss, 3);
  EXPECT_EQ(gLoss, 2);
  EXPECT_EQ(dd_BytesPerPixel, 2);
  // The bounds are inclusive, so they are one less than the size.
  EXPECT_EQ(dd_BoundRight, 799);
  EXPECT_EQ(dd_BoundBottom, 599);
  EXPECT_NE(dd_FrontBuffer, nullptr);
  EXPECT_NE(dd_BackBuffer, nullptr);
  EXPECT_NE(lpClipper, nullptr);
  EXPECT_EQ(dd_MakeColor(255, 255, 255), 0xFFFFu);
  // 200 >> 3 = 25, 100 >> 2 = 25 and 50 >> 3 = 6, packed as 25 << 11 | 25 << 5 | 6 = 0xCB26.
  EXPECT_EQ(dd_MakeColor(200, 100, 50), 0xCB26u);
  uint8_t r, g, b;
  dd_SplitColor(0xCB26, &r, &g, &b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  // Splitting cannot bring back the dropped bits: blue returns as 6 << 3 = 48, while 200 and 100
  // had no low bits to lose.
  EXPECT_EQ(b, 48);
}

TEST_F(DdDisplay, MakeColorOn555AndUnknownFormats) {
  // The packing reads only the format globals, here as a 5-5-5 display.
  rShift = 10; gShift = 5; bShift = 0;
  rLoss = gLoss = bLoss = 3;
  dd_FormatCode = 555;
  EXPECT_EQ(dd_MakeColor(255, 255, 255), 0x7FFFu);
  dd_FormatCode = 444;
  // A format code the packing does not know yields all ones instead of a colour.
  EXPECT_EQ(dd_MakeColor(255, 255, 255), (uint32_t)-1);
}

TEST_F(DdDisplay, LinesFollowTheirRulesAndStayOnTheScreen) {
  Open(1);
  ASSERT_TRUE(dd_LockScreen());
  std::memset(dd_Screen, 0, (size_t)dd_PitchBytes * 600);
  // A sloped line includes both ends. Its row is 2x / 5 rounded: x = 1 gives 0.4 and row 0, x = 2
  // gives 0.8 and row 1, x = 4 gives 1.6 and row 2.
  dd_DrawLine16(0, 0, 5, 2, 0xFFFF);
  const int want[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  int set = 0;
  // Counting the whole neighbourhood catches stray pixels that checking the six wanted ones would
  // miss.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) set += ScreenAt(x, y) == 0xFFFF;
  EXPECT_EQ(set, 6);
  for (auto& p : want) EXPECT_EQ(ScreenAt(p[0], p[1]), 0xFFFF) << p[0] << "," << p[1];
  // A horizontal line leaves out its end: from 10 to 13 it sets 10, 11 and 12. By the same rule a
  // line whose ends coincide sets nothing.
  dd_DrawLine16(10, 20, 13, 20, 0x1234);
  EXPECT_EQ(ScreenAt(9, 20), 0);
  EXPECT_EQ(ScreenAt(10, 20), 0x1234);
  EXPECT_EQ(ScreenAt(12, 20), 0x1234);
  EXPECT_EQ(ScreenAt(13, 20), 0);
  dd_DrawLine16(10, 30, 10, 30, 0x1234);   // nothing
  EXPECT_EQ(ScreenAt(10, 30), 0);
  // Far outside: nothing is written, and what lies on the screen is drawn.
  dd_DrawLine16(-1000, 50, 100000, 50, 0x0F0F);
  EXPECT_EQ(ScreenAt(0, 50), 0x0F0F);
  EXPECT_EQ(ScreenAt(799, 50), 0x0F0F);
  // At 45 degrees the line reaches the last pixel (799, 599) after nine steps; the rest of it lies
  // outside.
  dd_DrawLine16(790, 590, 900, 700, 0x0F0F);
  EXPECT_EQ(ScreenAt(799, 599), 0x0F0F);
  dd_UnlockScreen();
  EXPECT_EQ(dd_Screen, nullptr);

  // The selection frame as the game draws it: a batch of four lines in
  // colour -1, which is white here, each line drawn through its own lock.
  dd_BeginLines();
  dd_Line(100, 100, 110, 100, (uint32_t)-1);
  // The first line stops at x = 109, so the corner (110, 100) has to come from the start of this
  // one.
  dd_Line(110, 100, 110, 106, (uint32_t)-1);
  dd_Line(110, 105, 100, 105, (uint32_t)-1);
  dd_Line(100, 105, 100, 100, (uint32_t)-1);
  // An unchanged count shows that the batch raised no error, and the null dd_Screen after it that
  // no lock was left held.
  unsigned before = err_MessageCount();
  dd_EndLines();
  EXPECT_EQ(err_MessageCount(), before);
  EXPECT_EQ(dd_Screen, nullptr);
  ASSERT_TRUE(dd_LockScreen());
  for (auto p : {std::pair{100, 100}, {109, 100}, {110, 100}, {110, 105}, {101, 105}, {100, 101}})
    EXPECT_EQ(ScreenAt(p.first, p.second), 0xFFFF) << p.first << "," << p.second;
  EXPECT_EQ(ScreenAt(105, 102), 0);
  dd_UnlockScreen();
  dd_EndLines();
  EXPECT_STREQ(err_LastMessage(), "dd_EndLines called w/o dd_BeginLines!");
  dd_BeginLines();
  dd_BeginLines();
  EXPECT_STREQ(err_LastMessage(), "Missing dd_EndLines!");
  // Closes the batch that the deliberate double begin left open.
  dd_EndLines();
}

TEST_F(DdDisplay, ClearsOncePerFrame) {
  Open(1);
  // Opening has already cleared the current frame, so without this flip the red clear would be
  // skipped.
  dd_Flip();
  dd_ClearRect(nullptr, 255, 0, 0);
  dd_ClearRect(nullptr, 0, 0, 255);   // the same frame: nothing
  ASSERT_TRUE(dd_LockScreen());
  EXPECT_EQ(ScreenAt(400, 300), 0xF800);
  dd_UnlockScreen();
  dd_Flip();
  dx6_Rect r = {10, 10, 20, 20};
  dd_ClearRect(&r, 0, 0, 255);
  ASSERT_TRUE(dd_LockScreen());
  EXPECT_EQ(ScreenAt(15, 15), 0x001F);
  // The rectangle clear leaves the rest alone: red from the previous frame is still there, since a
  // windowed flip keeps the back buffer's contents.
  EXPECT_EQ(ScreenAt(25, 15), 0xF800);
  dd_UnlockScreen();
}

// The loading screen's clear must blank the whole screen even when this
// frame was cleared already, and leave the depth for the view's next clear.
TEST_F(DdDisplay, TheGameClearsTheScreenAndPresentsThroughItsBackendCalls) {
  Open(1);
  dd_Flip();
  dd_ClearRect(nullptr, 255, 0, 0);
  // Set by hand, so that the 0 expected below can come only from main_ClearScreen.
  dd_ViewportCleared = 1;
  main_ClearScreen();
  ASSERT_TRUE(dd_LockScreen());
  EXPECT_EQ(ScreenAt(0, 0), 0);
  EXPECT_EQ(ScreenAt(799, 599), 0);
  dd_UnlockScreen();
  EXPECT_EQ(dd_ViewportCleared, 0);
  EXPECT_EQ(main_DisplayTest(), MAIN_DEV_OK);
  int before = dx6_PresentCount();
  main_DisplayPresent();
  EXPECT_EQ(dx6_PresentCount(), before + 1);
}

TEST_F(DdDisplay, WindowedPresentShowsTheBackBuffer) {
  Open(1);
  int before = dx6_PresentCount();
  dd_Flip();
  EXPECT_EQ(dx6_PresentCount(), before + 1);
  EXPECT_EQ(dd_Result, DD_OK);
}

TEST_F(DdDisplay, FullScreenFlipSwapsTheBuffers) {
  Open(3, 1);
  EXPECT_EQ(dd_TripleBuffer, 1);
  dd_Flip();   // the open cleared this frame already
  int page = dd_Page;
  dd_ClearRect(nullptr, 255, 0, 0);
  ASSERT_TRUE(dd_LockScreen());
  // Kept for its address, to recognise the same memory later as the front buffer; it is not read
  // after the unlock.
  uint8_t* before = dd_Screen;
  dd_UnlockScreen();
  dd_Flip();
  EXPECT_EQ(dd_Page, page ^ 1);
  // The red frame is now in front; the back buffer is another block.
  dx6_SurfaceDesc d = {};
  // DirectDraw expects the caller to fill in the structure's size before the call.
  d.dwSize = sizeof d;
  ASSERT_EQ(dx6_Lock(dd_FrontBuffer, nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  void* front = d.lpSurface;
  EXPECT_EQ(((uint16_t*)front)[0], 0xF800);
  // Equal addresses show that the flip exchanged the buffers and did not copy the picture.
  EXPECT_EQ(front, (void*)before);
  dx6_Unlock(dd_FrontBuffer, nullptr);
  ASSERT_TRUE(dd_LockScreen());
  EXPECT_NE(dd_Screen, before);
  EXPECT_NE(ScreenAt(0, 0), 0xF800);
  dd_UnlockScreen();
}

TEST_F(DdDisplay, LostSurfacesAreRestoredOnLockAndFill) {
  Open(3);
  EXPECT_EQ(dd_TripleBuffer, 0);
  // The surfaces are lost anew before each operation, so every one has to restore them by itself
  // and cannot lean on the one before.
  dx6_LoseSurfaces(dd_DD);
  EXPECT_TRUE(dd_LockScreen());
  dd_UnlockScreen();
  dx6_LoseSurfaces(dd_DD);
  EXPECT_TRUE(dd_FillSurface(dd_BackBuffer, nullptr, 0x07E0));
  dx6_LoseSurfaces(dd_DD);
  int page = dd_Page;
  dd_Flip();   // restores through dd_TestDevice and flips
  EXPECT_EQ(dd_Page, page ^ 1);
  EXPECT_TRUE(dd_TestDevice());
}

TEST_F(DdDisplay, OpenFailsWithoutDirectDrawAndMmxIsDetected) {
  dd_DD = nullptr;
  EXPECT_FALSE(dd_OpenDisplay(800, 600, 16, 1, nullptr, nullptr, 0));
#if defined(__x86_64__)
  // MMX belongs to the x86-64 baseline, so the answer is fixed there.
  EXPECT_EQ(dd_DetectMmx(), 1);
#endif
}

TEST_F(DdDisplay, EnumVideoModesFindsTheThreeModes) {
  ASSERT_TRUE(dd_EnumVideoModes(3, 16, nullptr, nullptr));
  EXPECT_EQ(dd_Has800x600, 1);
  EXPECT_EQ(dd_Has1024x768, 1);
  EXPECT_EQ(dd_Has1152x864, 1);
  // The second enumeration, for 8 bits, must also reset what the first one found.
  ASSERT_TRUE(dd_EnumVideoModes(3, 8, nullptr, nullptr));
  EXPECT_EQ(dd_Has800x600, 0);
}

TEST_F(DdDisplay, GuidTexts) {
  dx6_Guid g = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The text needs 36 characters with its terminator: groups of 8, 4, 4 and 16 digits and three
  // dashes. The last eight bytes form one group, without the dash usual after the second.
  char text[40];
  ASSERT_NE(dd_GuidToText(&g, text), nullptr);
  EXPECT_STREQ(text, "12345678-9abc-def0-0102030405060708");
  dx6_Guid back = {};
  EXPECT_TRUE(dd_TextToGuid(text, &back));
  EXPECT_EQ(std::memcmp(&g, &back, sizeof g), 0);
  EXPECT_FALSE(dd_TextToGuid("", &back));
  EXPECT_FALSE(dd_TextToGuid(nullptr, &back));
  EXPECT_EQ(dd_GuidToText(nullptr, text), nullptr);
}

TEST_F(DdDisplay, ConvertSurfaceShrinksByAveragesAndRefusesMixedDepths) {
  // Both rows are alike, so each 2 x 2 block averages to the same value as one of its rows: red is
  // 62 / 4 = 15.5, cut to 15.
  uint16_t src[4 * 2] = {0xF800, 0x0000, 0x001F, 0x001F, 0xF800, 0x0000, 0x001F, 0x001F};
  uint16_t dst[2] = {0x1111, 0x1111};
  dx6_SurfaceDesc s = {}, d = {};
  // The pitch counts bytes: 4 pixels of 2 bytes make 8.
  s.dwWidth = 4; s.dwHeight = 2; s.lPitch = 8; s.lpSurface = src;
  d.dwWidth = 2; d.dwHeight = 1; d.lPitch = 4; d.lpSurface = dst;
  for (dx6_SurfaceDesc* x : {&s, &d}) {
    x->ddpfPixelFormat.dwRGBBitCount = 16;
    x->ddpfPixelFormat.dwFlags = DDPF_RGB;
    x->ddpfPixelFormat.dwRBitMask = 0xF800;
    x->ddpfPixelFormat.dwGBitMask = 0x07E0;
    x->ddpfPixelFormat.dwBBitMask = 0x001F;
  }
  dd_ConvertSurface(&d, &s);
  EXPECT_EQ(dst[0], 15 << 11);   // (31 + 0) / 2 red
  EXPECT_EQ(dst[1], 0x001F);
  // A marker: with a 32-bit target and a 16-bit source the conversion must return without writing.
  dst[0] = 0x1111;
  d.ddpfPixelFormat.dwRGBBitCount = 32;
  dd_ConvertSurface(&d, &s);
  EXPECT_EQ(dst[0], 0x1111);
}

TEST_F(DdDisplay, TheGamesDisplayOpenGivesASixteenBitScreen) {
  // The last argument asks for a window when 1 and for the full screen when 0.
  ASSERT_EQ(main_DisplayOpen(nullptr, 1024, 768, 1), 1);
  EXPECT_EQ(xres, 1024);
  EXPECT_EQ(yres, 768);
  EXPECT_EQ(bpp, 16);
  EXPECT_EQ(dd_Type, 1);
  EXPECT_EQ(main_DisplayTest(), MAIN_DEV_OK);
  main_DisplayClose();
  // Full screen needs a mode the screen has.
  dx6_OfferModes(2);   // 800 x 600 only
  EXPECT_EQ(main_DisplayOpen(nullptr, 1024, 768, 0), 0);
  // The list of offered modes is not reset by the fixture, so all modes are put back for the tests
  // that follow.
  dx6_OfferModes(~0u);
}
