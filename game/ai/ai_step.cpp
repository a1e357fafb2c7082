// The computer players' clock step: the desires of every person, the pacing
// of the turns over the day, one person's turn, the hand-over of masters to
// their business and the tests that choose the machine that thinks for a
// person. The desire update and the pacing run alike on every machine and
// draw nothing; the decisions leave the thinking machine only as commands.
#include <cmath>
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "am.h"
#include "amt.h"
#include "cm.h"
#include "cm_replay.h"
#include "err.h"
#include "gm.h"
#include "gm_hash.h"
#include "nt.h"
#include "tb.h"

ai_ClockRec ai_ClockRecord;
int ai_TurnPlayer = 0;
float ai_OpinionScale[2] = {0.0f, 0.5f};
int ai_TradeCount = 0;
const uint16_t ai_WeaponLists[2][6] = {{342, 340, 344, 370, 366, 0}, {372, 374, 350, 352, 0, 0}};
PlayerRecord* g_CurRival = nullptr;
ai_EvalScratchRec ai_EvalScratch;

namespace {

enum {
  KIND_AI_FIRST = 2, KIND_AI_LAST = 5, KIND_PERSONALITY = 3, KIND_LOCAL_HUMAN = 6,
  KIND_REMOTE_HUMAN = 7, TURNS_PER_HOUR = GM_PLAYERS, MASTER_BUILDING_TYPES = 0x7D43B0,
  CATEGORY_NO_MASTER = 6, METHOD_RERUN = 512,
};

uint32_t s_rand = 1;
int32_t s_budget[GM_PLAYERS];

bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }

// The human player count with which PlayerIDs are shared out; 0 means no
// human plays, and then no modulo is taken.
int humans() { return cm_HumanPlayers > 0 ? cm_HumanPlayers : 0; }
bool share_is_ours(int32_t player_id, int own) {
  int n = humans();
  if (n == 0) return true;
  int64_t m = static_cast<int64_t>(player_id) % n;
  if (m < 0) m += n;
  return m == own;
}

float clamp_desire(float v) { return v < 0.0f ? 0.0f : v >= 1000.0f ? 1000.0f : v; }
void standard_step(PlayerRecord* p, int d, float gain_factor = 1.0f) {
  float v = ai_Value(p, d);
  ai_Value(p, d) = clamp_desire(ai_Gain(p, d) * gain_factor + v - v * ai_Decay(p, d));
}

GebaeudeInst* workplace(const PlayerRecord* p) { return gm_GebFromHandle(p->Arbeitsplatz); }
PlayerRecord* occupant_of(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

int64_t minutes_between(const GameTime& a, const GameTime& b) {
  return ((static_cast<int64_t>(b.round) - a.round) * 24 + (int64_t(b.hour) - a.hour)) * 60 +
         (static_cast<int64_t>(b.minute) - a.minute);
}

void patch_vitality(PlayerRecord* p) {
  int32_t m = p->VitMod;
  // The single-precision factor widened, the product kept in double: 100
  // gives 88.99999... and so 88.
  int32_t next = static_cast<int32_t>(static_cast<double>(m) * static_cast<double>(0.89f));
  if (!cm_BeginFieldPatch(p, p->PlayerID)) return;
  cm_AddFieldDelta(4, 1, AI_OFS_VITMOD, &next);
  cm_RequestAddFields();
}

bool has_master(const GebaeudeInst* g) {
  gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& w : gm_Players)
    if (used(w) && (w.Kind == 1 || w.Kind == 2) && w.Arbeitsplatz == h) return true;
  return false;
}

// Buildings of the person that run with a master get one when they have none.
void employ_masters(PlayerRecord* p) {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Occupant != p->Slot || (g->Flags & 1)) continue;
    int t = gm_GebTyp(g);
    if (t < 0 || !((MASTER_BUILDING_TYPES >> (t % 32)) & 1)) continue;
    if (has_master(g) || gm_GetGebaeudeCategory(t) == CATEGORY_NO_MASTER) continue;
    const GebaeudeProt* prot = gm_GebProt(g->Prot);
    if (!prot) continue;
    cm_RequestEmployChr(g->GebID, 1, prot->ArbeiterKlasse[1], prot->Berufe[0]);
  }
}

}  // namespace

// ------------------------------------------------------------ generator

