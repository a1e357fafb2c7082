// The player bar: while the player visits one of his workplaces, the
// workers of the building are listed at the right edge of the screen with
// their vitality and what they do; they are selected there and sent away
// from their work with the dismiss button (command 71 for each: the change
// of an action travels as a command).
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "gm.h"
#include "sim.h"
#include "snd.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_infopanel.h"
#include "sv_playerbar.h"
#include "sv_view.h"

sv_PlayerBarState sv_PlayerBar = {-1, -1, 0, -1, {}};

namespace {

enum {
  ROW_PITCH = 78, DISMISS_ENTRY = 1218, BAR_WIDTH = 104, BAR_Y = 262, VALUE_BAR_ENTRY = 1180,
  TYPE_HIDEOUT = 4, TYPE_CAMP = 16, TYPE_GUARD = 19, NO_SELECT = 0x800, GATHERING = 20, NO_FACE = 1222,
};
constexpr char kButtons[] = "_INFOPANEL_BUTTONS";

int buttons_base() { return d2_FindBank(kButtons); }

void kill(int32_t& object) {
  if (object >= 0) d2_KillObject(object);
  object = -1;
}

void drop_row(sv_PlayerBarRow& r) {
  kill(r.button);
  kill(r.frame);
  kill(r.name);
  kill(r.icons[0]);
  kill(r.icons[1]);
  if (r.values >= 0) d2_CloseWindow(r.values);
  r.values = -1;
  r.slot = 0xFFFF;
}

bool admitted(const PlayerRecord& p, const GebaeudeInst* g, int mode) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (mode == 0)
    return gp && !p.Beruf && p.ArbeiterKlasse && (p.ArbeiterKlasse == gp->ArbeiterKlasse[0] ||
                                                  p.ArbeiterKlasse == gp->ArbeiterKlasse[1]);
  if (mode == 1) {
    const int kind = gm_GetArbeiterKind(p.ArbeiterKlasse);
    return !p.Beruf && (kind == 10 || kind == 11 || kind == 12);
  }
  return true;
}

bool alive_with_figure(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && p.Alive && p.Figur; }

bool listed(uint16_t slot) {
  for (const sv_PlayerBarRow& r : sv_PlayerBar.rows)
    if (r.slot == slot) return true;
  return false;
}

// The person's face as the row's selection button, a toggle whose state is
// the person's selection. A face the bank holds no picture for would make a
// button nobody sees or clicks: the blank face stands in for it.
int face_button(int x, int y, int32_t portrait, int window) {
  int o = d2_AddObject(x, y, portrait, window);
  if (o >= 0 && (d2_Objects[o].width <= 0 || d2_Objects[o].height <= 0)) {
    d2_KillObject(o);
    o = -1;
  }
  if (o < 0) o = d2_AddObject(x, y, NO_FACE, window);
  if (o >= 0) d2_Objects[o].member = 1;
  return o;
}

bool clicked(int object) { return object >= 0 && d2_ClickedObject == &d2_Objects[object]; }

}  // namespace

int sv_ShowPlayerBar(GebaeudeInst* g, int mode) {
  sv_PlayerBarState& b = sv_PlayerBar;
  if (b.form != -1 || !g) return 0;
  b.mode = mode;
  const char* name = d2_ScreenWidth <= 800 ? "Misc\\PlayerBar" : "Misc\\PlayerBar_1";
  b.form = d2_LoadForm(d2_ScreenWidth - BAR_WIDTH, BAR_Y, name);
  if (b.form < 0) {
    b.form = -1;
    return 0;
  }
  sv_ShowInfoPanelForm(0);
  b.window = d2_GetFormWindow(b.form, 1);
  if (b.window >= 0) d2_Windows[b.window].scroll_step = ROW_PITCH;
  for (sv_PlayerBarRow& r : b.rows) r = sv_PlayerBarRow{0xFFFF, -1, -1, -1, {-1, -1}, {0, 0}, -1};
  b.dismiss = b.window >= 0 ? d2_AddObject(17, 4, DISMISS_ENTRY, b.window) : -1;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Beruf) sv_CharacterSelection[p.Slot] = 0;
  return 1;
}

void sv_HidePlayerBar() {
  sv_PlayerBarState& b = sv_PlayerBar;
  if (b.form == -1) return;
  for (sv_PlayerBarRow& r : b.rows)
    if (r.slot != 0xFFFF) drop_row(r);
  d2_CloseForm(b.form);
  b.form = b.window = b.dismiss = -1;
  d2_ClearCursorItems();
  sv_ShowInfoPanelForm(1);
  sv_InfoPanelRebuild = 1;
  sv_InfoPanelStep();
}

