// The round cycle: the round start with every person's action points, the
// round information and round-end screens, and the round transition with
// the yearly evaluation in its fixed order.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "amt_session.h"
#include "ch_figure.h"
#include "ch_room.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "he.h"
#include "he_bar.h"
#include "lc_wirtshaus.h"
#include "hst.h"
#include "nt.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "os.h"
#include "sim.h"
#include "snd.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_TOWN_PERSON = 13, PROT_OUTDOOR = 68 };
enum {
  HE_GEB_RENOVIEREN = 28, HE_MEISTER_PRUEFUNG = 36, HE_MISSION_SUPERVISOR = 76,
};
enum { TXT_AP_BEST_PROFESSION = 4577, TXT_PROFESSION_FIRST = 294 };

// The points each person's year started with on this machine, for the
// round information screen.
static int s_granted[GM_PLAYERS];

static int used(int slot) {
  return slot >= 0 && slot < GM_PLAYERS && gm_Players[slot].Slot != GM_NO_SLOT;
}
static int network_game() { return main_Steps.network_game(); }
// The evaluating machine: alone, or the one that drives the network game.
static int evaluating() { return !network_game() || main_Steps.round_master(); }

int main_RoundActionPoints(int master_bonus, int ap_delta) { return 4 + master_bonus + ap_delta; }

int main_WageOpinionDelta(int level, int pace, int opinion) {
  int d = 0;
  if (level < 100 && opinion > -120) {
    d = -(100 - level) / 3;
    if (d > -1) d = -1;
  } else if (level > 100 && opinion < 100) {
    d = (level - 100) / 3;
    if (d < 1) d = 1;
  }
  if (pace < 100 && opinion > -120) d += 1;
  else if (pace > 100 && opinion < 100) d -= 1;
  return d;
}

// A failed outside step ends the session; the step's name (and its own
// report since mark) stays for the menu.
static int check_since(int ok, const char* what, unsigned mark) {
  if (ok) return 1;
  main_SessionStepFailed("main_RundenWechsel()", what, mark);
  return 0;
}
template <typename F>
static int check(F f, const char* what) {
  unsigned mark = err_MessageCount();
  return check_since(f(), what, mark);
}

// ------------------------------------------------------------ round start

static void round_start_person(int slot) {
  const main_SessionSteps& S = main_Steps;
  PlayerRecord& p = gm_Players[slot];
  if (p.Kind == 5 || p.Kind == KIND_LOCAL) {
    // One point for each group in which the family reached the top rank.
    for (int group = 0; group < 14; group++) {
      int code = gm_GetPlayerCodeInGroup(slot, group);
      if (code <= 0 || gm_GetRankInGroup(code) != 6) continue;
      const char* name = txt_Get(TXT_PROFESSION_FIRST + code);
      S.register_ap_event(slot, TXT_AP_BEST_PROFESSION, 1, 0, name ? name : "");
    }
  }
  gm_RoundReport report;
  memset(&report, 0, sizeof report);
  gm_CollectRoundReport(slot, &report);
  if (GebaeudeInst* home = gm_GetResidence(&p)) {
    int v = gm_GetGebaeudeSlotValue(home, 3, true);
    if (v) S.register_ap_event(slot, 7223, v, 0, home->Name);
  }
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; i++) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Occupant != slot || gm_GebTyp(g) != 5) continue;
    int v = gm_GetGebaeudeSlotValue(g, 3, true);
    if (v) S.register_ap_event(slot, 7349, v, 0, g->Name);
  }
  S.age_ap_events(slot);
  int delta = 0;
  if (!check([&] { return S.ap_delta(slot, &delta); }, "the action-point modifiers")) return;
  s_granted[slot] = main_RoundActionPoints(report.bonus, delta);
  cm_RequestAddActionPoints(p.PlayerID, s_granted[slot]);
}

void main_RundenBeginn() {
  const main_SessionSteps& S = main_Steps;
  int network = network_game();
  for (int slot = 0; slot < GM_PLAYERS && !main_EndSession; slot++) {
    if (!used(slot)) continue;
    int kind = gm_Players[slot].Kind;
    if (kind < 1 || kind > 8) continue;
    if (network && kind == KIND_REMOTE) continue;
    round_start_person(slot);
  }
  (void)S;
}

// ------------------------------------------------------------ round screens

