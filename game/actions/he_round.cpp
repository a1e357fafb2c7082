// The round start of the town: the standing actions that exist once for the
// game (immigration, bard, politicians, one church service per church, the
// daily office event, a lease auction), the tavern upkeep, the cash floor of
// the persons no human plays and the new masters the town attracts.
//
// Everything here runs on the machine that evaluates the round and reaches
// the others as commands; its draws come from that machine's own generator.
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_economy.h"
#include "he_msgbox.h"
#include "he_need_pop.h"
#include "he_pool.h"
#include "he_session.h"
#include "io.h"
#include "nt.h"
#include "os.h"
#include "sim.h"

namespace {

enum {
  kGottesdienst = 43, kPacht = 103, kAmtTagesevent = 134, kEinwanderung = 109, kPolitiker = 122,
  kTypeChurch = 7, kTypeTavern = 22, kRoomTavern = 288,
  kKindLocalHuman = 6, kKindRemoteHuman = 7, kKindDead = 15,
};
constexpr int32_t kClear = 0x636C6572;  // 'relc' as its four bytes
constexpr int32_t kLeave = 0x6C656176;  // 'vael'
// Upper limit for one await: a request still pending after ten seconds counts as failed for the
// caller.
constexpr uint32_t kWaitMs = 10000;

int32_t current_player_id() {
  const PlayerRecord* p = he_CurrentPlayer();
  return p ? p->PlayerID : -1;
}

bool exists(int type) { return he_ff_Handlung(1, HE_KEY_TYP, type) != nullptr; }

// Builds the request on a zeroed record, so whatever is not set here goes out as 0. data_size is
// not checked against the size of Daten; the caller keeps it within. The return value is the
// request slot, and the callers take a negative one as a refusal.
int post(int type, int32_t owner, int32_t target, const uint8_t* data = nullptr, int data_size = 0) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = (uint8_t)type;
  r.Owner = owner;
  r.Target = target;
  r.Flags = HE_FLAG_LOCAL;
  r.Start = gm_Now;
  if (data) memcpy(r.Daten, data, (size_t)data_size);
  return cm_RequestCreateHE(&r);
}

// Returns 1 when the request was accepted and 0 when an action of the type already stands or the
// request was refused. The target is -1, as these actions belong to the town as a whole and not to
// a building.
int spawn_once(int type, int32_t owner) {
  if (exists(type)) return 0;
  return post(type, owner, -1) >= 0;
}

// Waits for a request, running the network meanwhile; its final state.
int await(int slot) {
  // A refused request can be passed straight in: its negative slot comes back as CM_FAILED without
  // waiting.
  if (slot < 0) return CM_FAILED;
  const uint32_t t0 = os_TimeMs();
  for (;;) {
    // The caller blocks here, so this loop has to send, receive and execute commands itself;
    // without that the request could stay pending until the time limit.
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
    const int st = cm_GetRequestState(slot);
    if (st != CM_PENDING) return st;
    // The unsigned difference stays right when the millisecond counter wraps. Giving up does not
    // cancel the request, so it may still be carried out after CM_FAILED was returned.
    if (nt_Failed || os_TimeMs() - t0 > kWaitMs) return CM_FAILED;
    os_Sleep(1);
  }
}

// A building is the town's when nobody occupies it or when the town lord does. If the lord cannot
// be found, the empty buildings alone count.
bool town_owned(const GebaeudeInst* g) {
  if (g->Occupant == GM_NO_SLOT) return true;
  const PlayerRecord* lord = gm_GetPlayerById(gm_StadtHerr);
  return lord && lord->Slot == g->Occupant;
}

PlayerRecord* occupant_of(const GebaeudeInst* g) {
  return g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(g->Occupant);
}

