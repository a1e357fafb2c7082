// The town's small trades of the underworld and the watch: pickpockets
// working the busy buildings for their hideout, a collector demanding
// protection money (a human occupant answers in a box of the event bar),
// an inspector fining a neglected business, and a patrol in the
// countryside waiting for robbers.
//
// The machine that drives an action decides for it: its draws come from
// that machine's generator, money, walks and crimes go out as commands and
// every change of state is sent, so the copies elsewhere hold the same.
#include "he_thief.h"

#include <cmath>

#include "cut.h"
#include "cut_queue.h"
#include "d2_ui.h"
#include "d3.h"
#include "err.h"
#include "gm_market.h"
#include "he_bar.h"
#include "he_streife.h"
#include "he_trade.h"
#include "sim.h"
#include "snd.h"

using namespace he_trade;

namespace {

// The names ending in At are byte offsets: into the action's Data for the pickpockets, except
// kFlagsAt, which is the offset of the building field that set_building_bits patches. The goals
// are six 32-bit building ids, so they fill bytes 0 to 23 and the start time follows at 24.
enum {
  kThieves = 6, kThiefGoalAt = 0, kThiefStartAt = 24, kThiefNextAt = 38, kBeneficiaryAt = 40, kAttemptsAt = 44,
  kPaysProtection = 0x100, kUnderInspection = 0x800, kFlagsAt = 90,
  kUeberfall = 72, kCutCombat = 3, kCutFlags = 162, kCart = 29, kMsgSchutzgeld = 99,
};

int talent2(const PlayerRecord* p) { return p ? p->Talente[2] : 0; }
// The division is cut to a whole level: talent 0 to 41 gives 1, 42 gives 2, 126 gives 4. The level
// is thus at least 1 for a talent of 0, and the draws below get a positive range.
int level_of(int talent) { return static_cast<int>(talent / 42.0 + 1); }

// The bits change by a command on the two-byte field, so only the driving machine should call
// this. A null building is passed over, which lets callers hand in a failed lookup.
void set_building_bits(GebaeudeInst* g, uint16_t set, uint16_t clear) {
  if (g) cm_RequestSetFieldBits(g->GebID, kFlagsAt, 2, set, clear);
}

// When the box's answer lets the collector go on: at once in a network game, otherwise at 6:00 of
// the current date, with the seconds kept.
GameTime reply_time() {
  GameTime t = gm_Now;
  if (!he_IsNetworkGame()) gm_SetTimeOfDay(&t, 6, 0, t.second);
  return t;
}

}  // namespace

// Talent 84 gives m = 3, so the sum is 12 plus twice a draw from 0 to 11: an even number from 12
// to 34.
int he_PickpocketSum(int talent) {
  const int m = level_of(talent);
  return 4 * m + 2 * sim_DriverRandom(m * (m + 1));
}

// Cut, not rounded: a value of 1010 gives 65.65 and so a demand of 65.
int32_t he_ProtectionDemand(int32_t value) { return static_cast<int32_t>(value * 0.065); }

// Value 10050 at condition 70 is worn by 0.3 and pays 211. Condition 80 is just not worn enough
// and passes. A defect only lifts that threshold; the amount still follows the wear, so condition
// 100 costs nothing even with a defect.
int32_t he_InspectionFine(int32_t value, int condition, bool defect) {
  const double worn = (100 - condition) * 0.01;
  if (!(worn > 0.2) && !defect) return 0;
  const double fine = static_cast<double>(value) * worn * 0.07;
  return fine <= 0 ? 0 : clamp_money(static_cast<int64_t>(fine));
}

// ------------------------------------------------------------ pickpockets

