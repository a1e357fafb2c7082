// Playing one queued cutscene: the screen is prepared (or the cutscene is
// computed hidden), the shared generator is seeded from the entry, the
// type's main callback runs and everything is put back. Decision rounds
// make each participant's decision on exactly one machine and hand it to
// every machine as command 38.
#include "cut_exec.h"

#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_walk.h"
#include "cm.h"
#include "cm_queue.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "io.h"
#include "main_later.h"
#include "nt.h"
#include "sv_master.h"
#include "sv_view.h"
#include "sv_hover.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "shp_bank.h"
#include "d3_render.h"
#include "lc_room.h"
#include "tb.h"

int cut_NoDisplay;
int cut_ChoiceRoundCount;
CutInfo* cut_ChoiceChar;
int cut_ChoiceIndex;
uint32_t cut_MasterFlags = CUT_FLAGS_NORMAL;
int cut_Form;
int cut_DecisionLimit = CUT_DEFAULT_LIMIT;
tb_Shared<int32_t> cut_DecisionClock;
tb_Shared<int32_t> cut_DecisionDeadline;
tb_Shared<int32_t> cut_DecisionTimeout;

namespace {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, SYS_ROUND_START = 17, SYS_BODY = 124, TEXT_WAIT = 3535 };

void cut_loop() {}

int shell_frame(uint32_t flags) { return MASTER(cut_loop, flags); }

// The cutscene's frames register its loop with the frame step; once the
// cutscene is over its entry leaves the stack through the step's own exit,
// or the loop that started the cutscene would end at its next frame.
void leave_cut_loop() {
  if (sv_MasterDepth <= 0 || sv_MasterStack[sv_MasterDepth] != cut_loop) return;
  sv_MasterLeave = 1;
  MASTER(cut_loop, cut_MasterFlags);
}
void shell_sync(intptr_t label) { sv_NetworkSyncText(label); }

int places(const CutsceneEntry* e) { return e->count < CUT_PARTICIPANTS ? e->count : (int)CUT_PARTICIPANTS; }

bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

// An entry that was never posted (the theatre's) is played on this machine
// alone, in a network game too: no other machine meets it, so its rounds
// decide here and send nothing.
bool local_entry(const CutsceneEntry* e) { return e->id == -1; }
bool shared_play(const CutsceneEntry* e) { return cut_IsNetworkGame() && !local_entry(e); }

// The form objects hidden while a cutscene is shown.
int s_hidden_forms[D2_MAX_FORMS];
int s_hidden_count;

void hide_open_forms() {
  s_hidden_count = 0;
  for (int f = 1; f < D2_MAX_FORMS; ++f) {
    if (!d2_Forms[f].in_use || !d2_Forms[f].shown) continue;
    d2_ShowForm(f, 0);
    s_hidden_forms[s_hidden_count++] = f;
  }
}
void show_hidden_forms() {
  for (int i = 0; i < s_hidden_count; ++i)
    if (d2_Forms[s_hidden_forms[i]].in_use) d2_ShowForm(s_hidden_forms[i], 1);
  s_hidden_count = 0;
}

// Waits for one of this machine's requests; its state (-1 when it could
// not be posted, which ends the wait at once).
int wait_request(int slot) {
  if (slot < 0) return -1;
  int st;
  while ((st = cm_GetRequestState(slot)) == CM_PENDING) {
    if (nt_Failed) return CM_FAILED;
    cut_Loops.net_step();
  }
  return st;
}

// Sends a decided copy of a record to every machine (command 38).
int send_info(const CutsceneEntry* e, CutInfo* copy) {
  copy->decided = 1;
  copy->ready = 0;
  if (!cm_SetRequestBuffer(CUT_INFO_BYTES, copy)) return -1;
  return wait_request(cm_RequestSendCutInfo(copy->participant, e->id));
}

void frame_with_texts(CutsceneEntry* e) {
  cut_ShowChoiceTexts(e);
  cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT);
}

bool decided(int slot) { return cut_Infos[slot].decided != 0; }

// The first computer whose turn it is, deciding on the master's machine;
// -1 none. At most one decides per pass, so the order of the commands is
// the order of the places.
int computer_in_turn(const CutsceneEntry* e) {
  for (int i = 0; i < places(e); ++i) {
    const CutInfo& c = cut_Infos[i];
    if (c.participant == -1 || !c.active || c.decided) continue;
    const PlayerRecord* p = gm_GetPlayerById(c.participant);
    if (!p || is_human(p)) continue;
    if (i == 0 || decided(cut_PrevSlot(e, i))) return i;
  }
  return -1;
}