// Searches in two steps, first the tavern room and then the object inside it, so an object of the
// same prototype elsewhere in the building is not found. Null when either is missing.
ObjektInst* tavern_object(GebaeudeInst* g, int prot) {
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)kRoomTavern, GM_OK_DEEP);
  return room ? gm_FindFirstObjekt(gm_ListOf(room), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}

// The taverns of the town, collected first: the building walk has one
// cursor, and the work on each tavern searches the table again.
int taverns(GebaeudeInst** out) {
  // The array must hold GM_GEB_INST entries; the walk stops there.
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kTypeTavern); g && n < GM_GEB_INST;
       g = gm_FindNextGebaeude())
    out[n++] = g;
  return n;
}

}  // namespace

// ------------------------------------------------------------------ spawners

int he_SpawnSimEinwanderung() { return spawn_once(kEinwanderung, current_player_id()); }
int he_SpawnBarde() { return spawn_once(HE_BARDE, current_player_id()); }
int he_SpawnSimPolitiker() { return spawn_once(kPolitiker, current_player_id()); }
int he_SpawnAmtTagesevent() { return spawn_once(kAmtTagesevent, gm_StadtHerr); }

int he_SpawnGottesdienste() {
  // Collected before the work for the same reason as in taverns.
  GebaeudeInst* churches[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, (int)kTypeChurch); g && n < GM_GEB_INST;
       g = gm_FindNextGebaeude())
    churches[n++] = g;
  int posted = 0;
  for (int i = 0; i < n; ++i) {
    // A church counts as served when an action of the service type has it as its target, so
    // calling this twice does not double a service that already stands. The result is the number
    // of requests accepted.
    bool served = false;
    for (Handlung* h = he_ff_Handlung(2, HE_KEY_TYP, kGottesdienst, HE_KEY_TARGET, churches[i]->GebID); h;
         h = he_fn_Handlung())
      served = true;
    if (!served && post(kGottesdienst, gm_StadtHerr, churches[i]->GebID) >= 0) posted++;
  }
  return posted;
}

int he_SpawnPacht() {
  // A lease auction needs round 8 or later, a draw of 0 out of four and no other auction standing.
  // The draw comes before the search, so it is used up even when an auction already runs.
  if (gm_Now.round < 8) return 0;
  if (sim_DriverRandom(4) != 0) return 0;
  if (exists(kPacht)) return 0;
  GebaeudeInst* cands[3];
  int n = 0;
  const PlayerRecord* lord = gm_GetPlayerById(gm_StadtHerr);
  // At most one building per prototype enters, which is why three places are enough. The first
  // building found of each prototype is the one tested against the lord, and the order 32, 30, 31
  // decides which index the later draw hits.
  for (int prot : {32, 30, 31}) {
    GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_PROT, prot);
    if (g && lord && g->Occupant == lord->Slot) cands[n++] = g;
  }
  if (n == 0) return 0;
  GebaeudeInst* g = cands[sim_DriverRandom(n)];
  Gesetz law;
  const int v = gs_GetGesetz(7, &law) ? law.value : 0;
  const int32_t a = gm_GetI32(g->Daten, 0), b = gm_GetI32(g->Daten, 4);
  // Half the sum of the two stored amounts is scaled by 0.7 plus 0.1 for each step the law value
  // lies below 5, then the second amount is added. With v = 2, a = 1000 and b = 600 the factor is
  // 1.0, giving 800 + 600 = 1400.
  int32_t rent = (int32_t)(((5 - v) * 0.1 + 0.7) * 0.5 * (double)(a + b)) + b;
  // With no amounts on record the formula gives 0, so the rent is taken from the building's value
  // times one plus a draw.
  if (rent < 1) rent = (int32_t)((sim_DriverFloat() + 1.0f) * (float)gm_GetGebaeudeValue(g, 100));
  // The action's data carries the building id in bytes 0 to 3 and the rent in bytes 4 to 7.
  uint8_t data[8];
  memcpy(data, &g->GebID, 4);
  memcpy(data + 4, &rent, 4);
  return post(kPacht, gm_StadtHerr, g->GebID, data, 8) >= 0;
}

