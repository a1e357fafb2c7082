// The Zunft masters' round update: a master who no longer qualifies loses
// his seat, the wealthiest qualified workshop occupant of each trade
// becomes its master, and the town's owner builds a missing Zunft house.
// It runs on the machine that leads the game; its seat changes are office
// commands.
#include <cstdio>
#include <cstring>

#include "amt.h"
#include "amt_session.h"
#include "cm.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "lc_dialogs.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "sim.h"
#include "tb.h"
#include "txt.h"

namespace {

enum { KIND_COMPUTER_MASTER = 5, KIND_HUMAN = 6, KIND_REMOTE = 7, HE_ZUNFT_FALLOW = 128, MAX_CANDIDATES = 16,
       MIN_BUILDINGS = 3, CAT_TOWN = 3, TEST_NONE = 255 };

// The trades: office type, workshop building type, profession codes, Zunft
// house building type and prototype (0 none).
struct Trade {
  int type, geb_type, lo, hi, house_type, house_prot;
};
constexpr Trade k_trades[] = {
    {28, 4, 1, 6, 0, 0},      {29, 16, 40, 45, 0, 0},   {30, 14, 34, 39, 23, 56}, {31, 18, 46, 51, 24, 59},
    {32, 20, 58, 63, 25, 62}, {33, 21, 64, 69, 26, 65}, {34, 7, 13, 18, 0, 0},
};
const Trade* trade(int type) {
  for (const Trade& t : k_trades)
    if (t.type == type) return &t;
  return nullptr;
}

PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}

int await(int slot) { return sim_AwaitRequest(slot) == CM_DONE; }

int seat_of(int type) {
  for (int k = AMT_SEATS - 1; k >= AMT_COUNCIL; --k)
    if (amt_Slots[k].type == type) return k;
  return -1;
}

bool under_construction(const GebaeudeInst* g) { return (g->Flags & 1) != 0; }

// The occupants of the counting buildings of a trade join the list; the
// number of counting buildings.
int collect(const Trade& t, bool skip_town_owner, PlayerRecord** list, int* n) {
  int buildings = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, t.geb_type); g && *n < MAX_CANDIDATES;
       g = gm_FindNextGebaeude()) {
    if (g->Occupant == GM_NO_SLOT || under_construction(g)) continue;
    PlayerRecord* o = gm_GetPlayerBySlot(g->Occupant);
    if (!o) continue;
    if (skip_town_owner && o->PlayerID == gm_StadtHerr) continue;
    ++buildings;
    if (o->Beruf < t.lo || o->Beruf > t.hi) continue;
    bool listed = false;
    for (int i = 0; i < *n; ++i) listed = listed || list[i] == o;
    if (!listed) list[(*n)++] = o;
  }
  return buildings;
}

// The first candidate richer than the bar and every earlier best.
PlayerRecord* richest(PlayerRecord** list, int n, double bar) {
  PlayerRecord* best = nullptr;
  for (int i = 0; i < n; ++i) {
    const double w = gm_GetPlayerWealth(list[i]->Slot);
    if (w > bar) {
      best = list[i];
      bar = w;
    }
  }
  return best;
}

void tell(const PlayerRecord* p, int type, bool lost) {
  if (!p || (p->Kind != KIND_COMPUTER_MASTER && p->Kind != KIND_HUMAN && p->Kind != KIND_REMOTE)) return;
  char name[IO_NAME_SIZE], text[HE_MSG_BUFFER];
  io_PlayerName(p->Slot, 0, 1, name);
  const char* office = txt_Get((p->Sex == 0 ? 525 : 560) + type);
  if (lost) io_TextToBuffer(text, 6199, static_cast<const char*>(name), office);
  else io_TextToBuffer(text, 6191, static_cast<const char*>(name), txt_Get(6193), office);
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && (q.Kind == KIND_HUMAN || q.Kind == KIND_REMOTE))
      he_MessageBox(q.PlayerID, -1, text, 0, 0, nullptr);
}

// The town's owner puts up the missing Zunft house on a free site of its
// kind; the contest waits for a later round.
void build_house(const Trade& t) {
  PlayerRecord* owner = person(gm_StadtHerr);
  if (!owner) return;
  char kind[LC_BK_NAME];
  if (!lc_GetBKName(t.house_prot, kind)) return;
  const int before = d3_CurUniverse;
  d3_SelectUniverse(0);
  static lc_SiteList sites;
  const int n = lc_CollectBauplaetze(kind, &sites);
  d3_Object* site = n > 0 ? sites.Sites[sim_DriverRandom(n)] : nullptr;
  for (int i = 0; !site && i < n; ++i) site = sites.Sites[i];
  if (before >= 0 && before != 0) d3_SelectUniverse(before);
  if (!site) {
    err_Message("amt_calc_zuenfte(): could not find a free place...");
    return;
  }
  lc_GroupCandidates groups{};
  if (lc_FindGebaeudeGroups(t.house_prot, &groups) <= 0) {
    err_Messagef("amt_calc_zuenfte(): no building group of prototype %i", t.house_prot);
    return;
  }
  HandlungRequest req;
  if (!lc_BauRequest(&req, owner, t.house_prot, CAT_TOWN, site, groups.Names[0])) return;
  req.Target = -1;
  req.Flags = HE_FLAG_LOCAL;
  for (int32_t& p : req.Teilnehmer) p = -1;
  req.Teilnehmer[0] = owner->PlayerID;
  cm_RequestCreateHE(&req);
}