int ai_Random(int n) {
  s_rand = s_rand * 214013u + 2531011u;
  int v = static_cast<int>((s_rand >> 16) & 0x7FFF);
  return n > 0 ? v % n : 0;
}
void ai_SeedRandom(uint32_t seed) { s_rand = seed; }
uint32_t ai_RandomSeedValue() { return s_rand; }

// ------------------------------------------------------------ the clock

void ai_ResetClock() {
  memset(&ai_ClockRecord, 0, sizeof ai_ClockRecord);
  ai_ClockRecord.Last.hour = 6;
  ai_ResetMeisterTables();
}

void ai_SeedFromGame() {
  // The game as it was loaded names the sequence: the same savegame or city
  // file gives the same decisions again. The shared generator's state, the
  // clock and the table counts tell two games apart as well as the whole
  // model would, at a small part of its cost in every load.
  gm_Hasher m;
  const int32_t state[] = {static_cast<int32_t>(RandomGetSeed()), gm_NextId, gm_LivePlayers,
                           gm_LiveObjekte, gm_FamilyCounter, gm_DynastyCount, gm_CurrentTown};
  m.add(state, sizeof state);
  m.add(&gm_Now, sizeof gm_Now);
  const uint64_t h = m.h;
  ai_SeedRandom(static_cast<uint32_t>(h ^ (h >> 32)));
}

void ai_StoreClock(uint8_t out[24]) { memcpy(out, &ai_ClockRecord, sizeof ai_ClockRecord); }

int ai_CheckClock(const uint8_t in[24]) {
  ai_ClockRec r;
  memcpy(&r, in, sizeof r);
  if (r.NextPlayer < 0 || r.NextPlayer >= GM_PLAYERS) return 0;
  if (r.Last.round < 0 || r.Last.hour > 23 || r.Last.minute < 0 || r.Last.minute > 59 ||
      r.Last.second < 0 || r.Last.second > 59)
    return 0;
  if (!std::isfinite(r.Fraction) || r.Fraction < 0.0f || r.Fraction >= 1.0f) return 0;
  return 1;
}

int ai_LoadClock(const uint8_t in[24]) {
  if (!ai_CheckClock(in)) {
    err_Message("ai_LoadClock(): the computer players' clock record is out of range");
    return 0;
  }
  memcpy(&ai_ClockRecord, in, sizeof ai_ClockRecord);
  memset(ai_ClockRecord.pad18, 0, sizeof ai_ClockRecord.pad18);
  ai_ResetMeisterTables();
  ai_SeedFromGame();
  return 1;
}

int ai_GetOpinionScale(float* difficulty, float* scale) {
  if (!difficulty || !scale) return 0;
  *difficulty = ai_OpinionScale[0];
  *scale = ai_OpinionScale[1];
  return 1;
}

static void refresh_opinion_scale() {
  int level = gm_Opt.difficulty;
  level = level < 0 ? 0 : level > 4 ? 4 : level;
  ai_OpinionScale[0] = static_cast<float>(level);
  ai_OpinionScale[1] = static_cast<float>(level) * 0.0625f + 0.5f;
}

// ------------------------------------------------------------ locality
// A replay of a command log thinks for nobody: the log brings every
// decision, as another machine's commands do.

int ai_IsAIMeister(const PlayerRecord* p) {
  return p && p->Kind >= KIND_AI_FIRST && p->Kind <= KIND_AI_LAST;
}

int ai_IsLocalAIMeister(const PlayerRecord* p) {
  if (cm_ReplayActive()) return 0;
  if (!ai_IsAIMeister(p)) return 0;
  if (humans() == 0) return 1;
  return share_is_ours(p->PlayerID, nt_HasServerSocket() ? cm_PlayerIndex : ai_TurnPlayer);
}

int ai_IsLocalObject(const PlayerRecord* p) {
  if (cm_ReplayActive()) return 0;
  if (!p) return 0;
  if (!nt_HasServerSocket() || p->Kind == KIND_LOCAL_HUMAN) return 1;
  return share_is_ours(p->PlayerID, cm_PlayerIndex);
}

int ai_IsLocalWorker(const PlayerRecord* p) {
  if (cm_ReplayActive()) return 0;
  if (!p || (p->Kind != 0 && p->Kind != 1)) return 0;
  const PlayerRecord* decider = p;
  if (PlayerRecord* occ = occupant_of(workplace(p))) decider = occ;
  if (!nt_HasServerSocket()) return 1;
  return share_is_ours(decider->PlayerID, cm_PlayerIndex);
}

