// Running text of text windows on the demo bank: line breaks and the codes
// that move the pen, hyphenation at '~' and '-', flow around objects, the
// buttons, icons and fields the codes create (once), growing windows, and
// buffers that hold more than a line or a word can.
#include "ui_test_util.h"

namespace {

class LayoutTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    d2_CursorHidden = 1;
    font = d2_BankFont;
    lh = d2_FontLineHeight(font);
    ASSERT_GT(lh, 0);
  }
  // A text window with margins of 4 holding a text.
  int TextWindow(int x, int y, int w, int h, const char* text, int flags = 0) {
    int win = d2_OpenWindow(x, y, w, h, D2_WIN_TEXT | flags);
    EXPECT_GE(win, 0);
    if (win >= 0) snprintf(d2_Windows[win].text, D2_WINDOW_TEXT, "%s", text);
    return win;
  }
  void Layout(int win) { d2_LayoutWindowText(win, nullptr); }
  // Lines the text took, from the content height (top margin 4).
  int Height(int win) { return d2_Windows[win].content_height - 4; }
  int W(const char* t) { return d2_GetTextWidth(t, font); }
  int font = -1, lh = 0;
};

TEST_F(LayoutTest, CodesMoveThePenByTheirHeights) {
  struct Case {
    const char* text;
    int height;   // in pixels, for line height lh
  } cases[] = {
      {"one", lh},
      {"one$Atwo", 2 * lh},
      {"one$2Atwo", 3 * lh},
      {"one$8Atwo", 9 * lh},
      {"one$9Atwo", 2 * lh},        // a digit outside 1..8 moves one line
      {"one$0Atwo", 2 * lh},
      {"one$Ntwo", lh * 3 / 2 + lh},
      {"one$Ytwo", lh / 2 + lh},
      {"one$2Ntwo", lh},            // "$N" with a digit is no code: skipped
      {"one$Qtwo", lh},             // unknown codes are skipped
      {"one two three", lh},
  };
  for (const Case& c : cases) {
    int win = TextWindow(10, 10, 400, 100, c.text);
    Layout(win);
    EXPECT_EQ(Height(win), c.height) << c.text;
    d2_CloseWindow(win);
  }
}

TEST_F(LayoutTest, WordsThatPassTheRightMarginStartTheNextLine) {
  // Room for exactly two words of "wwww" with the space between them.
  int ww = W("wwww");
  int sw = 8;   // the space of the demo "_FONT"
  int inner = 2 * ww + sw + 2;
  int win = TextWindow(10, 10, inner + 8, 200, "wwww wwww wwww wwww wwww");
  Layout(win);
  EXPECT_EQ(Height(win), 3 * lh);
  // One pixel less and only one word fits a line.
  d2_Windows[win].width = 2 * ww + sw + 8 - 1;
  d2_Windows[win].content_height = 0;
  Layout(win);
  EXPECT_EQ(Height(win), 5 * lh);
}

TEST_F(LayoutTest, HyphenationCutsAtTildeOrDashOnlyWhenTheWordDoesNotFit) {
  int head = W("Zusammen-");
  struct Case {
    const char* text;
    int inner;
    int lines;
  } cases[] = {
      {"Zusammen~fassung", head + 4, 2},                  // cut after Zusammen
      {"Zusammen~fassung", W("Zusammenfassung") + 20, 1},  // fits: one word
      {"Nord-West-Wind", W("Nord-West-") + 2, 2},         // the last dash that fits
      {"Zusammen~fassung", head - 6, 1},                  // no cut fits: alone, it overflows
      {"ab Zusammen~fassung", head - 6, 2},               // no cut fits: the word moves on
  };
  for (const Case& c : cases) {
    int win = TextWindow(10, 10, c.inner + 8, 200, c.text);
    Layout(win);
    EXPECT_EQ(Height(win), c.lines * lh) << c.text << " in " << c.inner;
    d2_CloseWindow(win);
  }
}

TEST_F(LayoutTest, TextFlowsAroundTheWindowsObjects) {
  // An icon of the demo bank in the middle of the first line.
  int misc = d2_FindBank("_MISC");
  int win = TextWindow(10, 10, 400, 200, "aaaa bbbb cccc dddd");
  int icon = d2_AddObject(60, 4, misc, win);
  ASSERT_GE(icon, 0);
  const d2_Object& o = d2_Objects[icon];
  d2_Windows[win].content_height = 0;
  Layout(win);
  // Without the icon the four words fit one line; with it they still do,
  // the ones after it starting 6 pixels to its right.
  EXPECT_EQ(Height(win), lh);
  d2_ClearScreen();
  Frame();
  std::vector<uint32_t> px = Grab();
  // No text pixel between the icon's right edge and 6 pixels after it, on
  // the rows below the icon's own height.
  int right = o.x + o.width;
  int lit_after = 0;
  for (int y = 14; y < 14 + lh; y++) {
    for (int x = right; x < right + 6; x++)
      if (y >= o.y + o.height) {
        EXPECT_EQ(Rgb(px, x, y), 0u) << x << "," << y;
      }
    for (int x = right + 6; x < right + 6 + W("cccc"); x++)
      if (Rgb(px, x, y)) lit_after++;
  }
  EXPECT_GT(lit_after, 0);
}