void he_AllocTaschendieb(Handlung* h) {
  int n = 0;
  for (int k = 0; k < kThieves; ++k) n += h->Participants[k] != -1;
  if (!n) {
    he_Free(h);
    return;
  }
  // The attempts are one pool for the whole band, not per thief: with four thieves there are four
  // attempts in the round, whoever makes them.
  h->Data[kAttemptsAt] = static_cast<uint8_t>(n);
  // -1 means that the thief has not been sent anywhere yet; he_RunTaschendieb lets him rob only
  // once a goal is stored.
  for (int k = 0; k < kThieves; ++k) set_i32(h, kThiefGoalAt + 4 * k, -1);
  h->Data[kThiefNextAt] = 0;
  set_time(h, kThiefStartAt, gm_Now);
  later(h, 2);
}

namespace {

// The next building for a thief: a busy type other than the one he is in.
GebaeudeInst* next_goal(const GebaeudeInst* current) {
  static const int kTypes[5] = {10, 5, 7, 22, 15};
  const int here = current ? gm_GebTyp(current) : -1;
  int type = kTypes[sim_DriverRandom(5)];
  // The redraw is bounded, so after 64 misses the same type may be kept. A thief without a current
  // building takes the first draw.
  for (int tries = 0; here != -1 && type == here && tries < 64; ++tries) type = kTypes[sim_DriverRandom(5)];
  GebaeudeInst* found[4];
  int n = 0;
  // Only the first four buildings of the type, in search order, can be chosen.
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, type); g && n < 4; g = gm_FindNextGebaeude())
    found[n++] = g;
  if (n) return found[sim_DriverRandom(n)];
  // Without a building of the drawn type the thief goes to the market square. For a town index out
  // of range the result is null and the caller leaves him where he is.
  return gm_CurrentTown >= 0 && gm_CurrentTown < GM_MARKET_TOWNS ? gm_MarktplatzOf[gm_CurrentTown] : nullptr;
}

void rob(Handlung* h, PlayerRecord* thief, const PlayerRecord* beneficiary) {
  // The sum is drawn before the attempts are checked, so the generator moves on even when the pool
  // is used up.
  const int32_t s = gm_ToTownCurrency(he_PickpocketSum(talent2(thief)), gm_CurrentTown);
  if (h->Data[kAttemptsAt] == 0) return;
  h->Data[kAttemptsAt] = static_cast<uint8_t>(h->Data[kAttemptsAt] - 1);
  PlayerRecord* victim = nullptr;
  // At most 32 random places are tried. The attempt has already been counted, so it is lost when
  // nobody suitable turns up.
  for (int tries = 0; tries < 32 && !victim; ++tries) {
    PlayerRecord& p = gm_Players[sim_DriverRandom(GM_PLAYERS)];
    if (p.Slot == GM_NO_SLOT || !p.Alive || p.Kind >= 10 || p.ArbeiterKlasse == 1 || p.ArbeiterKlasse == 2) continue;
    // The victim must be able to pay the whole sum, and the band's own master is spared.
    if (&p == beneficiary || gm_GetPlayerCash(&p) < s) continue;
    victim = &p;
  }
  if (!victim) return;
  // The victim notices by the lead in talent: 80 against 38 is a lead of 42, so 42 of 126 draws
  // fail. A thief at least as talented as his victim is not noticed.
  if (sim_DriverRandom(126) < talent2(victim) - talent2(thief)) {
    tell(victim, 0, 4, nullptr, 5643);
    return;
  }
  // The money leaves the victim but is credited to no one here. What the hideout earns is drawn
  // separately in close_pickpockets.
  cm_RequestForceMoveWare(-1, victim->PlayerID, gm_CurrentTown, s);
  tell(victim, 0, 0, "_NACHRICHTEN_HS_19", 5642, s);
}

