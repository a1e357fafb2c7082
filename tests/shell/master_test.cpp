// The frame step: the loop stack, the leave counter and unwinding, the order
// of the frame's duties, the network step's rate and the deferred work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "menu.h"
#include "sv_master.h"
#include "tb.h"

namespace {

std::vector<std::string> g_calls;
// Each loop function stores a different number, so no two bodies are identical. A linker that
// folds identical code could otherwise give them one address, and the tests tell loops apart by
// address alone.
volatile int g_sink;
void loop_a() { g_sink = 1; }
void loop_b() { g_sink = 2; }
void loop_c() { g_sink = 3; }
void loop_d() { g_sink = 4; }
void loop_e() { g_sink = 5; }
void loop_f() { g_sink = 6; }
// Serves only as an identity for the loop stack; the tests never call through the converted
// pointer.
sv_LoopFn session() { return reinterpret_cast<sv_LoopFn>(main_RunGame); }

// What the queries answer.
struct State {
  // The query duties read these fields at call time, so a test can change an answer between two
  // MASTER calls without installing anything again.
  int inactive = 0, town = 0, loc = 0, end = 0, single = 1, network = 0, tutorial = 0, dies = 0;
  int32_t place = -1;
  int roomloc = 0, hud = 0, rdrag = 0, hour = -1, round_over = 0, mission = 0, ctrl = 0, alt = 0;
  int key = 0, blocked = 0;
} q;

// The value of tb_Ticks at each net_flush, from which the spacing of the network steps is
// computed.
std::vector<uint32_t> g_net_ticks;
std::vector<std::string> g_saves;
int g_questions;

// #name turns the member's name into the logged text, so an entry in g_calls is spelled exactly
// like the duty it stands for.
#define REC(name) sv_Duties.name = [] { g_calls.push_back(#name); }
#define REC_I(name) sv_Duties.name = [] { g_calls.push_back(#name); return 1; }
// The argument is dropped: the log shows that a duty ran and when, but not with which value.
#define REC_U(name, T) sv_Duties.name = [](T) { g_calls.push_back(#name); }

void install_recorders() {
  // Must come before the replacements, since it overwrites the whole table. Duties not replaced
  // below keep their default.
  sv_Duties = sv_DefaultDuties;
  sv_Duties.window_inactive = [] { return q.inactive; };
  sv_Duties.town_phase = [] { return q.town; };
  sv_Duties.location_change = [] { return q.loc; };
  sv_Duties.end_session = [] { return q.end; };
  sv_Duties.single_player = [] { return q.single; };
  sv_Duties.network_game = [] { return q.network; };
  sv_Duties.tutorial = [] { return q.tutorial; };
  sv_Duties.player_dies = [] { return q.dies; };
  sv_Duties.current_place = [] { return q.place; };
  sv_Duties.has_room_or_location = [] { return q.roomloc; };
  sv_Duties.has_hud = [] { return q.hud; };
  sv_Duties.right_drag = [] { return q.rdrag; };
  sv_Duties.game_hour = [] { return q.hour; };
  sv_Duties.round_over = [] { return q.round_over; };
  sv_Duties.mission_active = [] { return q.mission; };
  sv_Duties.left_ctrl = [] { return q.ctrl; };
  sv_Duties.left_alt = [] { return q.alt; };
  sv_Duties.key = [] { return q.key; };
  sv_Duties.info_text_blocked = [] { return q.blocked; };
  REC_I(pump);
  REC(next_input_event);
  REC(clear_input);
  REC(death_unwind);
  REC(update_pointer);
  REC_U(view_input, uint32_t);
  REC(event_bar_hover);
  REC(frame_actions);
  REC(post_clock);
  REC(cutscene_dispatch);
  // Written out instead of using REC_I because it also notes the tick of the call.
  sv_Duties.net_flush = [] {
    g_calls.push_back("net_flush");
    g_net_ticks.push_back(tb_Ticks);
    return 1;
  };
  REC_I(net_receive);
  REC_I(net_exec);
  REC(scripts);
  REC(daylight);
  REC(mark_quadtree);
  REC(effects_update);
  REC(render);
  REC(room_characters);
  REC_U(room_scripts, int32_t);
  REC_U(player_bar, int32_t);
  REC_U(set_figure_place, int32_t);
  REC(ch_fold);
  REC(ch_update);
  REC(ch_apply);
  REC_U(hour_weather, int);
  REC(sound_weather);
  REC(sound_ambience);
  REC(sound_queue);
  REC(sound_music);
  REC(thunder);
  REC(cutscene_rain);
  REC_U(selection_rect, int);
  REC(sound3d_update);
  REC(water_sound_update);
  REC(samples_update);
  REC(hover_gates);
  REC_U(reset_hover, int);
  REC(handle_objects);
  REC(character_clicks);
  REC(tooltip);
  REC_U(draw, uint32_t);
  REC(update_fades);
  REC(developer);
  REC(test_combat_keys);
  REC(read_mouse);
  REC_U(screen_centre, uint32_t);
  REC_U(present, uint32_t);
  REC(options_menu);
  REC(quick_chat);
  REC(chat_console);
  REC(advance_game);
  REC(pause);
  REC(misc_keys);
  REC(function_keys);
  REC(hud_buttons);
  sv_Duties.round_end_question = [] {
    g_calls.push_back("round_end_question");
    g_questions++;
  };
  REC_U(mission_check, uint32_t);
  sv_Duties.save = [](const char* key, const char* name) {
    g_calls.push_back("save");
    g_saves.push_back(std::string(key) + "|" + name);
  };
  REC_U(sync, uint32_t);
}

// The loop stack, the counters and the duty table are globals shared by all tests, so each test
// starts by putting them into a known state. tb_Ticks is not reset here, which is why tests
// compare tick differences and not absolute ticks.
struct Master : ::testing::Test {
  void SetUp() override {
    q = State{};
    g_calls.clear();
    g_net_ticks.clear();
    g_saves.clear();
    g_questions = 0;
    install_recorders();
    sv_ResetMasterStack();
    sv_MainViewLevel = 0;
    sv_SkipDraw = 0;
    sv_NextNetStep = 0;
    sv_RoundEndRequest = 0;
    sv_PendingSaveName[0] = 0;
    sv_SyncCountdown = 0;
    sv_LastWeatherHour = -1;
    main_Hotkeys = main_TestCombat = main_GodMode = 0;
    main_SfxOn = main_MusicOn = 0;
    main_WeatherOn = 0;
    GameModeFlags = 0;
  }
  void TearDown() override { sv_Duties = sv_DefaultDuties; }
  int count(const char* name) {
    int n = 0;
    // Compares the text, not the pointers, and adds 1 for each exact match.
    for (auto& c : g_calls) n += c == name;
    return n;
  }
};

TEST_F(Master, DialogAboveTheTownPhaseEndsAfterOneCall) {
  const uint32_t f = 0;
  EXPECT_EQ(MASTER(loop_a, f), 1);  // the town phase registers
  EXPECT_EQ(MASTER(loop_b, f), 1);  // a dialog above it
  EXPECT_EQ(sv_MasterDepth, 2);
  // One level is to end: the next call of the top loop gets 0, its entry is removed and the
  // counter returns to 0, so the loop below goes on normally.
  sv_MasterLeave = 1;                // the dialog is done
  EXPECT_EQ(MASTER(loop_b, f), 0);
  EXPECT_EQ(sv_MasterDepth, 1);
  // Levels count from 1, so the dialog stood in slot 2; the slot is cleared as well as the depth
  // lowered.
  EXPECT_EQ(sv_MasterStack[2], nullptr);
  EXPECT_EQ(MASTER(loop_a, f), 1);
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(Master, UnwindToEndsTheLoopsAboveOneLevelAtATime) {
  sv_LoopFn loops[] = {loop_a, loop_b, loop_c, loop_d, loop_e};
  for (sv_LoopFn f : loops) ASSERT_EQ(MASTER(f, 0), 1);
  ASSERT_EQ(sv_MasterDepth, 5);
  sv_UnwindTo(loop_a);
  // loop_a stands at level 1 of 5, so 5 - 1 = 4 loops have to end.
  EXPECT_EQ(sv_MasterLeave, 4);
  // From the top down, each loop gets 0 on its next call.
  for (int i = 4; i >= 1; i--) {
    EXPECT_EQ(MASTER(loops[i], 0), 0) << i;
    // The loop at index i stands at level i + 1, so its end leaves depth i: loop_e ends first and
    // leaves 4, loop_b ends last and leaves 1.
    EXPECT_EQ(sv_MasterDepth, i);
  }
  EXPECT_EQ(sv_MasterLeave, 0);
  EXPECT_EQ(MASTER(loop_a, 0), 1);

  // A function that is not on the stack changes nothing.
  sv_UnwindTo(loop_f);
  EXPECT_EQ(sv_MasterLeave, 0);
}

TEST_F(Master, LoopStartedDuringAnUnwindingEndsAtOnceAndIsNeverPushed) {
  MASTER(loop_a, 0);
  MASTER(loop_b, 0);
  sv_UnwindTo(loop_a);
  EXPECT_EQ(MASTER(loop_c, 0), 0);
  EXPECT_EQ(sv_MasterDepth, 2);
  for (auto* e : sv_MasterStack) EXPECT_NE(e, loop_c);
  // Turning loop_c away does not use up the count: the 1 still belongs to loop_b, which has yet to
  // get its 0.
  EXPECT_EQ(sv_MasterLeave, 1);
}

TEST_F(Master, LoopRegisteredBelowTheTopIsRefused) {
  MASTER(loop_a, 0);
  MASTER(loop_b, 0);
  // loop_a is at level 1 under loop_b. The refusal gives the same 0 as a normal end, so only the
  // error message tells them apart, and the stack stays as it was.
  EXPECT_EQ(MASTER(loop_a, 0), 0);
  EXPECT_STREQ(err_LastMessage(), "MASTER(): Function already registrated!");
  EXPECT_EQ(sv_MasterDepth, 2);
  EXPECT_EQ(sv_MasterStack[2], loop_b);
}

TEST_F(Master, StackHoldsAtMost127Loops) {
  // 127 registered loops (their identities need not be real functions here).
  for (int i = 1; i <= 127; i++) sv_MasterStack[i] = reinterpret_cast<sv_LoopFn>(0x1000 + i * 16);
  // The depth is set by hand to match the filled slots 1 to 127. The made-up addresses only serve
  // as identities and must never be called.
  sv_MasterDepth = 127;
  EXPECT_EQ(MASTER(loop_a, 0), 0);
  EXPECT_EQ(sv_MasterDepth, 127);
  EXPECT_EQ(sv_MasterStack[0], nullptr);
  sv_ResetMasterStack();
}

TEST_F(Master, NullFunctionDoesOneFrameWithoutStackWork) {
  MASTER(loop_a, 0);
  // Drops what loop_a's own first frame logged, so the count below covers only the frame without a
  // function.
  g_calls.clear();
  EXPECT_EQ(MASTER(nullptr, 0), 1);
  EXPECT_EQ(sv_MasterDepth, 1);
  EXPECT_EQ(count("clear_input"), 0);
}

// The answers and switches are set so that many conditional duties run in a single frame.
// Comparing the whole list fails on a missing, an extra or a swapped duty; it also shows that
// reset_hover, pause and round_end_question stay out of this frame.
TEST_F(Master, DutiesRunInFrameOrder) {
  q.town = 1;
  q.place = 5;
  q.hud = 1;
  q.hour = 10;
  q.key = 207;  // End: the advance-game loop
  q.mission = 1;
  main_Hotkeys = main_TestCombat = 1;
  main_SfxOn = main_MusicOn = main_WeatherOn = 1;
  sv_MainViewLevel = 1;
  snprintf(sv_PendingSaveName, sizeof(sv_PendingSaveName), "%s", "mine");
  // Slot 1 is saved under the key QUICKSAVE, giving the "QUICKSAVE|mine" expected below.
  sv_PendingSaveSlot = 1;
  // A countdown of 1 runs out in this very frame: sync is called once and the counter ends at 0.
  sv_SyncCountdown = 1;
  // Moves the tick count past sv_NextNetStep, which SetUp put at 0, so that the network step is
  // due.
  tb_TimerTick();
  ASSERT_EQ(MASTER(loop_a, MF_SET_TOWN), 1);
  const std::vector<std::string> expected = {
      "pump", "next_input_event", "clear_input", "update_pointer", "view_input",
      "event_bar_hover", "frame_actions", "post_clock", "cutscene_dispatch",
      "net_flush", "net_receive", "net_exec", "scripts",
      "daylight", "mark_quadtree", "effects_update", "render",
      "room_characters", "room_scripts", "player_bar", "set_figure_place",
      "ch_fold", "ch_update", "ch_apply", "hour_weather",
      "sound_weather", "sound_ambience", "sound_queue", "sound_music",
      "thunder", "selection_rect", "sound3d_update", "water_sound_update", "samples_update",
      "hover_gates", "handle_objects", "character_clicks", "tooltip", "draw",
      "developer", "test_combat_keys", "read_mouse", "screen_centre", "present",
      "quick_chat", "advance_game", "misc_keys", "function_keys", "hud_buttons",
      "mission_check", "save", "sync",
  };
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(g_saves, (std::vector<std::string>{"QUICKSAVE|mine"}));
  EXPECT_EQ(sv_SyncCountdown, 0u);
}

TEST_F(Master, FlagsSelectTheDuties) {
  // The menu's flag set: no 3D, no scripts, no weather; drawing, pointer, network.
  MASTER(loop_a, MF_SET_MENU);
  EXPECT_EQ(count("render"), 0);
  EXPECT_EQ(count("scripts"), 0);
  EXPECT_EQ(count("update_pointer"), 1);
  EXPECT_EQ(count("draw"), 1);
  EXPECT_EQ(count("present"), 1);
  EXPECT_EQ(count("reset_hover"), 1);  // bit 4 clear
  EXPECT_EQ(count("handle_objects"), 0);
  // The frame after a loop ended is not drawn.
  g_calls.clear();
  sv_MasterLeave = 1;
  EXPECT_EQ(MASTER(loop_a, MF_SET_MENU), 0);
  EXPECT_EQ(count("draw"), 0);
  // The skip lasts for one frame only; left set, it would suppress the drawing of the loop below
  // too.
  EXPECT_EQ(sv_SkipDraw, 0);
  // A right-button drag keeps hover and clicks away.
  g_calls.clear();
  q.rdrag = 1;
  MASTER(nullptr, MF_OBJECTS | MF_CHARACTERS);
  // The sum is 0 only if each count is 0. reset_hover is included: during the drag the hover is
  // neither updated nor cleared.
  EXPECT_EQ(count("handle_objects") + count("character_clicks") + count("reset_hover"), 0);
}

TEST_F(Master, InactiveWindowFrameDoesNothingElse) {
  q.inactive = 1;
  EXPECT_EQ(MASTER(loop_a, MF_SET_TOWN), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"pump", "next_input_event", "clear_input"}));
  // MASTER answered 1, so the caller's loop keeps running, yet the loop has not been put on the
  // stack by this frame.
  EXPECT_EQ(sv_MasterDepth, 0);
}