// The round's standing actions, each created once.
static void standing_actions(int slot) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return;
  int types[8], n = 0;
  if (!(GameModeFlags & MAIN_MODE_TUTORIAL)) {
    types[n++] = 102;
    types[n++] = 112;
    types[n++] = 104;
  }
  if (main_AutoTest) types[n++] = 133;
  types[n++] = 124;
  if ((GameModeFlags & MAIN_MODE_NEW) && !main_HasTutorialSprache() &&
      os_GetProfileInt("Game", "help_events", 1, main_SettingsPath))
    types[n++] = 131;
  if (os_GetProfileInt("Game", "hints", 1, main_SettingsPath)) types[n++] = 132;
  for (int i = 0; i < n; i++) {
    he_ActionView v;
    if (he_FirstOfType(types[i], &v)) continue;
    HandlungRequest req{};
    req.Typ = (uint8_t)types[i];
    req.Owner = p->PlayerID;
    req.Target = -1;
    req.Start = gm_Now;
    req.Flags = 1;
    cm_RequestCreateHE(&req);
  }
}

[[maybe_unused]] static int wait_slot(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING && !main_QuitProgram && !nt_Failed)
    if (main_Steps.network_step() < 0) break;
  return cm_GetRequestState(slot);
}

// The carts kept in the town's outdoor building: each cart's figure shows
// exactly while its home building stands and is run from this machine.
static void show_post_carts() {
  GebaeudeInst* post = nullptr;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && !post; i++)
    if (lpGebaeudeINST[i].Prot == PROT_OUTDOOR) post = &lpGebaeudeINST[i];
  if (!post) return;
  ObjektInst* o = gm_ListFirst(gm_ListOf(post));
  for (int guard = 0; o && guard < GM_OBJ_INST; ++guard, o = gm_NextObjekt(o)) {
    if (gm_ObjKind(o->ObjProt) != KIND_CART || !o->Figur) continue;
    int32_t home_id;
    memcpy(&home_id, o->Werte, sizeof home_id);
    const GebaeudeInst* home = gm_GetGebaeudeById(home_id);
    const PlayerRecord* occupant = home ? gm_GetPlayerBySlot(home->Occupant) : nullptr;
    ch_SetVisible(o->Figur, occupant && ai_IsLocalObject(occupant) ? 1 : 0);
  }
}

// Every person with a figure that has a place to be at this hour other than
// where the figure stands is sent there at once.
static void beam_figures_home() {
  for (int s = 0; s < GM_PLAYERS; s++) {
    if (!used(s)) continue;
    const PlayerRecord& p = gm_Players[s];
    if (!p.Figur) continue;
    int32_t geb_id = -1, room_id = -1, universe = -1;
    if (!he_FindWalkTarget(&p, &geb_id, &room_id, &universe)) continue;
    ch_FigurePlace at{};
    if (ch_GetFigurePlace(p.Figur, &at) && at.geb_id == geb_id && at.room_id == room_id) continue;
    ch_StopScript(p.Figur);
    ch_StopActions(p.Figur);
    if (geb_id != -1 && universe >= 0)
      ch_AddAction(p.Figur, CH_ACT_TO_UNIVERSE, universe, geb_id, room_id, nullptr, nullptr, "Beamed home", 0,
                   nullptr);
  }
}

// The town people of kind 13 who stand about without work leave the game.
// Their current work action stands for the production state.
static void release_town_people() {
  for (int s = 0; s < GM_PLAYERS; s++) {
    if (!used(s)) continue;
    const PlayerRecord& p = gm_Players[s];
    if (p.Kind == KIND_TOWN_PERSON && p.Figur && p.Handlung == 0) cm_RequestReleaseChr(p.PlayerID, 1);
  }
}