void close_pickpockets(Handlung* h, PlayerRecord* beneficiary) {
  GebaeudeInst* hideout = gm_GetGebaeudeById(h->Target);
  int64_t loot = 0;
  for (int k = 0; k < kThieves; ++k) {
    PlayerRecord* t = participant(h, k);
    if (!t) continue;
    if (hideout) walk_home_release(h, t, hideout, "Taschendieb");
    const int m = level_of(talent2(t));
    const int draws = 3 + sim_DriverRandom(4);
    // A thief of talent 42 has m = 2, so one draw brings 8 to 18, and he makes three to six of
    // them. This does not depend on how his attempts in rob went.
    for (int d = 0; d < draws; ++d) loot += 2 * (2 * m + sim_DriverRandom(m * (m + 1)));
  }
  if (beneficiary && hideout) {
    const double bonus = 1.0 + 0.01 * gm_GetGebaeudeSlotValue(hideout, 1, true);
    // The loot is converted to the town's coins before the bonus; a slot value of 20 multiplies it
    // by 1.2. Both steps are clamped to the money range.
    const int32_t total = clamp_money(static_cast<int64_t>(gm_ToTownCurrency(clamp_money(loot), gm_CurrentTown) * bonus));
    if (total > 0) {
      cm_RequestForceMoveWare(beneficiary->PlayerID, -1, gm_CurrentTown, total);
      add_building(hideout, GEB_TAKINGS, total);
      if (beneficiary->Kind == 6) {
        add_family(beneficiary, FAMILY_LOOT, total);
        const PlayerRecord* resident = gm_FindPlayerByGebaeude(hideout);
        // The lowest bit of the resident's MeisterState keeps the report back; the money and the
        // family's count are booked all the same.
        const bool quiet = resident && (resident->MeisterState[0] & 1);
        if (!quiet) tell(beneficiary, 0, 4, nullptr, 5644, total);
      }
    }
  }
  h->State = -1;
  finish(h);
}

}  // namespace

void he_RunTaschendieb(Handlung* h) {
  // Ended from outside (its master is gone): the thieves still close the
  // round, going home with what they took, instead of being left bound to
  // an action that is no more.
  if (h->State == -2 && !replica(h)) h->State = 1;
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* hideout = gm_GetGebaeudeById(h->Target);
  PlayerRecord* beneficiary = occupant(hideout);
  // With no occupant in the hideout, the person stored in the action gets the loot. If he is
  // missing too, the round is closed without a payout.
  if (!beneficiary) beneficiary = person_at(h, kBeneficiaryAt);
  if (h->State == 1 || !beneficiary) {
    close_pickpockets(h, beneficiary);
    return;
  }
  // One run serves one thief. The search goes on from the stored place and skips empty ones; past
  // the last place it starts over with the next run.
  int k = h->Data[kThiefNextAt];
  while (k < kThieves && !participant(h, k)) ++k;
  if (k >= kThieves) {
    h->Data[kThiefNextAt] = 0;
    send(h, h->State);
    return;
  }
  h->Data[kThiefNextAt] = static_cast<uint8_t>(k + 1);
  const GameTime start = time_at(h, kThiefStartAt);
  // After more than 480 minutes state 1 is sent, and the next run closes the round.
  const int state = gm_TimeDiffMinutes(&start, &gm_Now) > 480 ? 1 : 0;
  later(h, 6);
  PlayerRecord* thief = participant(h, k);
  if (state == 0 && !busy(thief)) {
    // The stored goal is where the thief was sent last. As he is no longer busy he has arrived, so
    // he robs there first and is then sent on. On his first turn there is no goal and he only sets
    // out.
    GebaeudeInst* here = building_at(h, kThiefGoalAt + 4 * k);
    if (here) rob(h, thief, beneficiary);
    if (GebaeudeInst* to = next_goal(here)) {
      walk(h, thief, to, -1, 1, "Taschendieb", true);
      set_i32(h, kThiefGoalAt + 4 * k, to->GebID);
    }
  }
  send(h, state);
}

// -------------------------------------------------------- protection money

void he_AllocSchutzgeld(Handlung* h) {
  h->PendingRequest = -1;
  if (!he_Drives(h)) return;
  // The answer at +12: -1 is still open, 0 refused, 1 pays, 2 is neither and leads to its own
  // report. The collector is at +0, the business at +4, the sum at +8 and his home at +16.
  set_i32(h, 12, -1);
  later(h, 2);
  h->State = 1;
  send(h, 1);
}

