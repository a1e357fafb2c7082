// The staging helpers of the cutscene types. Every one of them first asks
// whether this machine shows the cutscene at all: a machine that computes
// it hidden runs the same main callback and skips every scene, script,
// sky and fade, so a type is written once for both.
#include <cstdio>
#include <cstring>

#include "cmb_battle.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "d3sky.h"
#include "d3fl.h"
#include "d3t.h"
#include "d3_weather.h"
#include "d3e.h"
#include "ch.h"
#include "gm.h"
#include "sb.h"
#include "snd.h"
#include "sv_weather.h"
#include "di.h"
#include "err.h"
#include "evt.h"
#include "lc_room.h"
#include "lc_universe.h"
#include "sv_master.h"
#include "tb.h"

// Builds, plays and clears away what a cutscene shows: a stage in a universe of its own, scripts,
// figures, sound, rain, sky, fades, waits and a time bar. A stage is loaded first, so that scripts
// started on it carry its location, and closed last, once those scripts have been stopped and
// waited for. The waits drive the game frame by frame through cut_Loops.frame and give up when it
// returns 0. Fade, sky and start script are held in file-wide variables, one of each, so a new one
// takes the place of the old.
int cut_SceneDepth;
uint32_t cut_TimeBarStart;
int cut_TimeBarDuration;
int cut_TimeBarObject = -1;

namespace {

enum {
  FADE_TICKS = 90, STAGE_LOCATION = -2, QUIET_FLAGS = 0x79706, WINTER = 3, SCENE_OPENED = 4, SCENE_CLOSING = 5,
  SEASON_KINDS = 0xC0,
};

// A finished dark fade stays here until cut_EndFade, cut_LoadScene or another cut_FadeBlack kills
// it.
d2_FadeInfo* s_fade;
// The id that the stage's opening event left in evt_LastEventScript, -1 if none; cut_CloseScene
// lets this script run out before the stage goes.
int32_t s_start_script = -1;
d3_Sky* s_sky;

// An id of 0 or less counts as not running, so the 0 of a failed or hidden cut_RunScript can go
// straight into a wait, which then ends at once.
bool script_runs(int32_t id) { return id > 0 && evt_GetScript(id) != nullptr; }

// A frame of a wait: the damage numbers and the choice texts come along.
int wait_frame(uint32_t flags) {
  int go = cut_Loops.frame(flags);
  cmb_DrawDamageNumbers();
  if (cut_Current) cut_ShowChoiceTexts(cut_Current);
  return go;
}

// The stage's own camera (its first, beside the universe's).
signed char find_scene_camera(d3_Object* o, void* arg) {
  // The shared camera is passed over, as it is the one to be moved; 0 ends the walk at the first
  // other camera.
  if (o->Kind != D3_KIND_CAMERA || o == d3_Camera) return 1;
  *static_cast<d3_Object**>(arg) = o;
  return 0;
}

// The stage is seen through the universe's camera placed as its own.
void view_through_scene_camera() {
  d3_Object* cam = nullptr;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_CAMERA, find_scene_camera, &cam);
  if (!cam || !d3_Camera) return;
  d3_SetObjectPosition(d3_Camera, cam->Position);
  d3_SetObjectRotation(d3_Camera, cam->Rotation);
  d3_SetViewCamera(d3_Camera);
}

bool right_click() { return di_Buttons && di_Buttons[DI_RCLICK] != 0; }

// Rounds up, so that a wait is not cut short: one millisecond more than a tick gives 2 ticks. Zero
// and negative times give 0.
uint32_t ticks_for(int ms) { return ms <= 0 ? 0u : static_cast<uint32_t>((ms + CUT_TICK_MS - 1) / CUT_TICK_MS); }

}  // namespace

// ---------------------------------------------------------------- forms

void cut_ShowForm(int form, int show) {
  if (form <= 0) return;
  d2_ShowForm(form, cut_NoDisplay ? 0 : show);
}