void main_RundenInfo() {
  const main_SessionSteps& S = main_Steps;
  int slot = main_CurPlayer;
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return;
  GameTime shown = gm_Now;
  if (network_game() && main_Round >= 2) shown.round++;
  if (Dynastie* d = gm_GetDynasty(p)) {
    // The dice lead and the invitation chance start each year anew. The
    // family record is shared: every machine sets them by the patch, not
    // only the one whose player it is.
    const float one = 1.0f, half = 0.5f;
    if (!cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) || cm_AddFieldSet(4, 1, LC_DYN_DICE_LEAD, &one) ||
        cm_AddFieldSet(4, 1, LC_DYN_INVITATION, &half) ||
        cm_RequestSetFields() < 0)
      err_Message("main_RundenInfo(): the family's year values could not be sent");
  }
  if (network_game()) S.network_sync(MF_SET_MENU);
  gm_RoundReport report;
  memset(&report, 0, sizeof report);
  gm_CollectRoundReport(slot, &report);
  S.season_daytimes(&shown);
  S.refresh_richest();
  if (!check([&] { return S.weather_seed(shown.round); }, "the day's weather")) return;
  tb_PauseFunction(main_UpdateSpielzeit, 1);
  standing_actions(slot);
  he_EventBarSetVisible(0);
  if (main_RoundInfo && !check([&] { return S.round_info_screen(slot, s_granted[slot]); }, "the round information screen"))
    return;
  int money = 0;
  if (S.ap_money_delta(slot, &money) && money)
    cm_RequestForceMoveWare(-1, p->PlayerID, gm_CurrentTown, -money);
  if (!check([&] { return S.random_events(slot); }, "the round's random events")) return;
  cm_RequestSysMessage(1, nullptr, 0);
  if (network_game()) S.network_sync(MF_SET_MENU);
  S.update_town_camera();
  S.restore_panels();
  he_EventBarSetVisible(1);
  if (cm_NetMission != 5 && cm_NetMission != 255) {
    he_ActionView v;
    bool has = false;
    for (bool ok = he_FirstOfType(HE_MISSION_SUPERVISOR, &v); ok; ok = he_NextOfType(&v))
      if (v.owner_id == p->PlayerID) has = true;
    if (!has) {
      HandlungRequest req{};
      req.Typ = HE_MISSION_SUPERVISOR;
      req.Owner = p->PlayerID;
      req.Target = -1;
      req.Teilnehmer[0] = p->PlayerID;
      req.Start = gm_Now;
      req.Flags = 1;
      cm_RequestCreateHE(&req);
    }
  }
  // Upkeep of the computer masters' buildings: repairs while the money
  // allows, and budgets by their share of the weight. Every machine runs
  // this screen at its own place of the command order, so in a network game
  // the evaluating machine alone decides: its draws come from its own
  // generator, and the budgets reach every machine by field patch.
  const bool net = network_game();
  // The budgets decided here, for the masters' copies below: in a network
  // game the patches have not run yet.
  static int32_t decided[GM_GEB_INST];
  static bool has_decided[GM_GEB_INST];
  memset(has_decided, 0, sizeof has_decided);
  for (int s = 0; s < GM_PLAYERS && evaluating(); s++) {
    if (!used(s)) continue;
    PlayerRecord& m = gm_Players[s];
    if (m.Kind == KIND_LOCAL || m.Kind == KIND_REMOTE) continue;
    double cash = 75.0 * gm_GetPlayerCash(&m);
    int weight = 0;
    GebaeudeInst* list[GM_GEB_INST];
    int n = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; i++) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->Prot || g->Occupant != s) continue;
      const GebaeudeProt* gp = gm_GebProt(g->Prot);
      int type = gm_GebTyp(g), cat = gm_GetGebaeudeCategory(type);
      if (!gp || !(cat == 1 || cat == 2 || cat == 4 || type == 4 || type == 5 || type == 9 ||
                   type == 16 || type == 19))
        continue;
      int level = gp->Level;
      weight += level == 1 ? 2 : level == 2 ? 4 : level == 3 ? 8 : 0;
      list[n++] = g;
    }
    if (!n) continue;
    if (m.Kind == 1 || (m.Flags484 & 1)) {
      for (int i = 0; i < n; i++) {
        GebaeudeInst* g = list[i];
        if (gm_GetGebaeudeCondition(g) >= (net ? sim_DriverRandom(90) : RandomInt(90))) continue;
        double cost = 0.005 * gm_GetGebaeudeValue(g, 100);
        if (cost < 32) cost = 32;
        if (0.75 * cash <= cost) continue;
        cm_RequestGroupBegin("renovieren");
        cm_RequestMoveWare(-1, m.PlayerID, gm_CurrentTown, (int32_t)cost);
        HandlungRequest req{};
        req.Typ = HE_GEB_RENOVIEREN;
        req.Owner = m.PlayerID;
        req.Target = -1;
        req.Start = gm_Now;
        req.Flags = 1;
        int32_t data[2] = {g->GebID, 10};
        memcpy(req.Daten, data, sizeof data);
        cm_RequestCreateHE(&req);
        cm_RequestGroupEnd("renovieren");
        cash -= cost;
      }
    }
    for (int i = 0; i < n && weight > 0; i++) {
      GebaeudeInst* g = list[i];
      const GebaeudeProt* gp = gm_GebProt(g->Prot);
      int level = gp ? gp->Level : 1;
      int factor = level == 1 ? 2 : level == 2 ? 4 : 8;
      double cap5[3] = {192000, 320000, 640000}, cap[3] = {64000, 128000, 256000};
      int li = level < 1 ? 0 : level > 3 ? 2 : level - 1;
      double b = cash * factor / weight;
      double limit = gm_GebTyp(g) == 5 ? cap5[li] : cap[li];
      if (b > limit) b = limit;
      if (b < 0) b = 0;
      const int32_t budget = (int32_t)b;
      decided[g - lpGebaeudeINST] = budget;
      has_decided[g - lpGebaeudeINST] = true;
      if (!net) g->Budget = budget;
      else if (budget != g->Budget && cm_BeginFieldPatch(g, g->GebID) &&
               !cm_AddFieldSet(4, 1, (int)offsetof(GebaeudeInst, Budget), &budget))
        cm_RequestSetFields();
    }
  }
  // The persons' flags and the masters' budget copies: likewise decided by
  // the evaluating machine alone in a network game, and sent.
  const uint32_t year_bits = (1u << 11) | (1u << 12);
  for (int s = 0; s < GM_PLAYERS && (!net || evaluating()); s++) {
    if (!used(s)) continue;
    PlayerRecord& m = gm_Players[s];
    if (!net) m.Flags456 &= ~year_bits;
    else if (m.Flags456 & year_bits)
      cm_RequestSetFieldBits(m.PlayerID, (int)offsetof(PlayerRecord, Flags456), 4, 0, (int32_t)year_bits);
    if (!(m.Flags484 & 1) || (m.Kind != 1 && m.Kind != 2)) continue;
    GebaeudeInst* w = gm_GetWorkplace(&m);
    if (!w) continue;
    const int32_t budget = has_decided[w - lpGebaeudeINST] ? decided[w - lpGebaeudeINST] : w->Budget;
    if (!net) m.MeisterState[1] = w->Budget;
    else if (budget != m.MeisterState[1] && cm_BeginFieldPatch(&m, m.PlayerID) &&
             !cm_AddFieldSet(4, 1, (int)offsetof(PlayerRecord, MeisterState[1]), &budget))
      cm_RequestSetFields();
  }
  if (!network_game()) show_post_carts();
  beam_figures_home();
  if (!network_game()) release_town_people();
  hst_SetSeedWait();
  amt_ShowOfficeList(slot);
  snd_FadeMusic(1.0f, 2000);
}

