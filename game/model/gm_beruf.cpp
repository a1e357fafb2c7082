// Professions, worker classes, talents, illnesses and the random helpers of
// person creation and events.
#include <cstdlib>
#include <cstring>

#include "ai.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "he.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

// First code (level 1) of groups 1..12, workshop type and prototype.
static const struct {
  // A group owns the six codes from top - 5 to top, and the rank rises as the code falls: group 1
  // runs from 51 (rank 1) down to 46 (rank 6). Row 0 is a filler, so that a group number indexes
  // the table directly.
  uint8_t top, type, prot;
} kGroups[13] = {{0, 0, 0},    {51, 18, 41}, {63, 20, 47}, {69, 21, 50}, {75, 22, 53},
                 {39, 14, 33}, {24, 8, 23},  {18, 7, 20},  {30, 9, 26},  {12, 5, 14},
                 {57, 19, 44}, {6, 4, 11},   {45, 16, 39}};

int gm_GetProfessionGroup(int code) {
  if (code <= 0 || code > 75) return 0;
  // These three codes lie between group 8 (25 to 30) and group 5 (34 to 39) and match no row.
  // Group 13 has no ranks, workshop type or prototype, so functions that index kGroups must stop
  // at 12.
  if (code >= 31 && code <= 33) return 13;
  for (int g = 1; g <= 12; ++g)
    if (code <= kGroups[g].top && code > kGroups[g].top - 6) return g;
  return 0;
}

int gm_GetRankInGroup(int code) {
  int g = gm_GetProfessionGroup(code);
  if (g < 1 || g > 12) return 0;
  return kGroups[g].top - code + 1;
}

// Inverse of gm_GetRankInGroup. The level is not checked and must be 1 to 6: level 7 of group 12
// would give 39, which is rank 1 of group 5.
int gm_GetRankCode(int group, int level) {
  if (group < 1 || group > 12) return 0;
  return kGroups[group].top + 1 - level;
}

int gm_GetBetriebTypeOfGroup(int g) { return (g >= 1 && g <= 12) ? kGroups[g].type : 0; }
int gm_GetBetriebTypeOfBeruf(int code) { return gm_GetBetriebTypeOfGroup(gm_GetProfessionGroup(code)); }
int gm_GetBetriebProtOfBeruf(int code) {
  int g = gm_GetProfessionGroup(code);
  return (g >= 1 && g <= 12) ? kGroups[g].prot : 0;
}

// The search starts at row 1, so type 0 gives 0 and does not match the filler row.
int gm_GetTypeGroup(int type) {
  for (int g = 1; g <= 12; ++g)
    if (kGroups[g].type == type) return g;
  return 0;
}

// The results are numbers of their own, not profession groups: groups 11 and 12 share 7, and group
// 2 (58 to 63) gives 4. A code that has none gives 0.
int gm_GetZunftOfBeruf(int c) {
  if ((c >= 1 && c <= 6) || (c >= 40 && c <= 45)) return 7;
  if (c >= 13 && c <= 18) return 6;
  if (c >= 35 && c <= 39) return 2;
  if (c >= 46 && c <= 51) return 3;
  if (c >= 58 && c <= 63) return 4;
  if (c >= 64 && c <= 69) return 5;
  return 0;
}

// Two neighbouring classes share one kind. Classes 9 to 12 have none and give 0, among them 11 and
// 12, which gm_PromoteArbeiter assigns by workplace.
int gm_GetArbeiterKind(int k) {
  switch (k) {
    case 1: case 2: return 11;
    case 3: case 4: return 7;
    case 5: case 6: return 6;
    case 7: case 8: return 8;
    case 13: case 14: return 5;
    case 15: case 16: return 12;
    case 17: case 18: return 1;
    case 19: case 20: return 10;
    case 21: case 22: return 2;
    case 23: case 24: return 3;
    case 25: case 26: return 4;
    default: return 0;
  }
}

