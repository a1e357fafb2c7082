// The computer office holders' law decisions: one handler per town law
// reads the holder's personality and the town's state and proposes a new
// value, or nothing. The caller drops a proposal equal to the law's value
// or outside its range. The handlers only read; their draws come from the
// generator of the machine that thinks for the holder.
#include "ai_gesetz.h"

#include <algorithm>
#include <initializer_list>

#include "ai.h"
#include "amt.h"
#include "amt_session.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "sim.h"
#include "tb.h"

namespace {

// holder() builds this once per decision, so the handlers can test the profession group without
// looking it up again. The record is only borrowed for the length of the call.
struct Holder {
  const PlayerRecord* p;
  int group;  // profession group
};

// Drops const only for the calls to ai_Gain and ai_Value; nothing in this file writes through the
// result.
PlayerRecord* rw(const PlayerRecord* p) { return const_cast<PlayerRecord*>(p); }
float gain(const PlayerRecord* p, int d) { return ai_Gain(rw(p), d); }
// Gains start at 2.0 (see ai_GetDesireRange), so the lowest gain gives weight 0 whatever the
// desire's value is, and a gain of 2.5 counts half of it.
float weight(const PlayerRecord* p, int d) { return (gain(p, d) - 2.0f) * ai_Value(rw(p), d); }
float R(const PlayerRecord* p) { return weight(p, AI_RECHTSCHAFFENHEIT); }
float M(const PlayerRecord* p) { return weight(p, AI_GEMEINHEIT); }
float S(const PlayerRecord* p) { return weight(p, AI_SICHERHEIT); }
float G(const PlayerRecord* p, int d) { return gain(p, d) - 2.0f; }
// A talent against the masters' average, in steps of 1/42.
float x(const PlayerRecord* p, int k) {
  const float t = gm_GetPlayerTalent(p, k);
  const float a = static_cast<float>(sim_GetAverageTalent(k));
  return (t - (a + 1.0f) * 0.003968254f) * 0.023809524f;
}
bool in(int p, std::initializer_list<int> set) {
  for (int v : set)
    if (v == p) return true;
  return false;
}
const Gesetz& law(int i) { return gs_Gesetze[i]; }
// A town without a treasury object counts as owning 0, which tax_law and law14 compare with the
// salaries like any other sum.
int32_t treasury() {
  ObjektInst* t = gm_GetTreasury(1);
  return t ? gm_GetListCurrency(gm_ListOf(t), gm_CurrentTown) : 0;
}
// A turn decision: the computer players' own generator.
int rnd(int n) { return ai_Random(n); }
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int propose(int32_t* out, int v) {
  *out = v;
  return 1;
}

// The two-valued laws: on below the threshold when the on-test holds, off
// above it when the off-test holds; the threshold itself changes nothing.
int switch_law(int i, float s, float threshold, bool on, bool off, int32_t* out) {
  // A value other than 0 or 1 gets no proposal. With threshold 1.0 and value 0, a score of 0.8
  // proposes 1 if the on-test holds; a score of 1.2 leaves the law off.
  const int v = law(i).value;
  if (s < threshold && v == 0 && on) return propose(out, 1);
  if (s > threshold && v == 1 && off) return propose(out, 0);
  return 0;
}

Holder holder(const PlayerRecord* p) { return Holder{p, gm_GetProfessionGroup(p->Beruf)}; }

int law0(const Holder& h, int32_t* out) {
  const int v = law(0).value;
  const float o = x(h.p, 4) + (in(h.group, {7, 9}) ? 2.0f : in(h.group, {11, 12}) ? 6.0f : 4.0f);
  // The offences recorded for the holder against what the holder tolerates. Group 7 with a talent
  // score of 1 tolerates 3, so a sum of 6 gives 2.0, while group 11 tolerates 7 and gets 0.86.
  const float r = static_cast<float>(gs_SumSchwere(h.p->PlayerID)) / o;
  if (r <= 1.0f) {
    // The guard v >= 3 keeps the result at 0 or above, since the draw takes off at most 3.
    if (R(h.p) > M(h.p) && v >= 3) return propose(out, v - 1 - rnd(3));
    return 0;
  }
  if (R(h.p) < S(h.p) && v < 2) return propose(out, v + 1 + rnd(2));
  // Reached also when the milder raise above did not apply. If the law already stands at 4,
  // ai_ProposeGesetz drops the proposal.
  if (r > 1.4f) return propose(out, 4);
  return 0;
}

int law1(const Holder& h, int32_t* out) {
  const int v = law(1).value;
  const float o = x(h.p, 4) + (in(h.group, {1, 2, 3, 9}) ? 3.0f : in(h.group, {11, 12}) ? 7.0f : 5.0f);
  // Each year above 40 takes 0.1 off the tolerance and each year below adds 0.1: a tolerance of 5
  // is 3 at age 60, so a sum of 4 gives 1.33.
  const float u = static_cast<float>(gs_SumSchwere(h.p->PlayerID)) / (o + (40.0f - h.p->Age) * 0.1f);
  // Both outcomes leave the function, so with a high ratio and the law at 0 the sympathy test
  // below is not reached. Between 1.0 and 1.4 the proposal also needs R below S.
  if (u > 1.0f && v == 0) return u > 1.4f || R(h.p) < S(h.p) ? propose(out, 1) : 0;
  if (u < 0.5f && v == 1 && (M(h.p) > R(h.p) || h.p->Amt == 17)) return propose(out, 0);
  // With no clear case from the ratio, the sympathy between the holder of office 17 and this
  // person decides; from 0.25 to 0.75 the law stays as it is.
  const PlayerRecord* k = amt_GetHolderOfType(17);
  if (!k) return 0;
  const float w = gm_GetSympathy(k->Slot, h.p->Slot, 1);
  if (v == 1 && w > 0.75f) return propose(out, 0);
  if (v == 0 && w < 0.25f) return propose(out, 1);
  return 0;
}

int law2(const Holder& h, int32_t* out) {
  const int v = law(2).value;
  const int f = h.p->Faith;
  const float strength = h.p->PersFactor;
  // A law set to the other faith is moved to the holder's own, or only to the middle value 2 if
  // the holder's strength is below 0.4. From 2 it goes on to the holder's faith only above 0.8.
  if (f == 0 && v == 1) return propose(out, strength < 0.4f ? 2 : 0);
  if (f == 1 && v == 0) return propose(out, strength < 0.4f ? 2 : 1);
  if (v == 2 && strength > 0.8f) return propose(out, f);
  return 0;
}

int law5(const Holder& h, int32_t* out) {
  // The higher the gain for money, the lower the value: gain 2.5 gives 2, gain 3.0 gives 0, and
  // gain 2.0 gives 5, which is cut to 4.
  int a = static_cast<int>((3.0f - gain(h.p, AI_GELD)) * 5.0f);
  if (a > 3) a = 4;
  if (in(h.group, {8, 9}) && a > 1) a = 1;
  return a != law(5).value ? propose(out, a) : 0;
}
int law6or7(const Holder& h, int i, int32_t* out) {
  // Runs opposite to law5: gain 2.0 gives 0 and gain 3.0 gives 5, cut to 4. Law 7 does not go
  // below 1.
  int a = static_cast<int>((gain(h.p, AI_GELD) - 2.0f) * 5.0f);
  if (a > 4) a = 4;
  if (i == 7 && a <= 0) a = 1;
  return a != law(i).value ? propose(out, a) : 0;
}

// The tax rates 8 and 9.
int tax_law(const Holder& h, int i, int32_t* out) {
  const Gesetz& g = law(i);
  const float q = sim_GetAverageQuality();
  const float k = q < 0.33f ? 0.22f : q < 0.66f ? 0.44f : 0.66f;
  // The target rises with the average quality. In a range of 0 to 20, a quality of 0.5 gives 8.8,
  // truncated to 8.
  int e = static_cast<int>(static_cast<float>(g.min) + static_cast<float>(g.max - g.min) * k);
  const bool trade = in(h.group, {1, 2, 3, 5});
  // Law 8 is aimed one lower by holders outside the trade groups, law 9 by those inside them.
  if (i == 8 ? !trade : trade) e -= 1;
  const int32_t P = amt_CalcSalaries(), T = treasury();
  // Law 8 needs about three quarters of the salary sum in the treasury, law 9 three times the sum:
  // for salaries of 1000 that is 750 and 3000.
  const bool poor = i == 8 ? T < 3 * static_cast<int32_t>(static_cast<float>(P) * 0.25f) : T < 3 * P;
  const int step = i == 8 ? 3 : 2;
  if (poor) e += 1 + rnd(step);
  // The law moves only when it is at least 4 away from the target, and then by at most 3, so it
  // cannot jump past it. With target 8 and value 13, law 8 goes to 12, 11 or 10.
  if (e < g.value - 3) return propose(out, std::max(g.min, g.value - 1 - rnd(step)));
  if (e > g.value + 3) return propose(out, std::min(g.max, g.value + 1 + rnd(step)));
  return 0;
}
bool has_zunfthaus() {
  // One building of the types 23 to 26 is enough; until then decide() makes no proposal for law 9.
  for (int t = 23; t <= 26; ++t)
    if (gm_FindFirstGebaeude(1, GM_GK_TYPE, t)) return true;
  return false;
}

int law10(const Holder& h, int32_t* out) {
  const Gesetz& g = law(10);
  const float d = static_cast<float>(g.max - g.min), gl = gain(h.p, AI_GELD);
  // Group 7 rises with the gain for money, the others fall with it. In a range of 0 to 10, gain
  // 2.75 gives 7 for group 7 and 2 for the rest.
  int b = h.group == 7 ? static_cast<int>((gl - 2.0f) * d + g.min) : static_cast<int>(d * (3.0f - gl) + g.min);
  b = clamp(b, g.min, g.max);
  // Group 7 only ever raises this law and the others only lower it.
  if (h.group == 7 ? b > g.value : b < g.value) return propose(out, b);
  return 0;
}
int law11(const Holder& h, int32_t* out) {
  const Gesetz& g = law(11);
  const float d = static_cast<float>(g.max - g.min);
  // Jumps to the end of the range instead of stepping. In a range of 0 to 9, group 8 acts above 2
  // and proposes 0 to 2; the others act below 5 and propose 7 to 9.
  if (h.group == 8) return static_cast<int>(d * 0.33f + g.min) < g.value ? propose(out, g.min + rnd(3)) : 0;
  return g.value < static_cast<int>(d * 0.66f + g.min) ? propose(out, g.max - rnd(3)) : 0;
}
int law12(const Holder& h, int32_t* out) {
  const Gesetz& g = law(12);
  // The factor is 1/700, so gain 2.5 with a VitMax of 700 lands in the middle of the range.
  float a = (3.0f - gain(h.p, AI_GELD)) * h.p->VitMax * 0.0014285714f;
  a = a <= 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
  const int n = static_cast<int>(static_cast<float>(g.max - g.min) * a + g.min);
  // Differences below 4 are ignored, so small shifts in the holder's state do not reopen the law.
  return n - g.value >= 4 || g.value - n >= 4 ? propose(out, n) : 0;
}
int law13(const Holder& h, int32_t* out) {
  const Gesetz& g = law(13);
  const float d = static_cast<float>(g.max - g.min);
  // Group 9 pulls toward the maximum while the law is below 55 percent of its range, the others
  // toward the minimum while it is above 45 percent.
  if (h.group == 9) return g.value < static_cast<int>(d * 0.55f + g.min) ? propose(out, g.max - rnd(6)) : 0;
  return static_cast<int>(d * 0.45f + g.min) < g.value ? propose(out, g.min + rnd(6)) : 0;
}
int law14(int32_t* out) {
  const Gesetz& g = law(14);
  // 64-bit, so that 12 * P cannot overflow.
  const int64_t P = amt_CalcSalaries(), T = treasury();
  // The fuller the treasury, the lower the target. With salaries of 100, a treasury of 900 gives 1
  // and one of 700 gives 2.
  const int z = T < 3 * P ? 4 : T > 12 * P ? 0 : T > 8 * P ? 1 : T <= 6 * P ? 3 : 2;
  if (z - g.value <= 1 && g.value - z <= 1) return 0;
  // One step per decision, until the value is within 1 of the target: with target 1, a law at 4
  // goes to 3, then 2, and stays there.
  return propose(out, clamp(g.value + (z > g.value ? 1 : -1), g.min, g.max));
}

bool early(int from) { return gm_Now.round < from; }

int decide(int i, const PlayerRecord* p, int32_t* out) {
  if (!p || !out || i < 0 || i >= GS_GESETZE) return 0;
  const Holder h = holder(p);
  const float r = R(p), m = M(p), s = S(p);
  const int g = h.group;
  switch (i) {
    case 0: return law0(h, out);
    case 1: return law1(h, out);
    case 2: return law2(h, out);
    // The group factor shifts who falls on which side of the threshold: a score of 0.95 becomes
    // 1.045 for group 7, which may switch off, and 0.855 for group 11, which may switch on.
    case 3: return switch_law(3, x(p, 4) * (g == 7 ? 1.1f : in(g, {11, 12}) ? 0.9f : 1.0f), 1.0f, r < s, m > r, out);
    case 4: return switch_law(4, x(p, 3) * 1.1f, 1.0f, r < s, m > r, out);
    case 5: return law5(h, out);
    case 6:
    case 7: return law6or7(h, i, out);
    case 8: return early(4) ? 0 : tax_law(h, 8, out);
    case 9: return early(10) || !has_zunfthaus() ? 0 : tax_law(h, 9, out);
    case 10: return law10(h, out);
    case 11: return early(4) ? 0 : law11(h, out);
    case 12: return law12(h, out);
    case 13: return early(4) ? 0 : law13(h, out);
    case 14: return early(4) ? 0 : law14(out);
    case 15: {
      // Uses the bare gains, not the desires' current values. A best gain of 2.6 scores 0.48 for
      // group 7 and 0.72 for group 11, on either side of 0.5.
      const float best = std::max(G(p, AI_ANSEHEN), G(p, AI_AMT));
      return switch_law(15, best * (g == 7 ? 0.8f : in(g, {11, 12}) ? 1.2f : 1.1f), 0.5f, s < r, s > r, out);
    }
    case 16:
    case 17:
      return switch_law(i, G(p, AI_GEMEINHEIT) * (in(g, {5, 6}) ? 1.5f : g == 7 ? 0.9f : 1.0f), 0.5f, s < r, s > r,
                        out);
    case 18: return switch_law(18, x(p, 4) * 0.8f, 1.0f, r > s, r < s, out);
    case 19:
    case 20: return switch_law(i, x(p, 3) * 1.1f, 1.0f, r < s, m > r, out);
    case 21: return switch_law(21, x(p, 4) * (in(g, {11, 12}) ? 1.1f : 0.9f), 1.0f, r < s, m > r, out);
    case 22: return switch_law(22, x(p, 2) * (g == 11 ? 1.3f : 0.9f), 1.0f, r < s, m > r, out);
    case 23: return switch_law(23, x(p, 2) * (in(g, {11, 12}) ? 1.1f : 1.0f), 1.0f, r < s, m > r, out);
    case 24: return switch_law(24, x(p, 3) * (g == 12 ? 1.3f : 0.9f), 1.0f, r < s, m > r, out);
    case 25: return switch_law(25, x(p, 2) * (g == 11 ? 1.3f : 0.9f), 1.0f, r < s, m > r, out);
  }
  return 0;
}

}  // namespace