// The family record's running total and the year totals the balance sheet
// lists (loot, ransom, hired help, wages).
enum { DYN_RUNNING_TOTAL = 108 };
static const int kYearTotals[] = {20, 32, 40, 76};

static int32_t dyn_i32(const Dynastie* d, int off) {
  int32_t v;
  memcpy(&v, reinterpret_cast<const uint8_t*>(d) + off, 4);
  return v;
}

// The family's totals are shared model state, so the round end posts them
// as one patch for every machine instead of writing them here alone.
static void post_round_totals(Dynastie* d, int64_t total, bool clear_year) {
  const int32_t t = (int32_t)(total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : total);
  const int32_t zero = 0;
  if (!cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) || cm_AddFieldSet(4, 1, DYN_RUNNING_TOTAL, &t)) return;
  if (clear_year)
    for (int off : kYearTotals)
      if (cm_AddFieldSet(4, 1, off, &zero)) return;
  cm_RequestSetFields();
}

void main_RundenEnde() {
  const main_SessionSteps& S = main_Steps;
  int slot = main_CurPlayer;
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return;
  Dynastie* d = gm_GetDynasty(p);
  const int64_t total = d ? (int64_t)dyn_i32(d, DYN_RUNNING_TOTAL) + p->Stats[2] + p->Stats[3] : 0;
  // The balance sheet shows the year's totals before they are cleared.
  if (main_RoundInfo && !check([&] { return S.round_end_screen(slot); }, "the balance sheet")) {
    if (d) post_round_totals(d, total, false);
    return;
  }
  if (d)
    post_round_totals(d, total + dyn_i32(d, 20) + dyn_i32(d, 32) - dyn_i32(d, 40) - dyn_i32(d, 76), true);
  int bankrupt = 0;
  if (!check([&] { return (bankrupt = S.bankrupt(slot, 1)) >= 0; }, "the bankruptcy test")) return;
  if (bankrupt) check([&] { return S.bankruptcy_cutscene(slot); }, "the bankruptcy");
}

