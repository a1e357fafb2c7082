// The adapter and mode dialog: its lists and texts, selection, the choice it
// stores when it closes, and what its view does with keys and clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dd.h"
#include "mem.h"
#include "reg.h"
#include "d8_test_util.h"
#include "test_util.h"

namespace {

const char kKey[] = "Software\\Brelk Entertainment\\d8_vesa";
int ChooseLast(int count, const dd_ModeInfo*) { return count - 1; }

const char* DemoText(int id) {
  switch (id) {
    case DD_TXT_TITLE: return "Screen";
    case DD_TXT_ADAPTER: return "Card:";
    case DD_TXT_MODE: return "Resolution:";
  }
  return nullptr;
}

std::string Stored() {
  char v[128] = "";
  reg_GetString(kKey, "d8_Mode", v, sizeof v);
  return v;
}

class DdDialog : public D8Fixture {
 protected:
  void SetUp() override {
    D8Fixture::SetUp();
    setenv("ORVEK_CONFIG_DIR", cfg.path.c_str(), 1);
    dd_D3D = d8_Create(D8_SDK_VERSION);
    ASSERT_NE(dd_D3D, nullptr);
    std::vector<d8_DisplayMode> modes = {{640, 480, 60, D8FMT_X8R8G8B8},
                                         {800, 600, 60, D8FMT_R5G6B5},
                                         {1024, 768, 60, D8FMT_X8R8G8B8}};
    ASSERT_EQ(d8_SetAdapterModes(dd_D3D, 0, modes.data(), (uint32_t)modes.size()), D8_OK);
    ASSERT_EQ(dd_EnumAdapters(0, 0, 0), 1);
    dd_DialogText = DemoText;
  }
  void TearDown() override {
    dd_DialogText = nullptr;
    dd_Shutdown();
    dd_ReleaseAdapters();
    dd_CreateDevice(nullptr, nullptr, 1, 0);  // without adapters: only forgets the chooser
    unsetenv("ORVEK_CONFIG_DIR");
    D8Fixture::TearDown();
  }
  // A second adapter with its own identifier and only the largest mode.
  void AddSecondAdapter() {
    auto* two = (dd_AdapterInfo*)m_alloc_debug(2 * sizeof(dd_AdapterInfo), "dd:AdapterInfo");
    ASSERT_NE(two, nullptr);
    two[0] = dd_Adapters[0];
    two[1] = dd_Adapters[0];
    snprintf(two[1].Identifier.Description, sizeof two[1].Identifier.Description, "Second card");
    two[1].Identifier.DeviceIdentifier.Data1 ^= 0x5A5A;
    two[1].Identifier.DriverVersionHighPart = (6u << 16) | 14u;
    two[1].Identifier.DriverVersionLowPart = (10u << 16) | 4096u;
    two[1].Modes = (dd_ModeInfo*)m_alloc_debug(sizeof(dd_ModeInfo), "dd:ModeInfo");
    two[1].Modes[0] = dd_Adapters[0].Modes[2];
    two[1].ModeCount = 1;
    m_free(dd_Adapters);
    dd_Adapters = two;
    dd_AdapterCount = 2;
  }
  void Init() { ASSERT_EQ(dd_ModeDialogProc(DD_WM_INITDIALOG, 0, 0), 1); }
  TempDir cfg;
};

TEST_F(DdDialog, ListsAdaptersAndModesWithTheDisplayTexts) {
  Init();
  EXPECT_TRUE(dd_Dialog.open);
  EXPECT_STREQ(dd_Dialog.title, "Screen");
  EXPECT_STREQ(dd_Dialog.label_adapter, "Card:");
  EXPECT_STREQ(dd_Dialog.label_mode, "Resolution:");
  const d8_AdapterIdentifier& id = dd_Adapters[0].Identifier;
  char want[2048];
  snprintf(want, sizeof want, "%s (%s %u.%u.%u.%u)", id.Description, id.Driver, id.DriverVersionHighPart >> 16,
           id.DriverVersionHighPart & 0xFFFF, id.DriverVersionLowPart >> 16, id.DriverVersionLowPart & 0xFFFF);
  ASSERT_EQ(dd_Dialog.adapters.count, 1);
  EXPECT_STREQ(dd_Dialog.adapters.items[0], want);
  EXPECT_EQ(dd_Dialog.adapters.sel, 0);
  ASSERT_EQ(dd_Dialog.modes.count, 3);
  EXPECT_STREQ(dd_Dialog.modes.items[0], "640 x 480 x 32 (X8R8G8B8)");
  EXPECT_STREQ(dd_Dialog.modes.items[1], "800 x 600 x 16 (R5G6B5)");
  EXPECT_EQ(dd_Dialog.modes.sel, 0);
  EXPECT_TRUE(dd_Dialog.modes.enabled);
  // Nothing is stored before the dialog closes.
  EXPECT_EQ(Stored(), "");
}

TEST_F(DdDialog, OwnWordingWhenTheTextsAreMissing) {
  dd_DialogText = [](int) -> const char* { return ""; };
  Init();
  EXPECT_STRNE(dd_Dialog.title, "");
  EXPECT_STRNE(dd_Dialog.label_adapter, "");
  EXPECT_STRNE(dd_Dialog.label_mode, "");
}

TEST_F(DdDialog, OkStoresTheSelectedAdapterAndMode) {
  Init();
  ASSERT_EQ(dd_DialogSelect(DD_CTL_MODES, 1), 1);
  EXPECT_EQ(dd_DialogSelect(DD_CTL_MODES, 3), 0);   // past the list
  EXPECT_EQ(dd_DialogSelect(DD_CTL_LABEL1, 0), 0);  // not a list
  EXPECT_EQ(dd_ModeDialogProc(DD_WM_COMMAND, DD_IDOK, 0), 1);
  EXPECT_FALSE(dd_Dialog.open);
  EXPECT_EQ(Stored(), "800x600x23x77");
  int adapter = -1;
  dd_ModeInfo mode;
  ASSERT_EQ(dd_ReadModeSettings(&adapter, &mode), 1);
  EXPECT_EQ(adapter, 0);
  EXPECT_EQ(mode.Width, 800u);
  // A closed dialog takes no more commands.
  EXPECT_EQ(dd_ModeDialogProc(DD_WM_COMMAND, DD_IDOK, 0), 0);
  EXPECT_EQ(dd_ModeDialogProc(DD_WM_CLOSE, 0, 0), 0);
}

TEST_F(DdDialog, AnotherAdapterRefillsTheModesOnlyWhenItChanged) {
  AddSecondAdapter();
  Init();
  ASSERT_EQ(dd_Dialog.adapters.count, 2);
  EXPECT_STREQ(dd_Dialog.adapters.items[1] + strlen("Second card"), (std::string(" (") +
               dd_Adapters[1].Identifier.Driver + " 6.14.10.4096)").c_str());
  ASSERT_EQ(dd_Dialog.modes.count, 3);
  dd_DialogSelect(DD_CTL_MODES, 2);
  // A notification without a new selection keeps the list and its choice.
  dd_ModeDialogProc(DD_WM_COMMAND, DD_CTL_ADAPTERS | (DD_CBN_SELCHANGE << 16), 0);
  EXPECT_EQ(dd_Dialog.modes.sel, 2);
  dd_DialogSelect(DD_CTL_ADAPTERS, 1);
  dd_ModeDialogProc(DD_WM_COMMAND, DD_CTL_ADAPTERS | (DD_CBN_SELCHANGE << 16), 0);
  ASSERT_EQ(dd_Dialog.modes.count, 1);
  EXPECT_STREQ(dd_Dialog.modes.items[0], "1024 x 768 x 32 (X8R8G8B8)");
  EXPECT_EQ(dd_Dialog.modes.sel, 0);
  dd_ModeDialogProc(DD_WM_CLOSE, 0, 0);
  int adapter = -1;
  ASSERT_EQ(dd_ReadModeSettings(&adapter, nullptr), 1);
  EXPECT_EQ(adapter, 1);
}

TEST_F(DdDialog, WithAChooserTheModeListIsOff) {
  // The chooser of the device creation in progress is the dialog's.
  dd_ReleaseAdapters();
  EXPECT_EQ(dd_CreateDevice(nullptr, ChooseLast, 1, 0), 0);
  ASSERT_EQ(dd_EnumAdapters(0, 0, 0), 1);
  // With a single adapter there is nothing to ask: the dialog closes at once
  // and stores its first entries.
  Init();
  EXPECT_FALSE(dd_Dialog.open);
  EXPECT_EQ(Stored(), "640x480x22x77");
  AddSecondAdapter();
  Init();
  EXPECT_TRUE(dd_Dialog.open);
  EXPECT_FALSE(dd_Dialog.modes.enabled);
  // The view cannot move a list that is off.
  dd_ModeDialogKey(15);   // Tab
  dd_ModeDialogKey(208);  // Down: still the adapter list
  EXPECT_EQ(dd_Dialog.adapters.sel, 1);
  EXPECT_EQ(dd_Dialog.modes.sel, 0);
  dd_ModeDialogKey(1);  // Escape closes too, storing the selection
  EXPECT_FALSE(dd_Dialog.open);
  int adapter = -1;
  ASSERT_EQ(dd_ReadModeSettings(&adapter, nullptr), 1);
  EXPECT_EQ(adapter, 1);
}

TEST_F(DdDialog, ViewKeysAndClicks) {
  Init();
  dd_ModeDialogKey(208);  // Down in the adapter list: only one adapter
  EXPECT_EQ(dd_Dialog.adapters.sel, 0);
  dd_ModeDialogKey(15);   // Tab to the modes
  dd_ModeDialogKey(208);
  dd_ModeDialogKey(208);
  dd_ModeDialogKey(208);  // stops at the last mode
  EXPECT_EQ(dd_Dialog.modes.sel, 2);
  dd_ModeDialogKey(200);  // Up
  EXPECT_EQ(dd_Dialog.modes.sel, 1);
  // The picture marks the selected row: between selections 1 and 0 just
  // the band of the first two mode rows changes. A click on its lower half
  // selects the second row again.
  std::vector<uint32_t> a(DD_DLG_W * DD_DLG_H), b(DD_DLG_W * DD_DLG_H);
  ASSERT_EQ(dd_DrawModeDialog(a.data()), 1);
  // A copy to look at: DD_DIALOG_PNG=path.
  if (const char* png = getenv("DD_DIALOG_PNG")) d8x_WritePNG(png, a.data(), DD_DLG_W, DD_DLG_H);
  dd_ModeDialogKey(200);
  EXPECT_EQ(dd_Dialog.modes.sel, 0);
  ASSERT_EQ(dd_DrawModeDialog(b.data()), 1);
  const int x = DD_DLG_W - 16;  // inside the lists, right of their texts
  int top = -1, bottom = -1;
  for (int y = 0; y < DD_DLG_H; y++)
    if (a[(size_t)y * DD_DLG_W + x] != b[(size_t)y * DD_DLG_W + x]) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0) << "the selection is not drawn";
  EXPECT_GT(top, DD_DLG_H / 3);  // the mode list lies below the adapter list
  dd_ModeDialogClick(x, top + (bottom - top) * 3 / 4);
  EXPECT_EQ(dd_Dialog.modes.sel, 1);
  dd_ModeDialogClick(x, top + (bottom - top) / 4);
  EXPECT_EQ(dd_Dialog.modes.sel, 0);
  dd_ModeDialogClick(x, top + (bottom - top) * 3 / 4);
  dd_ModeDialogKey(28);  // Enter is OK
  EXPECT_FALSE(dd_Dialog.open);
  EXPECT_EQ(Stored(), "800x600x23x77");
}

}  // namespace
