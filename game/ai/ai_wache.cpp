// The town-guard master: its business, and every third hour a patrol in
// the town's worst quarter, an inspection of a workshop there, a patrol in
// the countryside or, for a computer dynasty's guard house, the spying out
// of a rival band's building and then the attack on it.
#include "ai_wache.h"

#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "ch.h"
#include "cm.h"
#include "gm.h"
#include "gm_relations.h"
#include "he.h"
#include "he_schutzgeld.h"
#include "sim.h"

namespace {

enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, KIND_TOWN = 10, MARK_THIRD_HOUR = 0x20, SCORE_NONE = -1 };

// Each name is padded with zeros to 32 bytes, because countryside copies a whole row into the
// request.
const char kPosts[8][32] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",
    "sp_AUFLAUERLEGEN_WESTEN",  "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2",
    "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4",
};

struct TargetSlot {
  int32_t master = -1;  // the PlayerID the target belongs to
  int32_t target = -1;
};
// Indexed by player Slot. Go through ai_MeisterTarget, which checks that the entry still belongs
// to the same person.
TargetSlot s_targets[GM_PLAYERS];

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

bool in_use(const GebaeudeInst& g) { return g.Prot != 0; }

// A worker stands in its building when its figure is there; one without a
// figure (no town scene is loaded) counts as present.
bool present(const PlayerRecord& w, const GebaeudeInst* g) {
  if (!w.Alive || w.Kerker) return false;
  if (!w.Figur) return true;
  const ch_t* f = ch_FromHandle(w.Figur);
  // A figure handle that no longer resolves also counts as present. The dead and the jailed were
  // already ruled out above.
  return !f || f->BuildingId == g->GebID;
}

// Cells are numbered row by row on the 8 by 8 grid, so row 2, column 3 is 19. A building without a
// scene object gives -1, which matches no used cell.
int cell_of(const GebaeudeInst* g) {
  int r = 0, c = 0;
  if (!g || !g->SceneObj || !sim_GetGebaeudeCell(g, &r, &c)) return -1;
  return r * 8 + c;
}

// The used cell with the highest crime score, scanned row by row; -1 none.
int worst_cell() {
  int best = -1;
  float score = 0.0f;
  for (int i = 0; i < 64; ++i) {
    if (!sim_Grid[i].count) continue;
    float s = ai_CellCrime(i);
    // The first used cell is taken even with a score of 0. After that only a strictly higher score
    // wins, so on a tie the earlier cell stays.
    if (best < 0 || s > score) {
      best = i;
      score = s;
    }
  }
  return best;
}

void post(HandlungRequest* r) { cm_RequestCreateHE(r); }

// ------------------------------------------------------------ the errands

void countryside(const ai_Band& b) {
  ObjektInst* room = gm_GetGebaeudeHauptraum(b.home);
  // Without its main room the house sends nobody out of town.
  if (!room) return;
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_PATROL, 2);
  // Takes up to six men and gives up with fewer than two, before anything is posted.
  if (ai_PutMembers(&r, b, 6) < 2) return;
  memcpy(r.Daten, kPosts[ai_Random(8)], 32);
  ai_PutI32(&r, 32, b.home->GebID);
  ai_PutI32(&r, 36, room->ObjID);
  post(&r);
}

// Picks the building in the worst cell whose holder the master likes best, and falls back to the
// countryside if the cell has none.
void town_patrol(const ai_Band& b) {
  const int cell = worst_cell();
  GebaeudeInst* choice = nullptr;
  int liking = 0;
  for (int i = 0; cell >= 0 && lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!in_use(*g) || (g->Flags & 1) || cell_of(g) != cell) continue;
    const PlayerRecord* h = ai_Holder(g);
    if (!choice) {
      choice = g;
      // A building without a holder can be the first choice, but at -1000 it gives way to a later
      // one whose holder ranks higher.
      liking = h ? gm_GetRelation(b.master->Slot, h->Slot) : -1000;
      continue;
    }
    if (!h) continue;
    const int rel = gm_GetRelation(b.master->Slot, h->Slot);
    if (rel > liking) {
      choice = g;
      liking = rel;
    }
  }
  if (!choice) {
    countryside(b);
    return;
  }
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_STREIFE, 2);
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    // This action carries its men in the data, at bytes 24 to 39, and not in Teilnehmer. Empty
    // places are -1, and with no man at all nothing is posted.
    const int32_t id = k < b.idle_count && k < AI_BAND_MAX ? b.idle[k] : -1;
    ai_PutI32(&r, 24 + 4 * k, id);
    n += id != -1;
  }
  if (!n) return;
  ai_PutI32(&r, 0, choice->GebID);
  ai_PutI32(&r, 4, b.home->GebID);
  r.Daten[49] = static_cast<uint8_t>(2 + ai_Random(4));
  post(&r);
}