// Groups 10, 11 and 12 give 0; other codes, including those outside the table, give 2.
int gm_SexOfBeruf(int c) {
  return ((c >= 1 && c <= 6) || (c >= 40 && c <= 45) || (c >= 52 && c <= 57)) ? 0 : 2;
}

int gm_SexOfArbeiterKlasse(int k) {
  return ((k >= 1 && k <= 4) || (k >= 7 && k <= 12) || (k >= 15 && k <= 24)) ? 0 : 2;
}

// Talent bases by level within a group (level 1..6), five talents + standing.
typedef uint8_t Row[6];
// Rows run from rank 1 to rank 6. The craft table serves groups 1, 2, 3 and 5; the others have
// tables named after their group.
static const Row kCraft[6] = {{63, 84, 21, 21, 21, 1},   {63, 105, 21, 21, 21, 1},
                              {63, 105, 42, 21, 21, 2},  {84, 105, 63, 63, 42, 2},
                              {105, 147, 63, 63, 63, 3}, {147, 189, 105, 105, 105, 4}};
static const Row kG4[6] = {{84, 63, 21, 21, 21, 1},  {84, 63, 42, 21, 21, 1},   {84, 84, 42, 21, 21, 2},
                           {105, 84, 63, 42, 63, 2}, {147, 105, 63, 63, 63, 3}, {189, 147, 105, 105, 105, 4}};
static const Row kG6[6] = {{63, 63, 42, 21, 21, 1},  {63, 63, 63, 21, 21, 1},   {63, 63, 63, 21, 42, 2},
                           {105, 84, 63, 42, 63, 2}, {147, 105, 63, 63, 63, 3}, {189, 147, 105, 105, 105, 4}};
static const Row kG7[6] = {{21, 42, 63, 21, 63, 1}, {42, 42, 63, 21, 63, 1},   {63, 42, 63, 21, 63, 2},
                           {63, 42, 84, 63, 105, 2}, {63, 63, 105, 63, 147, 3}, {105, 105, 147, 105, 189, 4}};
static const Row kG8[6] = {{63, 21, 42, 42, 42, 1},  {84, 21, 42, 42, 42, 1},  {84, 21, 42, 42, 63, 2},
                           {105, 63, 63, 42, 84, 2}, {147, 63, 63, 63, 105, 3}, {189, 105, 105, 105, 147, 4}};
static const Row kG9[6] = {{42, 21, 63, 21, 63, 1}, {63, 21, 63, 21, 63, 1},   {63, 21, 63, 42, 63, 2},
                           {63, 42, 84, 63, 105, 2}, {63, 63, 105, 63, 147, 3}, {105, 105, 147, 105, 189, 4}};
static const Row kG10[6] = {{42, 21, 63, 63, 21, 1},  {42, 21, 84, 63, 21, 1},   {63, 21, 84, 63, 21, 2},
                            {63, 63, 84, 105, 42, 2}, {63, 63, 105, 147, 63, 3}, {105, 105, 147, 189, 105, 4}};
static const Row kG11[6] = {{42, 21, 63, 63, 21, 1},  {63, 21, 63, 63, 21, 1},   {63, 42, 63, 63, 21, 2},
                            {63, 63, 105, 84, 42, 2}, {63, 63, 147, 105, 63, 3}, {105, 105, 189, 147, 105, 4}};
static const Row kG12[6] = {{42, 21, 63, 63, 21, 1},  {42, 21, 63, 84, 21, 1},   {42, 21, 63, 105, 21, 2},
                            {63, 63, 84, 105, 42, 2}, {63, 63, 105, 147, 63, 3}, {105, 105, 147, 189, 105, 4}};
static const Row kG13 = {84, 105, 63, 84, 42, 2};
static const Row kZero = {0, 0, 0, 0, 0, 0};

