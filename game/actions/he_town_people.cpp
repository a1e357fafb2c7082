// The ordinary town people: accidents at work, illnesses, evenings in the
// taverns and the town's growth with houses for the homeless.
//
// Accidents, illnesses and the taverns exist on every machine; each treats
// only the persons it simulates, so every person is decided once and the
// commands go out once. Their draws come from the driving machine's own
// generator, since a draw for one machine's persons must not move the
// sequence all machines share. Immigration is driven by the machine that
// created it and changes its state by command 29.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai.h"
#include "ch.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_market.h"
#include "he.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_sim.h"
#include "he_workers.h"
#include "io.h"
#include "sim.h"
#include "sv_control.h"
#include "tb.h"

namespace {

// The kTavern values are byte offsets into GebaeudeInst for field patches: the takings are patched
// as 4 bytes at 101, the guest counts as 2 bytes at 105 and 107. They must follow the layout of
// that struct.
enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, TYPE_HOUSE = 1, TYPE_TAVERN = 22, TYPE_RESIDENCE_2 = 2,
  PROT_STORE = 42, PROT_DRINKS = 377, PROT_MEALS = 378,
  kSlotsPerRun = 12, kGuestsPerRun = 384, kMaxTaverns = 16,
  kSafetyClass = 2, kHomeClass = 8,
  HE_DIE_PLAYER = 113,
  TXT_INJURED = 6084, TXT_SENT_HOME = 6085, TXT_DIED = 6086,
  TXT_ILL = 4684, TXT_ILL_HOME = 4685, TXT_ILL_DIED = 4686, TXT_ILLNESS = 4674, TXT_ILL_ALONE = 4696,
  TXT_ILLNESS_ALONE = 4686,
  kTavernTakings = 101, kTavernGuests = 105, kTavernGuestsBought = 107,
};

// Slot steps for step_walk. A stride reaches every slot in one walk just when it shares no factor
// with GM_PLAYERS. None may be 0, because a stored 0 means that no stride has been drawn yet.
const int kStrides[16] = {1, 3, 5, 7, 11, 13, 17, 19, 749, 751, 755, 757, 761, 763, 765, 767};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
// Floats lie as raw bits in the same byte area as the integers, so reader and writer must agree on
// the type at each offset: offset 4 is an integer stride in the walks and a float threshold in the
// immigration.
float f32(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, 4);
  return v;
}
void set_f32(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, 4); }

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && p.Alive; }
const ch_t* figure(const PlayerRecord* p) { return p && p->Figur ? ch_FromHandle(p->Figur) : nullptr; }
PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}
// Each person is simulated on one machine: a worker where its employer is,
// everybody else where it is itself.
bool handled_here(const PlayerRecord* p) {
  return p->Kind == 0 || p->Kind == 1 ? ai_IsLocalWorker(p) != 0 : ai_IsLocalObject(p) != 0;
}

// Counts from the current round, not from the round already in t, so a late run does not fall
// further behind.
void at_next_round(GameTime* t, int hour, int minute) {
  t->round = gm_Now.round + 1;
  t->hour = (uint16_t)hour;
  t->minute = minute;
  t->second = 0;
}

// The illness's own draws come from the shared generator; here they are
// taken from a sequence seeded by this machine's generator, and the shared
// seed is put back, so the other machines' sequence stays where theirs is.
bool infect_here(PlayerRecord* p, int* illness, float* vitality) {
  // Must be read before RandomSeed below, or the shared sequence could not be put back.
  const uint32_t saved = RandomGetSeed();
  // The high half is drawn first (the operands of | come in no fixed order).
  const uint32_t high = (uint32_t)sim_DriverRandom(32768) << 15;
  // Two 15-bit draws make a 30-bit seed: draws of 3 and 5 give 3 * 32768 + 5 = 98309.
  RandomSeed(high | (uint32_t)sim_DriverRandom(32768));
  const bool ill = gm_InfectRandomKrankheit(p, illness, vitality);
  RandomSeed(saved);
  return ill;
}