// Mirrors town_patrol with the opposite taste: the holder the master likes least gets the visit,
// and buildings without a holder are passed over. A single idle man is enough.
void inspection(const ai_Band& b) {
  const int cell = worst_cell();
  GebaeudeInst* choice = nullptr;
  int liking = 0;
  for (int i = 0; cell >= 0 && lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!in_use(*g) || (g->Flags & 1) || cell_of(g) != cell) continue;
    const PlayerRecord* h = ai_Holder(g);
    if (!h) continue;
    const int rel = gm_GetRelation(b.master->Slot, h->Slot);
    if (!choice || rel < liking) {
      choice = g;
      liking = rel;
    }
  }
  if (!choice) {
    countryside(b);
    return;
  }
  ObjektInst* room = gm_GetGebaeudeHauptraum(b.home);
  if (!room || b.idle_count < 1) return;
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_PRUEFUNG, 1);
  ai_PutI32(&r, 0, b.idle[0]);
  ai_PutI32(&r, 4, choice->GebID);
  ai_PutI32(&r, 8, b.home->GebID);
  ai_PutI32(&r, 12, room->ObjID);
  post(&r);
}

void by_draw(const ai_Band& b, int k) {
  if (k == 0) town_patrol(b);
  else if (k == 1) inspection(b);
  else countryside(b);
}

}  // namespace

// ------------------------------------------------------------ shared

int32_t& ai_MeisterTarget(const PlayerRecord* m) {
  static int32_t none;
  // Callers get a reference and may write through it. For a master without a valid slot they all
  // share this one variable, which is set back to -1 on each such call, so nothing written there
  // lasts.
  if (!m || m->Slot >= GM_PLAYERS) return none = -1;
  TargetSlot& s = s_targets[m->Slot];
  // A slot taken over by another person starts without a target.
  if (s.master != m->PlayerID) {
    s.master = m->PlayerID;
    s.target = -1;
  }
  return s.target;
}

void ai_ResetBandTargets() {
  for (TargetSlot& s : s_targets) s = TargetSlot{};
}

// Both ends are included: a draw of 32767 gives exactly 1.
float ai_RandUnit() { return static_cast<float>(ai_Random(32768)) / 32767.0f; }

float ai_CellCrime(int cell) {
  if (cell < 0 || cell >= 64) return 0.0f;
  // Eight counts of nb_crime weigh as much as one point of crime: 16 and 3 give 5.
  return sim_Grid[cell].nb_crime * 0.125f + sim_Grid[cell].crime;
}

float ai_MaxCellCrime() {
  float best = 0.0f;
  for (int i = 0; i < 64; ++i)
    if (ai_CellCrime(i) > best) best = ai_CellCrime(i);
  // Never returns zero, because ai_CellFactor divides by the result.
  return best > 0.0f ? best : 1.0f;
}

float ai_CellFactor(const GebaeudeInst* g, float max_score) {
  const int cell = cell_of(g);
  if (cell < 0) return 0.0f;
  // The worst cell gives 0 and a cell without crime gives 1. A score of 5 against a maximum of 20
  // gives 0.75. Buildings outside the grid get 0.
  return 1.0f - ai_CellCrime(cell) / max_score;
}

bool ai_HumanHeld(const GebaeudeInst* g) { return human(ai_Holder(g)); }

ObjektInst* ai_SpyReport(GebaeudeInst* home, int32_t target) {
  if (!home || target == -1) return nullptr;
  // The spying leaves its report in one of the building's rooms as well as
  // at its top level: look through the whole building, as the actions do.
  int guard = 0;
  // gm_FindNextObjekt takes no arguments and continues the search last started, so no other search
  // may begin inside this loop.
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(home), 2, GM_OK_PROT, AI_OBJ_SPY_REPORT, GM_OK_DEEP);
       o && ++guard < 4096; o = gm_FindNextObjekt())
    if (gm_GetI32(o->Werte, 14) == target) return o;
  return nullptr;
}
int ai_ReportQuality(const ObjektInst* o) { return o ? o->Werte[27] : 0; }
int ai_ReportSecurity(const ObjektInst* o) { return o ? o->Werte[26] : 0; }

