// The master's certificate of a workshop: the hiring page posts the hiring
// of a master (or the player takes the post himself when qualified); the
// master page switches the master's four working options and sets his pay.
// Options and pay travel as add patches, so every machine ends with the
// same fields.
#include <cstddef>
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
#include "ob_handel.h"
#include "ob_meisterbrief.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"

namespace {

constexpr int HE_MEISTER_EINSTELLEN_T = 7, TXT_TITLE = 5473, TXT_OWN_1 = 5475, TXT_OWN_2 = 5477, TXT_HIRE = 5456,
              TXT_SOUGHT = 5457, TXT_PENDING = 5478, TXT_SWITCH_1 = 5479, TXT_SWITCH_1_OFF = 5481,
              TXT_SWITCH_1_ON = 5482, TXT_PAY = 5483, TXT_CLOSED = 5494, TXT_PROFESSION = 294;
constexpr int kSwitchText[3] = {5484, 5487, 5490};

PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// A hiring counts as pending while its State is not negative and its Data[0] is still 0.
// ob_Meisterbrief asks twice: when it fills the page and again on the confirming click.
bool hiring_pending(const GebaeudeInst* g) {
  // Handlungen_LAST is itself an index to visit, hence the <= below; the cap keeps a larger value
  // from reading past the pool.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == HE_MEISTER_EINSTELLEN_T && h.State >= 0 && h.Target == g->GebID && h.Data[0] == 0) return true;
  }
  return false;
}

// The null building makes ob_Meisterbrief return at its first test, so as a loop function this
// draws nothing and cannot open a second certificate.
void loop() { ob_Meisterbrief(nullptr); }

}  // namespace

// The order of the tests matters: a building that has a master shows the master page even to a
// viewer whose own profession would fit.
int ob_MeisterbriefPage(const GebaeudeInst* g, const PlayerRecord* viewer) {
  const GebaeudeProt* prot = g ? gm_GebProt(g->Prot) : nullptr;
  if (!prot || !viewer) return OB_MB_CLOSED;
  if (prot->Typ == 5 || prot->Typ == 9) return OB_MB_CLOSED;
  if (gm_FindPlayerByGebaeude(g)) return OB_MB_MASTER;
  const int group = gm_GetProfessionGroup(prot->Berufe[0]);
  const int code = gm_GetPlayerCodeInGroup(viewer->Slot, group);
  // A code of 0 or less is not compared at all, since it could otherwise match a 0 entry in
  // Berufe.
  for (int k = 0; k < 6 && code > 0; k++)
    if (prot->Berufe[k] == code) return OB_MB_OWN;
  return OB_MB_HIRE;
}

int32_t ob_MeisterPayClamp(int32_t coins) { return coins < 1000 ? 1000 : coins > 9000 ? 9000 : coins; }

// Runs on opening and again after each switch click. Each run hands back new object handles, -1
// where none came about, so handles from an earlier run must not be used. Switch n shows bit n:
// with bits = 5, switches 0 and 2 read as on.
void ob_MeisterOptionen(int form, const PlayerRecord* master, uint32_t bits, int32_t pay, int type, int* switches,
                        int* pay_field) {
  d2_SetForm(form, 1);
  io_Text("$C");
  io_Text(TXT_TITLE);
  d2_SetForm(form, 2);
  io_Text("$C");
  const int slot = master ? master->Slot : 0xFFFF;
  int first = io_Text(TXT_SWITCH_1, D2_ID_OK, slot, (bits & 1) ? TXT_SWITCH_1_ON : TXT_SWITCH_1_OFF);
  switches[0] = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
  for (int k = 0; k < 3; k++) {
    switches[k + 1] = -1;
    if (type == 5) continue;
    // Each line's text is followed by its off and its on wording: 5484 is the line, 5485 off, 5486
    // on.
    const int t = kSwitchText[k];
    first = io_Text(t, D2_ID_OK, slot, (bits & (2u << k)) ? t + 2 : t + 1);
    switches[k + 1] = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
  }
  io_Text(TXT_PAY, slot, gm_CurrentTown);
  const int win = d2_GetFormWindow(form, 2);
  *pay_field = win >= 0 ? d2_OpenSlider(d2_Windows[win].width / 2 - 100, d2_Windows[win].height - 30, 200, 1000, 9000,
                                        1090, D2_SL_FIELD, win)
                        : -1;
  if (*pay_field >= 0) d2_SetValue(*pay_field, 1000, 9000, ob_MeisterPayClamp(pay));
}