// Sends what already stands in he_MsgBuffer, so the caller formats the text first. The employer
// must not be null; the callers test it with human(). Without a workplace the jump target is -1.
void tell(const PlayerRecord* employer, const GebaeudeInst* work, const char* voice) {
  he_MessageBoxQuickjump(employer->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 1, work ? work->GebID : -1,
                         -1, nullptr, voice);
}

// Sends an injured or ill person after work's end: 1 when it walks.
bool send_away(PlayerRecord* person, bool mark) {
  // Both tests come before the first request, so a return of false means nothing was changed and
  // the caller can keep the milder text. The old action and script are ended before the new walk
  // is requested, so that they do not compete with it.
  int32_t geb = -1, room = -1;
  if (!person->Figur || !he_FindWalkTarget(person, &geb, &room, nullptr)) return false;
  sv_ChangePlayerHE(nullptr, nullptr, person->Slot, nullptr);
  cm_RequestStopChrScript(person->PlayerID);
  if (mark) cm_RequestSetFieldBits(person->PlayerID, 456, 4, HE_ROUTINE_HOME, 0);
  cm_RequestChrGotoBuilding(person->PlayerID, geb, room, nullptr, room == -1 ? 1 : 0, "Unfall");
  return true;
}

// A person whose vitality is used up: the vitality change has already
// requested the death; here the figure stops what it does.
void let_go(PlayerRecord* person) {
  sv_ChangePlayerHE(nullptr, nullptr, person->Slot, nullptr);
  if (person->Figur) cm_RequestStopChrScript(person->PlayerID);
}

// ------------------------------------------------------- the common walk

void step_walk(Handlung* h, void (*treat)(Handlung*, PlayerRecord&)) {
  // One run of a walk over all person slots, with treat called for each slot visited. Data holds
  // the current slot at 0, the stride at 4 and the number of visits at 8.
  if (h->State == -2 || h->State == -1) {
    he_Free(h);
    return;
  }
  // A stride of 0 marks a new walk: stride and first slot are drawn afresh, so the order differs
  // from walk to walk.
  if (i32(h, 4) == 0) {
    set_i32(h, 4, kStrides[sim_DriverRandom(16)]);
    set_i32(h, 0, sim_DriverRandom(GM_PLAYERS));
  }
  if (h->State != 0) return;
  for (int k = 0; k < kSlotsPerRun; ++k) {
    const int32_t slot = i32(h, 0);
    if (slot >= 0 && slot < GM_PLAYERS) treat(h, gm_Players[slot]);
    // The sum is formed in 64 bits so that it cannot overflow before the modulo.
    set_i32(h, 0, (int32_t)(((int64_t)i32(h, 0) + i32(h, 4)) % GM_PLAYERS));
    set_i32(h, 8, i32(h, 8) + 1);
  }
  // Runs follow every 30 minutes from 10:00 to 17:30, which makes 16 runs or 192 slots in a round.
  // An unfinished walk goes on at 10:00 of the next round with its slot, stride and count kept.
  if (i32(h, 8) < GM_PLAYERS) {
    gm_AddTime(&h->Next, 0, 30, 0);
    if (h->Next.hour >= 18) at_next_round(&h->Next, 10, 0);
    return;
  }
  // The cleared stride makes the next run draw a new walk.
  set_i32(h, 0, 0);
  set_i32(h, 4, 0);
  set_i32(h, 8, 0);
  at_next_round(&h->Next, 10, 0);
}

// Chance and severity both fall with the workplace's safety value f. At f = 40 the chance is 25 -
// 10 = 15 percent and g is 1.5, so the injury is 50 + (0..382). From f = 100 on no accident
// happens.
void accident(Handlung* h, PlayerRecord& p) {
  if (!he_SimUnfallCandidate(&p)) return;
  // Not null here, since the candidate test has already required a workplace with an occupant.
  GebaeudeInst* work = gm_GetWorkplace(&p);
  const float r = 100.0f * sim_DriverFloat();
  const float f = (float)gm_GetGebaeudeSlotValue(work, kSafetyClass, true);
  if (!(r < 25.0f - 0.25f * f)) return;
  float g = 2.0f - 0.0125f * f;
  g = g < 0 ? 0 : g > 2 ? 2 : g;
  const int injury = 50 + sim_DriverRandom((int)(255.0f * g + 1.0f));
  const float v = sim_ChangeVitality(p.Slot, -injury);
  he_UnfallResult(h, &p, occupant(work), work, v, 0);
}