void he_RunSchutzgeld(Handlung* h) {
  if (h->State < 0) {
    // The protection bit lasts as long as the action. It is taken back here by the driving
    // machine, also when the action is ended from outside.
    if (!replica(h)) set_building_bits(building_at(h, 4), 0, kPaysProtection);
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  PlayerRecord* collector = person_at(h, 0);
  GebaeudeInst* business = building_at(h, 4);
  PlayerRecord* occ = occupant(business);
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  if (!collector || !business || !occ) {
    later(h, 2);
    finish(h);
    return;
  }
  switch (h->State) {
    case 1:
      walk(h, collector, business, -1, 1, "Schutzgeld", true);
      later(h, 10);
      send(h, 2);
      return;
    case 2: {
      if (busy(collector)) {
        later(h, 4);
        send(h, 2);
        return;
      }
      // The sum is fixed once on arrival, so the box shows the same amount that state 3 collects,
      // even if the building's value changes meanwhile.
      set_i32(h, 8, he_ProtectionDemand(gm_GetGebaeudeValue(business, 100)));
      if (human(occ)) {
        HandlungRequest r;
        memset(&r, 0, sizeof r);
        r.Typ = kMsgSchutzgeld;
        r.Owner = occ->PlayerID;
        r.Target = business->GebID;
        r.Start = gm_Now;
        r.Flags = 9;
        for (int32_t& t : r.Teilnehmer) t = -1;
        // The box is an action of its own and finds its way back to the demand by this id.
        he_SetI32(r.Daten, 0, h->Id);
        cm_RequestCreateHE(&r);
        later(h, 180);
        // The answer is preset to 2, which stands if the box closes unanswered. The 180 minutes
        // match the three hours the box stays open.
        set_i32(h, 12, 2);
      } else {
        int answer;
        // A business that already pays gives 2. Otherwise a desire limit of 200 means yes for
        // draws below 0.2, and the remaining cases are an even choice between 0 and 1, so yes can
        // still come out.
        if (business->Flags & kPaysProtection) answer = 2;
        else if (occ->AiWork[0] == 11 || sim_DriverFloat() < 0.001f * occ->Desires[11].limit) answer = 1;
        else answer = sim_DriverRandom(2);
        set_i32(h, 12, answer);
        later(h, 2 + sim_DriverRandom(16));
      }
      send(h, 3);
      return;
    }
    case 3: {
      const int32_t amount = i32(h, 8);
      if (i32(h, 12) == 1) {
        // The demand is paid here, once: the box's answer only says yes.
        set_building_bits(business, kPaysProtection, 0);
        cm_RequestForceMoveWare(id_of(owner), occ->PlayerID, gm_CurrentTown, amount);
        add_building(building_at(h, 16), GEB_TAKINGS, amount);
        h->Start = gm_Now;
        // The protection holds for two days; state 4 then reports its end to both sides and sends
        // the collector home.
        later(h, 48 * 60);
        send(h, 4);
        tell(owner, 0, 8, "_NACHRICHTEN_HS_84", 5795, slot(occ), static_cast<const void*>(business), amount);
      } else {
        later(h, 5);
        send(h, 4);
        tell(owner, 0, 8, "_NACHRICHTEN_HS_85", i32(h, 12) == 0 ? 5796 : 5797, slot(occ),
             static_cast<const void*>(business));
      }
      return;
    }
    case 4:
      if (i32(h, 12) == 1) {
        tell(owner, 0, 8, nullptr, 5798, static_cast<const void*>(business));
        tell(occ, 0, 8, nullptr, 5798, static_cast<const void*>(business));
      }
      walk_home_release(h, collector, building_at(h, 16), "Schutzgeld");
      later(h, 2);
      finish(h);
      return;
  }
}

void he_AllocSchutzgeldMsg(Handlung* h) { later(h, 2); }

void he_RunSchutzgeldMsg(Handlung* h) {
  Handlung* demand = he_FindById(i32(h, 0));
  GebaeudeInst* business = demand ? building_at(demand, 4) : nullptr;
  auto close = [&]() {
    he_EventBarDetach(h);
    he_Free(h);
  };
  // The box has no data of its own beyond the id, so it closes when the demand or its business is
  // gone.
  if (!demand || !business || h->State < 0) {
    close();
    return;
  }
  const PlayerRecord* owner = gm_GetPlayerById(demand->OwnerId);
  if (h->State == 0) {
    he_EventBarAttach(h, 0, 0, "Berufe\\Messagebox_SCHUTZGELD", he_MessageIcon + 8);
    const he_BarSlot* bar = he_BarSlotOf(h);
    if (bar && bar->form >= 0 && d2_SetForm(bar->form, 0) >= 0) {
      // Language 0 takes the sum before the building, the others the reverse; the arguments must
      // match the order in the text.
      if (io_GetLanguageIndex() == 0)
        io_Text(5794, slot(owner), i32(demand, 8), static_cast<const void*>(business));
      else
        io_Text(5794, slot(owner), static_cast<const void*>(business), i32(demand, 8));
    }
    h->Start = gm_Now;
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 3, 0, 0);
    snd_QueueVoiceHandle(SND_SPK_PLAIN, nullptr, "_NACHRICHTEN_HS_34", 0, 0);
    h->State = 1;
    return;
  }
  // Time is up: nothing is written to the demand, so its preset answer of 2 stays.
  if (passed(h->Next)) {
    close();
    return;
  }
  const he_BarSlot* bar = he_BarSlotOf(h);
  const int control = bar && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(bar->form) : -1;
  if (control != HE_MB_TEXT_BUTTON && control != HE_MB_CANCEL_BUTTON) return;
  // The answer goes to the collector; the payment is made there, once.
  set_i32(demand, 12, control == HE_MB_TEXT_BUTTON ? 1 : 0);
  // Answer and time are both set before the request below, which passes on the demand as it then
  // stands.
  demand->Next = reply_time();
  cm_RequestSetHE(3, demand->Id);
  close();
}

