// The training panel of the fighting men's buildings: three rows (talent 2,
// talent 3, healing) to which the player sends the selected characters.
// Each is moved to its new action and the training or healing request is
// posted; at most three run at a building at once.
#include "ob_training.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "ob_gebaeude.h"
#include "ob_site.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "tb.h"

namespace {

// Runs the training panel of a building as one modal loop. Each pass recounts the building's
// running actions with ob_CountTraining and prints them, then reads the mouse. With nobody
// selected, a click on a row selects the persons already at work there; with a selection it passes
// them through ob_TrainingSend, and each one let through is moved and gets a request from
// ob_TrainingRequest. Counting, choosing and request building are kept apart from the drawing and
// touch no window. The byte offsets the request writes are the ones the counting and selecting
// code reads back.
constexpr int HE_HEILEN_T = 108, TXT_TITLE = 5724, TXT_TRAINEES = 5725, TXT_PATIENTS = 5726, TXT_NOBODY = 5727,
              TXT_FULL = 5728, TXT_TALENT_2 = 4821, TXT_TALENT_3 = 4822, ICON_PERSONS = 1219, ROOM_OUTSIDE = 253;

// Null when no valid player is current or his slot is empty; ob_Training then returns before it
// opens a form.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

bool holds_prot(GebaeudeInst* g, int prot) {
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}

// The null building makes ob_Training return at its first check, so this loop callback has no
// effect of its own.
void loop() { ob_Training(nullptr); }

}  // namespace

ob_TrainingCounts ob_CountTraining(const GebaeudeInst* g) {
  ob_TrainingCounts c{};
  if (!g) return c;
  // Handlungen_LAST is an inclusive index, so it is held to HE_POOL - 1 to keep the walk inside
  // the pool.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    const Handlung& h = Handlungen[i];
    // A negative State marks an entry that must not count, whatever its other fields still hold.
    if (h.State < 0 || h.Target != g->GebID) continue;
    // Data[0] carries the talent number that ob_TrainingRequest stored in Daten[0], which tells
    // the two training rows apart.
    if (h.Typ == HE_SPIELER_TRAINIEREN && h.Data[0] == 2) c.talent2++;
    else if (h.Typ == HE_SPIELER_TRAINIEREN && h.Data[0] == 3) c.talent3++;
    else if (h.Typ == HE_HEILEN_T) c.healing++;
  }
  return c;
}

// Walks the selection in order and fills sent[i] for each person. With 2 running and three
// newcomers, the first raises t to 3 and is sent, the other two are refused and the result is 4.
// With 2 running, one of them selected along with a newcomer, t goes 2, 1, 2, 3 and both are sent.
int ob_TrainingSend(int row, int running, const bool* already_training, int selected, int* sent) {
  int t = running;
  for (int i = 0; i < selected; i++) {
    if (row < 2) {
      // One who trains already moves between rows without counting twice.
      if (already_training[i]) t--;
      if (t >= 3) {
        // The 4 is a mark, not a count. Even after a later t-- it is still 3, so once somebody is
        // refused the rest are too and the caller sees a result above 3.
        t = 4;
        sent[i] = 0;
        continue;
      }
      t++;
      sent[i] = 1;
    } else {
      if (t >= 3) {
        t = 4;
        sent[i] = 0;
        continue;
      }
      t++;
      sent[i] = 1;
    }
  }
  return t;
}

// Only room may be null here; g, player and person are read unchecked. Training and healing lay
// out their data differently: the person's id is at offset 4 for training and at 0 for healing,
// the room's at 8 and at 24.
void ob_TrainingRequest(const GebaeudeInst* g, const PlayerRecord* player, int row, const PlayerRecord* person,
                        const ObjektInst* room, HandlungRequest* r) {
  memset(r, 0, sizeof *r);
  r->Target = g->GebID;
  r->Start = gm_Now;
  r->Flags = 1;
  if (row < 2) {
    r->Typ = HE_SPIELER_TRAINIEREN;
    r->Owner = player->PlayerID;
    r->Daten[0] = static_cast<uint8_t>(row == 0 ? 2 : 3);
    he_SetI32(r->Daten, 4, person->PlayerID);
    he_SetI32(r->Daten, 8, room ? room->ObjID : -1);
  } else {
    r->Typ = HE_HEILEN_T;
    // A healing belongs to the building's occupant, and to the acting player only when no occupant
    // is found.
    const PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
    r->Owner = occupant ? occupant->PlayerID : player->PlayerID;
    he_SetI32(r->Daten, 0, person->PlayerID);
    // Healing stores no room, -1, when the current room is the outside one; training stores
    // whatever room it is given.
    he_SetI32(r->Daten, 24, room && room->ObjProt != ROOM_OUTSIDE ? room->ObjID : -1);
  }
}

// Rows lie 120 apart, so row 2 starts at y 240. A missing picture bank leaves -1 in the matching
// field, which the callers must test before using it as an index.
int ob_DrawTrainingRow(int row, int picture, ob_TrainingRow* out, int window) {
  const int y = 120 * row;
  const int frame = d2_FindBank("_METALL_PRODUKTION");
  const int pictures = d2_FindBank("_TRAINING");
  out->frame = frame > 0 ? d2_AddObject(0, y, frame, window) : -1;
  out->picture = pictures > 0 ? d2_AddObject(13, y + 5, pictures + picture, window) : -1;
  if (out->picture >= 0) {
    d2_Objects[out->picture].button = 1;
    d2_Objects[out->picture].hoverable = 1;
  }
  out->text = d2_OpenChildWindow(64, y, 205, 87, 16, window);
  if (out->text >= 0) d2_Windows[out->text].font = 67;
  return out->frame;
}

