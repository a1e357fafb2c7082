// Town events the chronicle starts. Most of them live on one machine only:
// the feast and the mercenaries on the machine that posted them (or the
// owner's, when a human owns them), the donation and the stake on their
// owner's. Their draws come from that machine's own generator, and what
// they change in the shared game goes out as commands. The robber-knight
// and gossip markers exist everywhere and only count down, alike on every
// machine.
#include "he_town_events.h"

#include <cstdio>
#include <cstring>

#include "am.h"
#include "cm.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"

namespace {

constexpr int kFeastText = 3365, kFeastGiftText = 3366, kFeastVariants = 3367, kDonationText = 3348,
              kStakeOfferText = 3351, kStakeWonText = 3352, kStakeLostText = 3353, kPlunderText = 3354,
              kMarauderText = 3355;
enum {
  kMaxBuildings = 16, kStakeRounds = 4, kCategoryPlunder = 1,
  kTypePlunder = 9, kCategoryResidence = 6, kMarauderDamage = 50, kFeastBuildingType = 4,
  kProtGeneralStore = 278,
};
constexpr uint32_t kFeastMask = 0x400080;
constexpr const char* kBoxForm = "Berufe\\Messagebox_Meisterpruefung";

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool replica(const Handlung* h) { return !he_Drives(h); }
bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }
PlayerRecord* owner(const Handlung* h) { return h->OwnerId == -1 ? nullptr : gm_GetPlayerById(h->OwnerId); }
int32_t wealth(const PlayerRecord* p) { return p ? gm_GetPlayerWealth(p->Slot) : 0; }
int32_t share(int32_t w, double f) { return static_cast<int32_t>(static_cast<double>(w) * f); }
void in_a_day(Handlung* h) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 24, 0, 0);
}
int box_form(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s ? s->form : -1;
}
int clicked(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
}
void free_detached(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}
// Attaches the question box and writes its text; false when no box could
// be made (the action is freed then).
template <typename... A>
bool ask(Handlung* h, int text, A... a) {
  if (!h->BarSlot && (he_EventBarAttach(h, 0, 0, kBoxForm, he_MessageIcon) != 0 || !h->BarSlot)) {
    he_Free(h);
    return false;
  }
  const int form = box_form(h);
  if (form >= 0 && d2_SetForm(form, 0) >= 0) {
    io_Text("$C");
    io_Text(text, a...);
  }
  return true;
}

// The owner's buildings (by occupant slot, at most 16) that pass the test.
template <typename Test>
int owned_buildings(const PlayerRecord* p, Test test, GebaeudeInst* out[kMaxBuildings]) {
  int n = 0;
  if (!p) return 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, static_cast<int>(p->Slot)); g && n < kMaxBuildings;
       g = gm_FindNextGebaeude())
    if (test(g)) out[n++] = g;
  return n;
}

// Robber knights and the stake count down the same way: at a run in
// state 0 the counter at +0 goes down by one; a run that finds it at 0
// ends them. True when the counter had run out.
bool count_down(Handlung* h) {
  if (h->Data[0] > 0) {
    --h->Data[0];
    return false;
  }
  return true;
}

}  // namespace

bool he_StakeDoubles(int talent, int r) { return 0.5 * talent + 64 > r; }

int32_t he_StakePayout(int32_t stake, bool doubled) {
  const int64_t v = doubled ? 2 * static_cast<int64_t>(stake) : static_cast<int64_t>(stake * 0.5);
  return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : static_cast<int32_t>(v);
}

int32_t he_PlunderShare(int32_t usable) {
  const int32_t n = static_cast<int32_t>(usable * 0.25);
  return n < 1 ? 1 : n;
}

// ------------------------------------------------------- robber knights

void he_AllocEvtRaubritter(Handlung* h) { in_a_day(h); }

void he_RunEvtRaubritter(Handlung* h) {
  if (h->State == -2) {
    he_Free(h);
    return;
  }
  if (h->State == 0 && count_down(h)) he_Free(h);
}

// ---------------------------------------------------------- town gossip

void he_AllocEvtKommentare(Handlung* h) {
  in_a_day(h);
  set_i32(h, 4, i32(h, 0) + 1);
}

void he_RunEvtKommentare(Handlung* h) {
  if (h->State == 0 || h->State == -2) he_Free(h);
}

// ----------------------------------------------------------- town feast

