// What the rooms of the hideout, the guard house and the town's own houses
// share: their contact loop, the dialog frame, the persons selected in the
// room, and the plain rules of their dialogs.
#include "lc_rooms.h"

#include <cmath>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "sv_control.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_view.h"

// ------------------------------------------------------------ rules

double lc_LoesegeldFaktor(int absence) {
  // The share of the wealth asked for grows with the absence and stays at a tenth from 4 on. At 0
  // or below there is no ransom.
  if (absence >= 4) return 0.1;
  switch (absence) {
    case 3: return 0.06;
    case 2: return 0.04;
    case 1: return 0.02;
    default: return 0.0;
  }
}

// Wealth above a cap is replaced by a second value of the same form, drawn with r2. For r and r2
// at 0.5 both are 1600000, so a wealth of 3000000 with absence 2 gives 1600000 * 0.04 = 64000.
// Negative wealth counts as 0.
int32_t lc_Loesegeld(int32_t wealth, int absence, double r, double r2) {
  double w = wealth;
  const double cap = (0.75 + 0.5 * r) * 1600000.0;
  if (cap < w) w = (0.75 + 0.5 * r2) * 1600000.0;
  if (w < 0) w = 0;
  return static_cast<int32_t>(static_cast<int64_t>(w) * lc_LoesegeldFaktor(absence));
}

// Finished and running reports share the same places, two per level: at level 2, three reports and
// one running leave none free.
int lc_SpionageFrei(int reports, int running, int level) { return reports + running < 2 * level; }

int32_t lc_AblassPreis(int32_t severity, int32_t wealth, bool priest, int sympathy) {
  if (severity <= 0) return 0;
  // A priest has a fixed factor of 1.5; for others it falls as sympathy rises, from 2 at 0 to 1 at
  // 100. Severity 20, wealth 1000000 and sympathy 100 give a base of 100000 and a price of 10000,
  // inside the limits of 3200 and 320000.
  const double h = priest ? 1.5 : (200 - sympathy) * 0.01;
  const double base = std::trunc(h * severity * static_cast<double>(wealth) * 0.005);
  double price = std::trunc(base * 0.1);
  if (price < 3200) price = 3200;
  if (price > 320000) price = 320000;
  return static_cast<int32_t>(price);
}

int32_t lc_AblassAnteil(int32_t price) {
  // log10 of 1 is 0: no share from a price that small.
  if (price < 2) return 0;
  // The share shrinks relative to the price as it grows: 10000 gives 10000 / 4 = 2500, a quarter,
  // and 100000 gives 20000, a fifth.
  return static_cast<int32_t>(price / std::log10(static_cast<double>(price)));
}

int32_t lc_SpendeMeinung(int32_t amount, int64_t w) {
  // Keeps the divisor positive. The product is formed in 64 bits, as amount * 255 could overflow
  // 32.
  if (w < 2) w = 2;
  return static_cast<int32_t>(static_cast<int64_t>(amount) * 255 / w);
}

int32_t lc_ZunftLevel2Preis(int32_t wealth) {
  const int32_t p = static_cast<int32_t>(static_cast<int64_t>(wealth) / 100);
  return p > 160 ? p : 160;
}

// ------------------------------------------------------------ the room

PlayerRecord* lc_Me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// Returns how many are selected, which can be more than max; only the first max ids are written
// and unused entries hold -1. Callers must limit the count before reading out.
int lc_SelectedPersons(int32_t* out, int max) {
  int n = 0;
  for (int i = 0; i < max; ++i) out[i] = -1;
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;
    if (p->Slot >= GM_PLAYERS || !sv_CharacterSelection[p->Slot]) continue;
    if (n < max) out[n] = p->PlayerID;
    ++n;
  }
  return n;
}

int32_t lc_Access() {
  PlayerRecord* me = lc_Me();
  if (!me || !lc_CurGebaeude) return 0;
  return gm_GetGebaeudeAccessFlags(me->Slot, lc_CurGebaeude, lc_CurRaum, nullptr);
}