// Two draws decide whether the person falls ill, one for the chance and one for the threshold;
// infect_here then picks the illness and yields the vitality v that the outcome is judged by.
void illness(Handlung* h, PlayerRecord& p) {
  if (!he_SimKrankheitCandidate(&p)) return;
  const float r = 100.0f * sim_DriverFloat();
  const float threshold = he_SimKrankheitThreshold(&p, sim_DriverFloat());
  if (!(r < threshold)) return;
  int ill = 0;
  float v = 0;
  if (!infect_here(&p, &ill, &v)) return;
  GebaeudeInst* work = gm_GetWorkplace(&p);
  // With an employer the outcome goes through he_UnfallResultText, which may also send the person
  // home. Without one, only a human player is told, about their own illness.
  if (PlayerRecord* occ = occupant(work)) {
    he_UnfallResultText(h, &p, occ, work, ill, v);
  } else if (sim_GetVitality(&p) > v && human(&p)) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_ILL_ALONE, (int)TXT_ILLNESS_ALONE + ill);
    he_MessageBox(p.PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 1, nullptr);
  }
}

// ------------------------------------------------------------ the taverns

struct Tavern {
  // Pointers found anew in each run and not kept in the action's Data. Drinks and meals are looked
  // up inside the store, so if either is set, store is set too.
  GebaeudeInst* g;
  ObjektInst* store;
  ObjektInst* drinks;
  ObjektInst* meals;
};

// Fills both arrays with the same order and index; each needs room for kMaxTaverns entries, and
// further taverns are left out. The plain list is the form he_SimWirtshausGuest takes.
int collect_taverns(Tavern* out, GebaeudeInst** plain) {
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)TYPE_TAVERN); g && n < kMaxTaverns;
       g = gm_FindNextGebaeude()) {
    out[n].g = g;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)PROT_STORE, GM_OK_DEEP);
    out[n].drinks = store ? gm_FindFirstObjekt(gm_ListOf(store), 2, GM_OK_PROT, (int)PROT_DRINKS, GM_OK_DEEP) : nullptr;
    out[n].meals = store ? gm_FindFirstObjekt(gm_ListOf(store), 2, GM_OK_PROT, (int)PROT_MEALS, GM_OK_DEEP) : nullptr;
    out[n].store = store;
    plain[n] = g;
    ++n;
  }
  return n;
}

// Sent as an increment, not as a new value, so that counts from several machines add up instead of
// overwriting each other. Zero from cm_AddFieldIncrement means that the field was accepted.
void count_guests(GebaeudeInst* g, int at, int16_t n) {
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldIncrement(2, 1, at, &n)) cm_RequestAddFields();
}

// One purchase as one group: the unit leaves the store, the guest pays 0.65
// of the price, the host takes the full price into the takings.
void buy(const Tavern& t, PlayerRecord& guest, int prot, int32_t price, int16_t n) {
  // Precondition: t.store is set, which holds when the caller has checked the drinks or meals it
  // sells. At a price of 30 the guest pays 19 (19.5 cut off) and the host receives 30.
  PlayerRecord* host = occupant(t.g);
  if (!host || price <= 0) return;
  cm_RequestGroupBegin("SIM_WIRTSHAUS");
  // The unit is sold out of the store that holds it.
  cm_RequestSellObjekt(-1, t.store->ObjID, prot, 1, gm_CurrentTown, 0);
  cm_RequestForceMoveWare(-1, guest.PlayerID, gm_CurrentTown, (int32_t)(0.65f * (float)price));
  cm_RequestForceMoveWare(host->PlayerID, -1, gm_CurrentTown, price);
  if (cm_BeginFieldPatch(t.g, t.g->GebID) && !cm_AddFieldIncrement(4, 1, kTavernTakings, &price) &&
      !cm_AddFieldIncrement(2, 1, kTavernGuestsBought, &n))
    cm_RequestAddFields();
  cm_RequestGroupEnd("SIM_WIRTSHAUS");
}