TEST_F(LayoutTest, CodesCreateTheirObjectsOnceAndLaterLayoutsFlowAroundThem) {
  int win = TextWindow(10, 10, 500, 300, "Choose %ia[Yes] or %in[No]$Nthen %ii and %m end");
  d2_Window& w = d2_Windows[win];
  int misc = d2_FindBank("_MISC");
  int values[] = {-1, -1, misc, -1};
  memcpy(w.values, values, sizeof(values));
  w.value_count = 4;
  Layout(win);
  int count = w.object_count;
  ASSERT_EQ(count, 4);
  const d2_Object& yes = d2_Objects[w.values[0]];
  const d2_Object& no = d2_Objects[w.values[1]];
  EXPECT_EQ(yes.kind, D2_KIND_BUTTON);
  EXPECT_STREQ(yes.label, "Yes");
  EXPECT_EQ(d2_ObjectId(yes), D2_ID_OK);
  EXPECT_EQ(d2_ObjectId(no), D2_ID_CANCEL);
  // The buttons' texts left the buffer; they were equalised to one width.
  EXPECT_EQ(strstr(w.text, "[Yes]"), nullptr);
  EXPECT_EQ(yes.width, no.width);
  EXPECT_GE(yes.width, 128);
  // "$N" after a red button moves by its height + 7; icons of "_MISC" sit
  // 2 pixels lower.
  int icon = w.objects[2];
  EXPECT_EQ(d2_Objects[icon].bank_entry, misc);
  EXPECT_EQ(d2_Objects[icon].y, yes.y + yes.height + 7 + 2);
  EXPECT_EQ(w.values[2], -1);
  int input = w.values[3];
  ASSERT_GT(input, 0);
  EXPECT_TRUE(d2_Inputs[input].in_use);
  EXPECT_EQ(d2_Inputs[input].flags, D2_IN_NUMBER | D2_IN_STEPPED);
  // A created icon moves the pen by its width; the field sits 6 further.
  EXPECT_EQ(d2_Inputs[input].x, d2_Objects[icon].x + d2_Objects[icon].width + W("and") + 8 + 6);
  // A second and third layout make nothing new, nor do they widen the buttons.
  int width = yes.width;
  Layout(win);
  Frame();
  EXPECT_EQ(w.object_count, count);
  EXPECT_EQ(Count().inputs, 1);
  EXPECT_EQ(yes.width, width);
  // Clearing the window drops the values with the text they belonged to.
  d2_ClearWindow(win, 0);
  EXPECT_EQ(w.value_count, 0);
  EXPECT_EQ(w.object_count, 0);
}

TEST_F(LayoutTest, ColourCodeTintsTheFollowingWordsUntilColourOff) {
  int win = TextWindow(10, 10, 600, 60, "plain $3FFyellow words $9FFplain again");
  d2_ClearScreen();
  Frame();
  std::vector<uint32_t> px = Grab();
  int x0 = 14 + W("plain") + 8;
  int x1 = x0 + W("yellow") + 8 + W("words");
  auto yellowish = [&](int xa, int xb) {
    int n = 0;
    for (int y = 14; y < 14 + lh; y++)
      for (int x = xa; x < xb; x++) {
        uint32_t c = Rgb(px, x, y);
        if (((c >> 16) & 255) > 120 && ((c >> 8) & 255) > 120 && (c & 255) < 40) n++;
      }
    return n;
  };
  EXPECT_GT(yellowish(x0, x1), 20);
  EXPECT_EQ(yellowish(14, x0 - 8), 0);
  EXPECT_EQ(yellowish(x1 + 8, 14 + 560), 0);
  d2_CloseWindow(win);
}

TEST_F(LayoutTest, GrowingWindowsFitTheirText) {
  // Grows in height: near the bottom of the screen it moves up so that its
  // text ends on the screen.
  int win = TextWindow(100, 560, 200, 20, "a b c d e f g h i j k l m n o p q r s t u v w x y z", D2_WIN_GROW_HEIGHT);
  Frame();
  d2_Window& w = d2_Windows[win];
  EXPECT_LT(w.y, 560);
  EXPECT_LE(w.y + w.height, SH);
  EXPECT_GT(w.height, 2 * lh);
  EXPECT_EQ(d2_Objects[w.object].y, w.y);
  // Grows in width: the window becomes as wide as its widest line.
  int wide = TextWindow(10, 10, 20, 60, "stretch me", D2_WIN_GROW_WIDTH);
  Frame();
  EXPECT_EQ(d2_Windows[wide].width, 4 + W("stretch") + 8 + W("me") + 8);
}