// Posts the field patch that ends a person's binding to a cutscene.
void unbind(int32_t player_id) {
  PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p) return;
  const int32_t none = -1;
  if (!cm_BeginFieldPatch(p, p->PlayerID)) return;
  if (cm_AddFieldSet(4, 1, offsetof(PlayerRecord, v520), &none) == 0) cm_RequestSetFields();
}

}  // namespace

cut_LoopHooks cut_Loops = {shell_frame, sv_NetworkStep, shell_sync};

int (*cut_NetworkGameHook)() = nullptr;

void cut_ResetLoopHooks() {
  cut_Loops = {shell_frame, sv_NetworkStep, shell_sync};
  cut_NetworkGameHook = nullptr;
}

int32_t cut_LocalCharacter() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return -1;
  const PlayerRecord& p = gm_Players[main_CurPlayer];
  return p.Slot == GM_NO_SLOT ? -1 : p.PlayerID;
}

int cut_IsNetworkGame() {
  if (cut_NetworkGameHook) return cut_NetworkGameHook() ? 1 : 0;
  return nt_HasServerSocket() ? 1 : 0;
}

int cut_GetRunningId(int32_t* out) {
  if (!out) return 0;
  *out = cut_Current ? cut_Current->id : -1;
  return 1;
}

// ------------------------------------------------------------ the clock

void cut_DecisionTimerProc() {
  int32_t clock = cut_DecisionClock.load();
  cut_DecisionTimeout.store(clock > cut_DecisionDeadline.load() ? 1 : 0);
  cut_DecisionClock.store(clock + 1);
}

void cut_StartDecisionClock() {
  cut_DecisionDeadline.store(cut_DecisionClock.load() + cut_DecisionLimit);
  cut_DecisionTimeout.store(0);
}

void cut_PauseWorld() {
  if (cut_IsNetworkGame()) return;
  tb_PauseFunction(main_UpdateSpielzeit, 1);
}
void cut_ResumeWorld() {
  if (cut_IsNetworkGame()) return;
  tb_PauseFunction(main_UpdateSpielzeit, 0);
}

// ------------------------------------------------------------- records

namespace {
struct HeldDecision {
  int32_t cut;
  int32_t participant;
  CutInfo record;
};
// Oldest first.
HeldDecision s_held[CUT_HELD_DECISIONS];
int s_held_count;
// The cutscene whose round is open on this machine, -1 none.
int32_t s_round_open = -1;

void drop_held(int k) {
  for (int j = k + 1; j < s_held_count; ++j) s_held[j - 1] = s_held[j];
  --s_held_count;
}

bool held_for(int32_t cut, int32_t participant) {
  for (int k = 0; k < s_held_count; ++k)
    if (s_held[k].cut == cut && s_held[k].participant == participant) return true;
  return false;
}

// The oldest waiting decision of every participant lands in the record the
// round has just reset, as the executor of command 38 writes it; a later
// one of the same participant belongs to a later round and waits on.
void apply_held_decisions(const CutsceneEntry* e) {
  bool taken[CUT_INFOS] = {};
  for (int k = 0; k < s_held_count;) {
    const HeldDecision& h = s_held[k];
    int slot = -1;
    if (h.cut == e->id) cut_FindCutInfo(h.participant, &slot);
    if (slot < 0 || slot >= CUT_INFOS || taken[slot]) {
      ++k;
      continue;
    }
    taken[slot] = true;
    CutInfo& c = cut_Infos[slot];
    const int32_t owner = c.participant;
    c = h.record;
    c.participant = owner;
    c.text[sizeof c.text - 1] = 0;
    c.shown = 0;
    drop_held(k);
  }
}

// Waiting decisions of cutscenes that left the queue are never taken.
void drop_stale_held() {
  for (int k = 0; k < s_held_count;) {
    const int32_t cut = s_held[k].cut;
    if (cut_FindCutscene(cut) || (cut_Current && cut_Current->id == cut)) ++k;
    else drop_held(k);
  }
}
}  // namespace

int cut_HoldDecision(int32_t cut_id, int32_t participant, const uint8_t* record) {
  if (!record) return 0;
  if (s_held_count == CUT_HELD_DECISIONS) drop_stale_held();
  if (s_held_count == CUT_HELD_DECISIONS) {
    err_Messagef("cut_HoldDecision(): %i decisions wait already; the decision of person %i for cutscene %i is lost",
                 (int)CUT_HELD_DECISIONS, participant, cut_id);
    return 0;
  }
  HeldDecision& h = s_held[s_held_count++];
  h.cut = cut_id;
  h.participant = participant;
  memcpy(&h.record, record, sizeof h.record);
  return 1;
}