// Picks what one guest buys. With market prices of 20 and 40, d is 30 and m is 60. Cash of 50 is
// above 65 percent of the dearer price, so a coin toss chooses between the two; cash of 35 is not,
// but exceeds 30 and buys drinks.
void tavern_guest(const Tavern& t, PlayerRecord& p) {
  const float pd = gm_GetMarketPriceByProt(gm_CurrentTown, PROT_DRINKS);
  const float pm = gm_GetMarketPriceByProt(gm_CurrentTown, PROT_MEALS);
  // A good the town does not trade has no price and is not served.
  ObjektInst* drinks = pd >= 0 ? t.drinks : nullptr;
  ObjektInst* meals = pm >= 0 ? t.meals : nullptr;
  const int32_t d = (int32_t)(1.5f * pd), m = (int32_t)(1.5f * pm);
  // One simulated guest stands for a party of 3 to 6, and the same number goes into both guest
  // counters.
  const int16_t n = (int16_t)(3 + sim_DriverRandom(4));
  const int32_t k = gm_GetPlayerCash(&p);
  const int32_t most = d > m ? d : m;
  if ((float)k > 0.65f * (float)most && drinks && meals) {
    if (sim_DriverRandom(2) == 1)
      buy(t, p, PROT_DRINKS, d, n);
    else
      buy(t, p, PROT_MEALS, m, n);
  } else if (k > d && drinks) {
    buy(t, p, PROT_DRINKS, d, n);
  } else if (k > m) {
    if (meals)
      buy(t, p, PROT_MEALS, m, n);
    else if (k > d)
      ;  // only counted below
    else
      return;
  } else {
    return;
  }
  // Reached also when nothing was sold, as for a guest with enough cash in a tavern without stock;
  // only the guest who can afford nothing has returned before.
  count_guests(t.g, kTavernGuests, n);
}

// ---------------------------------------------------------- immigration

void send(Handlung* h, int state) { h->PendingRequest = he_SendState(h, state); }
// Counts from now and so drops the old Next, unlike a bare gm_AddTime, which moves the planned
// time on.
void later(Handlung* h, int hours, int minutes, int seconds) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, seconds);
}

// A random building of type 1 with free places, from a random start slot.
GebaeudeInst* free_house(int start) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[(start + i) % GM_GEB_INST];
    if (g->Prot && gm_GebTyp(g) == TYPE_HOUSE && sim_FreePlaces(g) > 0) return g;
  }
  return nullptr;
}

// Handles at most one homeless person of kind 0 or 1 per call, from a random slot on. It stops at
// the first one found even if no house is free; state 7 calls it again every 10 minutes.
void house_one() {
  const int start = sim_DriverRandom(GM_PLAYERS);
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord& p = gm_Players[(start + i) % GM_PLAYERS];
    if (!used(p) || (p.Kind != 0 && p.Kind != 1) || p.Wohnung) continue;
    if (GebaeudeInst* g = free_house(sim_DriverRandom(GM_GEB_INST))) cm_RequestSetWohnung(p.PlayerID, g->GebID);
    return;
  }
}

// Gives a newly created person a home, if one is free, starting money of (51..100) * 32, so 1632
// to 3200, and a faith of 0 or 1. Kind 0 makes the newcomer one of the people the loops here
// treat.
void settle_newcomer(int32_t id) {
  PlayerRecord* p = gm_GetPlayerById(id);
  const uint8_t faith = (uint8_t)sim_DriverRandom(2);
  GebaeudeInst* home = free_house(sim_DriverRandom(GM_GEB_INST));
  const int32_t coins = (51 + sim_DriverRandom(50)) * 32;
  if (!p) return;
  if (home) cm_RequestSetWohnung(id, home->GebID);
  cm_RequestForceMoveWare(id, -1, gm_CurrentTown, coins);
  const uint8_t kind = 0;
  if (cm_BeginFieldPatch(p, id) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Kind), &kind) &&
      !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Faith), &faith))
    cm_RequestSetFields();
}