// ---------------------------------------------------------- inspection

void he_AllocBetriebsPruefung(Handlung* h) {
  later(h, 2);
  if (!replica(h)) set_building_bits(building_at(h, 4), kUnderInspection, 0);
}

void he_RunBetriebsPruefung(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  PlayerRecord* inspector = person_at(h, 0);
  GebaeudeInst* business = building_at(h, 4);
  PlayerRecord* occ = occupant(business);
  PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
  if (!inspector || !business || !occ) {
    finish(h);
    return;
  }
  switch (h->State) {
    case 0:
      walk(h, inspector, business, -1, 1, "BetriebsPrüfung", true);
      later(h, 10);
      send(h, 1);
      return;
    case 1: {
      later(h, 4);
      if (busy(inspector)) {
        send(h, 1);
        return;
      }
      const int cond = gm_GetGebaeudeCondition(business);
      bool defect = false;
      // The search stops at the first cart, at whatever depth, whose condition is below 80.
      for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(business), 2, GM_OK_KIND, kCart, GM_OK_DEEP); o && !defect;
           o = gm_FindNextObjekt())
        defect = o->Zustand < 80;
      const int32_t fine = he_InspectionFine(gm_GetGebaeudeValue(business, 100), cond, defect);
      if (fine > 0) {
        // The fine goes to the one who ordered the inspection, not to the inspector.
        cm_RequestForceMoveWare(id_of(owner), occ->PlayerID, gm_CurrentTown, fine);
        tell(owner, 0, 4, "_NACHRICHTEN_HS_87", 5771, fine, slot(occ), static_cast<const void*>(business));
        if (human(occ)) {
          io_TextToBuffer(he_MsgBuffer, 5773, slot(owner), static_cast<const void*>(business), fine);
          he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 4, business->GebID, -1,
                                 nullptr, "_NACHRICHTEN_HS_86");
        }
      } else {
        if (french()) tell(owner, 0, 4, "_NACHRICHTEN_HS_88", 5772, static_cast<const void*>(business), slot(occ));
        else tell(owner, 0, 4, "_NACHRICHTEN_HS_88", 5772, slot(occ), static_cast<const void*>(business));
        if (human(occ)) {
          io_TextToBuffer(he_MsgBuffer, 5774, slot(owner), static_cast<const void*>(business));
          he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 4, business->GebID, -1,
                                 nullptr, "_NACHRICHTEN_HS_86");
        }
      }
      send(h, 2);
      return;
    }
    case 2:
      // The inspection bit stays: the business was inspected.
      walk(h, inspector, building_at(h, 8), i32(h, 12), 1, "BetriebsPrüfung", false);
      sv_ChangePlayerHE(nullptr, nullptr, inspector->Slot, nullptr);
      finish(h);
      return;
  }
}