void he_ClearDunkleEcken() {
  GebaeudeInst* list[GM_GEB_INST];
  const int n = taverns(list);
  for (int i = 0; i < n; ++i) {
    ObjektInst* corner = tavern_object(list[i], OBJ_DARK_CORNER);
    // The corner keeps the round of its last clearing behind its three ids.
    if (!corner || (int64_t)gm_Now.round - gm_GetI32(corner->Werte, 12) <= 1) continue;
    // Reached when at least two rounds have passed: a corner last cleared in round 5 is left alone
    // in round 6 and cleared in round 7. The record names the tavern and has -1 in the remaining
    // places.
    int32_t rec[5] = {kClear, -1, list[i]->GebID, -1, -1};
    cm_RequestGroupBegin("clear dunkle ecke");
    cm_RequestDunkleEcke(rec);
    cm_RequestGroupEnd("clear dunkle ecke");
  }
}

void he_StammtischSupervisor() {
  GebaeudeInst* list[GM_GEB_INST];
  const int n = taverns(list);
  for (int i = 0; i < n; ++i) {
    ObjektInst* table = tavern_object(list[i], OBJ_REGULARS);
    if (!table) continue;
    cm_RequestGroupBegin("stammtisch supervisor");
    for (int k = 0; k < 4; ++k) {
      // The table keeps four person ids one after another, with -1 for a free seat.
      const int32_t member = gm_GetI32(table->Werte, 4 * k);
      if (member == -1) continue;
      const PlayerRecord* p = gm_GetPlayerById(member);
      // A member keeps the seat while the person exists, is alive and is not of the dead kind. An
      // id that no longer leads to a person is sent away as well, so the seat does not stay
      // blocked.
      if (p && p->Alive && p->Kind != kKindDead) continue;
      int32_t rec[3] = {kLeave, member, list[i]->GebID};
      cm_RequestJoinLeave(rec);
    }
    cm_RequestGroupEnd("stammtisch supervisor");
  }
}

void he_WirtshausReport() {
  GebaeudeInst* list[GM_GEB_INST];
  const int n = taverns(list);
  for (int i = 0; i < n; ++i) {
    GebaeudeInst* g = list[i];
    PlayerRecord* occ = occupant_of(g);
    // Taverns skipped here also keep their counters, since the reset below is not reached.
    if (!occ || (g->Flags & 1)) continue;
    const int32_t takings = gm_GetI32(g->Daten, 0);
    int16_t guests, counted;
    memcpy(&guests, g->Daten + 4, 2);
    memcpy(&counted, g->Daten + 6, 2);
    // The message goes to human occupants and needs at least one guest, which also keeps the
    // division below from dividing by zero. The reset after it applies to computer occupants too.
    if ((occ->Kind == kKindLocalHuman || occ->Kind == kKindRemoteHuman) && guests > 0) {
      // Below one half counts as few: 4 counted of 10 guests give 0.4 and text 5305, while 5 of 10
      // give 0.5 and text 5306.
      const bool few = (float)counted / (float)guests < 0.5f;
      io_TextToBuffer(he_MsgBuffer, few ? 5305 : 5306, (const void*)g, (int)guests, takings);
      he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                             few ? "_NACHRICHTEN_HS_82" : nullptr);
    }
    const int32_t zero = 0;
    const int16_t zeros[2] = {0, 0};
    // The message was built from local copies, so it is unaffected by this patch. The takings go
    // to offset 109, with zeros for offset 101 and for the two 16-bit values at 105. Everything
    // travels in one request.
    if (cm_BeginFieldPatch(g, g->GebID)) {
      cm_AddFieldDelta(4, 1, 109, &takings);
      cm_AddFieldDelta(4, 1, 101, &zero);
      cm_AddFieldDelta(2, 2, 105, zeros);
      cm_RequestAddFields();
    }
  }
}

