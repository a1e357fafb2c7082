// Forms loaded from their files, windows and objects of the interface.
#include "ui_test_util.h"

namespace {

// Drives the engine's forms, windows and objects and checks what they leave in the global tables.
// In the form tests a formw_Form is built in memory, written by WriteForm or damaged as bytes for
// WriteRaw, then loaded by d2_LoadForm; the returned handle leads to windows through
// d2_GetFormWindow and on to objects through d2_GetWindowObject. The window and object tests call
// the engine directly on the same fixture. SetUp must open the demo bank before it turns to the
// temp form folder. Because the tables are shared, many tests compare Count() or reference counts
// to show that a refusal or a close left nothing behind.
class FormTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A fatal assertion inside a called function returns from that function alone, so the failure
    // has to be asked for after each step, or the next one would run on a half-made fixture.
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseTempForms();
  }
};

// Text labels for the tests: "_HELLO" is text 77.
int Labels(const char* label, const char** text) {
  if (!strcmp(label, "_HELLO")) {
    *text = "Hello there";
    return 77;
  }
  // An unknown label leaves *text unset, so the return value has to be looked at first.
  return -1;
}

// Builds a parent window at 100, 80 and a child on it. The last argument of Win is the parent's
// number counted from 1, with 0 for none, so the 1 given to b means a. The form is the same in
// both versions except for how border, background and font are given.
formw_Form TwoWindows(int version) {
  formw_Form f;
  f.version = version;
  formw_Window a = Win(100, 80, 300, 200, D2_WIN_BORDER | D2_WIN_TEXT);
  // Four different margins, so that a mixed-up side shows in the checks.
  a.margins[0] = 11;
  a.margins[1] = 12;
  a.margins[2] = 13;
  a.margins[3] = 14;
  a.caption = "_HELLO";
  a.objects.push_back(Obj(1, 10, 20, "_MISC"));
  a.objects.push_back(Obj(1, 50, 20, "_MISC", 18));
  a.objects.push_back(Obj(1, 90, 20, "_CHARACTER_ICONS", 8));
  a.objects.push_back(Obj(D2_KIND_TEXT, 10, 60, "_HELLO"));
  a.objects.push_back(Obj(D2_KIND_TEXT, 10, 90, "_NOT_A_LABEL"));
  a.objects.push_back(Obj(D2_KIND_TEXT, 10, 90, ""));
  formw_Object in = Obj(D2_KIND_INPUT, 10, 120, "", D2_IN_TEXT);
  in.style[1] = 80;
  in.style[2] = 20;
  a.objects.push_back(in);
  formw_Object sl = Obj(D2_KIND_SLIDER, 10, 150, "_SLIDER", D2_SL_HORIZONTAL);
  sl.slider_length = 120;
  a.objects.push_back(sl);
  a.objects.push_back(Obj(66, 0, 0, "_MISC"));            // kind 66 makes nothing
  a.objects.push_back(Obj(1, 0, 0, "_NO_SUCH_ENTRY"));    // refused by d2_AddObject
  formw_Window b = Win(150, 130, 100, 50, D2_WIN_TRANSLUCENT, 1);
  // Version 2 names its bank entries; version 0 refers to them by bank index, which the test fills
  // in once the bank can be asked.
  if (version == 2) {
    a.border = "_WIN_BORDER_PERGA";
    a.background = "_PERGAMENT_TILE";
    a.font = "_FONT_SMALL";
  } else {
    a.font_index = (int16_t)(1 + 1);   // set below from the bank
  }
  f.windows = {a, b};
  return f;
}

