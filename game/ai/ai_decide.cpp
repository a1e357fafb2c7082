// Computer decisions in events and cutscenes. The trial's functions run on
// the machine that decides for the computer participants, except the
// torture, which every machine computes from the cutscene generator; the
// others run in actions on their driving machine and draw its sequence.
#include "ai_decide.h"

#include <cmath>

#include "ai.h"
#include "amt.h"
#include "cm.h"
#include "cut_rnd.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "gs.h"
#include "prv.h"
#include "sim.h"
#include "tb.h"

namespace {

// Turns sympathy, talents, vitality, wealth, office level and the weight of the charges into
// yes/no answers, classes and sums. The trial functions look their people up by id in the shared
// TrialState, and an absent person counts as sympathy 0 and vitality 0 instead of stopping the
// decision. Torture reads the instrument, hand and severity from that record, so they must be set
// before it runs; the confession it writes then binds the later vote. Punishment goes from weight
// to class and is then adjusted by law and sympathy. The random sources differ between functions
// and are not interchangeable, because some sequences are shared between machines.
constexpr TortureRow kTorture[7] = {
    {0, 10, 20, 40}, {1, 13, 40, 60}, {2, 16, 60, 80}, {3, 19, 80, 100},
    {4, 23, 100, 120}, {5, 27, 120, 140}, {6, 32, 140, 160},
};

// A record without a slot counts as absent, because the sympathy and wealth lookups here go by
// Slot.
PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
PlayerRecord* who(const TrialState* t, int place) { return t ? person(t->people[place]) : nullptr; }

float sympathy(const PlayerRecord* from, const PlayerRecord* to) {
  return from && to ? gm_GetSympathy(from->Slot, to->Slot, 1) : 0.0f;
}
int office_level(const PlayerRecord* p) { return p && p->Amt ? amt_GetOfficeLevel(p->Amt) : 0; }
float vitality(const PlayerRecord* p) { return p ? sim_GetVitality(p) : 0.0f; }

// The fee grows more slowly than the joint wealth, which is divided by its logarithm plus 1. The
// floor of 10000 sets the smallest fee: 10000 / 5 * 0.1 * 32 = 6400, or 3200 with the share 0.05.
int32_t fee(const PlayerRecord* a, const PlayerRecord* b, double share) {
  double w = (a ? gm_GetPlayerWealth(a->Slot) : 0) + static_cast<double>(b ? gm_GetPlayerWealth(b->Slot) : 0);
  if (w < 10000) w = 10000;
  return static_cast<int32_t>(w / (std::log10(w) + 1) * share * 32);
}

}  // namespace

const TortureRow* ai_GetTortureEntry(int instrument) {
  return instrument >= 0 && instrument < 7 ? &kTorture[instrument] : nullptr;
}

// A quarter of the weight, cut to a whole number and held in 2..6: weight 8 gives 2, 15 gives 3
// and 24 gives 6.
int ai_TrialSeverity(const TrialState* t) {
  const float x = t ? t->weight * 0.25f : 0;
  if (x >= 6) return 6;
  if (x > 2) return static_cast<int>(x);
  return 2;
}

int ai_TrialVerdict(const TrialState* t) {
  if (!t || t->weight <= 3) return 0;
  if (t->weight >= 18) return 1;
  PlayerRecord* accused = who(t, TRIAL_ACCUSED);
  const int s = ai_TrialSeverity(t);
  const float f = accused ? ai_Gain(accused, AI_SICHERHEIT) - 2 : 0;
  // With weight 12 the severity is 3, so a gain of 2.5 (f = 0.5) puts the threshold at 90 * 3 =
  // 270. An absent accused has vitality 0, below any threshold here, and is found guilty.
  const float threshold = static_cast<float>((f > 0.66f ? 190 : f > 0.33f ? 90 : 70) * s);
  if (vitality(accused) < threshold) return 1;
  const PlayerRecord* judge = who(t, TRIAL_JUDGE);
  const float h = sympathy(accused, judge) * 0.01f, l = sympathy(who(t, TRIAL_PLAINTIFF), judge) * 0.01f;
  if (0.9f * l < 1.1f * h && h < l) return 0;
  return RandomInt(2);
}

int ai_TrialCoinFlip(const TrialState*) { return RandomInt(2) != 0 ? 1 : 0; }
int ai_TrialRandomChoice(const TrialState*) { return RandomInt(7); }