// Immigration, bard and politicians are not started from here; they have their own entry points
// above. The result is 1 whatever the single steps achieved.
int he_RoundStartSpawns() {
  he_SpawnGottesdienste();
  he_SpawnAmtTagesevent();
  he_SpawnPacht();
  he_ClearDunkleEcken();
  he_StammtischSupervisor();
  he_WirtshausReport();
  return 1;
}

// ---------------------------------------------------------------- economy

int he_SimCityPlayers() {
  const int r = gm_Now.round;
  // The gap between payments grows by one round every ten rounds: each round up to 9, every second
  // one from 10 to 19, every third one from 20 to 29. Round 24 pays (24 % 3 = 0), round 25 does
  // not.
  if (r < 0 || r % (r / 10 + 1) != 0) return 0;
  // The cash floor, for example 48000 at difficulty 2.
  const int32_t M = 8000 * gm_Opt.difficulty + 32000;
  int posted = 0, last = -1;
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord* p = gm_GetPlayerBySlot(s);
    if (!p) continue;
    // Kinds 4 and 5 are looked at in each paying round, kind 2 when the id and the round leave the
    // same remainder by four. In round 6 those are the ids 2, 6, 10 and so on.
    const bool kind = p->Kind == 5 || p->Kind == 4 || (p->Kind == 2 && p->PlayerID % 4 == r % 4);
    if (!kind) continue;
    const int32_t cash = gm_GetPlayerCash(p);
    if (cash >= M) continue;
    // The first id receives and -1 as the giver means the money comes from nobody. The amount
    // fills up exactly to the floor: 30000 in cash with a floor of 48000 brings 18000.
    last = cm_RequestMoveWare(p->PlayerID, -1, gm_CurrentTown, M - cash);
    // After each 32 accepted requests the last one is awaited, so a large town does not pile up
    // open requests. Its outcome does not matter here.
    if (last >= 0 && ++posted % 32 == 0) await(last);
  }
  return posted;
}

// Rises with the round towards 1 without reaching it, faster at higher difficulty; the difficulty
// is clamped to 0..4. Round 8 at difficulty 2 gives y = 3 and 3 / 5.5, about 0.55.
float he_GrowthChance(int round, int difficulty) {
  static const float K[5] = {4.0f, 3.0f, 2.5f, 1.5f, 1.0f};
  const int d = difficulty < 1 ? 0 : difficulty > 4 ? 4 : difficulty;
  const float y = (float)(round / 4 + 1);
  return y / (y + K[d]);
}

namespace {

enum { kTypes = 23 };

// Per building type, A counts all buildings and T those of the town. F0 and F1 split the churches
// not held by the town by the occupant's faith.
struct Counts {
  int A[kTypes], T[kTypes];
  int F0, F1;
  // The town's share of a type, 0 when there is no such building; callers therefore test A
  // separately where an absent type should count.
  float R(int t) const { return A[t] ? (float)T[t] / (float)A[t] : 0.0f; }
  int n(int t) const { return A[t] - T[t]; }
};

Counts count_buildings() {
  Counts c;
  memset(&c, 0, sizeof c);
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst* g = &lpGebaeudeINST[i];
    // A prototype of 0 marks an unused place in the table.
    if (!g->Prot) continue;
    const int t = gm_GebTyp(g);
    if (t < 0 || t >= kTypes) continue;
    c.A[t]++;
    const bool town = town_owned(g);
    if (town) c.T[t]++;
    if (t == kTypeChurch && !town) {
      const PlayerRecord* o = occupant_of(g);
      // A church whose occupant cannot be found goes to F1 together with those of a faith other
      // than 0.
      if (o && o->Faith == 0) c.F0++;
      else c.F1++;
    }
  }
  return c;
}

GebaeudeInst* first_town_owned(int type) {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && gm_GebTyp(g) == type && town_owned(g)) return g;
  }
  return nullptr;
}

