// Short actions around the staff: dismissal, promotion, a worker who quits
// in anger or steals from the store on leaving, a banquet for the staff and
// a prisoner's bribe to the jailer.
#include "he_staff.h"

#include <cstddef>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_bar.h"
#include "he_kidnap.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"

namespace {

enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, HE_BEFOERDERN = 50, PROT_STORE = 42, PROT_GENERAL_STORE = 278,
  kIconStaff = 7, kAngry = -25, kMaxGoods = 64,
  TXT_QUIT = 6082, TXT_STOLE = 6095, TXT_GOODS = 2151, TXT_BANQUET = 5571, TXT_BRIBE = 5578,
  TXT_BRIBE_TAKEN = 5579, TXT_BRIBE_REFUSED = 5580,
};
const char kLabel[] = "Entlassen";

// Takes null, so the result of a failed lookup can be passed in directly and counts as not human.
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
PlayerRecord* person(const Handlung* h, int at) { return gm_GetPlayerById(he_GetI32(h->Data, at)); }
PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

// A zero handle stands for no workplace, which the staff loop in he_RunGelage relies on. The
// request goes out only when the patch opened and the field was accepted, which cm_AddFieldSet
// reports with 0.
void clear_workplace(PlayerRecord* p) {
  const gm_Handle none = 0;
  if (cm_BeginFieldPatch(p, p->PlayerID) &&
      !cm_AddFieldSet(4, 1, static_cast<int>(offsetof(PlayerRecord, Arbeitsplatz)), &none))
    cm_RequestSetFields();
}

// Without a walk target the person gets no request and stays where he is. A target without a room
// is passed on as room -1 with the flag before the label set to 1.
void send_away(const PlayerRecord* p) {
  int32_t geb = -1, room = -1;
  if (sim_GetWalkTargetGebaeude(p, &geb, &room) && geb != -1)
    cm_RequestChrGotoBuilding(p->PlayerID, geb, room, nullptr, room == -1 ? 1 : 0, kLabel);
}

// A worker whose employer thinks worse of him than -25 leaves; exactly -25
// is still borne.
PlayerRecord* angry_employer(const PlayerRecord* worker, GebaeudeInst** work) {
  *work = gm_GetWorkplace(worker);
  // The worker must not be null. The building is handed back even when the result is null, so
  // callers go by the result and not by the building.
  PlayerRecord* occ = occupant(*work);
  if (!occ || gm_GetRelation(occ->Slot, worker->Slot) >= kAngry) return nullptr;
  return occ;
}

int32_t main_object_id(GebaeudeInst* g) {
  const ObjektInst* o = gm_GetGebaeudeMainObjekt(g);
  return o ? o->ObjID : -1;
}

// Common opening of the handlers that do their work in one run. States -1 and -2 free the action,
// so the caller must return without touching h again. A positive state also returns true but
// leaves the action in the pool; state 0 lets the work go ahead.
bool ending(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    he_EventBarDetach(h);
    he_Free(h);
    return true;
  }
  return h->State > 0;
}

}  // namespace

void he_RunEntlassen(Handlung* h) {
  if (ending(h)) return;
  PlayerRecord* w = person(h, 0);
  // A missing or dead worker only marks the action here; ending() detaches and frees it on the
  // next run.
  if (!w || !w->Alive) {
    h->State = -1;
    return;
  }
  // The building is fetched before the workplace is cleared, because its occupant is still needed
  // for the change of opinion. A person without a workplace skips this but is still stopped and
  // sent off below.
  if (GebaeudeInst* work = gm_GetWorkplace(w)) {
    clear_workplace(w);
    if (PlayerRecord* occ = occupant(work)) cm_RequestChangeOpinion(occ->PlayerID, w->PlayerID, -25, 1);
  }
  cm_RequestChangePlayerHe(w->PlayerID, 0, 0);
  cm_RequestStopChrScript(w->PlayerID);
  send_away(w);
  he_Free(h);
}