TEST_F(FormTest, BothVersionsLoadTheirWindowsAndObjects) {
  // Captions and text objects get their wording through this hook, so it must be set before the
  // first load.
  d2_TextLabelLookup = Labels;
  int font = d2_FindBank("_FONT"), small = d2_FindBank("_FONT_SMALL"), tile = d2_FindBank("_PERGAMENT_TILE");
  for (int version : {0, 2}) {
    SCOPED_TRACE(version);
    formw_Form src = TwoWindows(version);
    // The indices serve the version 0 record, while version 2 has the names from TwoWindows. Both
    // must end at the same font and tile, which is why one set of checks does for the two passes.
    src.windows[0].font_index = (int16_t)small;
    src.windows[0].background_index = tile;
    WriteForm("test/two", src);
    // Case and slash differ from the name written above, so the load also shows that both
    // spellings reach the same file.
    int form = d2_LoadForm(0, 0, "TEST\\Two");
    ASSERT_GE(form, 1);
    EXPECT_EQ(d2_CurrentForm, form);
    int w0 = d2_GetFormWindow(form, 0), w1 = d2_GetFormWindow(form, 1);
    ASSERT_GE(w0, 0);
    ASSERT_GE(w1, 0);
    EXPECT_EQ(d2_GetFormWindow(form, 2), -1);
    EXPECT_EQ(d2_CurrentWindow, w1);   // the last window opened
    const d2_Window& a = d2_Windows[w0];
    const d2_Window& b = d2_Windows[w1];
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 80);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.margin_left, 11);
    EXPECT_EQ(a.margin_bottom, 14);
    EXPECT_EQ(a.font, small);
    EXPECT_EQ(a.background, tile);
    // The window holds one reference on its background tile. The second pass expects 1 again, so
    // it would fail if the first close had not given its reference back.
    EXPECT_EQ(d2_FileObjs[tile].refcount, 1);
    // Version 0 has no border name, so the border flag leads to the engine's standard border.
    EXPECT_EQ(a.border, version == 2 ? d2_FindBank("_WIN_BORDER_PERGA") : d2_BankWinBorder);
    EXPECT_EQ(a.caption, 77);
    EXPECT_STREQ(a.text, "Hello there");
    // The child's screen position stays; it hangs on its parent.
    EXPECT_EQ(b.x, 150);
    EXPECT_EQ(b.y, 130);
    EXPECT_EQ(d2_Objects[b.object].parent, w0);
    EXPECT_FLOAT_EQ(b.alpha, 0.65f);   // translucent with alpha 0 in the record
    // Objects in file order, the child's window object last.
    std::vector<int> kinds;
    for (int i = 0; i < a.object_count; i++) kinds.push_back(d2_Objects[a.objects[i]].kind);
    // Ten records give six objects: the text with an unknown label, the empty text, kind 66 and
    // the missing bank entry make none. Records of kind 1 come out as 5 or 8, depending on their
    // bank entry. The child's window object is the seventh, so index 7 is the first past the end.
    EXPECT_EQ(kinds, (std::vector<int>{5, 5, 8, D2_KIND_TEXT, D2_KIND_INPUT, D2_KIND_SLIDER, D2_KIND_WINDOW}));
    const d2_Object& icon = d2_Objects[d2_GetWindowObject(form, 0, 0)];
    // Records hold places relative to the window, objects hold screen places: 100 + 10 and 80 +
    // 20.
    EXPECT_EQ(icon.x, 110);
    EXPECT_EQ(icon.y, 100);
    EXPECT_EQ(icon.form, form);
    EXPECT_EQ(icon.parent, w0);
    const d2_Object& toggle = d2_Objects[d2_GetWindowObject(form, 0, 1)];
    EXPECT_EQ(toggle.member, 1);
    EXPECT_EQ(toggle.button, 0);
    const d2_Object& push = d2_Objects[d2_GetWindowObject(form, 0, 2)];
    EXPECT_EQ(push.member, 0);
    EXPECT_EQ(push.button, 1);
    const d2_Object& text = d2_Objects[d2_GetWindowObject(form, 0, 3)];
    // For a text object this field holds the number of the text, not a bank index.
    EXPECT_EQ(text.bank_entry, 77);
    EXPECT_STREQ(d2_ObjectText(text.index), "Hello there");
    const d2_Object& in = d2_Objects[d2_GetWindowObject(form, 0, 4)];
    EXPECT_EQ(in.width, 80);
    EXPECT_EQ(in.height, 20);
    EXPECT_EQ(d2_Inputs[in.number].flags & D2_IN_TEXT, D2_IN_TEXT);
    // The field may reach to the window's right edge less the margin of 12: 400 - 12 - 110 = 178
    // pixels from its own left edge.
    EXPECT_EQ(d2_Inputs[in.number].max_width, 100 + 300 - 12 - 110);
    const d2_Object& sl = d2_Objects[d2_GetWindowObject(form, 0, 5)];
    // The length of 120 comes through in version 2 alone; a version 0 slider gets 100. The range
    // is 0 to 100 in both.
    EXPECT_EQ(sl.slider.length, version == 2 ? 120 : 100);
    EXPECT_EQ(sl.slider.minimum, 0);
    EXPECT_EQ(sl.slider.maximum, 100);
    EXPECT_EQ(d2_GetWindowObject(form, 0, 7), -1);
    d2_CloseForm(form);
    // Closing marks the table slot as free but does not take the record away, so w0 can still be
    // looked at here.
    EXPECT_EQ(d2_Windows[w0].in_use, 0);
    EXPECT_EQ(d2_FileObjs[tile].refcount, 0);
    EXPECT_EQ(d2_FileObjs[font].refcount, 0);
    EXPECT_EQ(Count().objects, 0);
  }
}

// A version 0 file begins with its 32-bit window count, and a count as small as 3 leaves the
// fourth byte 0. A version 2 file has its version in that byte and the count behind it, at offset
// 4.
TEST_F(FormTest, VersionIsTheFourthByteAndAlphaComesFromTheRecord) {
  // Three version-0 records: the count's fourth byte is 0.
  formw_Form v0;
  v0.version = 0;
  v0.windows = {Win(0, 0, 50, 50), Win(60, 0, 50, 50), Win(120, 0, 50, 50)};
  WriteForm("v0", v0);
  int f = d2_LoadForm(0, 0, "v0");
  ASSERT_GE(f, 1);
  EXPECT_EQ(d2_Forms[f].window_count, 3);
  d2_CloseForm(f);
  formw_Form v2;
  v2.windows = {Win(0, 0, 50, 50, D2_WIN_TRANSLUCENT), Win(60, 0, 50, 50, D2_WIN_TRANSLUCENT)};
  // The first window keeps the alpha of its fresh record and must get the standard 0.65; a value
  // given in the record must win over it.
  v2.windows[1].alpha = 0.4f;
  std::vector<uint8_t> bytes = formw_Build(v2);
  bytes[0] = 'x';   // only the fourth byte counts
  WriteRaw("v2", bytes);
  f = d2_LoadForm(0, 0, "v2");
  ASSERT_GE(f, 1);
  EXPECT_FLOAT_EQ(d2_Windows[d2_GetFormWindow(f, 0)].alpha, 0.65f);
  EXPECT_FLOAT_EQ(d2_Windows[d2_GetFormWindow(f, 1)].alpha, 0.4f);
}