// A departure is carried out as a vitality loss of 2000 for the first person of kind 0 without
// work, from a random slot on. If there is none, nothing happens.
void one_leaves() {
  const int start = sim_DriverRandom(GM_PLAYERS);
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord& p = gm_Players[(start + i) % GM_PLAYERS];
    if (!used(p) || p.Kind != 0 || p.Arbeitsplatz) continue;
    sim_ChangeVitality(p.Slot, -2000);
    return;
  }
}

}  // namespace

// ================================================================ walks

bool he_SimUnfallCandidate(const PlayerRecord* p) {
  if (!p || !used(*p) || p->Kind != 0) return false;
  GebaeudeInst* work = gm_GetWorkplace(p);
  if (!work || work->Occupant == GM_NO_SLOT) return false;
  const ch_t* c = figure(p);
  return c && c->BuildingId == work->GebID && ai_IsLocalWorker(p);
}

// The draw gives a whole number from 15 to 25, which the home's value lowers by 0.25 a point in a
// type 2 residence and 0.4 in others. Draw 0.5 and value 30 give 20 - 7.5 = 12.5 or 20 - 12 = 8. A
// result of 0 or less means no illness; without a home nothing is taken off.
float he_SimKrankheitThreshold(const PlayerRecord* p, float draw) {
  float threshold = (float)(int)(25.0f - 10.0f * draw);
  if (GebaeudeInst* home = gm_GetResidence(p)) {
    const float per = gm_GebTyp(home) == TYPE_RESIDENCE_2 ? 0.0125f : 0.02f;
    threshold -= (float)gm_GetGebaeudeSlotValue(home, kHomeClass, true) * 20.0f * per;
  }
  return threshold;
}

// Unlike accidents, illness also reaches human players, whose kinds 6 and 7 lie within the limit
// of 9.
bool he_SimKrankheitCandidate(const PlayerRecord* p) {
  return p && used(*p) && p->Kind <= 9 && handled_here(p);
}

// Returns the tavern the person's figure stands in, or null if it stands in none of the list or
// the tavern has no occupant to take the money.
GebaeudeInst* he_SimWirtshausGuest(const PlayerRecord* p, int count, GebaeudeInst* const* taverns) {
  if (!p || !used(*p) || p->Kind != 0 || !taverns) return nullptr;
  const ch_t* c = figure(p);
  if (!c || !ai_IsLocalObject(p)) return nullptr;
  for (int i = 0; i < count; ++i)
    if (taverns[i] && taverns[i]->GebID == c->BuildingId) return taverns[i]->Occupant != GM_NO_SLOT ? taverns[i] : nullptr;
  return nullptr;
}

// The zero at offset 4 is what makes step_walk draw a stride and first slot at its first run.
void he_AllocSim(Handlung* h) {
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, 10, 0, 0);
  set_i32(h, 0, 0);
  set_i32(h, 4, 0);
  set_i32(h, 8, 0);
}

void he_RunSimUnfall(Handlung* h) { step_walk(h, accident); }
void he_RunSimKrankheiten(Handlung* h) { step_walk(h, illness); }

void he_AllocSimWirtshaus(Handlung* h) {
  h->Next = gm_Now;
  gm_SetTimeOfDay(&h->Next, 22, 30, 0);
  set_i32(h, 0, 0);
  set_i32(h, 4, 0);
}