// Keeps a single promotion in the pool: if another one is found, the new action frees itself and
// must not be scheduled any more. The address test keeps h from finding itself.
void he_AllocBefoerdern(Handlung* h) {
  for (const Handlung& o : Handlungen)
    if (&o != h && o.Typ == HE_BEFOERDERN) {
      he_Free(h);
      return;
    }
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 0, 1);
}

void he_RunBefoerdern(Handlung* h) {
  if (ending(h)) return;
  if (PlayerRecord* w = person(h, 0)) gm_PromoteArbeiter(w);
  he_Free(h);
}

// The opinion is tested when the action runs, not when it was created. If it has recovered to -25
// or better by then, the worker stays and the action just ends.
void he_RunPersonalKuendigen(Handlung* h) {
  if (ending(h)) return;
  PlayerRecord* w = person(h, 0);
  GebaeudeInst* work = nullptr;
  PlayerRecord* occ = w ? angry_employer(w, &work) : nullptr;
  if (occ) {
    cm_RequestChangePlayerHe(w->PlayerID, 0, 0);
    cm_RequestStopChrScript(w->PlayerID);
    clear_workplace(w);
    send_away(w);
    cm_RequestChangeOpinion(occ->PlayerID, w->PlayerID, -5, 1);
    if (human(occ)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_QUIT, (int)w->Slot, (const void*)work);
      he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, work->GebID,
                             main_object_id(work), nullptr, "_NACHRICHTEN_HS_01");
    }
  }
  he_Free(h);
}

// Uses the same anger test as he_RunPersonalKuendigen, but takes goods only and leaves the
// workplace alone.
void he_RunPersonalStehlen(Handlung* h) {
  if (ending(h)) return;
  PlayerRecord* w = person(h, 0);
  GebaeudeInst* work = nullptr;
  PlayerRecord* occ = w ? angry_employer(w, &work) : nullptr;
  ObjektInst* store = occ ? gm_FindFirstObjekt(gm_ListOf(work), 2, GM_OK_PROT, (int)PROT_STORE, GM_OK_DEEP) : nullptr;
  // The general store is searched only when the building has no store of the first kind.
  if (occ && !store) store = gm_FindFirstObjekt(gm_ListOf(work), 2, GM_OK_PROT, (int)PROT_GENERAL_STORE, GM_OK_DEEP);
  if (store) {
    ObjektInst* goods[kMaxGoods];
    int n = 0;
    // Only the first 64 objects enter the draw; anything beyond them in a fuller store is never
    // picked.
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(store)); o && n < kMaxGoods; o = gm_NextObjekt(o)) goods[n++] = o;
    if (n > 0) {
      const ObjektInst* g = goods[sim_DriverRandom(n)];
      const int prot = g->ObjProt;
      const float price = gm_GetMarketPrice(prot, gm_CurrentTown);
      cm_RequestSellObjekt(-1, store->ObjID, prot, 1, gm_CurrentTown, 0);
      // The building's owner is told, who may be someone other than the occupant whose opinion set
      // off the theft. The occupant stands in when the building has no owner.
      PlayerRecord* owner = work->Owner != GM_NO_SLOT ? gm_GetPlayerBySlot(work->Owner) : occ;
      if (human(owner)) {
        // Text numbers for goods lie two apart, so prototype 10 gives 2151 + 20 = 2171. The price
        // loses its fraction, and a negative one is shown as 0.
        io_TextToBuffer(he_MsgBuffer, (int)TXT_STOLE, (const void*)work, (int)TXT_GOODS + 2 * prot,
                        (int32_t)(price > 0 ? price : 0));
        he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, work->GebID,
                               main_object_id(work), nullptr, "_NACHRICHTEN_HS_09");
      }
    }
  }
  he_Free(h);
}

int32_t he_BanquetOpinion(int32_t money, int town) {
  const int32_t unit = gm_ToTownCurrency(1000, town);
  // A town whose rate gives nothing for 1000 pays for no banquet unit.
  if (unit <= 0 || money <= 0) return 0;
  // The division comes first so that a started unit earns nothing: with a unit of 1000, 3500 gives
  // 3 * 20 = 60, and 999 gives 0.
  return money / unit * 20;
}