int cut_TakesDecision(int slot) {
  if (!cut_Current || s_round_open != cut_Current->id || slot < 0 || slot >= CUT_INFOS) return 0;
  const CutInfo& c = cut_Infos[slot];
  return !c.decided && !held_for(cut_Current->id, c.participant);
}

int cut_CountHeldDecisions(int32_t cut_id) {
  int n = 0;
  for (int k = 0; k < s_held_count; ++k) n += cut_id == -1 || s_held[k].cut == cut_id;
  return n;
}

void cut_ClearHeldDecisions(int32_t cut_id) {
  for (int k = 0; k < s_held_count;)
    if (cut_id == -1 || s_held[k].cut == cut_id) drop_held(k);
    else ++k;
}

int cut_AllDecided(const CutsceneEntry* e) {
  if (!e) return 1;
  for (int i = 0; i < places(e); ++i) {
    const CutInfo& c = cut_Infos[i];
    if (c.active && !c.decided && c.participant != -1) return 0;
  }
  return 1;
}

void cut_ShowChoiceTexts(CutsceneEntry* e) {
  if (!e) return;
  for (int i = 0; i < places(e); ++i) {
    CutInfo& c = cut_Infos[i];
    if (!c.decided || c.shown) continue;
    c.shown = 1;
    if (cut_NoDisplay || e->form <= 0 || !d2_SetForm(e->form, 0)) continue;
    c.text[sizeof c.text - 1] = 0;
    if (c.text[0]) io_Text(c.text);
    io_Text("$A");
  }
}

int cut_PrevSlot(const CutsceneEntry* e, int i) {
  if (!e) return 0;
  if (i > CUT_PARTICIPANTS) i = CUT_PARTICIPANTS;
  for (int j = i - 1; j > 0; --j)
    if (e->participants[j] != -1) return j;
  return 0;
}

// ---------------------------------------------------------- the round