int ai_TrialVoteByFavour(const TrialState* t) {
  const PlayerRecord* torturer = who(t, TRIAL_TORTURER);
  if (!torturer) return 1;
  const float a = sympathy(who(t, TRIAL_ACCUSED), torturer), b = sympathy(who(t, TRIAL_PLAINTIFF), torturer);
  // A lead of more than 20 decides; at exactly 20 or less the vote is drawn.
  if (a - b > 20) return 1;
  if (b - a > 20) return 0;
  return RandomInt(2);
}

int ai_TrialTortureResult(TrialState* t) {
  if (!t) return 0;
  t->confessed = 0;
  const TortureRow* row = ai_GetTortureEntry(t->instrument);
  if (!row) row = &kTorture[0];
  const float v = vitality(who(t, TRIAL_ACCUSED));
  // A single round breaks the accused when its pain exceeds a third of the vitality, and this
  // limit shrinks by a fifth after each round endured. With vitality 300 it starts at 99 and falls
  // to 79.2.
  float threshold = 0.33f * v, damage = 0;
  const float m = t->hand ? 0.5f : 1.0f;
  for (int round = 0; round < t->severity; ++round) {
    // A merciful hand halves the random part but leaves the base: instrument 0 causes 20 to 60, or
    // 20 to 40 when merciful.
    const float x = row->base + cut_rndfloat() * row->spread * m;
    if (damage + x >= v) {
      damage += x;
      // This draw happens only when the damage reaches the vitality. Moving it would shift the
      // generator's sequence, which has to stay the same on all machines.
      if (cut_rnd(4) != 0) damage *= 0.75f;
      t->confessed = 1;
      break;
    }
    if (x > threshold) {
      // The last round costs the threshold and not the full pain, since the accused gives in at
      // that point.
      damage += threshold;
      t->confessed = 1;
      break;
    }
    damage += x;
    threshold *= 0.8f;
  }
  t->vitality_change = -damage;
  return t->confessed;
}

int ai_TrialJudgeDecides(const PlayerRecord* voter, const TrialState* t) {
  if (!t || t->confessed || t->guilty_plea) return 0;
  const PlayerRecord* accused = who(t, TRIAL_ACCUSED);
  const PlayerRecord* plaintiff = who(t, TRIAL_PLAINTIFF);
  float ha = sympathy(accused, voter) * 0.01f, hp = sympathy(plaintiff, voter) * 0.01f;
  const float ma = accused && voter ? gm_GetTalentMatch(accused, voter, 4) : 0;
  const float mp = plaintiff && voter ? gm_GetTalentMatch(plaintiff, voter, 4) : 0;
  if (t->judge_bias) {
    ha *= 1.1f;
    hp *= 0.9f;
  }
  // The weight counts by its square: 10 adds 0.25, 20 adds 1. With equal talent matches, weight 10
  // and sympathies 60 for the accused and 40 for the plaintiff, 0.65 < 0.6 fails and the vote is
  // guilty; with the bias, 0.61 < 0.66 acquits. A tie is guilty.
  return mp + t->weight * t->weight * 0.0025f + hp < ha + ma ? 1 : 0;
}

int ai_PunishmentClass(float weight) {
  // Weight 4.4 gives n = 3 and class 0, while 4.5 gives n = 4 and class 1.
  int n = static_cast<int>(std::floor(weight + 0.5f)) - 1;
  if (n < 0) n = 0;
  if (n <= 3) return 0;
  if (n <= 5) return 1;
  if (n <= 7) return 2;
  if (n <= 9) return 3;
  if (n <= 11) return 4;
  if (n <= 13) return 5;
  if (n <= 16) return 6;
  return 7;
}

int ai_TrialPunishmentFromEvidence(const TrialState* t) { return t ? ai_PunishmentClass(t->weight) : 0; }

int ai_TrialChoosePunishment(const PlayerRecord* judge, const TrialState* t) {
  int p = ai_TrialPunishmentFromEvidence(t);
  Gesetz law{};
  const int v = gs_GetGesetz(0, &law) ? law.value : 2;
  const PlayerRecord* accused = who(t, TRIAL_ACCUSED);
  const float s = sympathy(accused, judge);
  // A lower law value widens the range of sympathy that raises the class. Value 2, also the
  // default, gives k = 1, so sympathy 50 adds one class and 30 adds two; at value 0 the limits are
  // about 80 and 40.
  const float k = (5 - v) * 0.1f + 0.7f;
  if (s <= 66.666f * k) {
    ++p;
    if (s <= 33.333f * k) ++p;
  }
  // These limits come after the raises, so they see the final class: 5 needs an office and 7 needs
  // a Stand of at least 2, else the class drops by one.
  if (p == 5 && accused && accused->Amt == 0) p = 4;
  if (p == 7 && accused && accused->Stand < 2) p = 6;
  return p < 0 ? 0 : p > 9 ? 9 : p;
}