void he_AllocEvtStadtfest(Handlung* h) {
  set_i32(h, 4, -1);
  h->Next = h->Start;
  // Added as time, so that a late start runs into the next day.
  if (!replica(h)) gm_AddTime(&h->Next, 2 + sim_DriverRandom(4), 0, 0);
  h->State = 0;
}

void he_RunEvtStadtfest(Handlung* h) {
  if (!he_Drives(h)) return;
  if (h->State == -2) {
    he_Free(h);
    return;
  }
  const char* town = io_Game.town_name ? io_Game.town_name() : "";
  char news[HE_MSG_BUFFER];
  io_TextToBuffer(news, kFeastText, town, kFeastVariants + sim_DriverRandom(3));
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Alive < 2 || p.Kind < 5 || p.Kind > 7) continue;
    int32_t found = -1;
    amt_FindBuildingTarget(&p, kFeastBuildingType, kFeastMask, 0.0f, 100.0f, &found);
    if (human(&p)) he_MessageBox(p.PlayerID, -1, news, HE_MB_HISTORY, he_MessageIcon, nullptr);
    GebaeudeInst* b = found == -1 ? nullptr : gm_GetGebaeudeById(found);
    if (!b) continue;
    const int64_t amount = static_cast<int64_t>(share(wealth(&p), 0.01)) * (2 + sim_DriverRandom(4));
    if (amount <= 0 || amount > INT32_MAX) continue;
    cm_RequestForceMoveWare(p.PlayerID, -1, gm_CurrentTown, static_cast<int32_t>(amount));
    if (human(&p)) {
      io_TextToBuffer(he_MsgBuffer, kFeastGiftText, static_cast<const void*>(b), static_cast<int32_t>(amount));
      he_MessageBox(p.PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    }
  }
  he_Free(h);
}

// -------------------------------------------------------------- donation

void he_RunEvtSpende(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    free_detached(h);
    return;
  }
  if (gm_CompareTime(&gm_Now, &h->Start) < 0) return;
  PlayerRecord* p = owner(h);
  if (!p) {
    free_detached(h);
    return;
  }
  if (h->State == 0) {
    if (!ask(h, kDonationText, static_cast<int>(p->Slot), share(wealth(p), 0.03))) return;
    h->State = 1;
  }
  // The box shows the amount of the current wealth until it is answered; a
  // click is read in every frame, also in the one that wrote the box.
  const int c = clicked(h);
  if (c == HE_MB_TEXT_BUTTON) {
    const int32_t gift = share(wealth(p), 0.03);
    if (gift > 0) cm_RequestMoveWare(gm_StadtHerr, p->PlayerID, gm_CurrentTown, gift);
    gm_ChangeOpinionOfAll(p->Slot, 8);
  } else if (c == HE_MB_CANCEL_BUTTON) {
    gm_ChangeOpinionOfAll(p->Slot, -6);
  } else {
    // No answer in this frame: the box is written again.
    h->State = 0;
    return;
  }
  free_detached(h);
}

// ------------------------------------------------------ offer of a stake

void he_AllocEvtBeteiligungMsg(Handlung* h) {
  h->Next = h->Start;
  gm_AddTime(&h->Next, 3, 0, 0);
}

void he_RunEvtBeteiligungMsg(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    free_detached(h);
    return;
  }
  if (gm_CompareTime(&gm_Now, &h->Start) < 0) return;
  PlayerRecord* p = owner(h);
  if (!p) {
    free_detached(h);
    return;
  }
  if (h->State == 0) {
    set_i32(h, 4, share(wealth(p), 0.05));
    if (!ask(h, kStakeOfferText, static_cast<int>(p->Slot), i32(h, 4))) return;
    h->State = 1;
    return;
  }
  if (gm_CompareTime(&gm_Now, &h->Next) > 0) {
    free_detached(h);
    return;
  }
  const int c = clicked(h);
  if (c == HE_MB_TEXT_BUTTON) {
    const int32_t stake = i32(h, 4);
    if (stake > 0) {
      cm_RequestForceMoveWare(gm_StadtHerr, p->PlayerID, gm_CurrentTown, stake);
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_EVT_BETEILIGUNG;
      r.Owner = p->PlayerID;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = HE_FLAG_ROUNDSTART | HE_FLAG_PERSONAL;
      for (int32_t& t : r.Teilnehmer) t = -1;
      r.Daten[0] = kStakeRounds;
      he_SetI32(r.Daten, 4, stake);
      cm_RequestCreateHE(&r);
    }
  } else if (c != HE_MB_CANCEL_BUTTON) {
    return;
  }
  free_detached(h);
}