TEST_F(Master, NetworkStepAtMostOncePerSevenTicks) {
  for (int t = 0; t < 80; t++) {
    tb_TimerTick();
    MASTER(nullptr, MF_NETWORK);
    // The second frame within the same tick must not step again; if it did, a difference of 0
    // would turn up below.
    MASTER(nullptr, MF_NETWORK);
  }
  // One step every 8 ticks makes about 10 steps in 80 ticks; the bound leaves room for one fewer.
  ASSERT_GE(g_net_ticks.size(), 9u);
  for (size_t i = 1; i < g_net_ticks.size(); i++) EXPECT_EQ(g_net_ticks[i] - g_net_ticks[i - 1], 8u);
  EXPECT_EQ(count("net_flush"), count("net_exec"));
  // Without the flag bit there is no step.
  g_calls.clear();
  for (int t = 0; t < 20; t++) {
    tb_TimerTick();
    // The town flags with just the network bit removed, so the missing steps can only come from
    // that bit.
    MASTER(nullptr, MF_SET_TOWN & ~MF_NETWORK);
  }
  EXPECT_EQ(count("net_flush"), 0);
}

TEST_F(Master, PendingSaveAndSyncWaitWhileBit21IsSet) {
  struct Case { int slot; const char* key; } cases[] = {
      {0, "AUTOSAVE"}, {1, "QUICKSAVE"}, {7, "ORVEK_SAVEGAME_7"}};
  for (const Case& c : cases) {
    g_saves.clear();
    sv_PendingSaveSlot = c.slot;
    snprintf(sv_PendingSaveName, sizeof(sv_PendingSaveName), "%s", "n");
    sv_SyncCountdown = 1;
    // The held-back frame leaves both the name and the countdown untouched, so the next frame
    // without the bit does both jobs.
    MASTER(nullptr, MF_NO_SAVE_SYNC);
    EXPECT_TRUE(g_saves.empty());
    EXPECT_EQ(sv_SyncCountdown, 1u);
    MASTER(nullptr, 0);
    EXPECT_EQ(g_saves, (std::vector<std::string>{std::string(c.key) + "|n"}));
    EXPECT_EQ(sv_SyncCountdown, 0u);
    // An empty name means that no save is pending. Clearing it keeps the following frames from
    // saving again.
    EXPECT_EQ(sv_PendingSaveName[0], 0);
  }
}