void he_AllocGelage(Handlung* h) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 4, 0, 0);
}

void he_RunGelage(Handlung* h) {
  if (ending(h)) return;
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  PlayerRecord* owner = g && g->Owner != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Owner) : nullptr;
  if (g && owner) {
    const int32_t opinion = he_BanquetOpinion(he_GetI32(h->Data, 0), gm_CurrentTown);
    // Everyone whose workplace is this building gets the same change, and the request is sent even
    // when the money was too little and the change is 0.
    for (const PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT && p.Arbeitsplatz && gm_GetWorkplace(&p) == g)
        cm_RequestChangeOpinion(owner->PlayerID, p.PlayerID, opinion, 0);
    if (human(owner)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_BANQUET, (const void*)g);
      he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr, nullptr);
    }
  }
  he_Free(h);
}

// Does not use ending(), since that would stop at state 1, where the box waits for a click. State
// 0 opens the box for a human jailer, state 1 polls it, and state 2 decides for a computer jailer.
// Data holds the prisoner at 0, the jailer at 4 and the bribe at 8.
void he_RunKerkerMeisterBestechen(Handlung* h) {
  PlayerRecord* prisoner = person(h, 0);
  PlayerRecord* jailer = person(h, 4);
  if (!prisoner || !jailer || h->State < 0) {
    he_EventBarDetach(h);
    he_Free(h);
    return;
  }
  const int32_t bribe = he_GetI32(h->Data, 8);
  // A computer jailer answers only once the clock has passed Next, and then goes straight to state
  // 2, so no box is opened for him.
  if (!human(jailer) && (h->State == 0 || h->State == 2)) {
    if (gm_CompareTime(&gm_Now, &h->Next) <= 0) return;
    h->State = 2;
  }
  int answer = 0;  // 1 accepted, -1 refused, 0 no answer
  switch (h->State) {
    case 0: {
      // Without a bar slot the question cannot be asked, so the action ends with no answer and no
      // message to the prisoner.
      if (he_EventBarAttach(h, 0, 0, "Berufe\\Messagebox_Meisterpruefung", he_MessageIcon) != 0 || !h->BarSlot) {
        he_Free(h);
        return;
      }
      const he_BarSlot* s = he_BarSlotOf(h);
      if (s && s->form >= 0 && d2_SetForm(s->form, 0) >= 0)
        io_Text((int)TXT_BRIBE, (int)prisoner->Slot, bribe, (int)prisoner->Slot, (int)prisoner->Slot);
      h->State = 1;
      return;
    }
    case 1: {
      const he_BarSlot* s = he_BarSlotOf(h);
      // A missing slot or click service reads as -1, the same as no click yet, and the action goes
      // on waiting.
      const int c = s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
      if (c == -1) return;
      // Any other control closes the box with answer 0: the action ends with neither message nor
      // any change.
      answer = c == HE_MB_TEXT_BUTTON ? 1 : c == HE_MB_CANCEL_BUTTON ? -1 : 0;
      he_EventBarDetach(h);
      break;
    }
    case 2:
      // The last argument grows with the prisoner's Kerker value: 3 gives 48000.
      answer = gm_CheckBestechung(prisoner->Slot, jailer->Slot, bribe, (int32_t)prisoner->Kerker * 16000) ? 1 : -1;
      break;
    default:
      return;
  }
  if (answer > 0) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_BRIBE_TAKEN, (int)jailer->Slot);
    if (human(prisoner)) he_MessageBox(prisoner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    // Adds the negative of the present value, so a Kerker of 3 is changed by -3 and nothing of it
    // remains.
    cm_RequestAddJailTime(prisoner->PlayerID, -(int32_t)prisoner->Kerker, 1);
  } else if (answer < 0) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_BRIBE_REFUSED, (int)jailer->Slot, bribe);
    if (human(prisoner)) he_MessageBox(prisoner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    if (!human(jailer)) cm_RequestChangeOpinion(prisoner->PlayerID, jailer->PlayerID, 10, 1);
  }
  he_Free(h);
}