// Expects the target at data byte 0 and the sending house at byte 4, as ai_CalcAngriff writes
// them. A home of -1 accepts any house.
bool ai_ActionAgainst(int type, int32_t target, int32_t home) {
  he_ActionView v;
  for (bool ok = he_FirstOfType(type, &v); ok; ok = he_NextOfType(&v)) {
    if (!v.data || gm_GetI32(v.data, 0) != target) continue;
    if (home == -1 || gm_GetI32(v.data, 4) == home) return true;
  }
  return false;
}

void ai_CheckTarget(const ai_Band& b) {
  int32_t& t = ai_MeisterTarget(b.master);
  if (t == -1) return;
  const GebaeudeInst* g = gm_GetGebaeudeById(t);
  // Drops a target whose building is gone or has meanwhile come into the hands of the band's own
  // holder.
  if (!g || !in_use(*g) || (b.holder && ai_Holder(g) == b.holder)) t = -1;
}

// Rebuilds the band from scratch, so it can be called again whenever workers may have changed. On
// 0 the home or holder is missing and the band must not be used.
int ai_GetBand(PlayerRecord* m, ai_Band* b) {
  memset(b, 0, sizeof *b);
  b->master = m;
  b->home = ai_Workplace(m);
  b->holder = ai_Holder(b->home);
  if (!b->home || !b->holder) return 0;
  for (PlayerRecord& w : gm_Players) {
    if (w.Slot == GM_NO_SLOT || !w.ArbeiterKlasse || w.Arbeitsplatz != gm_GebHandle(b->home)) continue;
    if (w.Kind == KIND_TOWN || !present(w, b->home)) continue;
    ++b->present_count;
    // A Handlung of 0 or -1 means the worker is free.
    if (w.Handlung != 0 && w.Handlung != -1) continue;
    if (b->idle_count < AI_BAND_MAX) b->idle[b->idle_count] = w.PlayerID;
    // Counts past AI_BAND_MAX although the list stops there. Anyone reading idle[] must therefore
    // check both limits, as ai_PutMembers does.
    ++b->idle_count;
  }
  return 1;
}

void ai_BandRequest(HandlungRequest* r, const ai_Band& b, int type, int flags) {
  ai_InitRequest(r, type, b.holder ? b.holder->PlayerID : -1, b.home ? b.home->GebID : -1, flags);
  // Unused places must read -1, since ai_PutMembers fills only as many as it has men for.
  for (int32_t& t : r->Teilnehmer) t = -1;
}

int ai_PutMembers(HandlungRequest* r, const ai_Band& b, int max) {
  int n = 0;
  for (; n < max && n < 8 && n < b.idle_count && n < AI_BAND_MAX; ++n) r->Teilnehmer[n] = b.idle[n];
  return n;
}

void ai_BandBusiness(PlayerRecord* m, ObjektInst* storage, bool train) {
  if (storage) {
    // The plans are shared between masters, so the previous contents are cleared before this
    // master's items are collected. Stock and trade then work on those entries, which fixes the
    // order of the calls.
    ai_ProductPlan.count = 0;
    ai_RawPlan.count = 0;
    ai_CollectPlanItems(m, storage);
    ai_CalcStock(m, storage, ai_Budget(m));
    ai_ArmWorkers(m, storage);
    ai_MeisterCollectTrans(m);
    ai_MeisterTrade(m, storage);
  }
  ai_ManageWorkers(m);
  ai_BuySlots(storage, m, 10);
  ai_BuyCapacity(storage, m, 10);
  ai_UpgradeBuilding(m);
  if (train) ai_SendWorkersToRest(m);
  ai_SendWorkersToWork(m);
}

int ai_BandMayGo(PlayerRecord* m, const ai_Band& b, const char* fn) {
  uint32_t& marks = ai_HourMarks(m);
  const int hour = gm_Now.hour;
  // Spreads the masters over the hours: PlayerID 4 gets 8, 11, 14, 17, 20 and 23. A call in any
  // other hour clears the mark for the next turn.
  if (hour < 7 || (hour + m->PlayerID) % 3 != 0) {
    marks &= ~static_cast<uint32_t>(MARK_THIRD_HOUR);
    return 0;
  }
  if (marks & MARK_THIRD_HOUR) return 0;
  // The mark is set before the men are counted, so a shortage uses up this turn and there is no
  // second try within the hour.
  marks |= MARK_THIRD_HOUR;
  // At least half of the men present must be free to go.
  if (b.idle_count < b.present_count / 2) {
    (void)fn;  // "%s(): Meister %s hat gerade keine Leute...": a trace without output
    return 0;
  }
  return 1;
}

// ------------------------------------------------------------ the attack