TEST_F(Master, RoundEndAtElevenEndsTheTownPhaseOnce) {
  // The clock function has to be registered before its paused state can be queried below; it is
  // closed again at the end because the registration is global.
  tb_OpenFunction(main_UpdateSpielzeit, 71);
  q.town = 1;
  q.hour = 23;
  sv_LoopFn town = lc_HandleStadt;
  q.hour = 12;
  // The session loop registers at noon, so the round end first comes up in the town loop's frame
  // above it.
  ASSERT_EQ(MASTER(session(), MF_SET_ROUND_LOOP), 1);
  q.hour = 23;
  EXPECT_EQ(MASTER(town, MF_SET_TOWN), 1);  // the question is shown in this frame
  EXPECT_EQ(g_questions, 1);
  EXPECT_EQ(tb_IsFunctionPaused(main_UpdateSpielzeit), 1);
  EXPECT_NE(sv_MasterFlags & MF_NO_INPUT, 0u);
  // The end comes one frame after the question. The session loop below then continues, and
  // although the hour still reads 23, the question is not asked a second time.
  EXPECT_EQ(MASTER(town, MF_SET_TOWN), 0);   // the town-phase loop ends
  EXPECT_EQ(MASTER(session(), MF_SET_ROUND_LOOP), 1);
  EXPECT_EQ(g_questions, 1);
  tb_CloseFunction(main_UpdateSpielzeit);
}

