// The town's jail: the plan room shows who sits in the dungeon, the cell
// holds a jailed player, who may try to bribe the jailer from it.
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "d2_ui.h"
#include "di.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_kerker.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "tb.h"

namespace {

// PROT_CELL is the object a house must hold before its plan opens, OFFICE_JAILER picks the seat
// whose holder is bribed, and FLAGS_JAILED goes to lc_RunRoom in place of 0 for a jailed player.
enum {
  PROT_CELL = 186, OFFICE_JAILER = 17, HE_KERKER_MEISTER_BESTECHEN = 57,
  FLAGS_JAILED = 0x677FF,
};

// Both stay empty because the work of a frame is done in the body of the while loop around MASTER,
// which merely needs a function to be handed.
void dialog_loop() {}
void plan_loop() {}

}  // namespace

int lc_KerkerInsassen(int32_t* out, int max) {
  int n = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && gm_IsInKerker(&p)) {
      // Counting goes on when out is full: with five inmates and max 3, three slots are written
      // and 5 is returned, so a caller must bound its own reading.
      if (n < max) out[n] = p.Slot;
      ++n;
    }
  return n;
}

void lc_ShowKerkerplan(GebaeudeInst* g) {
  // The search goes into nested objects; a house without a cell opens nothing and gives no
  // message.
  if (!g || !gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_CELL), GM_OK_DEEP)) return;
  const int form = lc_OpenForm("locations\\kerker\\kerkerplan", "lc_ShowKerkerplan");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5573);
  int32_t slots[GM_PLAYERS];
  const int n = lc_KerkerInsassen(slots, GM_PLAYERS);
  // The count may exceed what was written, so the array size bounds the loop as well. Inmates are
  // numbered from 1.
  for (int i = 0; i < n && i < GM_PLAYERS; ++i) io_Text(5574, i + 1, int(slots[i]));
  if (n == 0) io_Text(5575);
  // The list was drawn once before this loop, so somebody jailed meanwhile appears when the plan
  // is next opened.
  while (MASTER(plan_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  sv_RestoreCamera();
  d2_CloseForm(form);
}

void lc_KerkerBestechungRequest(const PlayerRecord* me, const PlayerRecord* jailer, int32_t amount, HandlungRequest* r) {
  lc_Request(r, HE_KERKER_MEISTER_BESTECHEN, jailer->PlayerID, -1, 9);
  // The action's data holds three 32-bit values at byte offsets 0, 4 and 8: the briber's id, the
  // jailer's id and the amount, already passed through gm_ToTownCurrency.
  he_SetI32(r->Daten, 0, me->PlayerID);
  he_SetI32(r->Daten, 4, jailer->PlayerID);
  he_SetI32(r->Daten, 8, amount);
}

int lc_HatBestechung(const PlayerRecord* me) {
  // Handlungen_LAST is an inclusive bound, and HE_POOL keeps the index inside the pool.
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ == HE_KERKER_MEISTER_BESTECHEN && Handlungen[i].OwnerSlot == me->Slot) return 1;
  return 0;
}

void lc_KerkermeisterBestechen(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  OfficeSlot seat{};
  // A town without the office ends silently here, while an office without a living record behind
  // its holder gets a message below.
  if (!me || !g || !amt_GetSlotByType(OFFICE_JAILER, &seat)) return;
  PlayerRecord* jailer = gm_GetPlayerById(seat.holder);
  if (!jailer) {
    sv_MessageBox(5581, 1);
    sv_RestoreCamera();
    return;
  }
  if (lc_HatBestechung(me)) {
    lc_Message(5582, int(jailer->Slot));
    sv_RestoreCamera();
    return;
  }
  const int form = lc_OpenForm("locations\\kerker\\kerker_bestechen", "lc_KerkermeisterBestechen");
  if (form < 0) return;
  const int town = gm_CurrentTown;
  const char* name = lc_GetTownName(town);
  d2_SetForm(form, 1);
  io_Text(5577, name ? name : "", name ? name : "", int(jailer->Slot));
  // A player with less than the least bribe keeps the range: the checked
  // move refuses him.
  const int32_t hi = gm_FromTownCurrency(gm_GetPlayerMoneyAll(me->Slot), town);
  const int32_t top = hi > LC_BESTECHUNG_MIN ? hi : LC_BESTECHUNG_MIN + 1;
  const int win = d2_GetFormWindow(form, 1);
  const int slider = win >= 0 ? d2_OpenSlider(d2_Windows[win].width / 2 - 100, 70, 200, LC_BESTECHUNG_MIN, top, 1090, D2_SL_FIELD, win) : -1;
  // The start is 250 or the top if that is lower: with 900 to spend the range is 150..900 at 250,
  // with 200 it is 150..200 at 200, with 100 it is 150..151 at 151.
  if (slider >= 0) d2_SetValue(slider, LC_BESTECHUNG_MIN, top, 250 < top ? 250 : top);
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    // Without a slider the bribe is 250. The slider works in display units, so the value is
    // converted back before it is posted.
    const int32_t amount = gm_ToTownCurrency(slider >= 0 ? static_cast<int32_t>(d2_GetValue(slider)) : 250, town);
    HandlungRequest r;
    lc_KerkerBestechungRequest(me, jailer, amount, &r);
    // The payment and the action share a group so that they are decided together; the receiver
    // comes first in the move, the payer second. The result is not awaited before the form closes.
    cm_RequestGroupBegin("kerkermeister_bestechen");
    cm_RequestMoveWare(jailer->PlayerID, me->PlayerID, town, amount);
    cm_RequestCreateHE(&r);
    cm_RequestGroupEnd("kerkermeister_bestechen");
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}

void lc_HandleKerkerplanRaum(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  static const lc_RoomContact kPlan[] = {
      {"ob_KERKERPLAN", 5572, 22, nullptr, [](GebaeudeInst* b, ObjektInst*) { lc_ShowKerkerplan(b); }},
  };
  lc_RunRoom(g, room, lc_HandleKerkerplanRaum, kPlan, 1);
}

void lc_HandleKerkerZelle(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // The contact depends on the player's own Kerker field, so a visitor to the cell is not offered
  // the bribe. The click also needs an occupant in the house.
  static const lc_RoomContact kCell[] = {
      {"contact_BESTECHEN", 5576, 16,
       [](GebaeudeInst*) {
         PlayerRecord* me = lc_Me();
         return me && me->Kerker != 0;
       },
       [](GebaeudeInst* b, ObjektInst*) {
         if (b->Occupant != GM_NO_SLOT) lc_KerkermeisterBestechen(b);
       }},
  };
  PlayerRecord* me = lc_Me();
  // A jailed player's frames pass other duties than a visitor's.
  lc_RunRoom(g, room, lc_HandleKerkerZelle, kCell, 1, nullptr, me && me->Kerker ? FLAGS_JAILED : 0);
}

void lc_HandleKerkerLeer(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  // An empty cell has no contacts, hence the null table with a count of 0.
  lc_RunRoom(g, room, lc_HandleKerkerLeer, nullptr, 0);
}
