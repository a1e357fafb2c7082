// The loops the frame step opens from its keys, run on the real frame step
// and its loop stack with the demo forms: the advance-game loop (End), ended
// by a key or by the day's end, the chat console of a network game and the
// quick-chat line beside it. A session and a town phase of the same shape as
// the game's hold the days: the town loop registers as the town loop does.
#include <SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm.h"
#include "cut_exec.h"
#include "cut_round.h"
#include "cut_theatre.h"
#include "cut_types.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "main.h"
#include "main_devkeys.h"
#include "main_later.h"
#include "main_session.h"
#include "sv_box.h"
#include "sv_chat.h"
#include "sv_master.h"
#include "frame_test_util.h"
#include "ui_test_util.h"

namespace {

int g_town;      // the town phase runs
int g_network;   // the game is a network game
sv_LoopFn session() { return reinterpret_cast<sv_LoopFn>(main_RunGame); }

// An open form whose name holds the text, 0 none.
int FormOpen(const char* part) {
  for (int f = 1; f < D2_MAX_FORMS; f++)
    if (d2_Forms[f].in_use && strcasestr(d2_Forms[f].name, part)) return f;
  return 0;
}
// The town phase as the game's: its loop registered under the town loop's
// function, running until the frame step ends it.
int g_town_frames;
void town_phase(std::function<void()> each = nullptr) {
  g_town = 1;
  g_town_frames = 0;
  while (MASTER(lc_HandleStadt, MF_SET_TOWN)) {
    g_town_frames++;
    if (each) each();
  }
  g_town = 0;
  MASTER(nullptr, MF_SET_TOWN);
}

class FrameLoops : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    d2_ClickSound = nullptr;
    InstallDuties(20000);
    // What these loops need of the frame: the town phase, the game hour and
    // the network flag, the real advance loop, round-end question, chat
    // console and quick chat.
    sv_Duties.town_phase = [] { return g_town; };
    sv_Duties.network_game = [] { return g_network; };
    sv_Duties.single_player = [] { return g_network ? 0 : 1; };
    sv_Duties.game_hour = [] { return (int)gm_Now.hour; };
    sv_Duties.advance_game = sv_AdvanceGame;
    sv_Duties.round_end_question = [] { sv_QuestionBox(129, 196); };
    sv_Duties.chat_console = sv_ChatConsole;
    sv_Duties.quick_chat = sv_QuickChat;
    sv_ResetMasterStack();
    g_town = g_network = 0;
    g_frame = 0;
    g_ticks_per_frame = 1;
    cm_GameSpeed = 100;
    cm_ChatTime = 0;
    cm_ChatText[0] = 0;
    gm_Now = {1, 6, 0, 0};
  }
  void TearDown() override {
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    sv_ResetMasterStack();
    sv_RoundEndRequest = 0;
    sv_MasterFlags = 0;
    di_Shutdown();
    UiFixture::TearDown();
  }
  // Every frame the clock goes on, 2 minutes at play speed and 30 while
  // the game is advanced, up to the day's last minute; then the script.
  void Script(std::function<void(int)> user) {
    g_script = [user](int f) {
      int step = cm_GameSpeed > 100 ? 30 : 2;
      if (gm_Now.hour * 60 + gm_Now.minute + step < 24 * 60) gm_AddTime(&gm_Now, 0, step, 0);
      if (getenv("FL_DEBUG"))
        fprintf(stderr, "f%d %d %02d:%02d depth %d leave %d adv %d town %d req %d\n", f, gm_Now.round, gm_Now.hour,
                gm_Now.minute, sv_MasterDepth, sv_MasterLeave, sv_AdvanceActive, g_town, sv_RoundEndRequest);
      if (user) user(f);
    };
  }
  // A session of days: each starts at 06:00 with a town phase that the frame
  // step ends. The hour at which each town phase ended.
  std::vector<int> PlayDays(int days) {
    std::vector<int> ended;
    while (MASTER(session(), MF_SET_ROUND_LOOP)) {
      if ((int)ended.size() >= days) {
        if (sv_MasterLeave == 0) sv_MasterLeave = 1;
        continue;
      }
      gm_Now.round++;
      gm_Now.hour = 6;
      gm_Now.minute = 0;
      sv_RoundEndRequest = 0;
      sv_MasterFlags = 0;
      town_phase();
      ended.push_back(gm_Now.hour);
    }
    return ended;
  }
};