// One sound form is loaded first, so that the current form and window have known values a failed
// load could disturb. Each case then damages one thing in a copy of that form's file and expects
// -1, a message and unchanged tables.
TEST_F(FormTest, DamagedFilesAreRefusedAndChangeNothing) {
  formw_Form ok;
  ok.windows = {Win(10, 10, 100, 100), Win(20, 20, 50, 50, 0, 1)};
  ok.windows[0].objects = {Obj(1, 0, 0, "_MISC")};
  WriteForm("ok", ok);
  int keep = d2_LoadForm(0, 0, "ok");
  ASSERT_GE(keep, 1);
  int cur_window = d2_CurrentWindow;
  std::vector<uint8_t> good = formw_Build(ok), good0;
  {
    formw_Form z = ok;
    z.version = 0;
    good0 = formw_Build(z);
  }
  // The bytes are taken by value, so each case damages its own copy and good stays whole for the
  // next. The offset is not checked; four bytes must lie behind it.
  auto with32 = [](std::vector<uint8_t> b, size_t at, int32_t v) {
    memcpy(&b[at], &v, 4);
    return b;
  };
  auto with16 = [](std::vector<uint8_t> b, size_t at, int16_t v) {
    memcpy(&b[at], &v, 2);
    return b;
  };
  // A version 2 file is an 8-byte header and records of 4124 bytes; version 0 has 4 bytes and
  // records of 3796. The parent number is at 3792 in a version 2 record and at 3732 in a version 0
  // one, the object count at 204 and the width at 4. So r1 is 4132, and the second window's parent
  // lies at 7924.
  const size_t r1 = 8 + 4124;   // the second record of the version-2 file
  // The numbers tried lie just outside what is allowed: 97 windows for a table of 96, 49 objects
  // for a record with room for 48. Parents count from 1, so a 2 in the second record points at
  // that record itself.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"97 windows", with32(good, 4, 97)},
      {"negative count", with32(good, 4, -1)},
      {"version 0 with 97 windows", with32(good0, 0, 97)},
      {"record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"version 0 record cut short", std::vector<uint8_t>(good0.begin(), good0.begin() + 4 + 3796 + 100)},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"empty file", {}},
      {"49 objects", with16(good, 8 + 204, 49)},
      {"negative object count", with16(good, 8 + 204, -3)},
      {"parent is the window itself", with32(good, r1 + 3792, 2)},
      {"parent after the window", with32(good, 8 + 3792, 1)},
      {"negative parent", with32(good, r1 + 3792, -1)},
      {"version 0 parent out of range", with32(good0, 4 + 3796 + 3732, 5)},
      {"zero width", with16(good, r1 + 4, 0)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw("bad", c.bytes);
    // The same file name is written anew for each case, so the file system is closed and opened
    // again before the load, and nothing held from the case before can be read in its place.
    vfs_Close(0);
    ASSERT_EQ(vfs_init((dir.path + "/").c_str(), 0), 1);
    Census before = Count();
    // Cleared first, or the message of the case before could pass for this one's.
    err_Message("");
    EXPECT_EQ(d2_LoadForm(0, 0, "bad"), -1);
    // The prefix is 15 characters long; what follows it depends on the damage and is not compared.
    EXPECT_EQ(strncmp(err_LastMessage(), "d2_LoadForm(): ", 15), 0) << err_LastMessage();
    EXPECT_TRUE(Count() == before);
    EXPECT_EQ(d2_CurrentForm, keep);
    EXPECT_EQ(d2_CurrentWindow, cur_window);
  }
  err_Message("");
  // A file that cannot be found takes another path than a damaged one: again -1, but with a
  // message that carries the form's name.
  EXPECT_EQ(d2_LoadForm(0, 0, "missing"), -1);
  EXPECT_STREQ(err_LastMessage(), "Konnte die Form\n missing\nnicht laden...");
  // Long names without their terminating zero are cut, not read past.
  std::vector<uint8_t> unterminated = good;
  // Fills 3072 + 192 + 64 = 3328 bytes from offset 400 of the first record, which ends at 3728.
  // The object count at 204 and the parent at 3792 stay intact, so the form must still load.
  memset(&unterminated[8 + 400], 'A', 64 * 48 + 4 * 48 + 64);
  WriteRaw("long", unterminated);
  vfs_Close(0);
  ASSERT_EQ(vfs_init((dir.path + "/").c_str(), 0), 1);
  int f = d2_LoadForm(0, 0, "long");
  EXPECT_GE(f, 1);
  d2_CloseForm(f);
}

TEST_F(FormTest, FullTablesRefuseTheWholeForm) {
  formw_Form two;
  two.windows = {Win(10, 10, 100, 100), Win(200, 10, 100, 100)};
  WriteForm("two", two);
  // 47 forms at most.
  std::vector<int> forms;
  // 47 forms of two windows take 94 of the 96 windows, so it is the form table that runs full
  // first. Handles start at 1, as 0 stands for the current form in d2_SetForm.
  for (int i = 0; i < 47; i++) forms.push_back(d2_LoadForm(0, 0, "two"));
  for (int i = 0; i < 47; i++) EXPECT_EQ(forms[i], i + 1);
  EXPECT_EQ(d2_LoadForm(0, 0, "two"), -1);
  // Both handles lie just outside the range 1 to 47 and must close nothing; 0 does not mean the
  // current form here.
  d2_CloseForm(0);
  d2_CloseForm(48);
  EXPECT_EQ(Count().forms, 47);
  for (int f : forms) d2_CloseForm(f);
  EXPECT_EQ(Count().windows, 0);
  // One window left free: a form of two is not made at all.
  std::vector<int> wins;
  for (int i = 0; i < 95; i++) wins.push_back(d2_OpenWindow(0, 0, 10, 10, 0));
  EXPECT_EQ(wins.back(), 94);
  Census before = Count();
  err_Message("");
  // The first window would still find a place and the second would not. The equal census shows
  // that no half of the form stays behind.
  EXPECT_EQ(d2_LoadForm(0, 0, "two"), -1);
  EXPECT_TRUE(Count() == before);
  EXPECT_NE(strstr(err_LastMessage(), "d2_LoadForm(): "), nullptr);
  for (int w : wins) d2_CloseWindow(w);
}

TEST_F(FormTest, PlacingAndAligning) {
  formw_Form f;
  f.windows = {Win(218, 150, 364, 420), Win(300, 200, 40, 40, 0, 1), Win(10, 10, 100, 50)};
  f.windows[0].objects = {Obj(1, 5, 6, "_MISC")};
  WriteForm("menu", f);
  // Loaded at a place: the first window and everything on it move there.
  int form = d2_LoadForm(100, 50, "menu");
  ASSERT_GE(form, 1);
  int w0 = d2_GetFormWindow(form, 0), w1 = d2_GetFormWindow(form, 1), w2 = d2_GetFormWindow(form, 2);
  EXPECT_EQ(d2_Windows[w0].x, 100);
  EXPECT_EQ(d2_Windows[w0].y, 50);
  // The first window went from 218, 150 to 100, 50, and its child makes the same move: 300 - 118
  // and 200 - 100. The third window has no parent and stays at its place from the file. Loading at
  // 0, 0, as the other tests do, moves nothing.
  EXPECT_EQ(d2_Windows[w1].x, 182);
  EXPECT_EQ(d2_Windows[w1].y, 100);
  EXPECT_EQ(d2_Objects[d2_GetWindowObject(form, 0, 0)].x, 105);
  EXPECT_EQ(d2_Windows[w2].x, 10);
  d2_CloseForm(form);
  // Past the right edge: moved left to end at it.
  form = d2_LoadForm(700, 20, "menu");
  // 700 + 364 would end at 1064, so x drops to 436. The height still fits at y 20 and is left
  // alone.
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].x, 800 - 364);
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].y, 20);
  d2_CloseForm(form);
  // Centred: top-level windows on the centre point, children follow.
  d2_SetScreenCentre(400, 300);
  form = d2_LoadForm(0, 0, "menu");
  w0 = d2_GetFormWindow(form, 0);
  w1 = d2_GetFormWindow(form, 1);
  w2 = d2_GetFormWindow(form, 2);
  d2_CenterForm(form);
  EXPECT_EQ(d2_Windows[w0].x, 400 - 182);
  EXPECT_EQ(d2_Windows[w0].y, 300 - 210);
  // The child keeps its distance of 300 - 218 = 82 from the parent and is not centred itself.
  EXPECT_EQ(d2_Windows[w1].x, 400 - 182 + 82);
  EXPECT_EQ(d2_Windows[w2].x, 350);
  EXPECT_EQ(d2_Windows[w2].y, 275);
  d2_SetScreenCentre(300, 100);
  d2_AlignForm(form, 1);   // horizontally only
  EXPECT_EQ(d2_Windows[w0].x, 300 - 182);
  // Still the 90 from the centring before; the new centre would have given 100 - 210 = -110.
  EXPECT_EQ(d2_Windows[w0].y, 300 - 210);
  d2_CloseForm(form);
}