// One rule for a new master. With existing set, capital and title come from a building the town
// owns and group is used; otherwise new_prot and new_title are used.
struct Master {
  int type;
  bool existing;
  int group;        // of the existing building's rank
  int new_prot;     // the base of a new master's capital
  int new_title;
};

// Creates the master; false when a building the rule expects is missing
// (the economy stops for this round).
bool create_master(const Master& m, int season, int faith) {
  int32_t value;
  int title;
  if (m.existing) {
    GebaeudeInst* g = first_town_owned(m.type);
    // The one case that returns false. A failed creation further down returns true, so a caller
    // working through several rules goes on to the next.
    if (!g) return false;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    value = 2 * gm_GetGebaeudeValue(g, 100);
    // The rank index follows the building's level as 2 * level - 1, so level 3 gives 5. A missing
    // prototype counts as level 1.
    title = gm_GetRankCode(m.group, 2 * (gp ? gp->Level : 1) - 1);
  } else {
    value = 2 * gm_GetGebaeudeBaseValue(m.new_prot);
    title = m.new_title;
  }
  // In season 1 the sex is fixed at 0 and no draw is made, so the age is then the first draw.
  const int sex = season == 1 ? 0 : sim_DriverRandom(2);
  const int age = 15 + sim_DriverRandom(4);
  const int slot = cm_RequestCreateChr(4, -1, -1, age, -1, title, 0, sex);
  // The person must exist before money and fields can be addressed to it, because its id is the
  // result of this request.
  if (await(slot) != CM_DONE) return true;
  PlayerRecord* p = gm_GetPlayerById(cm_GetRequestResult(slot));
  if (!p) return true;
  cm_RequestMoveWare(p->PlayerID, -1, gm_CurrentTown, value);
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    const uint8_t stand = 2, f = (uint8_t)faith;
    cm_AddFieldDelta(1, 1, 13, &stand);
    // Faith is sent in season 0 alone; in the other seasons the value passed in is ignored.
    if (season == 0) cm_AddFieldDelta(1, 1, 12, &f);
    cm_RequestAddFields();
  }
  return true;
}

// The first candidate from a random start, in cyclic order; -1 none.
int pick_cyclic(unsigned mask, int count) {
  const int start = sim_DriverRandom(count);
  for (int k = 0; k < count; ++k) {
    const int i = (start + k) % count;
    if (mask & (1u << i)) return i;
  }
  return -1;
}

void season_1(const Counts& c, float p) {
  const int types[3] = {4, 19, 16};
  Master rules[3] = {{4, c.A[4] >= 3, 11, 11, 6}, {19, c.A[19] >= 3, 10, 44, 57}, {16, false, 0, 39, 45}};
  unsigned cand = 0, zero = 0;
  for (int i = 0; i < 3; ++i) {
    // A trade is open while fewer than three of its buildings are in private hands. Having none at
    // all gives it precedence below.
    if (c.n(types[i]) < 3) cand |= 1u << i;
    if (c.n(types[i]) == 0 && (cand & (1u << i))) zero |= 1u << i;
  }
  int choice;
  if (zero) {
    // A trade without any private master is filled without the growth draw.
    choice = pick_cyclic(zero, 3);
  } else {
    if (sim_DriverFloat() > p) return;
    const int n4 = c.n(4), n19 = c.n(19), n16 = c.n(16);
    // Type 19 is weighed against types 4 and 16 at one to two. With n4 = 2, n16 = 2 and n19 = 1, 4
    // > 2 picks type 19; at equality a draw decides; otherwise the rarer of 4 and 16 is taken, 16
    // on a tie.
    if (n4 + n16 > 2 * n19) choice = (cand & 2) ? 1 : sim_DriverRandom(3);
    else if (n4 + n16 == 2 * n19) choice = sim_DriverRandom(3);
    else choice = n4 < n16 ? 0 : 2;
    // The choice by ratio or draw can land on a trade that is already full; then nobody comes this
    // round.
    if (!(cand & (1u << choice))) return;
  }
  if (choice >= 0) create_master(rules[choice], 1, 0);
}