// Goes through the slots in order, 384 a run and 15 minutes apart: 0 to 383 first, then from 384
// on, until GM_PLAYERS is reached. The next evening begins again at slot 0.
void he_RunSimWirtshaus(Handlung* h) {
  if (h->State == -2 || h->State == -1) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  Tavern taverns[kMaxTaverns];
  GebaeudeInst* plain[kMaxTaverns];
  const int count = collect_taverns(taverns, plain);
  int32_t from = i32(h, 0);
  if (from < 0 || from >= GM_PLAYERS) from = 0;
  for (int s = from; s < from + kGuestsPerRun && s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    GebaeudeInst* at = he_SimWirtshausGuest(&p, count, plain);
    if (!at) continue;
    for (int i = 0; i < count; ++i)
      if (taverns[i].g == at) tavern_guest(taverns[i], p);
  }
  set_i32(h, 0, from + kGuestsPerRun);
  if (i32(h, 0) < GM_PLAYERS) {
    gm_AddTime(&h->Next, 0, 15, 0);
    return;
  }
  set_i32(h, 0, 0);
  set_i32(h, 4, 0);
  at_next_round(&h->Next, 22, 30);
}

// Only the driving machine sets the start up and sends state 0; on the others this leaves the
// action untouched.
void he_AllocSimEinwanderung(Handlung* h) {
  if (!he_Drives(h)) return;
  h->Next = gm_Now;
  set_i32(h, 0, 0);
  set_i32(h, 4, 0);
  send(h, 0);
}

// State 0 resets, 1 measures the town, 2 tries to bring somebody in, 3 waits for the new person, 6
// tries to let somebody go and 7 houses the homeless. Data holds the changes made at 0, the
// threshold at 4, its hourly step at 8 and the creation request at 12.
void he_RunSimEinwanderung(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  switch (h->State) {
    case 0:
      set_f32(h, 8, 0);
      set_i32(h, 0, 0);
      set_f32(h, 4, 0);
      gm_AddTime(&h->Next, 0, 0, 5);
      send(h, 1);
      return;
    case 1: {
      TownStats st;
      memset(&st, 0, sizeof st);
      sim_GetStats(&st);
      // A town without houses has no free places, rather than a share
      // divided by zero.
      const float free_share = st.housing > 0 ? (float)(st.housing - st.town_people) / (float)st.housing : 0.0f;
      // A draw above the threshold brings the change. With housing 200 and 150 people the free
      // share is 0.25, the threshold 0.75 and the first step 0.25 / 2 = 0.125. The count at offset
      // 0 makes the step smaller after each change.
      set_f32(h, 4, 1.0f - free_share);
      set_f32(h, 8, free_share / (float)(i32(h, 0) + 2));
      gm_AddTime(&h->Next, 1, 0, 0);
      if (st.homelessness < 0.1f) {
        set_f32(h, 4, f32(h, 4) * (2.0f - st.satisfaction));
        send(h, 2);
      } else if (st.homelessness > 0.3f) {
        // In an overfull town the free share is negative. Housing 100 and 120 people give
        // threshold 1.2 and step -0.1; without fabs the step would raise the threshold each hour
        // and nobody would leave. Higher satisfaction raises the threshold and keeps people
        // longer.
        set_f32(h, 4, std::fabs((st.satisfaction + 1.0f) * f32(h, 4)));
        set_f32(h, 8, std::fabs(f32(h, 8)));
        send(h, 6);
      } else {
        // Between the two limits nobody comes or goes, and the action turns to housing at 15
        // o'clock of this round.
        h->Next.round = gm_Now.round;
        h->Next.hour = 15;
        send(h, 7);
      }
      return;
    }
    case 2:
      if (gm_Now.hour >= 20) {
        later(h, 0, 1, 0);
        send(h, 7);
      } else if (sim_DriverFloat() > f32(h, 4)) {
        set_i32(h, 12, cm_RequestCreateChr(255, -1, -1, 15 + sim_DriverRandom(12), -1, 0, 0, 2));
        later(h, 0, 0, 1);
        send(h, 3);
      } else {
        // Each failed try lowers the threshold by one step, so the chance grows by the hour until
        // 20 o'clock ends the tries.
        set_f32(h, 4, f32(h, 4) - f32(h, 8));
        later(h, 1, 0, 0);
        send(h, 2);
      }
      return;
    case 3: {
      const int slot = i32(h, 12);
      // A negative request number counts as failed, so it is not looked up and not waited for.
      const int st = slot >= 0 ? cm_GetRequestState(slot) : CM_FAILED;
      if (st == CM_PENDING) {
        later(h, 0, 0, 1);
        send(h, 3);
        return;
      }
      const int32_t id = st == CM_DONE ? cm_GetRequestResult(slot) : -1;
      // The person is looked up again because a finished request alone does not prove that the
      // person exists. On failure the action goes on in state 6 with the threshold and step it
      // already has.
      if (id < 0 || !gm_GetPlayerById(id)) {
        gm_AddTime(&h->Next, 1, 0, 0);
        set_i32(h, 12, -1);
        send(h, 6);
        return;
      }
      settle_newcomer(id);
      later(h, 1, 0, 0);
      set_i32(h, 0, i32(h, 0) + 1);
      send(h, 1);
      return;
    }
    case 6:
      if (gm_Now.hour >= 20) {
        later(h, 0, 1, 0);
        send(h, 7);
      } else if (sim_DriverFloat() > f32(h, 4)) {
        one_leaves();
        set_i32(h, 0, i32(h, 0) + 1);
        later(h, 0, 30, 0);
        send(h, 1);
      } else {
        set_f32(h, 4, f32(h, 4) - f32(h, 8));
        later(h, 1, 0, 0);
        send(h, 6);
      }
      return;
    case 7:
      house_one();
      gm_AddTime(&h->Next, 0, 10, 0);
      // Housing repeats while the next time lies between 15 and 21 o'clock. Earlier in the day the
      // action measures the town again after a minute; later it rests until 6:00 of the next
      // round.
      if (h->Next.round == gm_Now.round && h->Next.hour >= 15 && h->Next.hour <= 21) {
        send(h, 7);
      } else if (h->Next.round == gm_Now.round && h->Next.hour <= 14) {
        later(h, 0, 1, 0);
        send(h, 0);
      } else {
        at_next_round(&h->Next, 6, 0);
        send(h, 0);
      }
      return;
    default:
      return;
  }
}