void cut_FadeBlack() {
  if (cut_NoDisplay) return;
  if (s_fade) d2_KillFade(s_fade);
  // Opened without D2_FADE_AUTO_FREE, because the loop below still reads the fade's flags when it
  // has come to its end.
  s_fade = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_TICKS, D2_FADE_DARKEN);
  while (s_fade && !(s_fade->flags & D2_FADE_DONE))
    if (!cut_Loops.frame(cut_MasterFlags | CUT_DRAW_BIT)) break;
}

void cut_EndFade() {
  if (!s_fade) return;
  d2_KillFade(s_fade);
  s_fade = nullptr;
  // This fade frees itself and so is not kept in s_fade, where the pointer would dangle once it is
  // gone.
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_TICKS, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
}

// ---------------------------------------------------------------- stage

int cut_LoadScene(const char* scene_file) {
  if (cut_NoDisplay) return 0;
  if (!scene_file || !*scene_file) {
    err_Message("cut_LoadScene(): no scene file");
    return 0;
  }
  // The count doubles as the index of the next free universe: with 0 to 2 in use, 3 is selected.
  const int n = d3_CountUniverses();
  if (n < 0 || !d3_SelectUniverse(n)) {
    err_Messagef("cut_LoadScene(): no universe free for %s", scene_file);
    return 0;
  }
  char path[160];
  snprintf(path, sizeof path, "scenes/*%s", scene_file);
  evt_LastEventScript = -1;
  const bool loaded = d3_LoadScene(path, nullptr, nullptr);
  d3_SelectUniverse(0, 1);
  d3_SelectUniverse(n);
  if (!loaded) {
    err_Messagef("cut_LoadScene(): the stage %s cannot be loaded", path);
    d3_ClearUniverse();
    return 0;
  }
  // A floored stage gets the floor detail of the options and the light of
  // floored scenes.
  if (d3_Floor* floor = static_cast<d3_Floor*>(d3_CurFloor)) {
    if (init_Opt.floor_lod == 0) {
      floor->Flags |= 0x08;
      d3fl_SetMode(floor, 1, 1);
    } else {
      floor->Flags |= 0x04;
      d3fl_SetMode(floor, 0, 1);
    }
    init_LightPresetB();
  } else {
    init_LightPresetA();
  }
  view_through_scene_camera();
  // A letter-box stage starts with black bars.
  if (cut_Current && (cut_Current->flags & CUT_F_CINEMASCOPE)) d2_ClearScreen();
  if (gm_GetSeason(&gm_Now) == WINTER) sv_SetSeasonLightTables();
  // Has to be set before the opening event and before any stage script: cut_RunScriptArg stamps
  // this location on what it starts, and the stop and the wait at closing find the scripts by it.
  evt_CurLocation = STAGE_LOCATION;
  // Raised only for a stage that did load, so that a cut_CloseScene after a failed first load
  // finds 0 and leaves the current universe alone.
  ++cut_SceneDepth;
  d3e_FireSceneEvent(SCENE_OPENED);
  s_start_script = evt_LastEventScript;
  d3_PreloadTextures();
  if (s_fade) d2_KillFade(s_fade);
  s_fade = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_TICKS, D2_FADE_LIGHTEN);
  return 1;
}

void cut_StopCutsceneScripts() {
  if (!evt_Scripts) return;
  for (int i = 0; i < EVT_SCRIPTS; ++i) {
    evt_t& s = evt_Scripts[i];
    if (s.Id != -1 && s.Location == STAGE_LOCATION && (s.Flags & EVT_RUNNING)) evt_StopScript(&s);
  }
}

// The table is searched afresh after each frame, so a stage script that starts during the wait is
// waited for as well.
void cut_WaitCutsceneScripts() {
  for (;;) {
    bool any = false;
    for (int i = 0; evt_Scripts && i < EVT_SCRIPTS && !any; ++i)
      any = evt_Scripts[i].Id != -1 && evt_Scripts[i].Location == STAGE_LOCATION && (evt_Scripts[i].Flags & EVT_RUNNING);
    if (!any || !cut_Loops.frame(QUIET_FLAGS)) return;
  }
}