// Returns a pointer into static tables, so the caller must neither change nor free the six bytes.
const uint8_t* gm_GetBerufTalente(int code) {
  int g = gm_GetProfessionGroup(code);
  // Must come before the rank test, because group 13 has rank 0 and would get the zero row.
  if (g == 13) return kG13;
  int l = gm_GetRankInGroup(code);
  if (l < 1) return kZero;
  static const Row* const kByGroup[13] = {nullptr, kCraft, kCraft, kCraft, kG4, kCraft, kG6,
                                          kG7,     kG8,    kG9,    kG10,  kG11, kG12};
  return kByGroup[g][l - 1];
}

// Within a pair the odd class has the stronger row: class 6 has 42 in the first two talents, class
// 5 has 84. That is why gm_PromoteArbeiter lowers the class by one. Classes 11 and 12 both have
// the weaker row.
const uint8_t* gm_GetArbeiterTalente(int k) {
  static const Row kA = {42, 0, 126, 126, 21, 0}, kB = {21, 0, 84, 84, 0, 0}, kC = {84, 84, 0, 0, 84, 0},
                   kD = {21, 42, 0, 0, 42, 0}, kE = {84, 84, 21, 21, 42, 0}, kF = {42, 42, 0, 0, 21, 0};
  switch (k) {
    case 1: case 15: case 19: return kA;
    case 2: case 16: case 20: return kB;
    case 3: return kC;
    case 4: return kD;
    case 5: case 7: case 9: case 13: case 17: case 21: case 23: case 25: return kE;
    case 6: case 8: case 10: case 11: case 12: case 14: case 18: case 22: case 24: case 26: return kF;
    default: return kZero;
  }
}

// The current code wins; for another group the family record supplies the code remembered there, 0
// when there is none. A person without a family record therefore has a code in the current group
// only.
int gm_GetPlayerCodeInGroup(int slot, int group) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || group <= 0) return 0;
  if (gm_GetProfessionGroup(p->Beruf) == group) return p->Beruf;
  Dynastie* d = gm_GetDynasty(p);
  if (d && group < 14) return d->Berufe[group];
  return 0;
}

// Writes the records directly, so by the model's rule it belongs inside a command executor, unlike
// gm_PromoteArbeiter, which posts a patch.
void gm_SetPlayerBeruf(int slot, int code) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return;
  // Setting the same code again keeps the service time.
  if (p->Beruf != code) p->Dienstzeit = 0;
  if (Dynastie* d = gm_GetDynasty(p)) {
    int og = gm_GetProfessionGroup(p->Beruf);
    // The old code must be stored before p->Beruf is overwritten below, or the family would lose
    // the rank reached in the group being left.
    if (og && og < 14) d->Berufe[og] = p->Beruf;
    int ng = gm_GetProfessionGroup(code);
    // A smaller code is a higher rank, so an entry is only replaced by a better one. With 48
    // remembered in group 1, a change to 51 leaves the entry at 48 although the person now works
    // as 51.
    if (ng && ng < 14 && (d->Berufe[ng] == 0 || d->Berufe[ng] > code)) d->Berufe[ng] = static_cast<uint8_t>(code);
  }
  p->Beruf = static_cast<uint8_t>(code);
}

void gm_PromoteArbeiter(PlayerRecord* p) {
  if (!p) return;
  GebaeudeInst* w = gm_GetWorkplace(p);
  // Workplaces of prototype 32 and 31 set a fixed class; elsewhere the class drops by one, as from
  // 6 to 5. The caller must pass the lower class of a pair: 3 would become 2, which is of another
  // kind.
  uint8_t k = w && w->Prot == 32 ? 12 : w && w->Prot == 31 ? 11 : static_cast<uint8_t>(p->ArbeiterKlasse - 1);
  int32_t zero = 0;
  // Class and service time travel in one patch, so they change together. If the patch cannot
  // begin, nothing is sent.
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    cm_AddFieldSet(1, 1, offsetof(PlayerRecord, ArbeiterKlasse), &k);
    cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Dienstzeit), &zero);
    cm_RequestSetFields();
  }
}