// ----------------------------------------------------------------- stake

void he_RunEvtBeteiligung(Handlung* h) {
  if (h->State == -2) {
    he_Free(h);
    return;
  }
  if (h->State != 0 || replica(h) || !count_down(h)) return;
  PlayerRecord* p = owner(h);
  const int32_t stake = i32(h, 4);
  if (p && stake > 0) {
    const bool doubled = he_StakeDoubles(p->Talente[0], sim_DriverRandom(256));
    const int32_t payout = he_StakePayout(stake, doubled);
    if (doubled) io_TextToBuffer(he_MsgBuffer, kStakeWonText, payout);
    else io_TextToBuffer(he_MsgBuffer, kStakeLostText, stake / 2);
    if (payout > 0) cm_RequestMoveWare(p->PlayerID, -1, gm_CurrentTown, payout);
    if (human(p)) he_MessageBox(p->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
  }
  he_Free(h);
}

// ------------------------------------------------------------ mercenaries

void he_AllocEvtSoeldner(Handlung* h) {
  h->Next = h->Start;
  // Half of the mercenary bands never come.
  if (!replica(h) && sim_DriverRandom(2) != 0) he_Free(h);
}

void he_RunEvtSoeldnerPluendern(Handlung* h) {
  if (!he_Drives(h)) return;
  if (h->State == -2) {
    he_Free(h);
    return;
  }
  PlayerRecord* p = owner(h);
  GebaeudeInst* list[kMaxBuildings];
  const int n = owned_buildings(p, [](const GebaeudeInst* g) {
    const int type = gm_GebTyp(g);
    return type == kTypePlunder || gm_GetGebaeudeCategory(type) == kCategoryPlunder;
  }, list);
  if (n > 0) {
    GebaeudeInst* g = list[sim_DriverRandom(n)];
    ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
    if (!box) box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(kProtGeneralStore), GM_OK_DEEP);
    double loss = 0;
    for (ObjektInst* o = box ? gm_FirstChild(box) : nullptr; o; o = gm_NextObjekt(o)) {
      const int32_t take = he_PlunderShare(gm_GetUsableAmount(box, o));
      char line[96];
      snprintf(line, sizeof line, "cm_RequestSellObjekt(%i, %i, %i, %i, %i, %i)", -1, box->ObjID,
               static_cast<int>(o->ObjProt), take, static_cast<int>(gm_CurrentTown), 0);
      err_Log(__FILE__, __LINE__, line, ERR_CAT_SIM);
      if (cm_RequestSellObjekt(-1, box->ObjID, o->ObjProt, take, gm_CurrentTown, 0) >= 0)
        loss += static_cast<double>(gm_GetMarketPrice(o->ObjProt, gm_CurrentTown)) * take;
    }
    if (p && p->Kind == 6 && loss > 0) {
      io_TextToBuffer(he_MsgBuffer, kPlunderText, static_cast<const void*>(g),
                      static_cast<int32_t>(loss > INT32_MAX ? INT32_MAX : loss));
      he_MessageBoxQuickjump(p->PlayerID, -1, he_MsgBuffer, HE_MB_QUICKJUMP, he_MessageIcon, g->GebID, -1,
                             nullptr, nullptr);
    }
  }
  he_Free(h);
}

void he_RunEvtSoeldnerMarodieren(Handlung* h) {
  if (!he_Drives(h)) return;
  if (h->State == -2) {
    he_Free(h);
    return;
  }
  PlayerRecord* p = owner(h);
  GebaeudeInst* list[kMaxBuildings];
  const int n = owned_buildings(p, [](const GebaeudeInst* g) {
    return gm_GetGebaeudeCategory(gm_GebTyp(g)) == kCategoryResidence;
  }, list);
  if (n > 0) {
    GebaeudeInst* g = list[sim_DriverRandom(n)];
    gm_ChangeGebaeudeZustand(g, -kMarauderDamage);
    if (p->Kind == 6) {
      io_TextToBuffer(he_MsgBuffer, kMarauderText, static_cast<const void*>(g));
      he_MessageBoxQuickjump(p->PlayerID, -1, he_MsgBuffer, HE_MB_QUICKJUMP, he_MessageIcon, g->GebID, -1,
                             nullptr, nullptr);
    }
  }
  he_Free(h);
}