void cut_CloseScene() {
  if (cut_NoDisplay || cut_SceneDepth <= 0) return;
  if (script_runs(s_start_script)) evt_StopScript(evt_GetScript(s_start_script));
  d3e_FireSceneEvent(SCENE_CLOSING);
  // The closing event's script, then every stage script, then the start
  // script's own ending run out before the stage goes.
  while (script_runs(evt_LastEventScript) && (evt_GetScript(evt_LastEventScript)->Flags & EVT_RUNNING))
    if (!cut_Loops.frame(cut_MasterFlags | CUT_DRAW_BIT)) break;
  cut_StopCutsceneScripts();
  cut_WaitCutsceneScripts();
  while (script_runs(s_start_script) && (evt_GetScript(s_start_script)->Flags & EVT_RUNNING))
    if (!cut_Loops.frame(cut_MasterFlags | CUT_DRAW_BIT)) break;
  // The stage's walk map and any camera move on it go with the stage.
  if (d3_Universe* u = d3_CurUniversePtr) {
    d3_Supermap* map = static_cast<d3_Supermap*>(u->Supermap);
    // Dropped before the map is destroyed, or cmb_Map would point at freed memory.
    if (cmb_Map == map) cmb_Map = nullptr;
    d3sm_Destroy(map);
    u->Supermap = nullptr;
  }
  if (d3_ActiveCamera) d3_FreeObjAnim(d3_ActiveCamera);
  d3_ClearUniverse();
  s_start_script = -1;
  --cut_SceneDepth;
}

// -------------------------------------------------------------- scripts

int cut_RunScriptArg(const char* path, const char* args) {
  if (cut_NoDisplay || !path) return 0;
  evt_t* s = evt_LoadScriptFile(path);
  if (!s) return 0;
  s->Location = evt_CurLocation;
  const int ok = args ? evt_RunScriptArgs(s, args) : evt_RunScript(s, 0, nullptr);
  // The id is what the waits and cut_StopScript take; 0 stands alike for a hidden machine, a
  // missing path, a failed load and a failed start.
  return ok ? s->Id : 0;
}

int cut_RunScript(const char* path) { return cut_RunScriptArg(path, nullptr); }

// A wait outside a cutscene (the start menu's scripts, say) registers the
// waiting loop with the frame step itself; once the script is over that
// entry leaves the stack through the step's own exit, or the next wait finds
// it registered and the dialog that waited would end at its next frame.
// Inside a cutscene the loop was there before the wait and stays.
static void leave_wait_loop(int depth_before, uint32_t flags) {
  // sv_MasterDepth is the index of the top entry, and 0 an empty stack. A wait that began at depth
  // 0 and now finds 1 takes entry 1 off; an unchanged depth means that the wait added nothing.
  if (sv_MasterDepth <= depth_before || sv_MasterDepth <= 0) return;
  sv_LoopFn fn = sv_MasterStack[sv_MasterDepth];
  if (!fn) return;
  sv_MasterLeave = 1;
  MASTER(fn, flags);
}

void cut_WaitScript(int id) {
  if (cut_NoDisplay) return;
  const int depth = sv_MasterDepth;
  while (script_runs(id))
    if (!wait_frame(cut_MasterFlags | CUT_WAIT_BIT)) return;
  leave_wait_loop(depth, cut_MasterFlags | CUT_WAIT_BIT);
}