// Compares the time served in the current rank with the time required and returns the share, 1
// when it is reached. *out is written only while time is still missing, so it must not be read
// after a result of 1 or an early 0.
float gm_GetMeisterPruefungProgress(int slot, GameTime* out) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0.0f;
  int l = gm_GetRankInGroup(p->Beruf);
  // Rank 0 means no ranked profession, and rank 6 has no higher rank to reach.
  if (l == 0 || l == 6) return 0.0f;
  int g = gm_GetProfessionGroup(p->Beruf);
  int tal = g == 11 ? 2 : (g == 12 || g == 10) ? 3 : g == 8 ? 0 : g == 9 ? 4 : 1;
  float t = gm_GetPlayerTalent(p, tal);
  if (t < 0.25f) t = 0.25f;
  // Required hours grow with rank and shrink with talent. Rank 1 at the minimum talent of 0.25
  // needs 88 / 1.25 = 70 hours, which is 2 rounds and 22 hours.
  int h = static_cast<int>((l * 16 + 72) / (t + 1));
  GameTime req = {h / 24, static_cast<uint16_t>(h % 24), 0, 0};
  // Moves the due hour into the day. The 22 of the example becomes hour 8 of round 3, while hours
  // 0 to 6 become 6 to 12 of the same round.
  if (req.hour > 21) {
    req.round += 1;
    req.hour = static_cast<uint16_t>(req.hour - 14);
  } else if (req.hour < 7) {
    req.hour = static_cast<uint16_t>(req.hour + 6);
  }
  // Service is counted in whole rounds, so the current hour supplies the part of the running
  // round.
  GameTime served = {p->Dienstzeit, gm_Now.hour, 0, 0};
  if (gm_CompareTime(&served, &req) >= 0) return 1.0f;
  GameTime zero = {0, 0, 0, 0};
  int ms = gm_TimeDiffMinutes(&zero, &served), mr = gm_TimeDiffMinutes(&zero, &req);
  if (out) {
    *out = gm_Now;
    // Only whole missing hours are added; a remainder of minutes is dropped.
    gm_AddTime(out, (mr - ms) / 60, 0, 0);
  }
  return mr > 0 ? static_cast<float>(ms) / mr : 0.0f;
}

// A separate mapping from the one in gm_GetMeisterPruefungProgress: group 9 has talent 0 here and
// 4 there. Groups without a case give talent 1 with amount 0, and the result is 1 in every case.
int gm_GetAusbildungTalent(int g, int* talent, int* amount) {
  int t = 1, a = 0;
  switch (g) {
    case 4: t = 1; a = 2; break;
    case 6: t = 0; a = 1; break;
    case 7: t = 4; a = 1; break;
    case 8: t = 0; a = 3; break;
    case 9: t = 0; a = 4; break;
    case 10: case 12: t = 3; a = 2; break;
    case 11: t = 2; a = 3; break;
    default: break;
  }
  *talent = t;
  *amount = a;
  return 1;
}

// 0 is for a missing or dead person or kind 15, 1 for a person without a ranked office, and
// otherwise the office level plus one.
int gm_GetAmtLevel(int slot, bool own_only) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || !p->Alive || p->Kind == 15) return 0;
  if (!p->Amt) return 1;
  int lvl = ai_GetAmtLevel(p->Amt);
  if (lvl < 0) return 1;
  int own = lvl + 1;
  // Level 10 returns at once, without a look at the father.
  if (lvl == 10 || own_only) return own;
  PlayerRecord* f = gm_GetPlayerById(p->Father);
  // own_only keeps the lookup to one generation. An own value of 4 with a living father at 7 gives
  // 7; a dead father counts 0.
  int fl = f ? gm_GetAmtLevel(f->Slot, true) : 0;
  return own > fl ? own : fl;
}

// ------------------------------------------------------------ illnesses