// End starts the advance and a second End stops it; the town phase goes on
// to the day's end, and the next day, advanced by End to its end, runs whole
// too. (Nobody answers the round-end question: it closes by itself.)
TEST_F(FrameLoops, EndTwiceInARowAndBothDaysRunWhole) {
  int presses = 0, stopped_at = -1;
  std::vector<int> advanced;  // the rounds in which the advance loop ran
  auto press = [&](int f) {
    presses++;
    Key(SDL_SCANCODE_END, true);
    (void)f;
  };
  int release_at = -1;
  Script([&](int f) {
    if (f == release_at) Key(SDL_SCANCODE_END, false);
    if (g_town && !sv_AdvanceActive && gm_Now.hour >= 8 && gm_Now.hour < 12 &&
        (advanced.empty() || advanced.back() != gm_Now.round) && release_at < f) {
      press(f);
      release_at = f + 1;
    }
    if (sv_AdvanceActive && (advanced.empty() || advanced.back() != gm_Now.round)) advanced.push_back(gm_Now.round);
    // On the first day End again stops the advance at noon.
    if (gm_Now.round == 2 && sv_AdvanceActive && gm_Now.hour >= 12 && stopped_at < 0) {
      stopped_at = gm_Now.hour;
      press(f);
      release_at = f + 1;
    }
  });
  std::vector<int> ended = PlayDays(2);
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(stopped_at, 12);
  EXPECT_EQ(advanced, (std::vector<int>{2, 3})) << "End advanced the game on both days";
  EXPECT_EQ(ended, (std::vector<int>{23, 23})) << "each day's town phase runs to its end";
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(sv_AdvanceActive, 0);
  EXPECT_EQ(cm_GameSpeed, 100) << "the speed before the advance comes back";
  EXPECT_LT(g_frame, 20000);
}

TEST_F(FrameLoops, AKeyEndsTheAdvanceAndTheTownPhaseGoesOn) {
  int stopped_at = -1, advance_frames = 0;
  Script([&](int f) {
    if (f == 10) Key(SDL_SCANCODE_END, true);
    if (f == 11) Key(SDL_SCANCODE_END, false);
    if (sv_AdvanceActive) advance_frames++;
    // Any key ends the advance, the town phase stays.
    if (gm_Now.hour >= 12 && sv_AdvanceActive && stopped_at < 0) {
      stopped_at = gm_Now.hour;
      Key(SDL_SCANCODE_Q, true);
    }
    if (stopped_at >= 0 && !sv_AdvanceActive) Key(SDL_SCANCODE_Q, false);
  });
  std::vector<int> ended = PlayDays(1);
  EXPECT_EQ(stopped_at, 12);
  EXPECT_GT(advance_frames, 5);
  EXPECT_EQ(ended, (std::vector<int>{23})) << "the town phase went on after the advance";
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(cm_GameSpeed, 100);
}

// The round screens on the scroll, confirmed by Enter, leave the loop stack
// as they found it: the day's end then unwinds the town phase alone, and the
// balance sheet after it waits for its own Enter instead of ending at once
// (which ended the session at every day's end).
TEST_F(FrameLoops, TheRoundScreensLeaveNoLoopForTheDaysEndToUnwind) {
  PlayerRecord& me = gm_Players[0];
  const PlayerRecord saved = me;
  me.Slot = 0;
  me.PlayerID = 1;
  me.Alive = 1;
  int enters = 0;
  Script([&](int) {
    // Enter for every scroll, pressed and released over two frames.
    static int down;
    if (down) {
      Key(SDL_SCANCODE_RETURN, false);
      down = 0;
    } else if (FormOpen("scroll_perga")) {
      Key(SDL_SCANCODE_RETURN, true);
      down = 1;
      enters++;
    }
  });
  std::vector<int> info, balance, ended;
  while (MASTER(session(), MF_SET_ROUND_LOOP)) {
    if (ended.size() >= 2) {
      if (sv_MasterLeave == 0) sv_MasterLeave = 1;
      continue;
    }
    gm_Now.round++;
    gm_Now.hour = 6;
    gm_Now.minute = 0;
    sv_RoundEndRequest = 0;
    sv_MasterFlags = 0;
    const int depth = sv_MasterDepth;
    info.push_back(main_RoundInfoScreen(0, 4));
    EXPECT_EQ(sv_MasterDepth, depth) << "the round information left its loop";
    town_phase();
    ended.push_back(gm_Now.hour);
    EXPECT_EQ(sv_MasterLeave, 0) << "the day's end unwound no more than the town";
    balance.push_back(main_BalanceScreen(0));
    EXPECT_EQ(sv_MasterDepth, depth) << "the balance sheet left its loop";
  }
  me = saved;
  EXPECT_EQ(info, (std::vector<int>{1, 1}));
  EXPECT_EQ(ended, (std::vector<int>{23, 23}));
  EXPECT_EQ(balance, (std::vector<int>{1, 1})) << "each balance sheet waited for its Enter";
  EXPECT_EQ(enters, 4);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_LT(g_frame, 20000);
}

