// The F12 panel of the building hotkeys on the headless device with the
// demo bank, forms and tables: its rows, the store and clear buttons, the
// keys that keep jumping and the keys that close it.
#include <cstring>
#include <string>
#include <vector>

#include "d2_ui.h"
#include "d8x.h"
#include "dd.h"
#include "di.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "hk.h"
#include "lc.h"
#include "ui_frame.h"
#include "ui_test_util.h"

namespace {

// A scripted run of the panel's loop: what each frame does before the
// panel looks at it.
std::vector<void (*)()> g_script;
size_t g_frame;
int g_leave;
std::vector<GebaeudeInst*> g_entered;

int ScriptedFrame(ui_LoopFn, uint32_t) {
  if (g_leave) return 0;
  d2_Clicked = -1;
  d2_HoverObject = -1;
  di_Key = 0;
  di_Buttons[DI_RCLICK] = 0;
  d2_DrawAll(1);
  if (g_frame < g_script.size()) g_script[g_frame++]();
  return 1;
}

class HotkeyPanelTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    if (!m_IsOpen()) m_Open(48000);
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    saved_frame = ui_Frame;
    saved_view = hk_View;
    saved_svc = he_Svc;
    ui_Frame.master = ScriptedFrame;
    ui_Frame.leave = [] { g_leave = 1; };
    ui_Frame.flags = nullptr;
    hk_View = {[](GebaeudeInst* g, int32_t, const char*) {
                 g_entered.push_back(g);
                 return 1;
               },
               [] { return 0; }, [] { return (GebaeudeInst*)nullptr; }};
    g_script.clear();
    g_frame = 0;
    g_leave = 0;
    g_entered.clear();
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    he_Svc.current_player = [] { return (int)s_me; };
    s_me = me;
    // A place nobody occupies is closed; the town's record holds the market.
    market = gm_CreateGebaeude(29, gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0));
    bakery = gm_CreateGebaeude(23, me);
    ASSERT_TRUE(market && bakery);
    hk_Init();
    hk_SetSlot(0, market);
    hk_SetSlot(3, bakery);
  }
  void BeforeDeviceRelease() override {
    ui_Frame = saved_frame;
    hk_View = saved_view;
    he_Svc = saved_svc;
    di_Key = 0;
    gm_FreeTables();
    gm_ResetPlayers();
    UiFixture::BeforeDeviceRelease();
  }
  static inline uint16_t s_me;
  ui_FrameHooks saved_frame;
  hk_ViewHooks saved_view;
  he_Services saved_svc;
  uint16_t me = GM_NO_SLOT;
  GebaeudeInst* market = nullptr;
  GebaeudeInst* bakery = nullptr;
};

// The panel's store and clear buttons: the two buttons of its last window.
int Button(int n) {
  for (int f = D2_MAX_FORMS - 1; f > 0; f--)
    if (d2_Forms[f].in_use && strstr(d2_Forms[f].name, "geb_hotkeys")) {
      const d2_Window& w = d2_Windows[d2_Forms[f].windows[3]];
      return n < w.object_count ? w.objects[n] : -1;
    }
  return -1;
}
int ListObjects() {
  for (int f = D2_MAX_FORMS - 1; f > 0; f--)
    if (d2_Forms[f].in_use && strstr(d2_Forms[f].name, "geb_hotkeys")) return d2_Windows[d2_Forms[f].windows[1]].object_count;
  return -1;
}
void Click(int button) {
  d2_Clicked = 1;
  d2_HoverObject = button;
}

TEST_F(HotkeyPanelTest, RowsStoreClearJumpAndClose) {
  static int forms_open, first_list;
  g_script = {
      [] {
        forms_open = 0;
        for (const d2_Form& f : d2_Forms) forms_open += f.in_use && strstr(f.name, "geb_hotkeys") != nullptr;
        first_list = ListObjects();
        // Kept beside the test binary for a look.
        d8_Surface* bb = nullptr;
        d8_GetBackBuffer(dd_Device, 0, &bb);
        d8x_SaveSurfaceToFile("hotkey_panel.png", D8XIFF_PNG, bb, nullptr, nullptr);
        // Row 0 is chosen at first: clear it.
        Click(Button(1));
      },
      [] {
        // Choose row 5 and store the place shown: the market place.
        int key5 = -1;
        for (int g = 0; g < D2_MAX_RADIO; g++)
          if (d2_RadioGroups[g].count == HK_SLOTS) key5 = g;
        d2_SetRadioGroup(key5, 5);
        Click(Button(0));
      },
      [] { di_Key = HK_KEY_F1 + 3; },  // the bakery's key still jumps
      [] { di_Key = HK_KEY_F12; },
  };
  hk_ShowPanel();
  EXPECT_EQ(forms_open, 1);
  EXPECT_GE(first_list, HK_SLOTS + 2 * 2) << "eleven keys, two buildings with icon and text";
  EXPECT_EQ(g_frame, 4u);
  EXPECT_EQ(hk_Slots[0].building, -1) << "cleared";
  EXPECT_EQ(hk_Slots[5].building, +market->GebID) << "stored";
  EXPECT_EQ(hk_Slots[5].room, -1);
  ASSERT_EQ(g_entered.size(), 1u);
  EXPECT_EQ(g_entered[0], bakery);
  for (const d2_Form& f : d2_Forms) EXPECT_FALSE(f.in_use && strstr(f.name, "geb_hotkeys")) << "closed";
  for (int g = 0; g < D2_MAX_RADIO; g++) EXPECT_NE(d2_RadioGroups[g].count, HK_SLOTS) << "its group is gone";
}

TEST_F(HotkeyPanelTest, EscapeAndARightClickCloseIt) {
  for (int way = 0; way < 2; way++) {
    g_script = {way ? [] { di_Buttons[DI_RCLICK] = 1; } : [] { di_Key = HK_KEY_ESC; }};
    g_frame = 0;
    g_leave = 0;
    hk_ShowPanel();
    EXPECT_EQ(g_frame, 1u);
    for (const d2_Form& f : d2_Forms) EXPECT_FALSE(f.in_use && strstr(f.name, "geb_hotkeys"));
  }
}

}  // namespace