// ------------------------------------------------------------ round transition

// One evaluation step on the evaluating machine, followed by a network
// step and a pause so that the other machines keep up.
template <typename F>
static int eval_step(F f, const char* what) {
  if (!check(f, what)) return 0;
  main_Steps.network_step();
  main_Steps.sleep_ms(100);
  return 1;
}

// The persons' marks of the round (the working day's, the privileges and
// items used) are cleared at the round change: at once on a machine alone;
// in a network game by the evaluating machine's commands, which every
// machine runs at the same place of the command order. A machine clearing
// its own copy would do it where its round change happens to fall among
// the commands still on their way (the evening's marks, say), which is
// another place on each machine.
static void clear_round_marks(size_t offset, uint32_t bits) {
  const bool net = network_game();
  if (net && !evaluating()) return;
  for (int i = 0; i < GM_PLAYERS; i++) {
    if (!used(i)) continue;
    uint8_t* field = reinterpret_cast<uint8_t*>(&gm_Players[i]) + offset;
    uint32_t v;
    memcpy(&v, field, sizeof v);
    if (!(v & bits)) continue;
    if (!net) {
      v &= ~bits;
      memcpy(field, &v, sizeof v);
    } else {
      cm_RequestSetFieldBits(gm_Players[i].PlayerID, (int)offset, 4, 0, (int32_t)bits);
    }
  }
}

void main_RundenWechsel() {
  const main_SessionSteps& S = main_Steps;
  int ambience = snd_AmbienceOn;
  if (!check([&] { return S.count_wealth(); }, "the wealth count")) return;
  int last = GM_NO_SLOT;
  clear_round_marks(offsetof(PlayerRecord, Flags456), ~0xE0874703u);
  for (int i = 0; i < GM_PLAYERS; i++)
    if (used(i) && gm_Players[i].Kind == KIND_LOCAL) last = i;
  main_CurPlayer = last;
  if (!check([&] { return S.run_round_start_actions(); }, "the round-start actions")) return;
  sv_MasterFlags = MF_SET_MENU;
  if (network_game()) S.network_sync(MF_SET_MENU);
  if (!check([&] { return S.ready_cutscenes(); }, "the ready cutscenes")) return;
  if (!check([&] { return S.age_reports(); }, "the round reports")) return;
  if (!check([&] { return S.grow_gardens(); }, "the gardens")) return;
  if (!check([&] { return S.town_values(); }, "the town values")) return;
  if (!check([&] { return S.store_history(); }, "the statistics history")) return;
  if (evaluating()) {
    // In a network game the evaluating machine decides this part of the year
    // alone and sends it: its own draws keep off the lockstep generator,
    // which the commands executing meanwhile draw from on every machine.
    struct Alone {
      bool on;
      explicit Alone(bool net) : on(net) {
        if (on) RandomBeginAlone(RandomGetSeed());
      }
      ~Alone() {
        if (on) RandomEndAlone();
      }
    } alone(network_game());
    if (!eval_step([&] { return S.crimes(); }, "the crimes")) return;
    for (int i = 0; i < GM_PLAYERS && !main_EndSession; i++)
      if (used(i) && gm_Players[i].Alive && !check([&] { return S.ai_year(i); }, "a person's year")) return;
    main_Steps.network_step();
    main_Steps.sleep_ms(100);
    if (!eval_step([&] { return S.persons_year(); }, "the persons' yearly update")) return;
    if (!eval_step([&] { return S.wealth_trend(); }, "the wealth trend")) return;
    if (!eval_step([&] { return S.tax_pass(3); }, "the yearly tax pass")) return;
    if (!eval_step([&] { return S.collect_taxes(); }, "the tax collection")) return;
    if (!eval_step([&] { return S.pay_salaries(); }, "the office salaries")) return;
    if (!eval_step([&] { return S.craft_halls(); }, "the craft halls")) return;
    if (!eval_step([&] { return S.round_start_spawns(); }, "the round-start spawns")) return;
    if (!eval_step([&] { return S.titles(); }, "the titles")) return;
    if (!eval_step([&] { return S.npc_traits(); }, "the computer persons' traits")) return;
    if (!eval_step([&] { return S.town_simulation(); }, "the town simulation")) return;
    if (!eval_step([&] { return S.catastrophes(main_Difficulty); }, "the catastrophes")) return;
    if (!eval_step([&] { return S.city_economy(); }, "the city economy")) return;
    if (!eval_step([&] { return S.scale_opinions(); }, "the remembered opinions")) return;
    if (!eval_step([&] { return S.decay_opinions(); }, "the opinions' decay")) return;
  } else if (!eval_step([&] { return S.tax_pass(2); }, "the yearly tax pass")) {
    return;
  }
  clear_round_marks(offsetof(PlayerRecord, UiState2), ~0u);
  if (main_RoundInfo && !main_EndSession && !check([&] { return S.chronicle(evaluating()); }, "the chronicle"))
    return;
  if (evaluating()) {
    if (network_game()) RandomBeginAlone(RandomGetSeed());
    const bool ok = check([&] { return S.person_upkeep(); }, "the person upkeep");
    if (network_game()) RandomEndAlone();
    if (!ok) return;
  }
  snd_AmbienceOn = ambience;
}