int ai_CalcAngriff(PlayerRecord* m, int idle) {
  ai_Band b;
  if (!ai_GetBand(m, &b)) return 0;
  ai_CheckTarget(b);
  int32_t& target = ai_MeisterTarget(m);
  if (target == -1) {
    const float max_score = ai_MaxCellCrime();
    GebaeudeInst* best = nullptr;
    double best_worth = 0.0;
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!in_use(*g) || (g->Flags & 1)) continue;
      const PlayerRecord* h = ai_Holder(g);
      if (h == b.holder || (h && h->PlayerID == gm_StadtHerr)) continue;
      const int type = gm_GebTyp(g);
      if (type != AI_GEB_WACHE && type != AI_GEB_DIEBE && type != AI_GEB_RAEUBER) continue;
      if (!he_CheckNoSchutzgeld(g)) continue;
      const float f = ai_CellFactor(g, max_score);
      // Chance, low building class and a quiet cell raise the weight. A draw of 50, class 3 and a
      // factor of 0.8 give 50 * 5 * 0.8 * 0.005 = 1.0, which then multiplies the loot value.
      const double w = ai_Random(100) * (8 - gm_GetGebaeudeClass(g)) * f * 0.5 * 0.01;
      const double worth = gm_GetGebaeudeBeuteWert(g, false) * w;
      if (!best || worth > best_worth) {
        best = g;
        best_worth = worth;
      }
    }
    if (!best) return 0;
    target = best->GebID;
  }
  const ObjektInst* report = ai_SpyReport(b.home, target);
  // The bar is drawn anew on each call, from 50 to 99. A report below 50 never suffices and one of
  // 99 always does. Otherwise the band spies again.
  const bool good = report && ai_ReportQuality(report) >= 50 + ai_Random(50);
  const int32_t home = b.home->GebID;
  if (good) {
    if (idle < 3) return 0;
    if (ai_ActionAgainst(AI_HE_SPIONAGE, target, home) || ai_ActionAgainst(AI_HE_EINBRUCH, target, home) ||
        ai_ActionAgainst(AI_HE_ANGRIFF, target, home))
      return 1;
    HandlungRequest r;
    ai_BandRequest(&r, b, AI_HE_ANGRIFF, 1);
    ai_PutI32(&r, 0, target);
    ai_PutI32(&r, 4, home);
    const int n = ai_PutMembers(&r, b, idle < 8 ? idle : 8);
    post(&r);
    // With the attack on its way the target is released, so a later call chooses a new one.
    if (n) target = -1;
    return 1;
  }
  // Here an attack from any house holds back the spying, while spying and break-ins count only if
  // they come from this one.
  if (ai_ActionAgainst(AI_HE_SPIONAGE, target, home) || ai_ActionAgainst(AI_HE_EINBRUCH, target, home) ||
      ai_ActionAgainst(AI_HE_ANGRIFF, target, -1))
    return 1;
  HandlungRequest r;
  ai_BandRequest(&r, b, AI_HE_SPIONAGE, 1);
  ai_PutI32(&r, 0, target);
  ai_PutI32(&r, 4, home);
  ai_PutMembers(&r, b, idle < 8 ? idle : 8);
  post(&r);
  return 1;
}

// ------------------------------------------------------------ the master

void ai_CalcMeisterWache(PlayerRecord* m) {
  ai_Band b;
  if (!ai_GetBand(m, &b)) return;
  ai_BandBusiness(m, ai_FindIn(b.home, AI_OBJ_WACHE_LAGER), ai_FindIn(b.home, AI_OBJ_WACHE_TRAINING) != nullptr);
  // The business may have sent men to work: count again.
  ai_GetBand(m, &b);
  if (!ai_BandMayGo(m, b, "ai_CalcMeisterWache")) return;
  const int i = b.idle_count;
  if (human(b.holder)) {
    const int k = ai_Random(3);
    // With a target set, a human's guard house patrols the town in two of three cases: a third by
    // the first draw, and half of the remaining two thirds by the second. Inspection and
    // countryside share the rest.
    if (k != 0 && ai_MeisterTarget(m) != -1 && ai_Random(2) != 0) town_patrol(b);
    else by_draw(b, k);
    return;
  }
  // About 15 draws in 100 pass. The attack also needs three idle men and a round that comes
  // earlier with higher difficulty: at difficulty 2 it is round 5.
  if (ai_RandUnit() > 0.85f && i > 2 && gm_Now.round >= 7 - gm_Opt.difficulty) {
    if (ai_CalcAngriff(m, i) == 1) countryside(b);
    else town_patrol(b);
    return;
  }
  by_draw(b, ai_Random(3));
}