TEST_F(FormTest, ScaledAlignmentPlacesAn800Layout) {
  // The fixture has the engine open on a smaller screen, so it is closed and opened again at 1024
  // x 768. The scale becomes 1024 / 800 = 1.28, and the temp forms have to be set up once more.
  d2_Close();
  OpenDemo(1024, 768);
  UseTempForms();
  EXPECT_FLOAT_EQ(d2_Scale, 1.28f);
  formw_Form f;
  f.windows = {Win(218, 150, 364, 420)};
  WriteForm("menu", f);
  d2_SetScreenCentre(512, 384);
  int form = d2_LoadForm(0, 0, "menu");
  d2_AlignFormScaled(form, 3);
  // x + cx - cx / s = 218 + 512 - 400; (y + h / 2) x s - h / 2 = 360 x 1.28 - 210.
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].x, 330);
  // 460.8 - 210 is 250.8, and the fraction is dropped.
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].y, 250);
  d2_CloseForm(form);
  // The result stays on the screen.
  f.windows = {Win(600, 500, 364, 420)};
  WriteForm("low", f);
  form = d2_LoadForm(0, 0, "low");
  d2_AlignFormScaled(form, 3);
  // Unlimited, the place would be x 600 + 512 - 400 = 712 and y 710 x 1.28 - 210 = 698, both too
  // far for a window of 364 x 420.
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].x, 1024 - 364);
  EXPECT_EQ(d2_Windows[d2_GetFormWindow(form, 0)].y, 768 - 420);
}

TEST_F(FormTest, SelectingShowingEnabling) {
  formw_Form f;
  f.windows = {Win(10, 10, 100, 100), Win(200, 10, 100, 100)};
  f.windows[1].objects = {Obj(1, 0, 0, "_CHARACTER_ICONS"), Obj(1, 50, 0, "_CHARACTER_ICONS")};
  WriteForm("two", f);
  int a = d2_LoadForm(0, 0, "two"), b = d2_LoadForm(0, 0, "two");
  EXPECT_EQ(d2_SetForm(a, 1), 1);
  EXPECT_EQ(d2_CurrentWindow, d2_GetFormWindow(a, 1));
  err_Message("");
  // The form is taken before the window number is checked. After the refusal the current form and
  // the current window therefore belong to different forms.
  EXPECT_EQ(d2_SetForm(b, 2), 0);   // the window count is out of range
  EXPECT_STREQ(err_LastMessage(), "d2_SetForm(): invalid win number");
  EXPECT_EQ(d2_CurrentForm, b);     // taken over all the same
  EXPECT_EQ(d2_CurrentWindow, d2_GetFormWindow(a, 1));
  EXPECT_EQ(d2_SetForm(0, 0), 1);   // 0: the current form
  EXPECT_EQ(d2_CurrentWindow, d2_GetFormWindow(b, 0));
  d2_ShowForm(a, 0);
  // Goes through the whole table, so it also catches an object of form b hidden by mistake.
  for (auto& o : d2_Objects) {
    if (o.in_use) {
      EXPECT_EQ(o.hidden, o.form == a) << o.index;
    }
  }
  d2_EnableForm(b, 0);
  int icon = d2_GetWindowObject(b, 1, 1);
  EXPECT_EQ(d2_Objects[icon].disabled, 1);
  EXPECT_EQ(d2_Objects[icon].dark, 1);
  EXPECT_EQ(d2_Objects[d2_GetWindowObject(a, 1, 1)].disabled, 0);
  // To the front: form a's windows end on top, in window order.
  d2_FormToFront(a);
  int n = 0;
  while (d2_ZOrder[n] >= 0) n++;
  // From the top down: the second window's two icons, that window's own object, then the first
  // window's object, which has nothing on it.
  EXPECT_EQ(d2_ZOrder[n - 1], d2_GetWindowObject(a, 1, 1));
  EXPECT_EQ(d2_ZOrder[n - 3], d2_Windows[d2_GetFormWindow(a, 1)].object);
  EXPECT_EQ(d2_ZOrder[n - 4], d2_Windows[d2_GetFormWindow(a, 0)].object);
}

