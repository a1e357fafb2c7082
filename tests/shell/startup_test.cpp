// Start-up and shutdown: a failing open runs the shutdown routine, which
// closes only what was opened; the window procedure; the display-mode
// choice; a second instance; and the real program run headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "d2.h"
#include "d8_internal.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "pw.h"
#include "shp.h"
#include "sv_master.h"
#include "tb.h"
#include "test_util.h"
#include "vfs.h"

extern "C" const char* __lsan_default_suppressions();

namespace {

struct StepCase {
  int step;
  std::vector<std::string> closed;
};

std::vector<std::string> trace() {
  return std::vector<std::string>(main_CloseTrace, main_CloseTrace + main_CloseTraceCount);
}

class FailingOpen : public ::testing::TestWithParam<StepCase> {};

TEST_P(FailingOpen, ShutdownClosesOnlyWhatWasOpened) {
  setenv("ORVEK_HEADLESS", "1", 1);
  TempDir dir;
  snprintf(main_GfxPath, sizeof(main_GfxPath), "%s/", dir.path.c_str());
  snprintf(main_GamePath, sizeof(main_GamePath), "%s/", dir.path.c_str());
  main_ScreenWidth = 800;
  main_ScreenHeight = 600;
  main_ShowIntro = 0;
  main_ForcedFailure = GetParam().step;
  int ok = main_CreateWindow(nullptr, 1, 1) && main_OpenBaseServices() && main_OpenGfx(1);
  EXPECT_EQ(ok, 0);
  main_CloseEngine();
  EXPECT_EQ(trace(), GetParam().closed);
  EXPECT_EQ(err_IsOpen(), 0);
  EXPECT_EQ(m_IsOpen(), 0);
  EXPECT_EQ(vfs_root, nullptr);
  EXPECT_EQ(tb_IsOpen(), 0);
  EXPECT_EQ(pw_HasWindow(), 0);
  main_ForcedFailure = 0;
}

// The movie player closes with the base services whether or not the intro
// was shown (main_ShowIntro is 0 here).
const std::vector<std::string> kBase = {"tb_Close", "vfs_Close", "tr_shutdown", "m_Close", "err_Close",
                                        "mov_Close", "main_DestroyWindow"};
std::vector<std::string> tail(size_t from) { return {kBase.begin() + (long)from, kBase.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Steps, FailingOpen,
    ::testing::Values(StepCase{MAIN_STEP_WINDOW, {}}, StepCase{MAIN_STEP_ERR, tail(5)},
                      StepCase{MAIN_STEP_MEM, tail(4)}, StepCase{MAIN_STEP_TR, tail(3)},
                      StepCase{MAIN_STEP_VFS, tail(2)}, StepCase{MAIN_STEP_TB, tail(1)},
                      // The graphics group was entered: its close runs, and
                      // closes nothing of it, then the base services.
                      StepCase{MAIN_STEP_DISPLAY, [] {
                                 std::vector<std::string> v = {"main_CloseGfx"};
                                 v.insert(v.end(), kBase.begin(), kBase.end());
                                 return v;
                               }()},
                      // The device was made: it is shut down again.
                      StepCase{MAIN_STEP_D3, [] {
                                 std::vector<std::string> v = {"main_CloseGfx", "dd_Shutdown"};
                                 v.insert(v.end(), kBase.begin(), kBase.end());
                                 return v;
                               }()}),
    [](const auto& info) { return std::to_string(info.param.step); });

// Why the start stopped names the step that failed with what that step
// reported, not a message from before it.
TEST(StopReason, NamesTheFailedStepAndItsOwnMessage) {
  setenv("ORVEK_HEADLESS", "1", 1);
  TempDir dir;
  snprintf(main_GfxPath, sizeof(main_GfxPath), "%s/", dir.path.c_str());
  snprintf(main_GamePath, sizeof(main_GamePath), "%s/", dir.path.c_str());
  main_ScreenWidth = 800;
  main_ScreenHeight = 600;
  main_ShowIntro = 0;
  struct Case {
    int step;
    const char* reason;
  } cases[] = {
      {MAIN_STEP_DISPLAY, "main_OpenGfx(): the display device failed: main_Startup(): step"},
      {MAIN_STEP_D3, "main_OpenGfx(): the 3D engine failed: main_Startup(): step"},
      {MAIN_STEP_VFS, "main_OpenBaseServices(): the file system failed: main_Startup(): step"},
      {MAIN_STEP_D2, "main_OpenGfx(): the interface engine failed: main_Startup(): step"},
  };
  d2_TextLabelLookup = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    main_StopReason[0] = 0;
    main_ForcedFailure = c.step;
    int ok = main_CreateWindow(nullptr, 1, 1) && main_OpenBaseServices();
    if (ok) {
      err_Message("an earlier step's note");
      ok = main_OpenGfx(1);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(std::string(main_StopReason).rfind(c.reason, 0), 0u) << main_StopReason;
    main_CloseEngine();
  }
  main_ForcedFailure = 0;
  main_StopReason[0] = 0;
  // The graphics start-up gave the form loader the texts' label lookup
  // before the interface engine opened.
  EXPECT_EQ(d2_TextLabelLookup, main_LookupTextLabel);
  d2_TextLabelLookup = nullptr;
}

// The graphics options ask for a new display: the loop closes the graphics
// and opens them again at the resolution now set; when that fails the
// program ends.
TEST(ProgramLoop, ReopensTheGraphicsWhenTheMenuAsks) {
  setenv("ORVEK_HEADLESS", "1", 1);
  // The menu draws its first frames (the fade to black): the GL driver's
  // shader compiler deadlocks on the sanitizer's slow unwinding, so the
  // frames are drawn by the rasterizer that compiles nothing.
  setenv("GALLIUM_DRIVER", "softpipe", 1);
  TempDir dir;
  snprintf(main_GfxPath, sizeof(main_GfxPath), "%s/", dir.path.c_str());
  snprintf(main_GamePath, sizeof(main_GamePath), "%s/", dir.path.c_str());
  main_CurRes = 0;
  main_ShowIntro = 0;
  main_ForcedFailure = MAIN_STEP_D3;  // the device is made, the 3D engine stops the start
  ASSERT_TRUE(main_CreateWindow(nullptr, 1, 1) && main_OpenBaseServices());
  EXPECT_EQ(main_OpenGfx(1), 0);
  EXPECT_EQ(main_ScreenWidth, 800);
  main_ForcedFailure = 0;

  main_CurRes = 1;  // what the graphics options store
  main_ReopenGfx = 1;
  main_QuickStart = main_JoinFlag = 0;
  main_QuitProgram = 0;
  GameModeFlags = 0;
  main_StopReason[0] = 0;
  main_CloseTraceCount = 0;
  main_ProgramLoop();
  // The old device went, a new one was made at 1024 x 768, and a later
  // step of the start (not there yet) ended the program.
  EXPECT_EQ(trace(), (std::vector<std::string>{"main_CloseGfx", "dd_Shutdown"}));
  EXPECT_EQ(main_ScreenWidth, 1024);
  EXPECT_EQ(main_ScreenHeight, 768);
  EXPECT_EQ(main_GameViewRect.right, 1024 - 106);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_NE(main_StopReason[0], 0);
  main_CloseEngine();
  std::vector<std::string> closed = trace();
  ASSERT_FALSE(closed.empty());
  ASSERT_GE(closed.size(), 3u);
  EXPECT_EQ(closed[0], "main_CloseGfx");
  EXPECT_EQ(closed[1], "d3_Shutdown") << "the reopened 3D engine is closed at shutdown";
  EXPECT_EQ(closed[2], "dd_Shutdown") << "the reopened display is closed at shutdown";
  main_CurRes = 0;
  main_QuitProgram = 0;
}

TEST(Screenshots, CounterFollowsTheHighestNumber) {
  TempDir dir;
  snprintf(main_GfxPath, sizeof(main_GfxPath), "%s", dir.path.c_str());  // no separator at the end
  main_CountScreenshots();
  EXPECT_EQ(main_ScreenshotNumber, 0) << "no folder";
  std::string shots = dir / "gamedata/Screenshots/";
  for (const char* f : {"orvek0003.bmp", "ORVEK0010.BMP", "orvek0007.bmp", "orvekabc.bmp", "other12.bmp",
                        "orvek0020.png"})
    WriteFile(shots + f, "BM");
  std::filesystem::create_directories(shots + "orvek0050.bmp");  // a folder, not a shot
  main_CountScreenshots();
  EXPECT_EQ(main_ScreenshotNumber, 11);
  WriteFile(shots + "orvek9999.bmp", "BM");
  main_CountScreenshots();
  EXPECT_EQ(main_ScreenshotNumber, 0) << "past 9999 the numbers start again";
  WriteFile(shots + "orvek99999999999999999999.bmp", "BM");
  main_CountScreenshots();
  EXPECT_EQ(main_ScreenshotNumber, 0);
}

TEST(WindowProc, MessagesOfTheMainWindow) {
  EXPECT_EQ(main_WndProc(PW_MSG_POWER, 0, 0), 0x424D5144);  // suspend refused
  EXPECT_EQ(main_WndProc(PW_MSG_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(main_WndProc(PW_MSG_MOUSEWHEEL, 0, 0), 1);
  EXPECT_EQ(main_WndProc(PW_MSG_PAINT, 0, 0), 0);
  main_QuitProgram = 0;
  EXPECT_EQ(main_WndProc(PW_MSG_CLOSE, 0, 0), 0);
  sv_PumpMessages();
  EXPECT_EQ(main_QuitProgram, 1);
  main_QuitProgram = 0;
}

TEST(WindowProc, DeactivationPausesTheClockAndTheFrame) {
  main_GameServices = 1;
  tb_Paused = 0;
  main_WndProc(PW_MSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(main_Inactive, 1);
  EXPECT_EQ(tb_Paused.load(), 1);
  uint32_t before = tb_Ticks;
  tb_TimerTick();
  EXPECT_EQ((uint32_t)tb_Ticks, before);  // the game clock does not advance
  static volatile int sink = 0;
  sv_LoopFn loop = [] { sink = sink + 1; };
  int depth = sv_MasterDepth;
  EXPECT_EQ(MASTER(loop, MF_SET_TOWN), 1);
  EXPECT_EQ(sv_MasterDepth, depth);  // nothing registered while inactive
  main_WndProc(PW_MSG_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(main_Inactive, 0);
  EXPECT_EQ(tb_Paused.load(), 0);
  main_GameServices = 0;
}

// Alt-Tab back to a lost full-screen device: what lives in the device's
// default pool (the quad vertex buffer, the render-to-surface object) is
// released before the reset and made anew after it.
TEST(WindowProc, ActivationRebuildsTheDevicesPoolObjectsAroundTheReset) {
  setenv("ORVEK_HEADLESS", "1", 1);
  ASSERT_EQ(m_Open(1 << 16), 1);
  d8_Direct3D* d3d = d8_Create(D8_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  d8_PresentParameters pp = {};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 48;
  pp.BackBufferFormat = D8FMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.Windowed = 1;
  d8_Device* dev = nullptr;
  ASSERT_EQ(d8_CreateDevice(d3d, 0, D8DEVTYPE_HAL, nullptr, D8CREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D8_OK);
  dd_Device = dev;
  dd_PresentParams = pp;
  ASSERT_EQ(shp_CreateVertexBuffer(), 1);
  ASSERT_NE(gfx_CreateRenderToSurface(), nullptr);
  // Marks on the old objects: a new buffer starts cleared, a new object
  // outside a scene.
  uint8_t* p = nullptr;
  ASSERT_EQ(d8_VBLock(shp_VB, 0, 4, &p, 0), D8_OK);
  memset(p, 0xA5, 4);
  ASSERT_EQ(d8_VBUnlock(shp_VB), D8_OK);
  gfx_RTS->in_scene = 1;
  // The screen surface lets go of the back buffer for the reset and must
  // hold it again afterwards, or every 2D draw after Alt-Tab goes nowhere.
  gfx_Surface screen = {};
  screen.wrapped = 1;
  ASSERT_EQ(d8_GetBackBuffer(dev, 0, &screen.surface), D8_OK);
  d2_ScreenSurface = &screen;
  main_GameServices = 1;
  main_WndProc(PW_MSG_ACTIVATEAPP, 0, 0);
  dev->lost = 1;   // as the window system leaves a full-screen device
  main_WndProc(PW_MSG_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(main_Inactive, 0);
  ASSERT_NE(shp_VB, nullptr);
  ASSERT_NE(gfx_RTS, nullptr);
  ASSERT_EQ(d8_VBLock(shp_VB, 0, 4, &p, D8LOCK_READONLY), D8_OK);
  EXPECT_EQ(p[0], 0);
  d8_VBUnlock(shp_VB);
  EXPECT_EQ(gfx_RTS->in_scene, 0);
  d8_Surface* back = nullptr;
  ASSERT_EQ(d8_GetBackBuffer(dev, 0, &back), D8_OK);
  EXPECT_EQ(screen.surface, back);
  d2_ScreenSurface = nullptr;
  main_GameServices = 0;
  shp_ReleaseVertexBuffer();
  gfx_ReleaseRenderToSurface();
  // The reset made the device's debug font again: it goes with the device,
  // before the memory it lives in.
  dd_Shutdown();
  d8_DeviceRelease(dev);
  d8_Release(d3d);
  m_Close();
}

TEST(DisplayMode, ChoiceByFormatThenSizeThenNone) {
  main_ScreenWidth = 1152;
  main_ScreenHeight = 864;
  const main_DisplayMode modes[] = {
      {1024, 768, 60, 23}, {1152, 864, 60, 22}, {1152, 864, 60, 26},
      {1152, 864, 60, 24}, {1152, 864, 75, 25},
  };
  EXPECT_EQ(main_ChooseDisplayMode(5, modes), 3);  // X1R5G5B5 before A1R5G5B5 and A4R4G4B4
  EXPECT_EQ(main_ChooseDisplayMode(2, modes), 1);  // only another format of the size
  EXPECT_EQ(main_ChooseDisplayMode(1, modes), -1);
  main_ScreenWidth = 1024;
  main_ScreenHeight = 768;
  EXPECT_EQ(main_ChooseDisplayMode(5, modes), 0);
}

TEST(VersionString, TitleByLanguageFromTheBuildDate) {
  struct Case { int language; const char* date; const char* title; } cases[] = {
      {0, "Sep 18 2003", "Die Orvek - Version 1.05 - 1.081803"},
      {1, "Jan  5 2026", "Halvane - The Orvek Version 1.05 - 1.00526"},
      {2, "Dec 31 1999", "Halvane - Les Tessarine 1.05b - 1.113199"},
      {0, "Foo 1 2004", "Die Orvek - Version 1.05 - 1.12104"},  // no month name: 12
      {3, "Sep 18 2003", "unchanged"},
      {-1, "Sep 18 2003", "unchanged"},
  };
  for (const Case& c : cases) {
    char title[256] = "unchanged";
    main_FormatVersion(c.language, c.date, title, sizeof(title));
    EXPECT_STREQ(title, c.title) << c.language << " " << c.date;
  }
}

// Runs the program with the environment given; its exit code and output.
struct RunResult {
  int code;
  std::string out;
};
RunResult run_game(const std::vector<std::string>& env, const std::string& args = "") {
  int fd[2];
  if (pipe(fd) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    dup2(fd[1], 2);
    close(fd[0]);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    if (args.empty()) execl(GAME_D3D8, GAME_D3D8, (char*)nullptr);
    else execl(GAME_D3D8, GAME_D3D8, args.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof(buf))) > 0) out.append(buf, (size_t)n);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::string> sanitizer_env(const TempDir& dir) {
  std::string supp = dir / "sdl.supp";
  // The program draws frames: what the GL driver keeps past its unload at
  // exit can only be told by the drawing call it came from.
  WriteFile(supp, std::string(__lsan_default_suppressions()) + "leak:pd_Draw\n");
  // The GL driver's shader compiler allocates while it holds the unwinder's
  // lock, which the slow unwinding on malloc deadlocks on: the program draws
  // with the driver's rasterizer that compiles nothing.
  return {"TMPDIR=" + dir.path, "ORVEK_HEADLESS=1", "LSAN_OPTIONS=suppressions=" + supp,
          "ASAN_OPTIONS=fast_unwind_on_malloc=0", "GALLIUM_DRIVER=softpipe"};
}

TEST(Program, SecondInstanceEndsAtOnceWithCodeOneAndShowsNothing) {
  TempDir dir;
  setenv("TMPDIR", dir.path.c_str(), 1);
  void* mutex = nullptr;
  ASSERT_EQ(main_CreateInstanceMutex(&mutex), 0);
  RunResult second = run_game(sanitizer_env(dir));
  EXPECT_EQ(second.code, 1);
  // No window, no box, no message.
  EXPECT_EQ(second.out, "");
}

TEST(Program, RunsHeadlessOnTheDefaultSettingsAndEndsCleanly) {
  TempDir dir;
  RunResult r = run_game(sanitizer_env(dir), "DIRECTWINDOW");
  EXPECT_EQ(r.code, 0) << r.out;
  // The main menu opens and, with no display and no input, ends the
  // program by itself.
  EXPECT_NE(r.out.find("main_Menue(): no input came without a display"), std::string::npos) << r.out;
  // Nothing reports before the error handler opens, and every line says
  // what stopped in its own words.
  EXPECT_EQ(r.out.find("ERROR-Handler has not been started"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("MESSAGE: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;
}

// A day of the demo town driven by the clock alone, with the town's scene and
// figures built as for play: its computer masters make goods, send their
// carts to the market and back, and their holders' money follows the sales.
// A scripted player's faulty file stops the program before anything runs:
// the message names the file and the line, no round is played.
TEST(Program, AFaultyScriptStopsThePlayBeforeItBegins) {
  TempDir dir;
  const std::string script = dir / "player.txt";
  WriteFile(script, "# the player\n1 08:00 send 0\n1 09:00 steal 3\n");
  for (const std::string& file : {script, dir / "missing.txt"}) {
    std::vector<std::string> env = sanitizer_env(dir);
    env.push_back("ORVEK_ROUNDS=1");
    env.push_back("ORVEK_ROUNDS_CSV=" + (dir / "rounds.csv"));
    env.push_back("ORVEK_SCRIPT=" + file);
    RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
    EXPECT_EQ(r.code, 1) << r.out;
    const std::string said = file == script ? "main_ScriptLoad(): " + script + ":3: unknown verb"
                                            : "main_ScriptLoad(): " + file + " cannot be read";
    EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR-Handler has not been started"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
    EXPECT_NE(access((dir / "rounds.csv").c_str(), F_OK), 0) << "no round was played";
  }
}

TEST(Program, ARoundDrivenByTheClockShowsTheMastersAtWork) {
  TempDir dir;
  std::vector<std::string> env = sanitizer_env(dir);
  const std::string csv = dir / "rounds.csv";
  env.push_back("ORVEK_ROUNDS=1");
  env.push_back("ORVEK_ROUNDS_CSV=" + csv);
  // The clock would draw another population every run, and in about one of
  // four a second workshop stands idle for the day: the seeds are fixed so
  // that the day is the same on every machine and every run.
  env.push_back("ORVEK_SEED=1");
  env.push_back("ORVEK_LOG_DIR=" + dir.path);
  RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("main_DriveRounds(): the clock"), std::string::npos) << r.out;
  // The game's reported errors are in its error log; none of the day's
  // standing actions (the watchman, the exam check, the help texts and the
  // tips among them) is missing.
  const std::string log = ReadFile(dir / "_error.log");
  EXPECT_NE(log.find("[game_d3d8], Date: "), std::string::npos) << log;
  EXPECT_NE(log.find("Error-Handler closed."), std::string::npos) << log;
  EXPECT_EQ(log.find("not built yet"), std::string::npos) << log;
  struct Row {
    int round, master, type, holder, cash, wealth, buildings, workers, carts, stock, room, trips, bought, sold,
        jobs, busy_work, busy_off, rate;
    int arrived = 0, delivered = 0;
  };
  std::vector<Row> rows;
  std::string text = ReadFile(csv);
  ASSERT_EQ(text.rfind("round,master,type,holder,cash,", 0), 0u) << text;
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1)) {
    Row x;
    if (sscanf(text.c_str() + at + 1, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &x.round, &x.master,
               &x.type, &x.holder, &x.cash, &x.wealth, &x.buildings, &x.workers, &x.carts, &x.stock, &x.room,
               &x.trips, &x.bought, &x.sold, &x.jobs, &x.busy_work, &x.busy_off, &x.rate) == 18) {
      // The trips that arrived and the units delivered close the line.
      const size_t end = text.find('\n', at + 1);
      const size_t last = text.rfind(',', end);
      const size_t before_last = last == std::string::npos ? last : text.rfind(',', last - 1);
      if (before_last != std::string::npos && before_last > at)
        sscanf(text.c_str() + before_last + 1, "%d,%d", &x.arrived, &x.delivered);
      rows.push_back(x);
    }
  }
  std::map<int, Row> before, after;
  for (const Row& x : rows) (x.round == 0 ? before : after)[x.master] = x;
  ASSERT_FALSE(before.empty()) << text;
  // Every master of the morning is still there in the evening; one who
  // bought a building for sale during the day joins the list and starts his
  // business the next day.
  for (const auto& [slot, x] : before) ASSERT_TRUE(after.count(slot)) << "master " << slot << "\n" << text;
  // What each holder's businesses sold on the day, against what its wealth
  // did: a master may spend his takings on a new building or room the same
  // day, so his cash alone need not follow his sales.
  std::map<int, int> sold, wealth_gain;
  // A workshop may stand idle for the day (a poor holder, a full stand),
  // but the town's trade goes on.
  int workshops = 0, working = 0, with_trips = 0, buyers = 0, arriving = 0, delivering = 0;
  for (const auto& [slot, x] : after) {
    if (!before.count(slot)) continue;
    const Row& b = before[slot];
    // The market's stands sell the raw materials the recipes need: a master
    // whose store runs low buys there.
    buyers += x.bought > 0;
    EXPECT_GE(x.cash, 0) << "master " << slot;
    EXPECT_EQ(b.trips + b.sold + b.jobs, 0) << "nothing is posted before the first day";
    // The workshops of the demo town: church, bakery, smithy, tailor and
    // the tavern, whose brewery makes its drinks and meals.
    if (x.type == 7 || x.type == 8 || x.type == 18 || x.type == 21 || x.type == 22) {
      ++workshops;
      EXPECT_GE(x.carts, 1) << "master " << slot;
      working += x.jobs > 0 && x.busy_work > 0;
      with_trips += x.trips > 0;
      // Carts get to their stops and back, and sell what they carry there.
      arriving += x.arrived > 0;
      delivering += x.delivered > 0;
      sold[x.holder] += x.sold;
      wealth_gain[x.holder] = x.wealth - b.wealth;
    }
  }
  EXPECT_GE(workshops, 3) << text;
  EXPECT_GE(working, 2) << text;
  EXPECT_GE(with_trips, 2) << text;
  EXPECT_GE(arriving, 2) << "carts that never reach their stops\n" << text;
  EXPECT_GE(delivering, 2) << "carts that sell nothing at the market\n" << text;
  EXPECT_GE(buyers, 1) << "no master bought raw materials\n" << text;
  int sellers = 0, richer = 0;
  int64_t gain = 0;
  for (const auto& [holder, units] : sold)
    if (units > 0) {
      ++sellers;
      richer += wealth_gain[holder] > 0;
      gain += wealth_gain[holder];
    }
  EXPECT_GE(sellers, 2) << text;
  EXPECT_GE(richer, 2) << text;
  EXPECT_GT(gain, 0) << text;
}

// The demo town's three smithies choose their Zunft master at a round
// transition: after it one smithy's holder holds the smiths' office (31),
// and no holder of another trade does. Two rounds, as the first line of a
// round is written before its transition.
TEST(ProgramZunft, TheSmithsGetTheirZunftMasterAtARoundTransition) {
  TempDir dir;
  std::vector<std::string> env = sanitizer_env(dir);
  const std::string csv = dir / "rounds.csv";
  env.push_back("ORVEK_ROUNDS=2");
  env.push_back("ORVEK_ROUNDS_CSV=" + csv);
  env.push_back("ORVEK_SEED=1");
  RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
  const std::string text = ReadFile(csv);
  const std::string head = "round,master,type,holder,cash,wealth,buildings,workers,carts,stock,room,trips,bought,sold,"
                           "jobs,busy_work,busy_off,rate,home,credits,office,zunft,laws,rate_law,arrived,delivered\n";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  int smithies_round0 = 0, smiths_masters = 0, others = 0;
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1)) {
    int f[26];
    int n = 0;
    const char* c = text.c_str() + at + 1;
    while (n < 26 && sscanf(c, "%d", &f[n]) == 1) {
      ++n;
      c = strpbrk(c, ",\n");
      if (!c || *c == '\n') break;
      ++c;
    }
    ASSERT_EQ(n, 26) << text.substr(at + 1, 120);
    const int round = f[0], type = f[2], zunft = f[21];
    if (round == 0 && type == 18) ++smithies_round0;
    if (round == 0) {
      EXPECT_EQ(zunft, 0) << "nobody is a Zunft master before the first transition";
    }
    if (round != 2) continue;
    if (zunft == 31) {
      EXPECT_EQ(type, 18) << "the smiths' master runs a smithy";
      ++smiths_masters;
    } else if (zunft >= 30 && zunft <= 33) {
      ++others;
    }
  }
  EXPECT_GE(smithies_round0, 2) << "two smithies have computer masters\n" << text;
  EXPECT_EQ(smiths_masters, 1) << text;
  EXPECT_EQ(others, 0) << "no other trade has three workshops\n" << text;
}

// Two headless games of one seed are the same game: every clock step leaves
// the same model hash and the same shared generator, and the rounds file is
// the same to the byte (the round's weather seed came from the clock once and
// made every run another). Another seed draws another town from the start,
// so the seed does reach the generators. Two rounds, the computer masters on.
TEST(ProgramSeed, TwoHeadlessRunsOfOneSeedRepeatEveryClockStep) {
  struct Run {
    std::string rounds, hashes;
  };
  auto play = [](const char* seed, const char* rounds, const char* step) {
    TempDir dir;
    std::vector<std::string> env = sanitizer_env(dir);
    env.push_back(std::string("ORVEK_ROUNDS=") + rounds);
    env.push_back(std::string("ORVEK_ROUND_STEP=") + step);
    env.push_back("ORVEK_ROUNDS_CSV=" + (dir / "rounds.csv"));
    env.push_back("ORVEK_METHODS_CSV=" + (dir / "methods.csv"));
    env.push_back("ORVEK_HASH_LOG=" + (dir / "hashes.csv"));
    env.push_back(std::string("ORVEK_SEED=") + seed);
    RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    return Run{ReadFile(dir / "rounds.csv"), ReadFile(dir / "hashes.csv")};
  };
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  };
  // The other seed is looked at before the first day only: one short round.
  const Run first = play("1", "2", "30"), second = play("1", "2", "30"), other = play("2", "1", "60");
  const std::vector<std::string> a = lines(first.hashes), b = lines(second.hashes);
  // A line before the first day and one per half hour from the morning to
  // 23:00, in each of the two rounds.
  ASSERT_GE(a.size(), 2u * 20u) << first.hashes;
  std::vector<std::string> models;
  for (const std::string& l : a) {
    // round, game round, time, model hash, shared generator
    const size_t hash = l.find(',', l.find(',', l.find(',') + 1) + 1), seed = l.rfind(',');
    ASSERT_TRUE(hash != std::string::npos && seed > hash + 1) << l;
    models.push_back(l.substr(hash + 1, seed - hash - 1));
  }
  // The log follows the game: its hash moves with the clock and the town.
  std::sort(models.begin(), models.end());
  EXPECT_GT(std::unique(models.begin(), models.end()) - models.begin(), static_cast<long>(a.size() / 2));
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ASSERT_EQ(a[i], b[i]) << "clock step " << i;
  EXPECT_EQ(a.size(), b.size());
  ASSERT_EQ(first.rounds.rfind("round,master,type,holder,cash,", 0), 0u) << first.rounds;
  EXPECT_GT(lines(first.rounds).size(), 10u) << first.rounds;
  EXPECT_EQ(first.rounds, second.rounds);
  const std::vector<std::string> c = lines(other.hashes);
  ASSERT_FALSE(c.empty());
  EXPECT_NE(a[0], c[0]) << "seed 2 draws the same town as seed 1";
}

// One line of the rounds file, by the names of its head line.
using RoundRow = std::map<std::string, long>;
std::vector<RoundRow> read_rounds(const std::string& text) {
  std::vector<RoundRow> rows;
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> cells;
    for (size_t c = at; c <= end;) {
      size_t comma = text.find(',', c);
      if (comma == std::string::npos || comma > end) comma = end;
      cells.push_back(text.substr(c, comma - c));
      c = comma + 1;
    }
    if (names.empty()) {
      names = cells;
    } else if (cells.size() == names.size()) {
      RoundRow r;
      for (size_t i = 0; i < cells.size(); ++i) r[names[i]] = strtol(cells[i].c_str(), nullptr, 10);
      rows.push_back(r);
    }
    at = end + 1;
  }
  return rows;
}

// Twenty days of the demo town, once with its computer masters at work and
// once with them switched off. The pair takes about two minutes under the
// sanitizers, too long for every run: it runs when ORVEK_LONG_TESTS=1 asks
// for it.
TEST(Program, TwentyRoundsOfTheMastersAgainstATownWithoutThem) {
  const char* want = getenv("ORVEK_LONG_TESTS");
  if (!want || strcmp(want, "1") != 0) GTEST_SKIP() << "twenty rounds twice: set ORVEK_LONG_TESTS=1";
  constexpr int ROUNDS = 20;
  auto play = [](bool ai, const TempDir& dir) {
    std::vector<std::string> env = sanitizer_env(dir);
    env.push_back("ORVEK_ROUNDS=" + std::to_string(ROUNDS));
    env.push_back("ORVEK_ROUNDS_CSV=" + (dir / "rounds.csv"));
    env.push_back("ORVEK_METHODS_CSV=" + (dir / "methods.csv"));
    env.push_back("ORVEK_SEED=1");
    if (!ai) env.push_back("ORVEK_NO_AI=1");
    RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    return read_rounds(ReadFile(dir / "rounds.csv"));
  };
  TempDir with_dir, without_dir;
  const std::vector<RoundRow> with = play(true, with_dir), without = play(false, without_dir);
  ASSERT_FALSE(with.empty());
  ASSERT_FALSE(without.empty());
  // The workshops of the demo town (church, bakery, smithy, tailor, tavern)
  // and the masters that ran one from the first day.
  auto workshop = [](const RoundRow& r) {
    const long t = r.at("type");
    return t == 7 || t == 8 || t == 18 || t == 21 || t == 22;
  };
  std::map<long, std::vector<const RoundRow*>> by_master;
  for (const RoundRow& r : with) by_master[r.at("master")].push_back(&r);
  std::vector<long> first_day;
  for (const RoundRow& r : with)
    if (r.at("round") == 0 && workshop(r)) first_day.push_back(r.at("master"));
  ASSERT_GE(first_day.size(), 4u);
  // A line per round for every master that was there from the start.
  for (long m : first_day) {
    std::vector<long> rounds;
    for (const RoundRow* r : by_master[m]) rounds.push_back(r->at("round"));
    EXPECT_EQ(rounds.size(), static_cast<size_t>(ROUNDS + 1)) << "master " << m;
  }
  long busy_work = 0, busy_off = 0;
  int rounds_with_arrivals = 0;
  for (int round = 1; round <= ROUNDS; ++round) {
    long arrived = 0;
    for (const RoundRow& r : with)
      if (r.at("round") == round && workshop(r)) {
        busy_work += r.at("busy_work");
        busy_off += r.at("busy_off");
        arrived += r.at("arrived");
      }
    rounds_with_arrivals += arrived > 0;
  }
  EXPECT_GT(busy_work, busy_off) << "the workshops work in their working hours";
  EXPECT_GE(rounds_with_arrivals, ROUNDS * 3 / 4) << "carts travel round after round";
  for (auto& [m, rows] : by_master) {
    // Nobody's cash stays below nought from one day to the next.
    for (size_t i = 1; i < rows.size(); ++i)
      EXPECT_FALSE(rows[i - 1]->at("cash") < 0 && rows[i]->at("cash") < 0) << "master " << m << " round " << rows[i]->at("round");
  }
  // A store that is full every day sells nothing; one empty every day
  // makes nothing. Judged for the workshops run from the first day: one
  // built during the days starts with an empty store and has only a few
  // rows. A store without any goods (0 of 0) is empty too.
  for (long m : first_day) {
    int full = 0, empty = 0, days = 0;
    for (const RoundRow* r : by_master[m]) {
      if (r->at("round") == 0) continue;
      ++days;
      full += r->at("room") > 0 && r->at("stock") >= r->at("room");
      empty += r->at("stock") == 0;
    }
    EXPECT_LT(full, days) << "master " << m;
    EXPECT_LT(empty, days) << "master " << m;
  }
  // Each bank's rate comes within 3 of its law and stays there. The
  // council may move the law by more than that in one day, and a bank
  // moves its rate once a day: then the rate comes back a step a day.
  int banks = 0;
  for (auto& [m, rows] : by_master) {
    if (rows[0]->at("type") != 5) continue;
    ++banks;
    bool reached = false, moved = false;
    long last_gap = 0, last_law = 0;
    for (const RoundRow* r : rows) {
      moved = moved || r->at("rate") != rows[0]->at("rate");
      if (r->at("round") == 0) continue;
      const long gap = std::abs(r->at("rate") - r->at("rate_law"));
      const bool near = gap <= 3;
      if (reached && !near) {
        EXPECT_TRUE(r->at("rate_law") != last_law || gap < last_gap)
            << "bank " << m << " round " << r->at("round") << ": rate " << r->at("rate") << ", law "
            << r->at("rate_law");
      }
      reached = reached || near;
      last_gap = gap;
      last_law = r->at("rate_law");
    }
    EXPECT_TRUE(reached) << "bank " << m;
    if (rows[0]->at("round") == 0) {
      EXPECT_TRUE(moved) << "bank " << m << " keeps its first rate";
    }
  }
  EXPECT_GT(banks, 0);
  // The workshops' holders end richer than the same holders in a town
  // whose masters do nothing.
  auto wealth = [&](const std::vector<RoundRow>& rows) {
    std::map<long, long> by_holder;
    for (const RoundRow& r : rows)
      if (r.at("round") == ROUNDS && workshop(r) &&
          std::find(first_day.begin(), first_day.end(), r.at("master")) != first_day.end())
        by_holder[r.at("holder")] = r.at("wealth");
    long sum = 0;
    for (auto& [h, w] : by_holder) sum += w;
    return sum;
  };
  EXPECT_GT(wealth(with), wealth(without));
  // The trading post's carts go out and come back in some rounds (when the
  // neighbour town trades the goods its post offers).
  bool post_traded = false;
  for (const RoundRow& r : with) post_traded |= r.at("type") == 9 && r.at("trips") > 0 && r.at("arrived") > 0;
  EXPECT_TRUE(post_traded) << "the trading post never traded";
  // The holders invest, borrow and move into family houses, and the
  // council's seats and the laws change.
  std::map<long, const RoundRow*> first, last;
  for (const RoundRow& r : with) {
    if (!first.count(r.at("holder"))) first[r.at("holder")] = &r;
    last[r.at("holder")] = &r;
  }
  bool more_buildings = false, better_home = false, seat_changed = false, borrowed = false;
  for (auto& [h, r0] : first) {
    const RoundRow* r1 = last[h];
    more_buildings |= r1->at("buildings") > r0->at("buildings");
    const long home = r1->at("home");
    better_home |= home != r0->at("home") && home >= 4 && home <= 7;
    seat_changed |= r1->at("office") != r0->at("office");
  }
  for (const RoundRow& r : with) borrowed |= r.at("credits") > 0;
  EXPECT_TRUE(more_buildings) << "no holder built or bought a building";
  EXPECT_TRUE(better_home) << "no holder moved into a family house";
  EXPECT_TRUE(borrowed) << "no holder ever had a credit";
  EXPECT_TRUE(seat_changed) << "no seat changed hands";
  EXPECT_GT(with.back().at("laws"), 0) << "no law changed";
}

}  // namespace

namespace {

// The pictures in the screenshot folder of the demo tree.
std::vector<std::string> screenshots() {
  std::vector<std::string> out;
  std::error_code ec;
  const std::string dir = std::string(ORVEK_DATA_TREE) + "/gamedata/Screenshots";
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".bmp") out.push_back(e.path().string());
  return out;
}

TEST(Program, AHeadlessQuickStartReachesTheTownWithItsHud) {
  TempDir dir;
  const std::vector<std::string> before = screenshots();
  std::vector<std::string> env = sanitizer_env(dir);
  RunResult r = run_game(env, "QUICKSTART NO_ROUNDINFO");
  EXPECT_EQ(r.code, 0) << r.out;
  // The session ran into the town phase and ended there for want of input.
  EXPECT_NE(r.out.find("lc_HandleStadt(): no input came without a display"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR: AddressSanitizer"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("LeakSanitizer"), std::string::npos) << r.out;

  std::string shot;
  for (const std::string& s : screenshots())
    if (std::find(before.begin(), before.end(), s) == before.end()) shot = s;
  ASSERT_FALSE(shot.empty()) << "the town phase kept no screenshot";
  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(1024), 1);
  }
  d8x_Image got;
  ASSERT_EQ(d8x_ReadImageFile(shot.c_str(), &got), 1) << shot;
  std::filesystem::remove(shot);
  // The first frames of round one. A new game draws its population and the
  // day's weather afresh, so the view into the town differs from run to run
  // (the player's workshop, rain or not); the HUD around it does not: the
  // quick start's name, the date, the action points, the crest, the
  // compass and the money. The clock's hands and the frame counter move.
  const std::string golden = std::string(SHELL_GOLDEN_DIR) + "/quickstart_town.png";
  d8x_WritePNG("quickstart_town.png", got.pixels, got.width, got.height);
  if (getenv("UI_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_WritePNG(golden.c_str(), got.pixels, got.width, got.height), 1);
  }
  d8x_Image want;
  ASSERT_EQ(d8x_ReadImageFile(golden.c_str(), &want), 1) << "missing golden; run with UI_UPDATE_GOLDEN=1";
  ASSERT_EQ(want.width, 800u);
  ASSERT_EQ(got.width, 800u);
  ASSERT_EQ(want.height, got.height);
  struct Box {
    const char* what;
    int x0, y0, x1, y1;
  } hud[] = {{"top bar", 60, 0, 656, 56}, {"crest and compass", 690, 80, 800, 470}, {"money", 640, 470, 800, 566}};
  // The event bar's strip below the money is left out: its buttons come
  // with the messages of the day.
  auto px = [&](const d8x_Image& im, int x, int y) { return im.pixels[y * (int)im.width + x]; };
  for (const Box& b : hud) {
    int bad = 0, all = 0;
    for (int y = b.y0; y < b.y1; y++)
      for (int x = b.x0; x < b.x1; x++, all++) {
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8)
          d = std::max(d, std::abs((int)((px(want, x, y) >> sh) & 255) - (int)((px(got, x, y) >> sh) & 255)));
        if (d > 8) bad++;
      }
    EXPECT_LE(bad, all / 100) << b.what;
  }
  // The view itself shows the town: sky above, houses and ground below.
  auto mean = [&](int y0, int y1) {
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < 680; x += 4, count++) {
        uint32_t p = px(got, x, y);
        sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3.0;
      }
    return sum / count;
  };
  int distinct = 0;
  std::vector<uint32_t> seen;
  for (int y = 60; y < 600 && distinct < 200; y += 3)
    for (int x = 0; x < 680 && distinct < 200; x += 3) {
      uint32_t p = px(got, x, y) & 0xF0F0F0;
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
        seen.push_back(p);
        distinct++;
      }
    }
  EXPECT_GT(mean(60, 150), mean(300, 600)) << "the sky is brighter than the town at dawn";
  EXPECT_GE(distinct, 50) << "the view shows more than a plain fill";
  d8x_FreeImage(&got);
  d8x_FreeImage(&want);
  if (!mem_was_open) m_Close();
}

}  // namespace