int cut_ChoiceRound(CutsceneEntry* e, void* arg) {
  if (!e || e->type >= CUT_TYPES) {
    err_Message("cut_ChoiceRound(): no cutscene");
    return 0;
  }
  const CutsceneTypeOps& ops = cut_TypeTable[e->type];
  const int32_t seed = cut_getrandseed();
  cut_ResetCutInfos(e);
  const bool net = shared_play(e);
  if (net) apply_held_decisions(e);
  s_round_open = e->id;
  const int32_t me = cut_LocalCharacter();
  const bool master = me != -1 && e->master == me;
  if (net && master && !cut_NoDisplay) {
    uint8_t body[SYS_BODY] = {};
    memcpy(body, &e->id, sizeof e->id);
    char trace[32];
    snprintf(trace, sizeof trace, "cut_type:%i", e->type);
    (void)trace;
    cm_RequestSysMessage(SYS_ROUND_START, body, sizeof body);
  }
  if (net && !cut_NoDisplay) cut_Loops.sync(TEXT_WAIT);
  if (!cut_NoDisplay) sv_SetStatusLine(reinterpret_cast<intptr_t>(""));

  if (!net) {
    // Alone every decision is made here, in place order, on the records
    // themselves; nothing is sent and nothing waits.
    for (int i = 0; i < places(e); ++i) {
      cut_ChoiceIndex = i;
      CutInfo& c = cut_Infos[i];
      if (e->participants[i] == -1) continue;
      const PlayerRecord* p = gm_GetPlayerById(e->participants[i]);
      if (!p) {
        e->participants[i] = -1;
        c.participant = -1;
        continue;
      }
      cut_ChoiceChar = &c;
      if (p->Kind == KIND_LOCAL) {
        cut_StartDecisionClock();
        if (ops.human) ops.human(&c, arg);
      } else if (ops.computer) {
        ops.computer(&c, arg);
      }
      if (!cut_NoDisplay && e->form > 0 && d2_SetForm(e->form, 0)) {
        c.text[sizeof c.text - 1] = 0;
        if (c.text[0]) io_Text(c.text);
        io_Text("$A");
      }
    }
  } else if (ops.simultaneous) {
    if (master) {
      for (int i = 0; i < places(e); ++i) {
        CutInfo& c = cut_Infos[i];
        if (c.participant == -1 || c.decided) continue;
        const PlayerRecord* p = gm_GetPlayerById(c.participant);
        if (!p || is_human(p)) continue;
        CutInfo copy = c;
        cut_ChoiceIndex = i;
        cut_ChoiceChar = &copy;
        if (ops.computer) ops.computer(&copy, arg);
        send_info(e, &copy);
        frame_with_texts(e);
      }
    }
    int mine = -1;
    for (int i = 0; me != -1 && i < places(e); ++i)
      if (cut_Infos[i].participant == me) mine = i;
    if (mine >= 0 && !decided(mine)) {
      CutInfo copy = cut_Infos[mine];
      cut_ChoiceIndex = mine;
      cut_ChoiceChar = &copy;
      cut_StartDecisionClock();
      if (ops.human) ops.human(&copy, arg);
      send_info(e, &copy);
    }
    while (!cut_AllDecided(e)) {
      if (!cut_NoDisplay) sv_SetStatusLine(TEXT_WAIT);
      if (nt_Failed) break;
      if (!cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) break;
      cut_ShowChoiceTexts(e);
    }
  } else {
    int s = -1;
    for (int i = 0; me != -1 && i < places(e); ++i)
      if (cut_Infos[i].participant == me) s = i;
    const int p = s >= 0 ? cut_PrevSlot(e, s) : -1;
    while (!cut_AllDecided(e)) {
      if (nt_Failed) break;
      cut_ShowChoiceTexts(e);
      if (!cut_Loops.frame(cut_MasterFlags | CUT_WAIT_BIT)) break;
      if (s >= 0 && !decided(s) && cut_Infos[s].participant != -1 && (s == 0 || decided(p))) {
        CutInfo copy = cut_Infos[s];
        cut_ChoiceIndex = s;
        cut_ChoiceChar = &copy;
        cut_ShowChoiceTexts(e);
        cut_StartDecisionClock();
        if (ops.human) ops.human(&copy, arg);
        send_info(e, &copy);
        frame_with_texts(e);
      }
      if (master) {
        // A type without a computer decision still lets its computers pass
        // their turn, or the round could never end.
        int i = computer_in_turn(e);
        if (i >= 0) {
          CutInfo copy = cut_Infos[i];
          cut_ChoiceIndex = i;
          cut_ChoiceChar = &copy;
          if (ops.computer) ops.computer(&copy, arg);
          send_info(e, &copy);
        }
      }
    }
    frame_with_texts(e);
  }
  cut_ChoiceChar = nullptr;
  s_round_open = -1;
  ++cut_ChoiceRoundCount;
  cut_randseed(seed);
  return 1;
}

// ---------------------------------------------------------- execution