// ============================================================= outcomes

int he_UnfallResult(Handlung* h, PlayerRecord* person, PlayerRecord* employer, GebaeudeInst* work, float v,
                    int quiet) {
  if (!person) return -1;
  if (v <= 0) {
    let_go(person);
    if (!quiet && human(employer)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_DIED, (int)person->Slot, (const void*)work);
      tell(employer, work, "_NACHRICHTEN_HS_62");
    }
    (void)h;
    return 0;
  }
  int text = TXT_INJURED;
  // The order matters: send_away issues requests, so it may run only once the vitality is known to
  // be low, and the text changes only if the person really walks.
  if (v < 0.5f * sim_GetAgeCurveValue(person) && send_away(person, true)) text = TXT_SENT_HOME;
  if (human(employer)) {
    io_TextToBuffer(he_MsgBuffer, text, (int)person->Slot, (const void*)work);
    tell(employer, work, "_NACHRICHTEN_HS_61");
  }
  return 0;
}

// The counterpart for illnesses: the number ill is added to TXT_ILLNESS to name the illness in the
// text, and send_away is called without the home routine mark that accidents set.
int he_UnfallResultText(Handlung* h, PlayerRecord* person, PlayerRecord* employer, GebaeudeInst* work, int ill,
                        float v) {
  if (!person) return -1;
  (void)h;
  if (v <= 0) {
    if (human(employer)) {
      io_TextToBuffer(he_MsgBuffer, (int)TXT_ILL_DIED, (int)person->Slot, (const void*)work);
      tell(employer, work, nullptr);
    }
    let_go(person);
    return 0;
  }
  int text = TXT_ILL;
  if (v < 0.5f * sim_GetAgeCurveValue(person) && send_away(person, false)) text = TXT_ILL_HOME;
  if (human(employer)) {
    io_TextToBuffer(he_MsgBuffer, text, (int)person->Slot, (const void*)work, (int)TXT_ILLNESS + ill);
    tell(employer, work, nullptr);
  }
  return 0;
}