static const struct {
  // Each illness has its own bits in the packed word, without overlap: illness 2 uses bits 4 to 7
  // (levels 0 to 15), illness 4 bits 12 and 13 (0 to 3). A change of shift or width alters the
  // meaning of stored words.
  uint8_t shift, bits;
} kIll[10] = {{0, 0}, {0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 3}, {17, 3}, {20, 3}, {23, 2}, {25, 4}};
static const float kLoss[10] = {0, 40, 15, 20, 10, 0, 8, 5, 3, 12};

int gm_GetKrankheitLevel(uint32_t packed, int n) {
  if (n < 1 || n > 9) return 0;
  return static_cast<int>((packed >> kIll[n].shift) & ((1u << kIll[n].bits) - 1));
}

uint32_t gm_SetKrankheitLevel(uint32_t packed, int n, int level) {
  if (n < 1 || n > 9) return packed;
  uint32_t mask = ((1u << kIll[n].bits) - 1) << kIll[n].shift;
  // The level is cut to the width of its field and cannot spill into a neighbour; level 4 of the
  // two-bit illness 4 would become 0.
  return (packed & ~mask) | ((static_cast<uint32_t>(level) << kIll[n].shift) & mask);
}

bool gm_GetKrankheit(int n, gm_KrankheitRow* out) {
  if (n < 0 || n >= 10) {
    *out = {0, 0.0f, 1};
    return false;
  }
  *out = {static_cast<uint32_t>(n), kLoss[n], n == 0 ? 1u : 1u << kIll[n].bits};
  return true;
}

// Result is 0 to 1, or -1 for no person or a talent outside 0 to 4. Stored bytes are scaled by
// 252, then markers, an item and illnesses shift the value before it is clamped. It walks the live
// actions, and since walks share one state, it must not be called from inside another such walk.
float gm_GetPlayerTalent(const PlayerRecord* p, int t) {
  if (!p || t < 0 || t > 4) return -1.0f;
  float v = p->Talente[t] / 252.0f;
  if (t != 1) {
    // Each marker naming the talent weighs half the one before it.
    float w = 1.0f, d = 0.0f;
    he_ActionView a{};
    for (bool ok = gm_Svc.first_action(HE_TALENT_MARKER, &a); ok; ok = gm_Svc.next_action(&a)) {
      if (!a.data || a.owner_id != p->PlayerID) continue;
      if (a.data[0] == t || a.data[1] == t) {
        // The sum stays below 2, so markers cost less than 1/3, or less than 2/3 for talent 4. Two
        // markers give 1.5, which takes 0.25 from talent 2.
        d += w;
        w *= 0.5f;
      }
    }
    v -= t == 4 ? d / 3.0f : d / 6.0f;
  }
  if (t == 3 && gm_Svc.item_active(p, 346)) v += 1.0f / 6.0f;
  auto ill = [&](int n) { return static_cast<float>(gm_GetKrankheitLevel(p->Krankheiten, n)); };
  float pen = 0;
  // A four-bit illness at level 15 costs about 0.5. Illnesses 1, 5 and 8 lower no talent.
  switch (t) {
    case 0: pen = ill(7) * 0.0555f + ill(2) * 0.0333f; break;
    case 1: pen = ill(3) * 0.0333f + ill(7) * 0.0555f; break;
    case 2: pen = ill(6) * 0.0555f + ill(9) * 0.0333f; break;
    case 3: pen = ill(3) * 0.0333f + ill(9) * 0.0333f; break;
    case 4: pen = ill(4) / 6.0f + ill(2) * 0.0333f; break;
  }
  v -= pen;
  return v < 0 ? 0.0f : v > 1 ? 1.0f : v;
}

// Rounds down towards zero; the -1 for invalid input becomes -252.
int gm_GetTalentScaled(const PlayerRecord* p, int t) {
  return static_cast<int>(gm_GetPlayerTalent(p, t) * 252);
}

// For x and y from 0 to 1 the result is also 0 to 1, rising with x and falling with y: x = 1, y =
// 0 gives 1, the reverse gives 0, and two zeros or two ones give 0.5.
float gm_GetPamphletFactor(float x, float y) {
  return ((x - y * y) * 0.6f + 0.4f + ((x * x - y) * 0.4f + 0.6f)) * 0.5f;
}