int ai_IsLocalMeister(const PlayerRecord* p) {
  if (cm_ReplayActive()) return 0;
  if (!p || (p->Kind != 1 && p->Kind != 2) || !p->Beruf) return 0;
  const PlayerRecord* occ = occupant_of(workplace(p));
  if (!occ || occ->Kind == KIND_REMOTE_HUMAN) return 0;
  if (!nt_HasServerSocket() || occ->Kind == KIND_LOCAL_HUMAN) return 1;
  return share_is_ours(occ->PlayerID, cm_PlayerIndex);
}

// ------------------------------------------------------------ desires

void ai_UpdateDesires(PlayerRecord* p) {
  if (!p) return;
  standard_step(p, AI_TRAEGHEIT);
  int main = ai_MainDesire(p);
  float inertia = ai_Value(p, AI_TRAEGHEIT);
  int best = 0;
  float best_weight = 0.0f;
  for (int d = 0; d < AI_TRAEGHEIT; ++d) {
    if (d != main) {
      switch (d) {
        case AI_UNVERSEHRTHEIT: ai_Value(p, d) = 0.0f; break;
        case AI_APS:
          if (p->APLeft > 6) ai_Value(p, d) = 0.0f;
          else standard_step(p, d);
          break;
        case AI_WOHNUNG:
          if (p->Wohnung || p->Kind == KIND_PERSONALITY) ai_Value(p, d) = 0.0f;
          else standard_step(p, d);
          break;
        case AI_GELD: standard_step(p, d, p->WealthTrend); break;
        default: standard_step(p, d); break;
      }
    }
    float w = d == main ? ai_Value(p, d) * (2.0f - inertia * 0.002f) : ai_Value(p, d);
    if (w >= best_weight) {
      best = d;
      best_weight = w;
    }
  }
  if (best != main) {
    if (main < AI_TRAEGHEIT && ai_Value(p, main) >= 1000.0f) ai_Value(p, main) -= 50.0f;
    ai_MainDesire(p) = static_cast<uint8_t>(best);
    ai_Value(p, AI_TRAEGHEIT) = 0.0f;
  }
}

void ai_UpdateAllDesires() {
  for (PlayerRecord& p : gm_Players)
    if (used(p)) ai_UpdateDesires(&p);
}

void ai_ClearStepTable() { memset(&ai_EvalScratch, 0, sizeof ai_EvalScratch); }
void ai_ResetEvaluatedCount() { ai_TradeCount = 0; }

// ------------------------------------------------------------ masters

void ai_ResetMeisterState(PlayerRecord* p) {
  if (!p || (p->Kind != 1 && p->Kind != 2) || !p->Beruf) return;
  memset(p->MeisterState, 0, sizeof p->MeisterState);
  p->MeisterState[3] = -1;
  p->MeisterState[0] = 1;
}

int32_t ai_GetMeisterBudget(const PlayerRecord* p) {
  return p && p->Slot < GM_PLAYERS ? s_budget[p->Slot] : 0;
}
int32_t ai_Budget(const PlayerRecord* p) { return ai_GetMeisterBudget(p); }
void ai_SetBudget(const PlayerRecord* p, int64_t budget) {
  if (p && p->Slot < GM_PLAYERS) s_budget[p->Slot] = ai_Clamp32(budget);
}

int ai_EvaluateMeister(PlayerRecord* p) {
  if (!p || p->Slot >= GM_PLAYERS) return 0;
  if (gm_Now.hour < 6 || (gm_Now.hour == 6 && gm_Now.minute < 30)) return 0;
  if (!ai_IsLocalMeister(p) || !(p->MeisterState[0] & 1)) return 0;
  GebaeudeInst* g = workplace(p);
  PlayerRecord* occ = occupant_of(g);
  if (!g || !occ) return 0;
  // The budget of the step stays on this machine; what the occupant's
  // business gave the master is the starting point otherwise.
  // A computer family's money pays for its businesses: nobody sets the
  // budget field of the masters it employs, so their budget is the
  // holder's cash; a human holder gives the master its budget.
  bool human_holder = occ->Kind == 6 || occ->Kind == 7;
  s_budget[p->Slot] = occ == p || !human_holder ? gm_GetPlayerCash(occ) : p->MeisterState[1];
  ai_EvalScratch.building = g;
  ai_EvalScratch.master = p;
  ai_EvalScratch.occupant = occ;
  ai_EvalScratch.budget = s_budget[p->Slot];
  int type = gm_GebTyp(g);
  int cat = gm_GetGebaeudeCategory(type);
  if (cat == 1 || cat == 4) {
    if (type == 8 || type == 14) ai_CalcProductionSpecial(p);
    else ai_CalcProduction(p);
  } else if (cat == 2) {
    ai_CalcFarming(p);
  } else if (type == 19) {
    ai_CalcMeisterWache(p);
  } else if (type == 4) {
    ai_CalcMeisterDiebe(p);
  } else if (type == 16) {
    ai_CalcMeisterRaeuber(p);
  } else if (type == 5) {
    ai_CalcBankmeister(p);
  } else if (type == 9) {
    ai_CalcMeisterTransport(p);
  }
  return 1;
}