void lc_RunRoom(GebaeudeInst* g, ObjektInst* room, void (*self)(GebaeudeInst*, ObjektInst*),
                const lc_RoomContact* contacts, int n, void (*step)(GebaeudeInst*, ObjektInst*), uint32_t flags) {
  enum { MAX = 16 };
  sv_ReleaseStatusTexts();
  if (n > MAX) n = MAX;
  // The contacts are registered anew on each pass, so one whose shown() answer changes appears or
  // vanishes without leaving the room.
  while (MASTER(reinterpret_cast<sv_LoopFn>(self), flags ? flags : MF_SET_TOWN)) {
    if (step) step(g, room);
    d3_Object* objects[MAX] = {};
    for (int i = 0; i < n; ++i) {
      const lc_RoomContact& c = contacts[i];
      if (c.shown && !c.shown(g)) continue;
      objects[i] = RegisterStatusText(c.dummy, c.text, c.style);
    }
    if (!sv_ClickedObject) continue;
    for (int i = 0; i < n; ++i) {
      if (!objects[i] || objects[i] != sv_ClickedObject) continue;
      // Cleared before the dialog opens, so that the same click is not handled again when control
      // comes back here.
      sv_ClickedObject = nullptr;
      if (contacts[i].open) contacts[i].open(g, room);
      break;
    }
  }
}

// ------------------------------------------------------------ dialogs

int lc_OpenForm(const char* name, const char* caller) {
  const int form = d2_LoadForm(0, 0, name);
  // Form numbers start at 1, so 0 and below count as failure and callers get -1.
  if (form <= 0) {
    err_Messagef("%s(): the form \"%s\" cannot be loaded", caller, name);
    return -1;
  }
  d2_ClearCursorItems();
  d2_CenterForm(form);
  return form;
}

int lc_AskForm(int form, void (*self)(), int window, int first, int buttons) {
  int answer = 0;
  while (MASTER(self, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      // The loop is not broken off: the flag is set and MASTER is called once more, so that it
      // ends the loop itself.
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    int hit = 0;
    // Button k answers k + 1, and 0 stays for cancel. A negative first means there are no such
    // buttons, and then only OK answers, with 1.
    for (int k = 0; k < buttons && first >= 0 && !hit; ++k)
      if (d2_HoverObject >= 0 && d2_HoverObject == d2_GetWindowObject(form, window, first + k)) hit = k + 1;
    if (!hit && d2_Clicked == D2_ID_OK) hit = 1;
    if (hit) {
      answer = hit;
      sv_MasterLeave = 1;
    }
  }
  d2_CloseForm(form);
  return answer;
}

int lc_Await(int slot) {
  if (slot < 0) return CM_FAILED;
  // The wait also ends when MASTER returns 0, so the result can still be CM_PENDING. Callers must
  // not take it for success.
  while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
  }
  return cm_GetRequestState(slot);
}

void lc_Request(HandlungRequest* r, int type, int32_t owner, int32_t target, int flags) {
  // Clears the whole request first, so fields not set here start at zero. Type and flags are cut
  // to eight bits.
  memset(r, 0, sizeof *r);
  r->Typ = static_cast<uint8_t>(type);
  r->Owner = owner;
  r->Target = target;
  r->Start = gm_Now;
  r->Flags = static_cast<uint8_t>(flags);
}

int lc_FillParticipants(HandlungRequest* r, int cap) {
  int32_t ids[8];
  if (cap > 8) cap = 8;
  const int all = lc_SelectedPersons(ids, 8);
  int n = all < cap ? all : cap;
  // Unused places get 0, not the -1 that lc_SelectedPersons leaves in its list.
  for (int i = 0; i < 8; ++i) r->Teilnehmer[i] = i < n ? ids[i] : 0;
  return n;
}