TEST_F(FormTest, DemoFormsHaveTheWindowsTheProgramUses) {
  vfs_Close(0);
  UseDemoForms();
  // ok_window is the window that must carry an OK button, or -1 where none is asked for.
  struct { const char* name; int windows; int ok_window; } forms[] = {
      {"Misc\\Loading_main", 2, -1},        {"Misc\\Loading_game", 2, -1},
      {"Misc\\Loading_net", 3, -1},         {"MENU\\MAIN_MENU", 2, -1},
      {"misc\\Messagebox", 1, 0},           {"misc\\Messagebox_BIG", 1, 0},
      {"misc\\Messagebox_Autosize", 1, 0},  {"misc\\Messagebox_VERY_BIG", 1, 0},
      {"misc\\Messagebox_NONE_PERGA", 2, 1}, {"misc\\advancegame", 1, -1},
  };
  // These numbers are fixed in the program, so the bank must keep its entries at the same indices.
  // The loop below finds the OK button by D2_ID_OK, and the slider further down is made from entry
  // 114.
  EXPECT_EQ(d2_FindBank("_BUTTON_OK"), D2_ID_OK);
  EXPECT_EQ(d2_FindBank("_BUTTON_CANCEL"), D2_ID_CANCEL);
  EXPECT_EQ(d2_FindBank("_LOADING_BAR"), 114);
  for (auto& f : forms) {
    SCOPED_TRACE(f.name);
    int form = d2_LoadForm(0, 0, f.name);
    ASSERT_GE(form, 1) << err_LastMessage();
    EXPECT_EQ(d2_Forms[form].window_count, f.windows);
    if (f.ok_window >= 0) {
      int w = d2_GetFormWindow(form, f.ok_window);
      EXPECT_TRUE(d2_Windows[w].flags & D2_WIN_TEXT);
      int found = 0;
      for (int i = 0; i < d2_Windows[w].object_count; i++) {
        const d2_Object& o = d2_Objects[d2_Windows[w].objects[i]];
        if (o.bank_entry == D2_ID_OK && o.button) found++;
      }
      EXPECT_EQ(found, 1);
    }
    d2_CloseForm(form);
  }
  // The loading screens carry the bar the session makes on window 1.
  for (const char* name : {"Misc\\Loading_game", "Misc\\Loading_net"}) {
    int form = d2_LoadForm(0, 0, name);
    int w0 = d2_GetFormWindow(form, 0);
    // Moving a window's own object moves the window. This puts its bottom edge 48 pixels above
    // that of a screen 600 high.
    d2_SetObjectPos(0, 600 - d2_Windows[w0].height - 48, d2_Windows[w0].object);
    d2_AlignWindow(w0, 1);
    // Must come before the slider, which is opened on d2_CurrentWindow.
    ASSERT_EQ(d2_SetForm(form, 1), 1);
    // Length and maximum are both 582, so one unit of the value is one pixel. The width checked
    // below also counts the end pieces.
    int bar = d2_OpenSlider(0, 0, 582, 0, 582, 114, 0x42, d2_CurrentWindow);
    ASSERT_GE(bar, 0);
    const d2_Window& w1 = d2_Windows[d2_CurrentWindow];
    EXPECT_LE(d2_Objects[bar].x + d2_Objects[bar].width, w1.x + w1.width);
    EXPECT_EQ(d2_Windows[w0].y + d2_Windows[w0].height, 600 - 48);
    d2_CloseForm(form);
  }
}

// ------------------------------------------------------------ windows

class WindowTest : public FormTest {};

TEST_F(WindowTest, TablesFillUpWithTheirOwnMessages) {
  std::vector<int> w;
  for (int i = 0; i < 96; i++) w.push_back(d2_OpenWindow(i, 0, 20, 20, 0));
  EXPECT_EQ(w[95], 95);
  EXPECT_EQ(d2_OpenWindow(0, 0, 20, 20, 0), -1);
  for (int h : w) EXPECT_EQ(d2_CloseWindow(h), 1);
  EXPECT_EQ(d2_CloseWindow(3), 0);
  // 384 objects on a window.
  int icons = d2_FindBank("_MISC");
  int win = d2_OpenWindow(0, 0, 200, 200, 0);
  for (int i = 0; i < 384; i++) ASSERT_GE(d2_AddObject(i % 100, 0, icons, win), 0) << i;
  err_Message("");
  EXPECT_EQ(d2_AddObject(0, 0, icons, win), -1);
  EXPECT_STREQ(err_LastMessage(), "Too many objects on window!");
  err_Message("");
  // Texts and child windows take a place in the same list as icons, so the limit of 384 stops them
  // as well.
  EXPECT_EQ(ShowTxt(0, 0, "x", win), -1);
  EXPECT_STREQ(err_LastMessage(), "Too many objects on window!");
  EXPECT_EQ(d2_OpenChildWindow(0, 0, 10, 10, 0, win), -1);
  // Each object holds one reference on its bank entry, and the refused 385th must not have left
  // one.
  EXPECT_EQ(d2_FileObjs[icons].refcount, 384);
  d2_CloseWindow(win);
  EXPECT_EQ(d2_FileObjs[icons].refcount, 0);
  EXPECT_EQ(Count().objects, 0);
  // 767 objects at once.
  for (int i = 0; i < 767; i++) ASSERT_EQ(d2_CreateObject(0, 0, icons), i);
  EXPECT_EQ(d2_CreateObject(0, 0, icons), -1);
  EXPECT_EQ(d2_OpenWindow(0, 0, 10, 10, 0), -1);   // no record for its window object
  // The window slot taken before the object table refused has to be free again.
  EXPECT_EQ(Count().windows, 0);
  for (int i = 0; i < 767; i++) d2_KillObject(i);
  // 127 input fields.
  for (int i = 0; i < 127; i++) ASSERT_GE(d2_OpenInputIcon(0, 0, 10, 10, D2_IN_NUMBER), 0);
  err_Message("");
  EXPECT_EQ(d2_OpenInputIcon(0, 0, 10, 10, D2_IN_NUMBER), -1);
  EXPECT_STREQ(err_LastMessage(), "d2_OpenInputIcon(): Too many inputs on screen...");
}