// Same hour and phase as in the round-end test; only the tutorial answer differs, and it
// suppresses both the question and the request to end.
TEST_F(Master, TutorialTownPhaseGoesOnPastEleven) {
  q.town = 1;
  q.hour = 23;
  q.tutorial = 1;
  MASTER(session(), MF_SET_ROUND_LOOP);
  EXPECT_EQ(MASTER(lc_HandleStadt, MF_SET_TOWN), 1);
  EXPECT_EQ(MASTER(lc_HandleStadt, MF_SET_TOWN), 1);
  EXPECT_EQ(g_questions, 0);
  EXPECT_EQ(sv_RoundEndRequest, 0);
}

TEST_F(Master, DeathOfThePlayerEndsTheDialogsAboveTheMainView) {
  MASTER(loop_a, 0);
  // loop_a at level 1 is the main view, the level down to which a death unwinds.
  sv_MainViewLevel = 1;
  MASTER(loop_b, 0);
  q.dies = 1;
  // A third loop opens while the player's death cutscene is queued: every
  // loop above the main view ends, the new one at once.
  EXPECT_EQ(MASTER(loop_c, 0), 0);
  EXPECT_EQ(count("death_unwind"), 1);
  // Depth 2 minus main view level 1 leaves one loop to end, loop_b. loop_c was never pushed and so
  // is not counted.
  EXPECT_EQ(sv_MasterLeave, 1);
  // With the death over, the 0 for loop_b can only come from the leave counter.
  q.dies = 0;
  EXPECT_EQ(MASTER(loop_b, 0), 0);
  EXPECT_EQ(MASTER(loop_a, 0), 1);
  // With bit 16 (a cutscene frame) there is no death unwinding.
  g_calls.clear();
  sv_ResetMasterStack();
  MASTER(loop_a, 0);
  MASTER(loop_b, MF_CUTSCENE);
  EXPECT_EQ(count("death_unwind"), 0);
}