void ob_Training(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  const GebaeudeProt* prot = gm_GebProt(g->Prot);
  const int type = prot ? prot->Typ : 0;
  const int form = d2_LoadForm(0, 0, "special\\training");
  if (form <= 0) {
    err_Message("ob_Training(): the form \"special\\training\" cannot be loaded");
    return;
  }
  d2_CenterForm(form);
  sv_DrawFormHeader(d2_GetFormWindow(form, 0), d2_FindBank("_RAHMEN_WAFFEN"), 0);
  d2_SetForm(form, 3);
  io_Text(TXT_TITLE);
  sv_ShowPlayerBar(g, 1);
  const int w1 = d2_GetFormWindow(form, 1), w2 = d2_GetFormWindow(form, 2);
  if (w1 >= 0) d2_SetBackgroundTexture(type == 4 || type == 16 ? "Training_DIEB" : "Training_SOLDAT", w1);
  ob_TrainingRow rows[3];
  for (int r = 0; r < 3; r++) ob_DrawTrainingRow(r, r, &rows[r], w2);
  // The first row needs object 53 in the building and the second object 52. The third needs 93 in
  // type 4, 94 in type 16 and nothing elsewhere. This is read once, so an object added while the
  // panel is open changes nothing until it is reopened.
  const bool enabled[3] = {holds_prot(g, 53), holds_prot(g, 52),
                           type == 4 ? holds_prot(g, 93) : type == 16 ? holds_prot(g, 94) : true};
  for (int r = 0; r < 3; r++) d2_EnableObject(rows[r].picture, enabled[r]);
  const uint32_t opened = tb_Ticks;
  ObjektInst* room = lc_CurRaum;
  while (MASTER(loop, MF_SET_PANEL)) {
    if (w1 >= 0) {
      // Fades the background in by elapsed ticks: 150 ticks give about 0.2, and from about 300 on
      // it stays at 0.4.
      const float a = static_cast<float>(tb_Ticks - opened) * 0.0013333f;
      d2_Windows[w1].alpha = a < 0.4f ? a : 0.4f;
    }
    const ob_TrainingCounts c = ob_CountTraining(g);
    const int counts[3] = {c.talent2, c.talent3, c.healing};
    for (int r = 0; r < 3; r++) {
      if (rows[r].text < 0) continue;
      d2_CurrentWindow = rows[r].text;
      if (r < 2) io_Text("$C %i %ii %1s$A %1S", counts[r], ICON_PERSONS, TXT_TRAINEES, r == 0 ? TXT_TALENT_2 : TXT_TALENT_3);
      else io_Text("$C %i %ii %1s", counts[r], ICON_PERSONS, TXT_PATIENTS);
    }
    const bool carrying = sv_Hover.selected_count > 0;
    // The first right click only drops a selection; it takes one with nothing selected to leave
    // the panel.
    if (di_Buttons[DI_RCLICK]) {
      if (carrying) sv_ResetHover();
      else sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    int row = -1;
    for (int r = 0; r < 3; r++)
      if (rows[r].picture >= 0 && rows[r].picture == d2_HoverObject && enabled[r]) row = r;
    if (row < 0) continue;
    if (!carrying) {
      // Select the row's persons.
      const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
      for (int i = 0; i <= last; i++) {
        const Handlung& h = Handlungen[i];
        if (h.State < 0 || h.Target != g->GebID) continue;
        int32_t who = -1;
        // Same offsets as in ob_TrainingRequest; a change there must be made here too.
        if (row < 2 && h.Typ == HE_SPIELER_TRAINIEREN && h.Data[0] == (row == 0 ? 2 : 3)) who = he_GetI32(h.Data, 4);
        if (row == 2 && h.Typ == HE_HEILEN_T) who = he_GetI32(h.Data, 0);
        const PlayerRecord* q = who > 0 ? gm_GetPlayerById(who) : nullptr;
        if (q) sv_CharacterSelection[q->Slot] = 1;
      }
      continue;
    }
    if (ob_ActionNotBuilt(row < 2 ? HE_SPIELER_TRAINIEREN : HE_HEILEN_T, "ob_Training")) continue;
    PlayerRecord* chosen[GM_PLAYERS < 64 ? GM_PLAYERS : 64];
    bool training[64];
    int n = 0;
    // The limit of 64 protects the fixed arrays, and training and chosen share the index n, so it
    // may only advance after both are written.
    for (int s = 0; s < GM_PLAYERS && n < 64; s++) {
      PlayerRecord& q = gm_Players[s];
      if (q.Slot == GM_NO_SLOT || !sv_CharacterSelection[s]) continue;
      const Handlung* h = q.Handlung ? he_FindById(q.Handlung) : nullptr;
      training[n] = h && h->Typ == HE_SPIELER_TRAINIEREN;
      chosen[n++] = &q;
    }
    int sent[64];
    const int t = ob_TrainingSend(row, c.talent2 + c.talent3, training, n, sent);
    for (int i = 0; i < n; i++) {
      if (!sent[i]) continue;
      // The person is moved to the new action before the request for it goes out.
      sv_ChangePlayerHE(g, room, chosen[i]->Slot, nullptr);
      HandlungRequest r;
      ob_TrainingRequest(g, p, row, chosen[i], room, &r);
      cm_RequestCreateHE(&r);
    }
    if (t != 0) {
      snd_WorkerCommandComment();
      sv_ResetHover();
    }
    // Above 3 somebody was refused, though others may have been sent. Zero means that nobody was
    // selected and no training runs.
    if (t > 3) {
      char b[256];
      io_TextToBuffer(b, TXT_FULL, 3);
      sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
    } else if (t == 0) {
      sv_MessageBox(TXT_NOBODY, 0);
    }
  }
  sv_HidePlayerBar();
  d2_CloseForm(form);
  sv_RestoreCamera();
  sv_ResetHover();
}