TEST_F(WindowTest, DecorationsChildrenAndClearing) {
  // The two flags make three objects in this order: the title icon, 3 pixels in from the left,
  // then two arrows, the first 12 pixels from the right edge and the second 10 above the bottom.
  int w = d2_OpenWindow(100, 100, 200, 150, D2_WIN_TITLE_ICON | D2_WIN_SCROLL_ARROWS);
  ASSERT_EQ(d2_Windows[w].object_count, 3);
  EXPECT_EQ(d2_Objects[d2_Windows[w].objects[0]].x, 103);
  EXPECT_EQ(d2_Objects[d2_Windows[w].objects[1]].x, 100 + 200 - 12);
  EXPECT_EQ(d2_Objects[d2_Windows[w].objects[2]].y, 100 + 150 - 10);
  EXPECT_EQ(d2_Objects[d2_Windows[w].objects[1]].bank_entry, d2_BankWinIcons + 1);
  d2_Windows[w].scroll_y = 10;
  int c = d2_OpenChildWindow(20, 30, 50, 200, 0, w);
  ASSERT_GE(c, 0);
  EXPECT_EQ(d2_Windows[c].x, 120);
  // A child's place counts from the scrolled content: 100 + 30 - 10 = 120. The content height
  // leaves the scroll out: 30 + 200 = 230.
  EXPECT_EQ(d2_Windows[c].y, 120);
  EXPECT_EQ(d2_Windows[w].content_height, 230);
  int on_child = d2_AddObject(5, 5, d2_FindBank("_MISC"), c);
  int own = d2_AddObject(5, 5, d2_FindBank("_MISC"), w);
  // Moving the parent's window object moves the child and what is on it.
  d2_SetObjectPos(0, 0, d2_Windows[w].object);
  EXPECT_EQ(d2_Windows[c].x, 20);
  EXPECT_EQ(d2_Objects[on_child].x, 25);
  EXPECT_EQ(d2_Objects[own].y, 5 - 10);
  // With 0 the window's own objects go, decorations included, and child windows stay; with 1 the
  // children go too, along with what is on them.
  d2_ClearWindow(w, 0);
  EXPECT_TRUE(d2_Windows[c].in_use);
  EXPECT_FALSE(d2_Objects[own].in_use);
  EXPECT_EQ(d2_Windows[w].object_count, 1);   // the child's window object
  EXPECT_EQ(d2_Windows[w].scroll_y, 0);
  d2_ClearWindow(w, 1);
  EXPECT_FALSE(d2_Windows[c].in_use);
  EXPECT_FALSE(d2_Objects[on_child].in_use);
  EXPECT_EQ(d2_ClearWindow(96, 0), 0);
  d2_CloseWindow(w);
  EXPECT_EQ(Count().objects, 0);
}

TEST_F(WindowTest, SmoothScrollingStaysInItsRange) {
  struct { int step, speed; } speeds[] = {{48, 8}, {30, 6}, {20, 4}, {14, 2}, {7, 2}};   // odd steps keep the speed
  int w = d2_OpenWindow(0, 0, 100, 100, 0);
  // The order of the table matters: step 7 is odd and so keeps the speed 2 that step 14 has just
  // set.
  for (auto& s : speeds) {
    d2_Windows[w].scroll_step = s.step;
    d2_StepWindowScroll(w);
    EXPECT_EQ(d2_Windows[w].scroll_speed, s.speed) << s.step;
  }
  int o = d2_AddObject(10, 200, d2_FindBank("_MISC"), w);   // content to 236
  // The icon's place, its height of 32 and 4 pixels of space below it.
  EXPECT_EQ(d2_Windows[w].content_height, 200 + 32 + 4);
  d2_ScrollWindow(0, -20, w);
  EXPECT_EQ(d2_Windows[w].pending_y, 0);   // already at the top
  d2_Windows[w].scroll_step = 48;
  d2_ScrollWindow(0, 500, w);
  // 236 of content less the 100 the window shows; the 500 asked for are cut to that.
  EXPECT_EQ(d2_Windows[w].pending_y, 136);   // the content's bottom meets the window's
  d2_StepWindowScroll(w);
  EXPECT_EQ(d2_Windows[w].scroll_y, 8);
  EXPECT_EQ(d2_Objects[o].y, 192);
  // At 8 pixels a step the whole way takes 17 steps. The steps left over must not move anything.
  for (int i = 0; i < 40; i++) d2_StepWindowScroll(w);
  EXPECT_EQ(d2_Windows[w].scroll_y, 136);
  EXPECT_EQ(d2_Objects[o].y, 200 - 136);
  d2_ScrollWindow(0, 30, w);
  EXPECT_EQ(d2_Windows[w].pending_y, 0);
  d2_ScrollWindow(0, -50, w);
  // 50 is no multiple of the speed 8, so the last of these steps has to be a short one of 2, or
  // the window would end past 86.
  for (int i = 0; i < 10; i++) d2_StepWindowScroll(w);
  EXPECT_EQ(d2_Windows[w].scroll_y, 86);
  // Page buttons follow the range.
  int pages = d2_OpenWindow(0, 300, 100, 60, 0);
  // The buttons sit on pages but scroll w, and w keeps their handles. At 86, between 0 and 136,
  // there is room both ways, so neither button is disabled after the next step.
  const d2_ButtonPair made = d2_CreateTitleButtons(-1, -1, pages, w, d2_FindBank("_MISC"));
  EXPECT_EQ(made.first, d2_Windows[w].page_next);
  EXPECT_EQ(made.second, d2_Windows[w].page_prev);
  EXPECT_EQ(d2_CreateTitleButtons(-1, -1, pages, -7, d2_FindBank("_MISC")).first, -1) << "no target window";
  EXPECT_EQ(d2_Windows[w].scroll_step, 48);
  d2_StepWindowScroll(w);
  EXPECT_EQ(d2_Objects[d2_Windows[w].page_next].disabled, 0);
  EXPECT_EQ(d2_Objects[d2_Windows[w].page_prev].disabled, 0);
  EXPECT_EQ(d2_Objects[d2_Windows[w].page_next].x, 100 - 32);
  d2_ClearWindow(pages, 0);
  // w has to forget the handle when the button is gone, since d2_StepWindowScroll works on the
  // objects these handles name.
  EXPECT_EQ(d2_Windows[w].page_next, -1);
}