void season_other(const Counts& c, float p, int season) {
  Master rules[4];
  unsigned cand = 0, zero = 0;
  int count = 0;
  int faith = 0;
  if (season == 2) {
    const int t[4] = {18, 21, 20, 14}, g[4] = {1, 3, 2, 5}, np[4] = {41, 50, 47, 33};
    for (int i = 0; i < 4; ++i) rules[i] = {t[i], c.A[t[i]] > 2, g[i], np[i], gm_GetRankCode(g[i], 1)};
    count = 4;
  } else if (season == 3) {
    const int t[2] = {8, 22}, g[2] = {6, 4}, np[2] = {23, 53};
    for (int i = 0; i < 2; ++i) rules[i] = {t[i], c.A[t[i]] > 2, g[i], np[i], gm_GetRankCode(g[i], 1)};
    count = 2;
  } else {
    // Drawn before the rules are looked at, so season 0 uses this draw even when no master
    // follows.
    faith = sim_DriverRandom(2);
    const bool big = c.A[7] > 1;
    rules[0] = {9, c.A[9] >= 2, 8, 26, gm_GetRankCode(8, 1)};
    // A church the town still holds is taken as the measure whenever there is one. Otherwise
    // prototype and title depend on whether the town has more than one church.
    rules[1] = {7, first_town_owned(7) != nullptr, 7, big ? 21 : 20, gm_GetRankCode(7, big ? 3 : 1)};
    rules[2] = {5, c.A[5] >= 1, 9, 14, gm_GetRankCode(9, 1)};
    count = 3;
  }
  for (int i = 0; i < count; ++i) {
    const int t = rules[i].type;
    bool is;
    // Churches stop at two unless one faith has none in private hands: two churches with F0 = 1
    // and F1 = 0 still allow a third.
    if (season == 0 && t == 7) is = c.A[7] < 2 || (c.A[7] < 3 && (c.F0 == 0 || c.F1 == 0));
    else if (season == 0) is = c.A[t] < 2 || c.R(t) >= 0.5f;
    else is = c.A[t] < 3 || c.R(t) >= 0.5f;
    if (is) cand |= 1u << i;
    if (is && c.A[t] == 0) zero |= 1u << i;
  }
  // A new church master takes the faith with fewer private churches; on a tie, and for the other
  // trades, the drawn faith stands.
  auto faith_for = [&](int i) {
    if (season != 0 || rules[i].type != 7) return faith;
    if (c.F0 < c.F1) return 0;
    if (c.F0 > c.F1) return 1;
    return faith;
  };
  // Types with no building at all each get a master at once, without the growth draw. None of them
  // can have existing set, so their capital comes from new_prot.
  if (zero) {
    for (int i = 0; i < count; ++i)
      if ((zero & (1u << i)) && !create_master(rules[i], season, faith_for(i))) return;
    return;
  }
  if (sim_DriverFloat() > p) return;
  // With no open trade the mask is 0 and the pick returns -1, so the season passes without a
  // newcomer.
  const int i = pick_cyclic(cand, count);
  if (i >= 0) create_master(rules[i], season, faith_for(i));
}

}  // namespace

int he_SimCityEconomy() {
  he_SimCityPlayers();
  const int r = gm_Now.round;
  const float p = he_GrowthChance(r, gm_Opt.difficulty);
  // The counts are a snapshot taken before anyone is created; masters added in this round do not
  // change the choices made from it.
  const Counts c = count_buildings();
  // The double remainder keeps the season in 0..3 for a negative round too: -1 gives 3.
  const int season = ((r % 4) + 4) % 4;
  if (season == 1) season_1(c, p);
  else season_other(c, p, season);
  return 1;
}