int cut_ExecCutscene(CutsceneEntry* e) {
  if (!e || e->type >= CUT_TYPES) {
    err_Message("cut_ExecCutscene(): no cutscene");
    return 0;
  }
  const float walk = ch_WalkSpeed;
  const int low_poly = ch_LowPolyMode;
  const int universe = d3_CurUniverse;
  const int32_t location = evt_CurLocation;
  CutsceneEntry* const previous_current = cut_Current;
  const int32_t id = e->id;
  cut_ChoiceRoundCount = 0;
  // Decisions that came while the opening fade ran, or before this machine
  // reached the cutscene at all, are this cutscene's first ones.
  drop_stale_held();
  s_round_open = -1;
  cmb_ClearDamageNumbers();
  cut_NoDisplay = 0;
  e->flags |= CUT_F_STARTED;
  cut_MasterFlags = (e->flags & CUT_F_QUIET) ? CUT_FLAGS_QUIET : CUT_FLAGS_NORMAL;

  const bool net = shared_play(e);
  // A local entry's draws move the shared generator of this machine only;
  // it is given back afterwards.
  const int32_t shared_seed = cut_getrandseed();
  sv_CameraPose pose = sv_StoredCameraPose;
  const d3_ViewState view = d3_View;
  const int clip[4] = {shp_ClipLeft, shp_ClipTop, shp_ClipRight, shp_ClipBottom};
  const bool cinemascope = (e->flags & CUT_F_CINEMASCOPE) != 0;
  bool hidden = false;
  if (e->flags & CUT_F_NO_DISPLAY) {
    if (net) {
      hidden = !cut_IsParticipant(cut_LocalCharacter(), e);
    } else {
      hidden = true;
      for (int i = 0; i < places(e); ++i) {
        const PlayerRecord* p = e->participants[i] == -1 ? nullptr : gm_GetPlayerById(e->participants[i]);
        if (p && p->Kind == KIND_LOCAL) hidden = false;
      }
    }
  }
  if (hidden) {
    cut_NoDisplay = 1;
    if (!previous_current) cut_ResetCutInfos(e);
  } else {
    cut_FadeBlack();
    pose = sv_StoredCameraPose;
    cut_PauseWorld();
    tb_OpenFunction(cut_DecisionTimerProc, CUT_DECISION_DIVIDER);
    ch_WalkSpeed = 0.6f;
    d3_FogFactor = 1.0f;
    ch_LowPolyMode = 0;
    sv_ResetScreen();
    hide_open_forms();
    d2_ReleaseBackground();
    if (cinemascope) {
      // The letter box: the view in a band 75 pixels short of either edge,
      // the 2D drawing clipped to it, no clicks on the view, no panels.
      cut_MasterFlags &= ~static_cast<uint32_t>(CUT_CLICK_BIT);
      const float w = static_cast<float>(d2_ScreenWidth), h = static_cast<float>(d2_ScreenHeight);
      const float band = static_cast<float>(CUT_LETTERBOX);
      d3_SetViewport(w, h - 2 * band, 0, band, view.Near, view.Far, view.Focal, w, h);
      gfx_SetScreenRect(0, CUT_LETTERBOX, d2_ScreenWidth, d2_ScreenHeight - CUT_LETTERBOX);
      sv_ShowPanels(0);
    }
  }

  const char* form_name = e->type == CUT_PROZESS                 ? "cutscenes\\prozess_main"
                          : (e->flags & CUT_F_CINEMASCOPE) ? "cutscenes\\announcement_cinemascope"
                                                                 : "cutscenes\\announcement";
  const int previous_form = cut_Form;
  int form = d2_LoadForm(0, 0, form_name);
  if (form <= 0) form = 0;
  e->form = form;
  cut_Form = form;
  if (form) {
    d2_AlignFormScaled(form, 3);
    if (cut_NoDisplay) d2_ShowForm(form, 0);
  }

  cut_randseed(e->seed);
  cut_Current = e;
  const cut_MainFn main = cut_TypeTable[e->type].main;
  const int played = main ? main(e) : 0;

  if (form) d2_CloseForm(form);
  e->form = 0;
  cut_Form = previous_form;
  leave_cut_loop();

  if (!hidden) {
    ch_LowPolyMode = low_poly;
    cut_ResumeWorld();
    cut_DecisionLimit = CUT_DEFAULT_LIMIT;
    tb_CloseFunction(cut_DecisionTimerProc);
    show_hidden_forms();
    if (cinemascope) {
      d3_SetViewport(view.Width, view.Height, view.Left, view.Top, view.Near, view.Far, view.Focal, view.ScreenWidth,
                     view.ScreenHeight);
      gfx_SetScreenRect(clip[0], clip[1], clip[2], clip[3]);
      // A quiet cutscene leaves the panels to its caller.
      if (!(e->flags & CUT_F_QUIET)) {
        sv_ShowPanels(1);
        sv_RestorePanels();
      }
    }
    cut_CloseScene();
    if (universe >= 0) d3_SelectUniverse(universe);
    cut_RemoveSky();
    sv_StoredCameraPose = pose;
    ch_WalkSpeed = walk;
    // The town's own fog again.
    if (universe == 0) d3_FogFactor = 1.0f - init_Opt.fog_plane * 0.01f;
    // The floor the stage's detail choice may have changed.
    init_SetSceneDetail(d3_CurFloor, 0);
    d3_PreloadTextures();
    cut_EndFade();
  }
  cut_DecisionLimit = CUT_DEFAULT_LIMIT;

  cut_ResetCutInfos(e);
  cut_ClearHeldDecisions(id);
  s_round_open = -1;
  const int32_t me = cut_LocalCharacter();
  if (local_entry(e)) {
    // Nobody was bound to it.
    for (CutInfo& c : cut_Infos) c.active = c.ready = c.decided = 0;
    cut_randseed(shared_seed);
  } else if (me != -1 && e->master == me) {
    for (CutInfo& c : cut_Infos) c.active = c.ready = c.decided = 0;
    // The bindings end by command, so every machine clears them alike.
    for (int i = 0; i < places(e); ++i)
      if (e->participants[i] != -1) unbind(e->participants[i]);
    unbind(e->master);
  }
  evt_CurLocation = location;
  cut_Current = nullptr;
  cut_NoDisplay = 0;
  return played;
}