// ------------------------------------------------------ countryside patrol

namespace {

PlayerRecord* guard(const Handlung* h, int k) { return k < 6 ? participant(h, k) : nullptr; }

bool marker_pos(const Handlung* h, float out[3]) {
  // The marker's name fills up to 32 bytes of Data and may have no end mark there, so it is copied
  // with room for one.
  char name[33];
  memcpy(name, h->Data, 32);
  name[32] = 0;
  d3_Object* o = d3_CurUniverse == 0 ? d3_FindObject(nullptr, 511, nullptr, name) : nullptr;
  if (!o) return false;
  d3_GetWorldPosition(o, o->Position, out);
  return true;
}

void patrol_home(Handlung* h) {
  GebaeudeInst* home = building_at(h, 32);
  for (int k = 0; k < 6; ++k) {
    PlayerRecord* g = guard(h, k);
    if (!g || !g->Figur) continue;
    cm_RequestChrStandUp(g->PlayerID);
    cm_RequestChrGotoBuilding(g->PlayerID, home ? home->GebID : -1, i32(h, 36), nullptr, 1, "Patrol");
    sv_ChangePlayerHE(nullptr, nullptr, g->Slot, nullptr);
  }
}

}  // namespace

void he_AllocUmlandPatrol(Handlung* h) {
  if (!he_Drives(h)) return;
  // Data holds the marker name at 0 to 31, the home building at +32, the cutscene's id at +40 and
  // the handle of its request at +44.
  set_i32(h, 40, -1);
  h->Data[48] = 0;
  h->Start = gm_Now;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 1, 0);
  send(h, 0);
}