// Gives 0 when the script ends, the frame loop gives up or nothing is shown. A right click gives
// the callback's result, or 1 without a callback; the script itself is not stopped by it.
int cut_WaitScriptOrClick(int id, int (*callback)(int), int arg) {
  if (cut_NoDisplay) return 0;
  const int depth = sv_MasterDepth;
  while (script_runs(id)) {
    if (!wait_frame(cut_MasterFlags | CUT_WAIT_BIT)) return 0;
    if (right_click()) {
      // The loop leaves the stack before the callback runs, so a wait inside the callback starts
      // from the depth found at the beginning.
      leave_wait_loop(depth, cut_MasterFlags | CUT_WAIT_BIT);
      return callback ? callback(arg) : 1;
    }
  }
  leave_wait_loop(depth, cut_MasterFlags | CUT_WAIT_BIT);
  return 0;
}

// Steps the frames with QUIET_FLAGS alone and leaves out the damage numbers and choice texts that
// wait_frame adds.
void cut_WaitScriptQuiet(int id) {
  if (cut_NoDisplay) return;
  const int depth = sv_MasterDepth;
  while (script_runs(id))
    if (!cut_Loops.frame(QUIET_FLAGS)) return;
  leave_wait_loop(depth, QUIET_FLAGS);
}

void cut_StopScript(int id) {
  if (cut_NoDisplay) return;
  if (script_runs(id)) evt_StopScript(evt_GetScript(id));
}

// ------------------------------------------------------ figures, sound

ch_t* cut_LoadCharacter(const char* stock_name, const float position[3]) {
  if (cut_NoDisplay || !stock_name) return nullptr;
  return ch_Load(stock_name, position);
}

int cut_KillCharacter(ch_t* figure) {
  if (cut_NoDisplay) return 1;
  return figure ? ch_Kill(figure) : 0;
}

sb_Bank* cut_LoadVoiceBank(const char* bank_file, int preload) {
  if (cut_NoDisplay || !bank_file) return nullptr;
  return snd_LoadVoiceBank(bank_file, preload);
}

int cut_UnloadBank(sb_Bank* bank) {
  if (cut_NoDisplay || !bank) return 0;
  return sb_UnloadSampleBank(bank);
}

int cut_QueueVoice(int speaker, sb_Bank* bank, const char* sample, int variant, int pause_ms) {
  if (cut_NoDisplay || !bank || !sample) return 0;
  return snd_QueueVoice(speaker, bank, sample, variant, pause_ms);
}

void cut_PlayMusic(const char* track) {
  if (cut_NoDisplay || !track) return;
  snd_FlushQueue();
  snd_PlaySpecialTrack(track);
}

void cut_StopMusic() {
  if (cut_NoDisplay) return;
  snd_EndSpecialTrack();
}

void cut_StartRain(int amount) {
  if (cut_NoDisplay) return;
  cut_StopRain();
  d3t_ScriptRain = d3t_CreateRain(amount);
}

void cut_StopRain() {
  if (cut_NoDisplay || !d3t_ScriptRain) return;
  d3t_DestroyRain(d3t_ScriptRain);
  d3t_ScriptRain = nullptr;
}

// --------------------------------------------------------------- season

namespace {
void vegetation_of_season(d3_Object* o) { init_SelectVegetationSet(o); }
void textures_of_season(d3_Object* o) { init_SelectObjectTextureSet(o); }
}  // namespace

void cut_ApplySeason() {
  if (!d3_CurUniversePtr) return;
  d3_VisitObjects(d3_CurUniversePtr, nullptr, SEASON_KINDS, vegetation_of_season);
  d3_VisitObjects(d3_CurUniversePtr, nullptr, SEASON_KINDS, textures_of_season);
  init_SetJahreszeit();
}

// ------------------------------------------------------------------ sky