// Page, town and master are settled once before the loop. Switch clicks are sent at once, the pay
// only after the loop has ended.
void ob_Meisterbrief(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p || g->Occupant != p->Slot) return;
  const GebaeudeProt* prot = gm_GebProt(g->Prot);
  if (!prot) return;
  const int page = ob_MeisterbriefPage(g, p);
  const int form = d2_LoadForm(0, 0, page == OB_MB_MASTER ? "berufe\\meisterbrief_2" : "berufe\\meisterbrief_1");
  if (form <= 0) {
    err_Message("ob_Meisterbrief(): the certificate's form cannot be loaded");
    return;
  }
  d2_CenterForm(form);
  d2_SetMouseCursor(0, 0);
  // Kept for the whole dialog so that the pay is converted back with the same town it was
  // converted with.
  const int town = gm_CurrentTown;
  const int32_t pay_shown = gm_FromTownCurrency(g->Budget, town);
  PlayerRecord* master = gm_FindPlayerByGebaeude(g);
  int accept = -1, cancel = -1;
  int switches[4] = {-1, -1, -1, -1}, pay_field = -1;
  // Clicks build on this copy and not on the record, so a second click on a switch undoes the
  // first even when the requested patch has not reached the record yet.
  uint32_t bits = master ? static_cast<uint32_t>(master->MeisterState[0]) : 0;
  d2_SetForm(form, 1);
  if (page == OB_MB_OWN || page == OB_MB_HIRE) {
    if (hiring_pending(g)) {
      io_Text("$C");
      io_Text(TXT_TITLE);
      io_Text(TXT_PENDING);
    } else if (page == OB_MB_OWN) {
      io_Text(TXT_TITLE);
      io_Text(TXT_OWN_1);
      const int first = io_Text(TXT_OWN_2);
      accept = first >= 0 ? d2_GetWindowObject(form, 1, first) : -1;
    } else {
      const int first = io_Text(TXT_HIRE, TXT_PROFESSION + prot->Berufe[0], pay_shown);
      accept = first >= 0 ? d2_GetWindowObject(form, 1, first) : -1;
      // Only the hiring page sets cancel, and just its sign is tested; on the other pages the
      // right click is the way out.
      cancel = accept;
    }
  } else if (page == OB_MB_MASTER) {
    ob_MeisterOptionen(form, master, bits, pay_shown, prot->Typ, switches, &pay_field);
  } else {
    io_Text(TXT_CLOSED);
  }
  while (MASTER(loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || (cancel >= 0 && d2_Clicked == D2_ID_CANCEL)) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1) continue;
    if (accept >= 0 && d2_Clicked == D2_ID_OK) {
      sv_MasterLeave = 1;
      // A hiring may have been posted while the page was open; then the page closes without a
      // second request.
      if (hiring_pending(g)) continue;
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_MEISTER_EINSTELLEN_T;
      r.Owner = p->PlayerID;
      r.Target = g->GebID;
      r.Start = gm_Now;
      r.Flags = 1;
      const bool special = gm_IsSpecialGebaeudeType(prot->Typ);
      he_SetI32(r.Daten, 4, special || !lc_CurRaum ? -1 : lc_CurRaum->ObjID);
      cm_RequestCreateHE(&r);
      char text[512];
      io_TextToBuffer(text, TXT_SOUGHT, TXT_PROFESSION + prot->Berufe[0]);
      sv_MessageBox(reinterpret_cast<intptr_t>(text), 0);
      d2_ResetInput();
      continue;
    }
    if (page != OB_MB_MASTER || !master || d2_HoverObject < 0) continue;
    for (int k = 0; k < 4; k++) {
      if (switches[k] < 0 || switches[k] != d2_HoverObject) continue;
      const uint32_t now = bits ^ (1u << k);
      // The difference is plus or minus the switch's bit: bits 5 with k = 2 becomes 1, so -4 is
      // added to both the master's and the building's field.
      const int32_t delta = static_cast<int32_t>(now) - static_cast<int32_t>(bits);
      if (cm_BeginFieldPatch(master, master->PlayerID) &&
          !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, MeisterState), &delta))
        cm_RequestAddFields();
      if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldIncrement(4, 1, offsetof(GebaeudeInst, Meister), &delta))
        cm_RequestAddFields();
      bits = now;
      // Read before the page is filled again, because that replaces pay_field and a pay not yet
      // sent would be lost.
      const int32_t keep = pay_field >= 0 ? static_cast<int32_t>(d2_GetValue(pay_field)) : pay_shown;
      ob_MeisterOptionen(form, master, bits, keep, prot->Typ, switches, &pay_field);
      // The handles in switches are new now; going on could match one of them to the same hover
      // object and flip a second switch.
      break;
    }
  }
  // Runs however the page was closed, the right click included. The building's Budget and the
  // master's field get the same difference, so they move in step, and an unchanged pay sends
  // nothing.
  if (page == OB_MB_MASTER && master && pay_field >= 0) {
    const int32_t coins = ob_MeisterPayClamp(static_cast<int32_t>(d2_GetValue(pay_field)));
    const int32_t pay = gm_ToTownCurrency(coins, town);
    const int32_t change = pay - g->Budget;
    if (change) {
      if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldIncrement(4, 1, offsetof(GebaeudeInst, Budget), &change))
        cm_RequestAddFields();
      if (cm_BeginFieldPatch(master, master->PlayerID) &&
          !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, MeisterState) + 4, &change))
        cm_RequestAddFields();
    }
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}