void sv_UpdatePlayerBar(int32_t place) {
  sv_PlayerBarState& b = sv_PlayerBar;
  GebaeudeInst* g = gm_GetGebaeudeById(place);
  if (b.form == -1 || !g || b.window < 0) return;
  const gm_Handle here = gm_GebHandle(g);
  const int type = gm_GebTyp(g);
  const bool bars = type == TYPE_CAMP || type == TYPE_GUARD || type == TYPE_HIDEOUT;
  // a. Rows of persons without a figure or alive no more.
  for (sv_PlayerBarRow& r : b.rows) {
    if (r.slot == 0xFFFF) continue;
    const PlayerRecord* p = gm_GetPlayerBySlot(r.slot);
    if (!p || !alive_with_figure(*p)) drop_row(r);
  }
  // b. New workers into the first free rows.
  const int base = buttons_base();
  for (PlayerRecord& p : gm_Players) {
    if (!alive_with_figure(p) || p.Arbeitsplatz != here || listed(p.Slot) || !admitted(p, g, b.mode)) continue;
    int i = 0;
    while (i < SV_PLAYER_BAR_ROWS && b.rows[i].slot != 0xFFFF) ++i;
    if (i == SV_PLAYER_BAR_ROWS) break;
    sv_PlayerBarRow& r = b.rows[i];
    const int y = ROW_PITCH * i;
    r.slot = p.Slot;
    r.frame = base >= 0 ? d2_AddObject(6, y, base + 11, b.window) : -1;
    r.button = face_button(8, y + 17, p.Portrait, b.window);
    r.name = ShowTxt(0, y + 4, "", b.window);
    if (r.name >= 0) {
      // The name stays centred over the row's 95 pixels whatever its length.
      d2_Objects[r.name].centred = 1;
      d2_SetObjectWidth(r.name, 95);
    }
    r.icons[0] = r.icons[1] = -1;
    r.shown[0] = r.shown[1] = 0;
    r.values = -1;
    if (bars) {
      r.values = d2_OpenChildWindow(6, y + 63, 80, 15, 0, b.window);
      if (r.values >= 0 && base >= 0) {
        d2_AddObject(0, 0, base + 14, r.values);
        d2_AddObject(40, 0, base + 15, r.values);
      }
    }
  }
  // c.-e. The rows.
  for (sv_PlayerBarRow& r : b.rows) {
    if (r.slot == 0xFFFF) continue;
    PlayerRecord* p = gm_GetPlayerBySlot(r.slot);
    if (!p) continue;
    uint8_t& selected = sv_CharacterSelection[p->Slot];
    if (clicked(r.button)) {
      const bool on = d2_Objects[r.button].value != 0;
      selected = on ? 1 : 0;
      if (on) snd_WorkerClickComment(p);
    }
    ch_t* f = ch_FromHandle(p->Figur);
    const bool usable = f && f->BuildingId == g->GebID && !(p->Flags456 & NO_SELECT) && p->UiState != GATHERING;
    if (r.button >= 0) d2_EnableObject(r.button, usable ? 1 : 0);
    if (selected) d2_AddCursorItem(p->Portrait, 0);
    if (r.name >= 0) {
      char text[64];
      snprintf(text, sizeof text, "%.16s %i%%", p->FirstName, static_cast<int>(sim_GetVitalityRatio(p) * 100.0f));
      d2_SetTxt(r.name, text);
    }
    int icons[SV_ACTIVITY_ICONS] = {-1, -1, -1};
    const int n = sv_GetActivityText(p, icons);
    for (int k = 0; k < 2; ++k) {
      const int want = k < n ? icons[k] : 0;
      if (want == r.shown[k]) continue;
      kill(r.icons[k]);
      r.shown[k] = want;
      if (want > 0) r.icons[k] = d2_AddObject(56, ROW_PITCH * static_cast<int>(&r - b.rows) + 16 + 24 * k, want, b.window);
    }
    if (r.button >= 0) d2_Objects[r.button].value = selected;
  }
  // f. Dismiss: every selected worker of the bar leaves his action, on
  // every machine, by command.
  if (clicked(b.dismiss)) {
    for (sv_PlayerBarRow& r : b.rows) {
      if (r.slot == 0xFFFF || !sv_CharacterSelection[r.slot]) continue;
      const PlayerRecord* p = gm_GetPlayerBySlot(r.slot);
      if (p) cm_RequestChangePlayerHe(p->PlayerID, 0, 0);
    }
    sv_ResetHover();
  }
  // g.
  if (sv_SelectedWorker && sv_SelectedWorker->Slot < GM_PLAYERS && !sv_CharacterSelection[sv_SelectedWorker->Slot])
    sv_SelectedWorker = nullptr;
}