int32_t ai_CalcFineAmount(const PlayerRecord* a, const PlayerRecord* b) { return fee(a, b, 0.1); }
int32_t ai_CalcSmallFineAmount(const PlayerRecord* a, const PlayerRecord* b) { return fee(a, b, 0.05); }

int ai_AcceptInvitation(const PlayerRecord* host, const PlayerRecord* invitee) {
  if (!host || !invitee) return 0;
  if (invitee->Target == host->PlayerID) return 0;
  // Sympathy 45 and an invitee two office levels above the host give 50, which accepts draws up to
  // 50/75.
  const float s = sympathy(host, invitee) + 2.5f * (office_level(invitee) - office_level(host));
  return sim_DriverFloat() * 75 <= s ? 1 : 0;
}

int ai_RankPartyGuests(PartyRecord* party, int apply) {
  if (!party) return -1;
  if (!party->host) return -2;
  if (party->x > 5) return -3;
  if (party->y > 5) return -4;
  if (party->count == 0 || party->count > 4) return -5;
  // The whole guest list is checked before the first standing is written, so a bad record stays
  // untouched.
  for (int i = 0; i < party->count; ++i)
    if (!party->guests[i].person) return -6;
  const int L = office_level(party->host);
  // For a host of level 6 with both settings at 3 the base is 6 - 1 - 2 + 2 + 2 = 7; a guest of
  // level 6 then stands at 1.
  const int base = L - L / 4 - L / 3 + (5 - party->x) + (5 - party->y);
  for (int i = 0; i < party->count; ++i) {
    PartyGuest& g = party->guests[i];
    int st = base - office_level(g.person);
    st = st < -2 ? -2 : st > 2 ? 2 : st;
    g.standing = st;
    int change = 0;
    switch (st) {
      case 2: change = 24 + sim_DriverRandom(16); break;
      case 1: change = 16 + sim_DriverRandom(16); break;
      case 0: change = 8 + sim_DriverRandom(8); break;
      case -1: change = -8 - sim_DriverRandom(8); break;
      default: change = -16 - sim_DriverRandom(16); break;
    }
    // The draws above are made even without apply, so a preview also advances the driver's
    // sequence; standing and cost are filled in either way.
    if (apply) cm_RequestChangeOpinion(party->host->PlayerID, g.person->PlayerID, change, GM_OPINION_REMEMBER);
  }
  const double wealth = gm_GetPlayerWealth(party->host->Slot);
  party->cost = static_cast<int32_t>((10 - party->x - party->y) * wealth * party->count * 0.001);
  if (apply && party->cost > 0) cm_RequestMoveWare(-1, party->host->PlayerID, gm_CurrentTown, party->cost);
  return 0;
}

int ai_CalcCharmValue(const PlayerRecord* a, const PlayerRecord* b, int value) {
  // Equal offices multiply the value by 10 and each level of difference by one more or less; a
  // deficit of 10 levels brings it to 0.
  return static_cast<int>(value * (office_level(a) - office_level(b) + 10) * 3 * 0.33333334f);
}

int ai_ReactToBeating(const PlayerRecord* attacker, PlayerRecord* victim, int* privilege) {
  if (privilege) *privilege = 47;
  if (!attacker || !victim) return 0;
  const float t = gm_GetTalentMatch(attacker, victim, 3) + gm_RandFloat();
  float bonus = 0;
  PrivRequest r{};
  r.mode = PRV_ASK;
  // Privilege 13 takes precedence: when the victim owns it, 10 is not asked for. It makes hitting
  // back less likely, while 10 makes it slightly more likely.
  if (prv_Dispatch(13, victim, &r) & PRV_OWN) {
    if (privilege) *privilege = 13;
    bonus = -0.25f;
  } else {
    PrivRequest q{};
    q.mode = PRV_ASK;
    if (prv_Dispatch(10, victim, &q) & PRV_OWN) {
      if (privilege) *privilege = 10;
      bonus = 0.1f;
    }
  }
  return t + bonus > 1 ? 1 : 0;
}