void he_RunUmlandPatrol(Handlung* h) {
  // A copy drops the action at a negative state. The driving machine does so only at -1; it turns
  // -2 into state 5 below, so that the guards still walk home and are released.
  if (h->State == -1 || (replica(h) && h->State < 0)) {
    he_Free(h);
    return;
  }
  if (!he_Drives(h)) return;
  if (h->PendingRequest != -1 && !request_done(h->PendingRequest)) return;
  h->PendingRequest = -1;
  if (h->State == -2) h->State = 5;
  h->Next = gm_Now;
  switch (h->State) {
    case 0:
      for (int k = 0; k < 6; ++k) {
        PlayerRecord* g = guard(h, k);
        if (!g || !g->Figur) continue;
        char name[33];
        memcpy(name, h->Data, 32);
        name[32] = 0;
        sv_ChangePlayerHE(nullptr, nullptr, g->Slot, h);
        cm_RequestChrStandUp(g->PlayerID);
        cm_RequestChrGotoBuilding(g->PlayerID, -1, -1, name, 1, "Patrol");
      }
      after(h, 5);
      send(h, 1);
      return;
    case 1: {
      bool any = false;
      for (int k = 0; k < 6; ++k) any |= busy(guard(h, k));
      if (any) {
        after(h, 4);
        send(h, 1);
      } else {
        // The start is set anew on arrival, so the 24 hours of watch in state 2 do not include the
        // walk.
        h->Start = gm_Now;
        after(h, 10);
        send(h, 2);
      }
      return;
    }
    case 2: {
      GameTime end = h->Start;
      gm_AddTime(&end, 24, 0, 0);
      if (passed(end)) {
        after(h, 2);
        send(h, 5);
        return;
      }
      const Handlung* ambush = nullptr;
      for (int i = 0; i <= Handlungen_LAST && i < HE_POOL && !ambush; ++i) {
        const Handlung& a = Handlungen[i];
        // An ambush counts when it carries the same marker name and belongs to another owner; the
        // first in pool order is taken.
        if (a.Typ == kUeberfall && a.OwnerSlot != h->OwnerSlot && strncmp((const char*)a.Data, (const char*)h->Data, 32) == 0)
          ambush = &a;
      }
      // The chance is one in two at each run of this state, so an ambush that was missed can still
      // be met at a later one. Without an ambush nothing is drawn.
      if (ambush && sim_DriverRandom(2) == 1) {
        CutsceneEntry e;
        memset(&e, 0, sizeof e);
        e.type = kCutCombat;
        const PlayerRecord* me = he_CurrentPlayer();
        e.master = me ? static_cast<int32_t>(me->PlayerID) : static_cast<int32_t>(h->OwnerId);  // values, not references into packed records
        e.target = -1;
        GameTime start = gm_Now;
        gm_AddTime(&start, 0, 30, 0);
        memcpy(e.start, &start, sizeof e.start);
        e.flags = kCutFlags;
        e.count = 2;
        e.participants[0] = h->OwnerId;
        e.participants[1] = ambush->OwnerId;
        // The entry's free part is filled by byte offset: 16 ids for the robbers at 128, 16 for
        // the guards at 192, three carts at 256 and the home building at 268, right behind them.
        // -1 marks an empty place.
        int32_t* side_a = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&e) + 128);
        int32_t* side_b = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&e) + 192);
        int32_t* carts = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&e) + 256);
        for (int k = 0; k < 16; ++k) side_a[k] = side_b[k] = -1;
        for (int k = 0; k < 3; ++k) carts[k] = -1;
        he_SetI32(reinterpret_cast<uint8_t*>(&e), 124, 4);
        // The fighters are packed without gaps, and at most six of the ambush's eight places take
        // part.
        int n = 0;
        for (int k = 0; k < 8 && n < 6; ++k)
          if (participant(ambush, k)) side_a[n++] = ambush->Participants[k];
        n = 0;
        for (int k = 0; k < 6; ++k)
          if (guard(h, k)) side_b[n++] = h->Participants[k];
        const int32_t home = i32(h, 32);
        memcpy(reinterpret_cast<uint8_t*>(&e) + 268, &home, 4);
        set_i32(h, 44, cm_RequestAllocCutscene(&e));
        after(h, 10);
        send(h, 3);
        return;
      }
      after(h, 10);
      float pos[3];
      if (marker_pos(h, pos)) he_CharacterBehavior(h, pos);
      send(h, 2);
      return;
    }
    case 3:
      after(h, 1);
      if (!request_done(i32(h, 44))) {
        send(h, 3);
        return;
      }
      // A negative result means that no fight came about, and the patrol goes home. Otherwise the
      // result is the cutscene's id, which state 4 looks up until the scene is gone.
      if (request_result(i32(h, 44)) < 0) {
        send(h, 5);
        return;
      }
      set_i32(h, 40, request_result(i32(h, 44)));
      send(h, 4);
      return;
    case 4:
      after(h, 5);
      send(h, cut_FindCutscene(i32(h, 40)) ? 4 : 5);
      return;
    case 5:
      patrol_home(h);
      after(h, 2);
      finish(h);
      return;
  }
}
