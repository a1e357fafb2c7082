// The screenshot key on the headless device: the frame without the status
// text goes into the next numbered file, and a file that cannot be written
// is reported without the success text.
#include <filesystem>
#include <string>
#include <vector>

#include "d8x.h"
#include "di.h"
#include "hk.h"
#include "io.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "ui_frame.h"
#include "ui_test_util.h"

namespace {

std::string g_folder;
int g_next;
int g_frames;
std::string g_line_in_frame;

int FramePass(ui_LoopFn loop, uint32_t) {
  EXPECT_EQ(loop, nullptr);
  g_frames++;
  g_line_in_frame = sv_StatusLine;
  // The frame runs the keys too, with this frame's S still pressed.
  hk_HandleMiscKeys();
  return 1;
}
int NextPath(char* out, int size) {
  if (g_folder.empty()) return 0;
  return snprintf(out, (size_t)size, "%s\\GameData\\Screenshots\\orvek%04i.bmp", g_folder.c_str(), g_next++) < size;
}

class ScreenshotTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    saved_frame = ui_Frame;
    saved_view = hk_View;
    ui_Frame.master = FramePass;
    ui_Frame.flags = nullptr;
    ui_Frame.screenshot_path = NextPath;
    hk_View.entry_pending = [] { return 0; };
    g_folder = dir.path;
    g_next = 7;
    g_frames = 0;
    di_Key = 0;
  }
  void TearDown() override {
    ui_Frame = saved_frame;
    hk_View = saved_view;
    di_Key = 0;
    UiFixture::TearDown();
  }
  ui_FrameHooks saved_frame;
  hk_ViewHooks saved_view;
};

TEST_F(ScreenshotTest, TheSKeyWritesTheFrameIntoTheNextFile) {
  Clear(0xFF336699u);
  d8_Rect box = {100, 50, 140, 90};
  d8_Clear(dd_Device, 1, &box, D8CLEAR_TARGET, 0xFFFF8000u, 1, 0);
  sv_SetStatusLine(io_Literal("Der Karren ist angekommen."));
  di_Key = HK_KEY_S;
  hk_HandleMiscKeys();
  EXPECT_EQ(g_frames, 1) << "one shot, not one more from inside its frame";
  EXPECT_EQ(g_line_in_frame, "") << "the shot's frame shows no status text";
  EXPECT_STREQ(sv_StatusLine, "Screenshot gespeichert...");
  const std::string file = dir / "GameData/Screenshots/orvek0007.bmp";
  ASSERT_TRUE(std::filesystem::exists(file)) << "the folder is made on the first shot";
  d8x_Image img;
  ASSERT_EQ(d8x_ReadImageFile(file.c_str(), &img), 1);
  EXPECT_EQ(img.width, (uint32_t)SW);
  EXPECT_EQ(img.height, (uint32_t)SH);
  EXPECT_EQ(img.bits, 24);
  EXPECT_EQ(img.pixels[10 * SW + 10] & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(img.pixels[70 * SW + 120] & 0xFFFFFF, 0xFF8000u);
  d8x_FreeImage(&img);
  // The next shot takes the next number and leaves the first alone.
  EXPECT_EQ(hk_Screenshot(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "GameData/Screenshots/orvek0008.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "GameData/Screenshots/orvek0009.bmp"));
  EXPECT_TRUE(std::filesystem::exists(file));
  // Other keys take none.
  di_Key = HK_KEY_Q + 1;
  hk_HandleMiscKeys();
  EXPECT_EQ(g_frames, 2);
  // S held past the repeat time comes back as the frame's key: no second
  // picture from the same press.
  di_Key = HK_KEY_S;
  di_KeyRepeated = 1;
  hk_HandleMiscKeys();
  di_KeyRepeated = 0;
  EXPECT_EQ(g_frames, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "GameData/Screenshots/orvek0009.bmp"));
}

TEST_F(ScreenshotTest, AShotThatCannotBeWrittenSaysSoAndLeavesNoFile) {
  // A plain file where the folder should be.
  WriteFile(dir / "GameData", "not a folder");
  EXPECT_EQ(hk_Screenshot(), 0);
  EXPECT_STRNE(sv_StatusLine, "Screenshot gespeichert...");
  EXPECT_NE(sv_StatusLine[0], 0) << "the player is told";
  EXPECT_NE(std::string(err_LastMessage()).find("hk_Screenshot()"), std::string::npos) << err_LastMessage();
  // No number left: the same.
  g_folder.clear();
  sv_StatusLine[0] = 0;
  EXPECT_EQ(hk_Screenshot(), 0);
  EXPECT_STRNE(sv_StatusLine, "Screenshot gespeichert...");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) left.push_back(e.path().string());
  EXPECT_EQ(left.size(), 1u) << "only the blocking file";
}

}  // namespace