// The pasted 1 keeps the leading zero from making an octal literal, in which 08 and 09 would not
// compile: 08 becomes 108 - 100 = 8.
#define AI_GESETZ(n) \
  int ai_CalcGesetz##n(const PlayerRecord* holder, int, int32_t* out) { return decide(1##n - 100, holder, out); }
AI_GESETZ(00) AI_GESETZ(01) AI_GESETZ(02) AI_GESETZ(03) AI_GESETZ(04) AI_GESETZ(05) AI_GESETZ(06)
AI_GESETZ(07) AI_GESETZ(08) AI_GESETZ(09) AI_GESETZ(10) AI_GESETZ(11) AI_GESETZ(12) AI_GESETZ(13)
AI_GESETZ(14) AI_GESETZ(15) AI_GESETZ(16) AI_GESETZ(17) AI_GESETZ(18) AI_GESETZ(19) AI_GESETZ(20)
AI_GESETZ(21) AI_GESETZ(22) AI_GESETZ(23) AI_GESETZ(24) AI_GESETZ(25)
#undef AI_GESETZ

const gs_EvalFn ai_GesetzHandlers[GS_GESETZE] = {
    ai_CalcGesetz00, ai_CalcGesetz01, ai_CalcGesetz02, ai_CalcGesetz03, ai_CalcGesetz04, ai_CalcGesetz05,
    ai_CalcGesetz06, ai_CalcGesetz07, ai_CalcGesetz08, ai_CalcGesetz09, ai_CalcGesetz10, ai_CalcGesetz11,
    ai_CalcGesetz12, ai_CalcGesetz13, ai_CalcGesetz14, ai_CalcGesetz15, ai_CalcGesetz16, ai_CalcGesetz17,
    ai_CalcGesetz18, ai_CalcGesetz19, ai_CalcGesetz20, ai_CalcGesetz21, ai_CalcGesetz22, ai_CalcGesetz23,
    ai_CalcGesetz24, ai_CalcGesetz25,
};

int ai_ProposeGesetz(const PlayerRecord* holder, int law_index, int32_t* out) {
  if (!holder || !out || law_index < 0 || law_index >= GS_GESETZE || !gs_Gesetze[law_index].eval) return 0;
  // The handler writes to a local, so out stays untouched unless the proposal is accepted.
  int32_t v = 0;
  if (!gs_Gesetze[law_index].eval(holder, law_index, &v)) return 0;
  const Gesetz& g = gs_Gesetze[law_index];
  // Handlers rely on this test: law13 may draw max - 5, which falls below the minimum in a narrow
  // range.
  if (v == g.value || v < g.min || v > g.max) return 0;
  *out = v;
  return 1;
}