float gm_GetTalentMatch(const PlayerRecord* a, const PlayerRecord* b, int t) {
  return gm_GetPamphletFactor(gm_GetPlayerTalent(a, t), gm_GetPlayerTalent(b, t));
}

// Sends the new illness word as a difference patch.
static void send_illness(PlayerRecord* p, uint32_t word) {
  // Clearing illness 2 from level 5 sends -80. As the difference covers only that illness's bits,
  // a change to another illness executed in between is kept.
  int32_t diff = static_cast<int32_t>(word - p->Krankheiten);
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Krankheiten), &diff);
    cm_RequestAddFields();
  }
}

// The first illness of the list (stepping cyclically from a random start)
// whose counter is zero (want_free) or non-zero.
static int pick(const PlayerRecord* p, const int* list, int n, bool want_free) {
  // Drawn even when no illness will match, so the number of draws does not depend on the person's
  // health.
  int start = RandomInt(n);
  for (int i = 0; i < n; ++i) {
    int k = list[(start + i) % n];
    bool is_free = gm_GetKrankheitLevel(p->Krankheiten, k) == 0;
    if (is_free == want_free) return k;
  }
  return 0;
}

// Gives the first free illness of the list at a random severity: the
// illness word goes out, then the vitality falls by the severity times the
// illness's loss per level. *vit gets the vitality that remains.
static int infect(PlayerRecord* p, const int* list, int n, bool half, float* vit) {
  int k = pick(p, list, n, true);
  if (!k) return 0;
  gm_KrankheitRow row;
  gm_GetKrankheit(k, &row);
  // With half set, a four-bit illness draws 0 to 7 instead of 0 to 15. A draw of 0 means no
  // infection: nothing is sent and *vit stays untouched.
  int e = RandomInt(half ? static_cast<int>(row.levels / 2) : static_cast<int>(row.levels));
  if (e == 0) return 0;
  send_illness(p, gm_SetKrankheitLevel(p->Krankheiten, k, e));
  // Illness 3 at severity 4 costs 4 * 20 = 80 vitality; illness 5 has a loss of 0 and costs none.
  float left = sim_ChangeVitality(p->Slot, -static_cast<int32_t>(static_cast<float>(e) * row.loss));
  if (vit) *vit = left;
  return k;
}