// Each seat change runs on every machine before the next is posted, so the
// contests that follow read the seats as every machine will hold them.
void give(int seat, PlayerRecord* p, int state = AMT_HELD) { await(amt_RequestAmt(seat, p, nullptr, state, TEST_NONE)); }

}  // namespace

int amt_calc_zuenfte(int type) {
  const Trade* t = trade(type);
  if (!t || type < 30 || type > 33) return 0;
  PlayerRecord* list[MAX_CANDIDATES];
  int n = 0;
  if (collect(*t, false, list, &n) < MIN_BUILDINGS || n == 0) return 0;
  GebaeudeInst* house = gm_FindFirstGebaeude(1, GM_GK_TYPE, t->house_type);
  if (!house) {
    build_house(*t);
    return 0;
  }
  if (under_construction(house)) return 0;
  const int seat = seat_of(type);
  if (seat < 0) return 0;
  PlayerRecord* master = person(amt_Slots[seat].holder);
  PlayerRecord* best = richest(list, n, master ? gm_GetPlayerWealth(master->Slot) : 0.0);
  if (!best || best == master) return 0;
  give(seat, best);
  if (master) tell(master, type, true);
  tell(best, type, false);
  return 1;
}

int amt_CalcZunftMasters() {
  PlayerRecord* list[MAX_CANDIDATES];
  int n = 0;
  const int buildings = collect(k_trades[0], true, list, &n) + collect(k_trades[1], true, list, &n);
  if (buildings < MIN_BUILDINGS || n == 0) return 0;
  const int thieves = seat_of(28), robbers = seat_of(29);
  if (thieves < 0 || robbers < 0) return 0;
  PlayerRecord* master = person(amt_Slots[thieves].holder);
  if (!master) master = person(amt_Slots[robbers].holder);
  PlayerRecord* best = richest(list, n, master ? gm_GetPlayerWealth(master->Slot) : 0.0);
  if (!best || best == master) return 0;
  const bool thief = best->Beruf >= 1 && best->Beruf <= 6;
  const int seat = thief ? thieves : robbers;
  const int type = thief ? 28 : 29;
  if (!master) {
    give(seat, best);
    tell(best, type, false);
  } else if (master->Beruf - best->Beruf < 6 && best->Beruf - master->Beruf < 6) {
    tell(master, master->Zunft, true);
    tell(best, master->Zunft, false);
    give(seat, best);
  } else {
    give(seat, best);
    give(thief ? robbers : thieves, nullptr);
    tell(master, master->Zunft, true);
    tell(best, type, false);
  }
  return 1;
}

int amt_CalcZunftMasters2() {
  const Trade& t = k_trades[6];
  PlayerRecord* list[MAX_CANDIDATES];
  int n = 0;
  if (collect(t, false, list, &n) < MIN_BUILDINGS || n == 0) return 0;
  const int seat = seat_of(t.type);
  if (seat < 0) return 0;
  PlayerRecord* master = person(amt_Slots[seat].holder);
  PlayerRecord* best = richest(list, n, master ? gm_GetPlayerWealth(master->Slot) : 0.0);
  if (!best || best == master) return 0;
  give(seat, best);
  if (master) tell(master, t.type, true);
  tell(best, t.type, false);
  return 1;
}

int amt_UpdateZuenfte() {
  OfficeSlot seats[AMT_SEATS - AMT_COUNCIL];
  const int n = amt_ListOrvekSlots(1, AMT_SEATS - AMT_COUNCIL, seats);
  for (int i = 0; i < n; ++i) {
    const OfficeSlot& s = seats[i];
    if (s.holder == -1) continue;
    PlayerRecord* h = person(s.holder);
    const Trade* t = trade(s.type);
    if (h && h->Alive && t && h->Zunft == s.type && h->Beruf >= t->lo && h->Beruf <= t->hi) continue;
    tell(h, s.type, true);
    await(amt_RequestAmt(s.index, nullptr, nullptr, AMT_CLOSED, TEST_NONE));
  }
  if (!he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_ZUNFT_FALLOW)))
    for (int type = 30; type <= 33; ++type) amt_calc_zuenfte(type);
  amt_CalcZunftMasters();
  amt_CalcZunftMasters2();
  return 1;
}

bool amt_HasZunfthaus(int group) {
  // The taxes ask on every machine, so this only answers: the contests
  // (which post seat changes and draw a building site) run in the leading
  // machine's round update alone. While the Zunft seats lie fallow no house
  // counts.
  if (he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_ZUNFT_FALLOW))) return false;
  const int type = group == 1 ? 24 : group == 2 ? 25 : group == 3 ? 26 : group == 5 ? 23 : 0;
  if (!type) return false;
  const GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, type);
  return g && !under_construction(g);
}