TEST_F(Master, ScreenCentreWithoutTheViewIsHalfTheScreen) {
  main_ScreenWidth = 1024;
  main_ScreenHeight = 768;
  sv_SetScreenCentre(0);
  EXPECT_EQ(sv_ScreenCentreX, 512);
  EXPECT_EQ(sv_ScreenCentreY, 384);
}

// The pause as the game wires it: Space in the town phase of a
// single-player game opens it, the frames run without keys and with the
// clock stopped, and the second Space ends it.
int g_pause_frames;
// Counts the frames that began with the clock already stopped.
int g_pause_seen_paused;
TEST_F(Master, PauseEndsOnTheSecondSpace) {
  lc_TownPhase = 1;
  // Reads the real lc_TownPhase instead of q.town, so the test can check afterwards that the pause
  // left it at 1.
  sv_Duties.town_phase = [] { return lc_TownPhase; };
  // Replaces the plain recorder from SetUp: menu_Pause runs its own frames inside this call, so
  // the outer MASTER returns only after the pause has ended.
  sv_Duties.pause = [] {
    g_calls.push_back("pause");
    if (!menu_OptionsOpen()) menu_Pause();
  };
  g_pause_frames = 0;
  g_pause_seen_paused = 0;
  // Frame 1 brings the first Space; the pause's own frames bring nothing
  // until the fourth, which brings the second Space.
  sv_Duties.pump = [] {
    ++g_pause_frames;
    g_pause_seen_paused += tb_Paused != 0;
    // Frame 1 keeps the 57 set before the call, frames 2 and 3 read 0, and frame 4 reads 57 again.
    // The clock stands in frames 2, 3 and 4, hence the 3 expected below.
    if (g_pause_frames >= 2) q.key = g_pause_frames == 4 ? 57 : 0;
    return 1;
  };
  q.key = 57;
  ASSERT_EQ(MASTER(loop_a, MF_SET_TOWN), 1);
  EXPECT_EQ(count("pause"), 1) << "the nested frames open no second pause";
  EXPECT_EQ(g_pause_frames, 4);
  EXPECT_EQ(g_pause_seen_paused, 3) << "the clock stands in the pause's frames";
  EXPECT_EQ(tb_Paused, 0);
  EXPECT_EQ(lc_TownPhase, 1);

  // No pause in a network game, nor while the in-game menu is open.
  g_calls.clear();
  q.network = 1;
  q.key = 57;
  MASTER(nullptr, MF_SET_TOWN);
  EXPECT_EQ(count("pause"), 0);
  q.network = 0;
  sv_InGameMenuOpen = 1;
  const int frames = g_pause_frames;
  q.key = 57;
  MASTER(nullptr, MF_SET_TOWN);
  EXPECT_EQ(g_pause_frames, frames + 1) << "only the frame itself ran";
  // SetUp assigns neither this flag nor lc_TownPhase, so the test puts both back itself.
  sv_InGameMenuOpen = 0;
  lc_TownPhase = 0;
}

}  // namespace