// ------------------------------------------------------------ person upkeep

void main_MeisterPruefung(int slot) {
  if (!used(slot)) return;
  PlayerRecord& p = gm_Players[slot];
  if (p.Kind >= 10 && p.Kind != KIND_LOCAL && p.Kind != KIND_REMOTE) return;
  bool human = p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE;
  bool serves = human || gm_GetWorkplace(&p) || p.Kind == 1 || p.Kind == 2 || p.Kind == 4 || p.Kind == 5;
  if (serves) {
    const int32_t one = 1;
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Dienstzeit), &one))
      cm_RequestAddFields();
  }
  // A human player takes his examination himself.
  if (human) return;
  int rank = gm_GetRankInGroup(p.Beruf);
  if (rank < 1 || rank > 5 || p.APLeft < 0) return;
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_MEISTER_PRUEFUNG, &v); ok; ok = he_NextOfType(&v))
    if (v.owner_id == p.PlayerID) return;
  // The year just served counts, though its command has not run yet.
  GameTime t;
  int32_t served = p.Dienstzeit;
  if (serves) p.Dienstzeit = served + 1;
  float progress = gm_GetMeisterPruefungProgress(slot, &t);
  p.Dienstzeit = served;
  if (progress < 1.0f) return;
  HandlungRequest req{};
  req.Typ = HE_MEISTER_PRUEFUNG;
  req.Owner = p.PlayerID;
  req.Target = -1;
  req.Flags = 17;
  req.Start = gm_Now;
  int32_t data[4] = {p.PlayerID, 0, 1, 0};
  memcpy(req.Daten, data, sizeof data);
  cm_RequestCreateHE(&req);
  cm_RequestAddActionPoints(p.PlayerID, -4);
}

void main_PersonenRunde() {
  for (int i = 0; i < GM_PLAYERS; i++) {
    if (!used(i)) continue;
    PlayerRecord& p = gm_Players[i];
    if (p.Beruf || p.ArbeiterKlasse) main_MeisterPruefung(i);
    // A computer person who cannot stand even without paying anything loses
    // more vitality than he has: bankruptcy ends his life.
    if ((p.Kind == 2 || p.Kind == 4 || p.Kind == 5) && main_Steps.bankrupt(i, 0) == 1) {
      float v = sim_GetVitality(&p);
      if (v >= 0) sim_ChangeVitality(static_cast<uint16_t>(i), -static_cast<int32_t>(v + 5));
    }
    if (p.Kerker > 0) {
      // The byte wraps from 1 to 0 through the addition of 255.
      uint8_t add = 255;
      if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldIncrement(1, 1, offsetof(PlayerRecord, Kerker), &add))
        cm_RequestAddFields();
    }
  }
}
