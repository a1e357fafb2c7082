// The thieves' and robbers' masters: their business, and every third hour
// a burglary after spying a house out, a kidnapping of a rich person or
// pickpocketing; an ambush at a road post or protection money. Both may
// also attack a rival band's building (ai_CalcAngriff).
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "ai_wache.h"
#include "cm.h"
#include "gm.h"
#include "he.h"
#include "he_schutzgeld.h"

namespace {

// Chooses and posts the action of a thieves' or robbers' band for one turn of its master. The two
// entry functions at the end read the band, run its business, read the band again and, if it may
// go, draw one action; a human holder gets a different mix without attacks on rivals. An action
// scores the buildings with a random weight, fills a request with targets and members and posts it
// as a command. The master's target building outlives the turn, which lets a burglary spread over
// several turns, first spying and then breaking in. Thieves' actions that cannot go ahead often
// fall back to pickpocketing.
enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, OBJ_KIND_ROOM = 2 };

// The rows are 32 bytes wide because ambush copies a whole row, zero padding included, into the
// request.
const char kPosts[8][32] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",
    "sp_AUFLAUERLEGEN_WESTEN",  "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2",
    "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4",
};

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
bool in_use(const GebaeudeInst& g) { return g.Prot != 0; }
int min8(int n) { return n < 8 ? n : 8; }

}  // namespace

// The hideout keeps its loot in a store that stands in one of its rooms.
// The building's top level holds no room's objects, so the whole building
// is looked through; the stores are gathered first, then their holders
// looked up, so that the lookup does not disturb the search.
ObjektInst* ai_HideoutStorage(GebaeudeInst* g) {
  if (!g) return nullptr;
  enum { MAX_STORES = 16 };
  ObjektInst* stores[MAX_STORES];
  int n = 0;
  // Stores beyond the sixteenth are not looked at.
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, AI_OBJ_BANDE_LAGER, GM_OK_DEEP);
       o && n < MAX_STORES; o = gm_FindNextObjekt())
    stores[n++] = o;
  for (int i = 0; i < n; ++i) {
    ObjektInst* o = stores[i];
    GebaeudeInst* hg = nullptr;
    ObjektInst* ho = nullptr;
    PlayerRecord* hp = nullptr;
    if (gm_FindById(&hg, &ho, &hp, o->HolderID) == GM_FOUND_OBJEKT && ho && gm_ObjKind(ho->ObjProt) == OBJ_KIND_ROOM)
      return o;
  }
  return nullptr;
}

namespace {

// The first four bytes of the hideout's data hold the hostage's id; -1 means that nobody is held.
int32_t hostage_of(const GebaeudeInst* g) { return gm_GetI32(g->Daten, 0); }

// Whether the person works in a building of the holder.
bool works_for(const PlayerRecord* p, const PlayerRecord* holder) {
  if (!p || !holder || !p->Arbeitsplatz) return false;
  const GebaeudeInst* w = gm_GebFromHandle(p->Arbeitsplatz);
  return w && ai_Holder(w) == holder;
}

// --------------------------------------------------------------- thieves

void pickpocket(const ai_Band& b) {
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_TASCHENDIEB, 1);
  // With no member to send, nothing is posted and the turn passes without an action.
  if (!ai_PutMembers(&r, b, min8(b.idle_count))) return;
  ai_PutI32(&r, 40, b.holder->PlayerID);
  cm_RequestCreateHE(&r);
}