TEST_F(LayoutTest, MarginsTabsAndRestart) {
  int mw = W("M");
  struct Case {
    const char* text;
    int height;
  } cases[] = {
      // A right margin of 2 x 2 M-widths leaves room for less.
      {"$2<wwww wwww", 2 * lh},
      // A tab stop past the right edge ends the line.
      {"a$9Tb", 2 * lh},
      {"a$1Tb", lh},
  };
  for (const Case& c : cases) {
    // Room for two words; the ninth tab stop lies past it, the first inside.
    int inner = 2 * W("wwww") + 8 + 2;
    ASSERT_LT(inner, 9 * 3 * mw);
    ASSERT_GT(inner, 3 * mw + W("b"));
    int win = TextWindow(10, 10, inner + 8, 100, c.text);
    Layout(win);
    EXPECT_EQ(Height(win), c.height) << c.text;
    d2_CloseWindow(win);
  }
  // "$C" drops what came before it, and the values its codes used.
  int win = TextWindow(10, 10, 400, 100, "old %ii text$Cnew");
  d2_Windows[win].values[0] = -1;
  d2_Windows[win].values[1] = 77;
  d2_Windows[win].value_count = 2;
  Layout(win);
  EXPECT_STREQ(d2_Windows[win].text, "$Cnew");
  EXPECT_EQ(d2_Windows[win].value_count, 1);
  EXPECT_EQ(d2_Windows[win].values[0], 77);
}

TEST_F(LayoutTest, OverlongInputIsCutNotOverrun) {
  // A buffer filled to its last byte with no terminator, a word longer than
  // a word can be, and a line of more words than a line holds.
  int win = TextWindow(10, 10, 780, 580, "");
  d2_Window& w = d2_Windows[win];
  memset(w.text, 'x', D2_WINDOW_TEXT);
  Layout(win);
  EXPECT_EQ(w.text[D2_WINDOW_TEXT - 1], 0);
  EXPECT_GT(Height(win), lh);
  std::string many;
  for (int i = 0; i < 200; i++) many += "i ";
  snprintf(w.text, D2_WINDOW_TEXT, "%s", many.c_str());
  Frame();
  // Codes that point past the value list, a button without its ']'.
  snprintf(w.text, D2_WINDOW_TEXT, "%%ia[never %%ii %%m %%3mt %%l %%t");
  w.value_count = 0;
  int before = w.object_count;
  Frame();
  EXPECT_EQ(w.object_count, before);
}

// ------------------------------------------------------------ golden frame

TEST_F(LayoutTest, GoldenTextWindows) {
  d2_SetBackground(d2_FindBank("_LOADING_PIC"));
  // Justified running text with a headline font, hyphenation and colour.
  int a = TextWindow(20, 20, 360, 260,
                     "$2FHeadline$F$A$BThe river town trades grain, wool and salt. Every "
                     "Zusammen~fassung of the market is read aloud at the square, and the "
                     "$3FFyellow$9FF words mark the prices that rose. $Nnext paragraph$ZCentred line",
                     D2_WIN_BORDER | D2_WIN_TRANSLUCENT);
  // Text flowing around an icon, and a red button from a code.
  int b = TextWindow(420, 20, 340, 200, "Before the icon and after it the words run on to the margin and "
                     "the next line.$N%ia[Agreed]$Nafter the button");
  int misc = d2_FindBank("_MISC");
  d2_AddObject(120, 6, misc, b);
  d2_Windows[b].values[0] = -1;
  d2_Windows[b].value_count = 1;
  d2_Windows[b].flags |= D2_WIN_BORDER;
  d2_Windows[b].border = d2_BankWinBorder;
  // A window that grows to its text at the bottom of the screen.
  int c = TextWindow(420, 560, 340, 30, "This window grew upwards from the bottom edge so that all "
                     "of its text stays on the screen: line after line.", D2_WIN_GROW_HEIGHT | D2_WIN_TRANSLUCENT);
  // A narrow window that breaks a long word at its '~'.
  int d = TextWindow(40, 330, 150, 104, "One Zusammen~fassung and a Nord-West-Wind", D2_WIN_TRANSLUCENT);
  for (int win : {a, b, c, d}) {
    d2_Windows[win].margin_left = d2_Windows[win].margin_top = d2_Windows[win].margin_right = 12;
  }
  Frame();
  Frame();
  ExpectGolden("layout.png");
}

}  // namespace