void cut_SetSky(const char* texture) {
  if (cut_NoDisplay || !texture || !d3_CurUniversePtr) return;
  cut_RemoveSky();
  s_sky = d3sky_Create(-2.25f, -0.2f, 600.0f);
  if (!s_sky) {
    err_Messagef("cut_SetSky(): no sky for %s", texture);
    return;
  }
  // The sky hangs in two places, the universe and d3_CurSky, and cut_RemoveSky has to clear both.
  d3_CurUniversePtr->Sky = s_sky;
  d3_CurSky = s_sky;
  d3_SkyLayer* layer = d3sky_CreateLayer(s_sky, 0, texture, 0, 3.0f, 0.0f, 0.8f, -0.25f);
  if (!layer) return;
  d3sky_SetLayerSpeed(s_sky, layer, 0.0f);
  d3sky_SetLayerFade(s_sky, layer, 255, 10.0f);
}

void cut_RestoreSky() { cut_RemoveSky(); }

void cut_RemoveSky() {
  if (cut_NoDisplay || !s_sky) return;
  // The universe that got the sky need not be the current one any more, so all are searched; a
  // pointer left behind would outlive the sky.
  for (d3_Universe& u : d3_Universes)
    if (u.Sky == s_sky) u.Sky = nullptr;
  d3sky_Destroy(s_sky);
  if (d3_CurSky == s_sky) d3_CurSky = nullptr;
  s_sky = nullptr;
}

// ---------------------------------------------------------------- waits

int cut_WaitSeconds(int n) {
  if (cut_NoDisplay) return 0;
  const int32_t from = cut_DecisionClock.load();
  // Counts steps of the clock since the call, so the first step can come sooner than a full one.
  // With n at 0 or below the result is 1 at once.
  while (cut_DecisionClock.load() - from < n)
    if (!wait_frame(cut_MasterFlags | CUT_WAIT_BIT)) return 0;
  return 1;
}

int cut_WaitMs(int ms) {
  if (cut_NoDisplay) return 0;
  const uint32_t from = tb_Ticks, need = ticks_for(ms);
  // The unsigned difference holds across a wrap of the counter: from 0xFFFFFFF0 to 0x10 it is 32
  // ticks.
  while (static_cast<uint32_t>(tb_Ticks - from) < need)
    if (!wait_frame(cut_MasterFlags | CUT_WAIT_BIT)) return 0;
  return 1;
}

int cut_WaitMsOrClick(int ms, int (*callback)(int), int arg) {
  if (cut_NoDisplay) return 0;
  const uint32_t from = tb_Ticks, need = ticks_for(ms);
  while (static_cast<uint32_t>(tb_Ticks - from) < need) {
    if (!wait_frame(cut_MasterFlags | CUT_WAIT_BIT)) return 0;
    if (right_click()) return callback ? callback(arg) : 1;
  }
  // Time run out gives 0 here, unlike in cut_WaitMs, since 1 stands for the click.
  return 0;
}

// ------------------------------------------------------------- time bar

int cut_TimeBar(int object, int duration, int start) {
  int value = 100;
  if (start) {
    cut_TimeBarStart = tb_Ticks;
    cut_TimeBarDuration = duration;
    cut_TimeBarObject = object;
    if (object >= 0) d2_EnableObject(object, 0);
  } else if (duration <= 0) {
    // Nothing left of a bar without duration.
    value = 0;
  } else {
    const double elapsed = static_cast<uint32_t>(tb_Ticks - cut_TimeBarStart);
    const double left = (duration - elapsed) * 100.0 / duration;
    // Cut down to a whole percentage: 600 of 1500 ticks gone give 60, and from tick 1486 on the
    // result is 0, a little before the full time. Callers take 0 as expired.
    value = left < 0 ? 0 : static_cast<int>(left);
  }
  if (object >= 0) d2_SetValue(object, 0, 100, value);
  return value;
}

int cut_TimerRuns() { return cut_TimeBarObject >= 0 && cut_TimeBarDuration > 0 && cut_Current != nullptr; }

void cut_DrawTimer() {
  // At 0 the bar is let go, so cut_TimerRuns turns false and later frames leave the object alone.
  if (cut_TimerRuns() && cut_TimeBar(cut_TimeBarObject, cut_TimeBarDuration, 0) == 0) cut_TimeBarObject = -1;
}