void burglary(const ai_Band& b, ObjektInst* storage) {
  ai_CheckTarget(b);
  // A reference into the master's state, so assigning it below keeps the chosen house for later
  // turns.
  int32_t& target = ai_MeisterTarget(b.master);
  if (target == -1) {
    const float max_score = ai_MaxCellCrime();
    GebaeudeInst* best = nullptr;
    double best_worth = 0.0;
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!in_use(*g) || (g->Flags & 1) || gm_IsSpecialGebaeudeType(gm_GebTyp(g))) continue;
      const PlayerRecord* h = ai_Holder(g);
      // A building without a holder stays a candidate; the holder's own houses and those of the
      // gm_StadtHerr do not.
      if (h == b.holder || (h && h->PlayerID == gm_StadtHerr)) continue;
      if (!he_CheckNoSchutzgeld(g)) continue;
      const float f = ai_CellFactor(g, max_score);
      // A roll of 50, class 3 and a cell factor of 1 give 50 * 5 * 0.5 * 0.01 = 1.25, by which the
      // loot's worth is multiplied. The roll keeps the band from choosing the richest house every
      // time.
      const double w = ai_Random(100) * (8 - gm_GetGebaeudeClass(g)) * f * 0.5 * 0.01;
      const double worth = gm_GetGebaeudeBeuteWert(g, storage != nullptr) * w;
      // The first candidate is taken whatever its worth, so best stays null only when no building
      // qualifies.
      if (!best || worth > best_worth) {
        best = g;
        best_worth = worth;
      }
    }
    if (!best) {
      pickpocket(b);
      return;
    }
    target = best->GebID;
  }
  const ObjektInst* report = ai_SpyReport(b.home, target);
  bool good = false;
  if (report) {
    const int q = ai_ReportQuality(report);
    // Without a report the band spies first. With one, the quality must reach twice the security
    // plus a roll: security 30 and a roll of 10 need 70. From 95 on, security no longer matters.
    good = q >= 95 || ai_Random(20) + 2 * ai_ReportSecurity(report) <= q;
  }
  const int32_t home = b.home->GebID;
  // While the house is still being watched or broken into, the band waits.
  if (ai_ActionAgainst(AI_HE_SPIONAGE, target, home) || ai_ActionAgainst(AI_HE_EINBRUCH, target, home)) return;
  HandlungRequest r;
  ai_BandRequest(&r, b, good ? AI_HE_EINBRUCH : AI_HE_SPIONAGE, 1);
  ai_PutI32(&r, 0, target);
  ai_PutI32(&r, 4, home);
  const int n = ai_PutMembers(&r, b, min8(b.idle_count));
  cm_RequestCreateHE(&r);
  // Spying keeps the target, so that a later turn finds the report on the same house; a burglary
  // with members releases it.
  if (good && n) target = -1;
}

void kidnapping(const ai_Band& b) {
  // Kidnapping is rare: a roll below 0.95 turns the attempt into pickpocketing before any building
  // is searched.
  if (ai_RandUnit() < 0.95f) {
    pickpocket(b);
    return;
  }
  const float max_score = ai_MaxCellCrime();
  GebaeudeInst* best = nullptr;
  double best_worth = 0.0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!in_use(*g) || (g->Flags & 1)) continue;
    const int type = gm_GebTyp(g);
    if (type == 0 || type == 3 || type == 5) continue;
    PlayerRecord* h = ai_Holder(g);
    // The victim is the holder of the chosen building, so one is required here. People who work
    // for the band's own holder are spared.
    if (!h || h == b.holder || h->Kind > 7 || works_for(h, b.holder)) continue;
    const float f = ai_CellFactor(g, max_score);
    const double w = ai_Random(100) * f * 0.01;
    // The victim's cash is what counts here, not the loot in the building.
    const double worth = gm_GetPlayerCash(h) * w;
    if (!best || worth > best_worth) {
      best = g;
      best_worth = worth;
    }
  }
  // A hostage needs a cell in the hideout, and the cell must be empty.
  if (!ai_FindIn(b.home, AI_OBJ_ZELLE) || !best || hostage_of(b.home) != -1) {
    pickpocket(b);
    return;
  }
  const int32_t home = b.home->GebID;
  he_ActionView v;
  // Offset 8 is where the request below stores the home building, so this finds a kidnapping
  // already running from the same hideout; a second one is not started.
  for (bool ok = he_FirstOfType(AI_HE_ENTFUEHREN, &v); ok; ok = he_NextOfType(&v))
    if (v.data && gm_GetI32(v.data, 8) == home) return;
  int m = b.idle_count;
  if (m >= ai_Random(3) + 1) m = ai_Random(3) + 1;
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_ENTFUEHREN, 1);
  ai_PutI32(&r, 0, ai_Holder(best)->PlayerID);
  ai_PutI32(&r, 4, best->GebID);
  ai_PutI32(&r, 8, home);
  if (!ai_PutMembers(&r, b, m)) return;
  cm_RequestCreateHE(&r);
  // Forgets the house chosen for a burglary, so the next burglary selects a new one.
  ai_MeisterTarget(b.master) = -1;
}

// --------------------------------------------------------------- robbers

void ambush(const ai_Band& b) {
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_UEBERFALL, 2);
  // Takes up to four members, but an ambush with fewer than two is not posted.
  if (ai_PutMembers(&r, b, 4) < 2) return;
  memcpy(r.Daten, kPosts[ai_Random(8)], 32);
  cm_RequestCreateHE(&r);
}