// ------------------------------------------------------------ turns

void ai_UpdateAICharacter(PlayerRecord* p) {
  if (!ai_IsLocalAIMeister(p)) return;
  // A master is thought for on one machine of a network game: its draws
  // keep off the lockstep generator, and what it decides goes by command.
  struct Alone {
    bool on;
    explicit Alone(const PlayerRecord* p) : on(nt_HasServerSocket()) {
      if (on) RandomBeginAlone(RandomGetSeed() ^ (0x5bd1e995u * (static_cast<uint32_t>(p->Slot) + 1u)));
    }
    ~Alone() {
      if (on) RandomEndAlone();
    }
  } alone(p);
  employ_masters(p);
  if (!p->Alive) return;
  g_CurRival = ai_UpdateRivalry(p);
  am_BuildTargetList(p);
  if (!p->Kerker) {
    int before = ai_MethodToRun(p);
    int m = am_ChooseMethod(p->Slot);
    if (m) {
      const AiMethod* chosen = am_GetMethod(m);
      if (m != before || (chosen && (chosen->ClassMask & METHOD_RERUN))) am_ExecuteMethod(p->Slot);
    }
  }
  g_CurRival = nullptr;
}

void ai_Tick() {
  ai_ClockRec& c = ai_ClockRecord;
  int64_t minutes = minutes_between(c.Last, gm_Now);
  refresh_opinion_scale();
  if (minutes <= 0 || gm_Now.hour < 6 || gm_Now.hour > 22) return;
  if (c.Last.round < gm_Now.round) {
    c.Last = gm_Now;
    return;
  }
  int count;
  if (minutes > 60) {
    c.Last.hour = static_cast<uint16_t>(c.Last.hour + 1);
    count = TURNS_PER_HOUR;
  } else {
    float share = static_cast<float>(minutes) * 12.8f;
    count = static_cast<int>(share);
    c.Last = gm_Now;
    c.Fraction += share - static_cast<float>(count);
    if (c.Fraction >= 1.0f) {
      c.Fraction -= 1.0f;
      ++count;
    }
  }
  bool decide = gm_Now.hour >= 7 && gm_Now.hour <= 21 && !gm_Opt.tutorial;
  if (c.NextPlayer < 0 || c.NextPlayer >= GM_PLAYERS) c.NextPlayer = 0;
  for (int i = 0; i < count; ++i) {
    PlayerRecord* p = &gm_Players[c.NextPlayer];
    if (used(*p)) {
      ai_RepairCarts(p);
      if (decide) ai_UpdateAICharacter(p);
      if (used(*p) && ai_IsLocalObject(p) && p->VitMod != 0) patch_vitality(p);
    }
    c.NextPlayer = (c.NextPlayer + 1) % GM_PLAYERS;
  }
}

// ------------------------------------------------------------ traits

void am_RollNpcTraits() {
  for (PlayerRecord& p : gm_Players) {
    if (!used(p) || p.Kind != KIND_PERSONALITY) continue;
    // The shared generator: it is saved with the game, so the traits do not
    // repeat with every program start. Only the evaluating machine rolls
    // them, and the others take the words from the field patches.
    uint32_t t = 1;
    if (RandomInt(2)) t += 2;
    if (RandomInt(3)) t += 4;
    if (RandomInt(3)) t += 8;
    if (RandomInt(2)) t += 16;
    if (!cm_BeginFieldPatch(&p, p.PlayerID)) continue;
    cm_AddFieldDelta(4, 1, AI_OFS_TRAITS, &t);
    cm_RequestAddFields();
  }
}

int ai_GetTradeBatchSize(int population) {
  int n = static_cast<int>(static_cast<float>(population) * 0.006f);
  return n < 5 ? 5 : n > 16 ? 16 : n;
}