TEST_F(WindowTest, ResizingKeepsObjectsAndTheBorderGrid) {
  int w = d2_OpenWindow(100, 100, 200, 100, D2_WIN_BORDER | D2_WIN_PAINTBOX);
  d2_CurrentWindow = w;
  d2_PenSize = 0;
  d2_Plot(5, 6, 255, 0, 0);
  int o = d2_AddObject(10, 150, d2_FindBank("_MISC"), w);   // bottom at 282
  d2_ResizeWindow(141, 90, w);
  // Raised to the object's bottom + 8, then to the 8-pixel grid of the border.
  EXPECT_EQ(d2_Windows[w].width, 16 + 120);
  // The object ends at 182 inside the window, so the 90 asked for become 190. On the grid that is
  // 16 + 21 x 8 = 184, which still covers the object. The width goes from 141 to 16 + 15 x 8 =
  // 136.
  EXPECT_EQ(d2_Windows[w].height, 16 + (190 - 16) / 8 * 8);
  EXPECT_EQ(d2_Objects[o].clip_bottom, 100 + d2_Windows[w].height);
  EXPECT_EQ(d2_Objects[d2_Windows[w].object].width, 136);
  uint8_t rgb[3] = {};
  ASSERT_EQ(gfx_LockSurface(d2_Windows[w].paintbox), 1);
  gfx_GetPixelRGB(5, 6, d2_Windows[w].paintbox, rgb);
  gfx_UnlockSurface(d2_Windows[w].paintbox);
  EXPECT_EQ(rgb[0], 255);   // the old content was kept
  // Never past the screen's right and bottom edges.
  d2_ResizeWindow(2000, 2000, w);
  EXPECT_LE(100 + d2_Windows[w].width, 800);
  EXPECT_LE(100 + d2_Windows[w].height, 600);
  // 700 pixels are left beside x 100, so 696 is the largest width that meets both the limit and
  // the grid.
  EXPECT_EQ((d2_Windows[w].width - 16) % 8, 0);
}

// ------------------------------------------------------------ objects

class ObjectTest : public FormTest {};

TEST_F(ObjectTest, SteppedNumberInputsRoundToTheirRange) {
  int o = d2_OpenInputIcon(0, 0, 10, 10, D2_IN_NUMBER | D2_IN_STEPPED);
  const d2_InputField& in = d2_Inputs[d2_Objects[o].number];
  struct { int min, max, value, step, max_after, value_after; } cases[] = {
      {0, 1234, 777, 100, 1200, 700},
      {0, 100000, 12345, 5000, 100000, 10000},
      {0, 1000, 555, 100, 1000, 500},
      {0, 99, 50, 1, 25, 50},        // more than 25 steps: 25 steps
      {100, 350, 20, 50, 350, 100},  // raised to the minimum
      {0, 12499, 12499, 500, 12000, 12000},
  };
  for (auto& c : cases) {
    // The step depends on the width of the range alone: 100 to 350 is 250 wide and gives 50.
    // Maximum and value are then cut down to whole steps, as 1234 to 1200 and 777 to 700.
    EXPECT_EQ(d2_InputStep(c.max - c.min), c.step) << c.max;
    ASSERT_EQ(d2_SetValue(o, c.min, c.max, c.value), 1);
    EXPECT_EQ(in.maximum, c.max_after) << c.max;
    EXPECT_EQ(in.value, c.value_after) << c.max;
    EXPECT_EQ(d2_GetValue(o), c.value_after);
  }
  EXPECT_EQ(d2_SetValue(-1, 0, 1, 1), 0);
  EXPECT_EQ(d2_SetValue(767, 0, 1, 1), 0);
}

TEST_F(ObjectTest, InputTextsShowWeightsAndPieces) {
  int wgt = d2_OpenInputIcon(0, 0, 10, 10, D2_IN_NUMBER | D2_IN_WEIGHT);
  int pcs = d2_OpenInputIcon(0, 0, 10, 10, D2_IN_NUMBER | D2_IN_PIECES);
  int r = d2_Objects[wgt].number;
  // The value counts grams. The unit changes at 1000, so 999 stays as it is, and larger units show
  // one decimal.
  struct { int value; const char* text; } weights[] = {{1500, "1.5 kg"}, {999, "999 g"}, {2000000, "2.0 t"}};
  for (auto& w : weights) {
    d2_SetValue(wgt, 0, 5000000, w.value);
    EXPECT_STREQ(d2_InputText(r), w.text);
  }
  d2_SetValue(pcs, 0, 250, 7);
  // 7 is filled up to three digits, as many as the maximum 250 has.
  EXPECT_STREQ(d2_InputText(d2_Objects[pcs].number), "007 Stk.");
  int txt = d2_OpenInputIcon(0, 0, 10, 10, D2_IN_TEXT);
  std::string s254(254, 'a'), s255(255, 'b');
  EXPECT_EQ(d2_SetValue(txt, s254.c_str()), 1);
  // 254 characters are the most a field takes. A longer text is refused whole, not cut, and the
  // old one stays.
  EXPECT_EQ(d2_SetValue(txt, s255.c_str()), 0);
  // For a text field the value returned is the address of its text, hence the cast.
  EXPECT_EQ(std::string((const char*)d2_GetValue(txt)), s254);
}