void protection(const ai_Band& b) {
  // Three rolls in four lead to an ambush instead.
  if (ai_RandUnit() < 0.75f) {
    ambush(b);
    return;
  }
  const float max_score = ai_MaxCellCrime();
  GebaeudeInst* best = nullptr;
  double best_worth = 0.0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!in_use(*g) || (g->Flags & 1) || gm_IsSpecialGebaeudeType(gm_GebTyp(g))) continue;
    PlayerRecord* h = ai_Holder(g);
    if (h == b.holder || (h && h->PlayerID == gm_StadtHerr)) continue;
    const float f = ai_CellFactor(g, max_score);
    const double w = ai_Random(100) * f * 0.01;
    // A building without a holder is worth 0 here, so it loses to one whose holder's cash gives a
    // positive worth.
    const double worth = (h ? gm_GetPlayerCash(h) : 0) * w;
    if (!best || worth > best_worth) {
      best = g;
      best_worth = worth;
    }
  }
  // Unlike the thieves' actions, this has no fallback: without a candidate the turn ends here.
  if (!best) return;
  ai_MeisterTarget(b.master) = best->GebID;
  ObjektInst* room = gm_GetGebaeudeHauptraum(b.home);
  // The request names the first idle member and the main room of the hideout, so both must exist
  // before it is built.
  if (!room || b.idle_count < 1) return;
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_SCHUTZGELD, 2);
  ai_PutI32(&r, 0, b.idle[0]);
  ai_PutI32(&r, 4, best->GebID);
  ai_PutI32(&r, 16, b.home->GebID);
  ai_PutI32(&r, 20, room->ObjID);
  cm_RequestCreateHE(&r);
}

bool attack_test(const ai_Band& b) {
  // Attacks begin later on lower difficulties: difficulty 3 allows them from round 4, difficulty 0
  // from round 7. At least three idle members are needed as well.
  return ai_RandUnit() > 0.85f && b.idle_count > 2 && gm_Now.round >= 7 - gm_Opt.difficulty;
}

}  // namespace

void ai_CalcMeisterDiebe(PlayerRecord* m) {
  ai_Band b;
  if (!ai_GetBand(m, &b)) return;
  // May be null; the burglary then has the loot valued as for a hideout without a store.
  ObjektInst* storage = ai_HideoutStorage(b.home);
  ai_BandBusiness(m, storage, ai_FindIn(b.home, AI_OBJ_DIEBE_TRAINING) != nullptr);
  // Read again after the business, so that the choices below work with the band's current members
  // and not with the earlier copy.
  ai_GetBand(m, &b);
  if (!ai_BandMayGo(m, b, "ai_CalcMeisterDiebe")) return;
  if (human(b.holder)) {
    const int k = ai_Random(2);
    // With a house already chosen, burglary is drawn in three of four turns, which helps to finish
    // a job once it is spied out; without one, burglary and kidnapping share the turns equally.
    if (k == 1 && ai_MeisterTarget(m) != -1 && ai_Random(2) != 0) burglary(b, storage);
    else if (k == 0) burglary(b, storage);
    else kidnapping(b);
    return;
  }
  if (attack_test(b)) {
    // The attack does not use up the turn: pickpocketing follows with the same band data.
    ai_CalcAngriff(m, b.idle_count);
    pickpocket(b);
    return;
  }
  const int k = ai_Random(3);
  if (k == 0) burglary(b, storage);
  else if (k == 1) kidnapping(b);
  else pickpocket(b);
}

void ai_CalcMeisterRaeuber(PlayerRecord* m) {
  ai_Band b;
  if (!ai_GetBand(m, &b)) return;
  // The store is taken straight from the building here, without the search through its rooms that
  // the thieves need.
  ai_BandBusiness(m, ai_FindIn(b.home, AI_OBJ_BANDE_LAGER), true);
  ai_GetBand(m, &b);
  if (!ai_BandMayGo(m, b, "ai_CalcMeisterRaeuber")) return;
  if (human(b.holder)) {
    const int k = ai_Random(2);
    if (k == 1 && ai_MeisterTarget(m) != -1 && ai_Random(2) != 0) ambush(b);
    else if (k == 0) protection(b);
    else ambush(b);
    return;
  }
  if (attack_test(b)) {
    ai_CalcAngriff(m, b.idle_count);
    ambush(b);
    return;
  }
  const int k = ai_Random(4);
  if (k == 0) {
    protection(b);
  } else if (k == 3) {
    // This attack skips attack_test, so neither the round nor the number of idle members holds it
    // back here.
    ai_CalcAngriff(m, b.idle_count);
    ambush(b);
  } else {
    ambush(b);
  }
}