// A cutscene played from the town (the theatre's local entry) waits through
// the frame step; afterwards its loop has left the stack and the town phase
// runs on to the day's end instead of ending at its next frame.
int g_cut_frames;
int WaitingScene(CutsceneEntry*) {
  const int before = g_frame;
  cut_WaitMs(300);
  g_cut_frames = g_frame - before;
  return 1;
}
TEST_F(FrameLoops, ACutscenePlayedFromTheTownLeavesTheLoopStackAsItFoundIt) {
  ASSERT_EQ(cut_InitTypes(), 1);
  const CutsceneTypeOps keep = cut_TypeTable[CUT_TEST];
  cut_SetType(CUT_TEST, WaitingScene, nullptr, nullptr, nullptr, 0);
  const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(me, GM_NO_SLOT);
  main_CurPlayer = me;
  g_ticks_per_frame = 8;
  int played = -1, depth_before = -1, depth_after = -1, hour_after = -1;
  bool started = false;  // the scene's own frames run this script too
  Script([&](int) {
    if (!g_town || started || gm_Now.hour < 9) return;
    started = true;
    depth_before = sv_MasterDepth;
    played = cut_PlayTheatre(CUT_TEST);
    depth_after = sv_MasterDepth;
    hour_after = gm_Now.hour;
  });
  std::vector<int> ended = PlayDays(1);
  cut_TypeTable[CUT_TEST] = keep;
  main_CurPlayer = -1;
  EXPECT_EQ(played, 1);
  EXPECT_GT(g_cut_frames, 1) << "the scene waited through frames";
  EXPECT_EQ(depth_after, depth_before) << "the cutscene's loop left the stack";
  EXPECT_EQ(hour_after, 9);
  EXPECT_EQ(ended, (std::vector<int>{23})) << "the town phase went on after the cutscene";
  EXPECT_EQ(sv_MasterDepth, 0);
}

// The chat console leaves its loop by Escape or Enter and the town phase
// goes on; while it is the top loop the quick-chat line stays hidden, and
// a line that arrives in the town phase shows.
TEST_F(FrameLoops, TheChatConsoleClosesIntoTheTownPhaseAndHidesTheQuickChat) {
  g_network = 1;
  for (SDL_Scancode closer : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}) {
    SCOPED_TRACE(closer);
    sv_ResetMasterStack();
    g_frame = 0;
    int console_seen = 0, quick_in_console = 0, quick_before = 0, console_frames = 0;
    Script([&](int f) {
      if (f == 3) {
        snprintf(cm_ChatText, CM_CHAT_TEXT, "%s", "Guten Tag");
        cm_ChatTime = (uint32_t)tb_Ticks;
      }
      if (f == 8) quick_before = sv_QuickChatShown();
      if (f == 10) Key(SDL_SCANCODE_RETURN, true);
      if (f == 11) Key(SDL_SCANCODE_RETURN, false);
      if (FormOpen("chatconsole")) {
        console_seen = 1;
        console_frames++;
        // A line arriving while the console is open is not shown beside it.
        cm_ChatTime = (uint32_t)tb_Ticks;
        if (console_frames > 3) quick_in_console |= sv_QuickChatShown();
        if (console_frames == 10) Key(closer, true);
        if (console_frames == 11) Key(closer, false);
      }
      if (f == 80 && sv_MasterLeave == 0) sv_MasterLeave = 1;  // the town phase ends here
    });
    town_phase();
    EXPECT_TRUE(quick_before) << "a fresh line shows in the town phase";
    EXPECT_TRUE(console_seen);
    EXPECT_FALSE(quick_in_console);
    EXPECT_FALSE(FormOpen("chatconsole"));
    EXPECT_GE(g_town_frames, 60) << "the town phase went on after the console";
    EXPECT_EQ(sv_MasterDepth, 0);
  }
  cm_ChatTime = 0;
  sv_QuickChat();
}

}  // namespace