TEST_F(ObjectTest, ValuesOfButtonsTogglesAndTexts) {
  int w = d2_OpenWindow(0, 0, 400, 300, 0);
  int push = d2_AddObject(0, 0, d2_FindBank("_CHARACTER_ICONS"), w);
  int toggle = d2_AddObject(60, 0, d2_FindBank("_MISC"), w);
  d2_Objects[toggle].member = 1;
  EXPECT_EQ(d2_GetValue(push), -1);
  EXPECT_EQ(d2_GetValue(toggle), 0);
  // Two things in one number: the low bit is the value, bit 8 the highlight.
  d2_SetValue(toggle, 0x101);
  EXPECT_EQ(d2_GetValue(toggle), 1);
  EXPECT_EQ(d2_Objects[toggle].highlight, 1);
  int t = ShowTxt(10, 100, "Some words", w);
  int width = d2_GetTextWidth("Some words", d2_BankFont);
  // ShowTxt leaves 96 pixels to spare, while d2_SetTxt measures the same words anew and sets the
  // bare width.
  EXPECT_EQ(d2_Objects[t].width, width + 96);
  EXPECT_EQ(d2_Objects[t].height, d2_FontLineHeight(d2_BankFont));
  d2_SetTxt(t, "Some words");
  EXPECT_EQ(d2_Objects[t].width, width);
  std::string huge(400, 'z');
  d2_SetTxt(t, huge.c_str());
  // A longer text is cut at 256 characters here, where an input field would refuse it.
  EXPECT_EQ(strlen(d2_ObjectText(t)), 256u);
  // A text button: its text's width plus its end pieces plus 4.
  int b = d2_OpenButton(10, 200, d2_FindBank("_BUTTON_MENU"), "Quit", w);
  EXPECT_EQ(d2_Objects[b].width, d2_GetTextWidth("Quit", d2_BankFont) + 10 + 10 + 4);
  EXPECT_EQ(d2_Objects[b].height, 32);
  EXPECT_EQ(d2_Objects[b].options, 3);
  // A slider: the length plus both ends, as high as its tallest piece.
  int s = d2_OpenSlider(0, 250, 120, 0, 10, d2_FindBank("_SLIDER"), D2_SL_HORIZONTAL, w);
  EXPECT_EQ(d2_Objects[s].width, 120 + 2 * 12);
  EXPECT_EQ(d2_Objects[s].height, 16);
  EXPECT_EQ(d2_Objects[s].slider.mark, 5);
  d2_SetValue(s, 2, 20, 7);
  EXPECT_EQ(d2_GetValue(s), 7);
  EXPECT_EQ(d2_OpenSlider(0, 0, 10, 0, 1, 0, 0, 96), -1);
}

TEST_F(ObjectTest, RadioGroups) {
  int a = d2_CreateObject(0, 0, d2_FindBank("_MISC"));
  int b = d2_CreateObject(40, 0, d2_FindBank("_MISC"));
  d2_Objects[a].options = d2_Objects[b].options = 3;
  int g = d2_CreateRadioGroup(0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(d2_CreateRadioGroup(0), 0);   // still free without members
  EXPECT_EQ(d2_AddRadioButton(g, a), 1);
  // The first button to join becomes the chosen one. Joining also sets member and takes the 2 out
  // of options.
  EXPECT_EQ(d2_GetRadioGroup(g), 0);
  EXPECT_EQ(d2_Objects[a].member, 1);
  EXPECT_EQ(d2_Objects[a].options, 1);
  d2_AddRadioButton(g, b);
  EXPECT_EQ(d2_CreateRadioGroup(2, a, b), 1);
  // The choice goes by place in the group, not by object handle: 1 is b, and a is let go.
  d2_SetRadioGroup(g, 1);
  EXPECT_EQ(d2_Objects[a].value, 0);
  EXPECT_EQ(d2_Objects[b].value, 1);
  d2_SetRadioGroup(g, -1);
  EXPECT_EQ(d2_GetRadioGroup(g), -1);
  EXPECT_EQ(d2_Objects[b].value, 0);
  err_Message("");
  // No handles follow the 33, so the count has to be refused before one is looked for.
  EXPECT_EQ(d2_CreateRadioGroup(33), -1);
  EXPECT_STREQ(err_LastMessage(), "d2_CreateRadioGroup: Too many objecthandles...");
  // Groups 0 and 1 are in use, so these six fill the table of eight. The same button may be in
  // several groups.
  for (int i = 2; i < 8; i++) EXPECT_EQ(d2_CreateRadioGroup(1, a), i);
  EXPECT_EQ(d2_CreateRadioGroup(1, a), -1);
  d2_KillRadioGroup(3);
  EXPECT_EQ(d2_CreateRadioGroup(1, a), 3);
}

TEST_F(ObjectTest, ZOrderMovesBlocksAndKillsCloseGaps) {
  int w0 = d2_OpenWindow(0, 0, 100, 100, 0);
  int w1 = d2_OpenWindow(0, 0, 100, 100, 0);
  int a = d2_AddObject(0, 0, d2_FindBank("_MISC"), w1);
  int w2 = d2_OpenWindow(0, 0, 100, 100, 0);
  int x = d2_AddObject(0, 0, d2_FindBank("_MISC"), w2);
  // Attached later to w1: it goes directly above w1's topmost object, below w2.
  int b = d2_CreateObject(0, 0, d2_FindBank("_MISC"));
  d2_AttachObjectToWindow(b, w1);
  // The order runs from back to front and ends at the first negative entry.
  auto z = [] {
    std::vector<int> v;
    for (int i = 0; d2_ZOrder[i] >= 0; i++) v.push_back(d2_ZOrder[i]);
    return v;
  };
  int wo0 = d2_Windows[w0].object, wo1 = d2_Windows[w1].object, wo2 = d2_Windows[w2].object;
  EXPECT_EQ(z(), (std::vector<int>{wo0, wo1, a, b, wo2, x}));
  d2_ObjectToFront(a);
  EXPECT_EQ(z(), (std::vector<int>{wo0, wo1, b, wo2, x, a}));
  d2_ObjectToFront(wo0);   // slot 0 stays
  EXPECT_EQ(z()[0], wo0);
  d2_WindowToFront(w0);
  EXPECT_EQ(z(), (std::vector<int>{wo1, b, wo2, x, a, wo0}));
  // w2 mixed into w1's block is lifted with it; then w1 and its list go on top.
  d2_WindowToFront(w1);
  // a and b now stand in the order of the window's own list, although b was below a before.
  EXPECT_EQ(z(), (std::vector<int>{wo0, wo2, x, wo1, a, b}));
  d2_KillObject(b);
  EXPECT_EQ(z(), (std::vector<int>{wo0, wo2, x, wo1, a}));
  // Takes the window's object and the remaining a out together and closes the gap, so the windows
  // below keep their order.
  d2_CloseWindow(w1);
  EXPECT_EQ(z(), (std::vector<int>{wo0, wo2, x}));
}

}  // namespace