bool gm_InfectRandomKrankheit(PlayerRecord* p, int* out, float* vit) {
  static const int kAll[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  if (out) *out = 0;
  // Stays 0 when nobody is infected, so the caller must check the return value before using the
  // vitality.
  if (vit) *vit = 0;
  if (!p) return false;
  int k = infect(p, kAll, 8, false, vit);
  if (out) *out = k;
  return k != 0;
}

float gm_InfectPest(PlayerRecord* p) {
  if (!p || gm_GetKrankheitLevel(p->Krankheiten, 1) != 0) return 0.0f;
  // Only the plague's driving machine infects; the others get the outcome
  // by command, so the shared generator is not drawn here.
  int e = sim_DriverRandom(16);
  if (!e) return sim_GetVitality(p);
  send_illness(p, gm_SetKrankheitLevel(p->Krankheiten, 1, e));
  // The 40 repeats the loss of illness 1 in kLoss; change both together.
  return sim_ChangeVitality(p->Slot, -40 * e);
}

int gm_InfectKrankheitA(PlayerRecord* p) {
  static const int k[4] = {2, 3, 4, 5};
  return p ? infect(p, k, 4, true, nullptr) : 0;
}
int gm_InfectKrankheitB(PlayerRecord* p) {
  static const int k[4] = {5, 6, 7, 8};
  return p ? infect(p, k, 4, true, nullptr) : 0;
}

// Sets one present illness to level 0 and returns its number, 0 when the list holds none. The
// vitality lost at infection is not given back here.
static int heal(PlayerRecord* p, const int* list, int n) {
  if (!p) return 0;
  int k = pick(p, list, n, false);
  if (k) send_illness(p, gm_SetKrankheitLevel(p->Krankheiten, k, 0));
  return k;
}

// Of the three healing functions only this one reaches illness 9, and none of them heals illness
// 1.
int gm_HealRandomKrankheit(PlayerRecord* p) {
  static const int k[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  return heal(p, k, 8);
}
int gm_HealKrankheitA(PlayerRecord* p) {
  static const int k[4] = {2, 3, 4, 5};
  return heal(p, k, 4);
}
int gm_HealKrankheitB(PlayerRecord* p) {
  static const int k[4] = {6, 7, 8, 3};
  return heal(p, k, 4);
}

// ------------------------------------------------------------ random

float gm_RandFloat() { return RandomNext() / 32767.0f; }
// Squares the size but keeps the sign, so values gather near 0: -0.5 becomes -0.25.
float gm_RandSignedSquare() {
  float x = 2 * gm_RandFloat() - 1;
  return x * (x < 0 ? -x : x);
}
float gm_RandFloatSquared() {
  float x = gm_RandFloat();
  return x * x;
}
void gm_SeedRandom(uint32_t seed) { RandomSeed(seed); }
void gm_SeedRandomFromTime() { RandomSeed(gm_ClockSeed()); }

uint32_t gm_ClockSeed() {
  static int fixed = -1;
  static uint32_t base, calls;
  // The variable is read once, on the first call; fixed then stays 0 for the clock or 1 for the
  // given seed.
  if (fixed < 0) {
    const char* v = getenv("ORVEK_SEED");
    char* end = nullptr;
    const unsigned long n = v && *v ? strtoul(v, &end, 10) : 0;
    // The whole text must be a number that fits 32 bits. An unset or empty variable falls back to
    // the clock without a message.
    fixed = v && *v && !*end && n <= 0xFFFFFFFFul;
    if (v && *v && !fixed) err_Messagef("gm_ClockSeed(): ORVEK_SEED=%s is no number; the clock seeds the game", v);
    base = static_cast<uint32_t>(n);
  }
  if (!fixed) return os_TimeMs();
  // The first call returns the number itself and each later one adds the constant modulo 2^32, so
  // a repeatable run also needs the same order of calls.
  return base + 0x9E3779B9u * calls++;
}

// A base of 42 or more gains 0 to 10, a smaller one 0 to 5, and base 0 draws 21 to 62. Bases above
// 245 could overflow the byte.
uint8_t gm_RandomTalent(int base) {
  if (base >= 42) return static_cast<uint8_t>(base + RandomInt(11));
  if (base >= 1) return static_cast<uint8_t>(base + RandomInt(6));
  return static_cast<uint8_t>(21 + RandomInt(42));
}

template <typename T>
static void shuffle(int n, T* v) {
  // Needed for termination: with one element both draws would always be equal and the loop below
  // would never end.
  if (n < 2) return;
  // Half of n plus a quarter, the quarter at least 1: 3 swaps for n = 4, 15 for n = 20. Elements
  // that are not drawn keep their place.
  int swaps = n / 2 + (n / 4 > 1 ? n / 4 : 1);
  while (swaps > 0) {
    int a = RandomInt(n), b = RandomInt(n);
    // Equal draws do not count as a swap, so the number of random draws varies.
    if (a == b) continue;
    T t = v[a];
    v[a] = v[b];
    v[b] = t;
    --swaps;
  }
}

void gm_ShuffleByteIndices(int n, uint8_t* out) {
  // Limits n to 255; 256 becomes 0 and writes nothing. gm_ShuffleArray has no such limit.
  n &= 0xFF;
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  shuffle(n, out);
}
void gm_ShuffleIndices(int n, int32_t* out) {
  n &= 0xFF;
  for (int i = 0; i < n; ++i) out[i] = i;
  shuffle(n, out);
}
void gm_ShuffleArray(int n, int32_t* v) { shuffle(n, v); }
