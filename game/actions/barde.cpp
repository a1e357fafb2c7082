// The bard's poems: a read-only table and the commission helpers. The
// effect of a commission goes out as commands from the machine that runs
// the commission.
#include "barde.h"

#include <algorithm>

#include "cm.h"
#include "gm.h"
#include "tb.h"

// Talent poems, then the profession poems by group, then the others.
const Gedicht barde_Gedichte[BARDE_GEDICHTE] = {
    {0, 1, 1, 6724, "HANDWERKSKUNST"},   {0, 2, 0, 6727, "RHETORIK"},
    {0, 3, 1, 6730, "KAMPF_1"},          {0, 3, 0, 6733, "KAMPF_2"},
    {0, 3, 0, 6736, "KAMPF_3"},          {0, 3, 0, 6739, "KAMPF_4"},
    {0, 4, 0, 6742, "HEIMLICHKEIT"},     {1, 1, 0, 6745, "SCHMIED_1"},
    {1, 1, 0, 6748, "SCHMIED_2"},        {1, 1, 0, 6865, "SCHMIED_3"},
    {1, 2, 1, 6751, "WIRT"},             {1, 3, 1, 6754, "SCHNEIDER"},
    {1, 4, 1, 6757, "TISCHLER"},         {1, 5, 0, 6760, "BAUER_1"},
    {1, 5, 0, 6763, "BAUER_2"},          {1, 6, 0, 6766, "HAENDLER_1"},
    {1, 6, 0, 6769, "HAENDLER_2"},       {1, 7, 0, 6772, "PRIESTER_1"},
    {1, 7, 0, 6775, "PRIESTER_2"},       {1, 8, 1, 6778, "ALCHIMIST"},
    {1, 9, 0, 6781, "STEINMETZ"},        {1, 10, 0, 6784, "BAECKER"},
    {1, 11, 1, 6787, "GAUKLER_1"},       {1, 11, 0, 6790, "GAUKLER_2"},
    {1, 12, 1, 6793, "RAEUBER_1"},       {1, 12, 1, 6796, "RAEUBER_2"},
    {1, 12, 0, 6799, "RAEUBER_3"},       {1, 12, 0, 6802, "RAEUBER_4"},
    {2, 0, 0, 6805, "PEST"},             {2, 0, 0, 6808, "SONNENUNTERGANG"},
    {2, 0, 0, 6811, "ABLASSBRIEF"},      {2, 0, 0, 6814, "FLUSS"},
    {2, 0, 1, 6817, "WINTER"},           {2, 0, 1, 6820, "ERNTE"},
    {2, 0, 0, 6823, "MARKTTAG"},         {2, 0, 0, 6826, "STADTMAUER"},
    {2, 0, 0, 6829, "BRAUTWERBUNG"},     {2, 0, 0, 6832, "TURNIER"},
    {2, 0, 0, 6835, "KOMET"},            {2, 0, 0, 6838, "GLOCKEN"},
    {2, 0, 0, 6841, "WANDERSCHAFT"},     {2, 0, 0, 6844, "RATSHERREN"},
    {2, 0, 0, 6847, "FEUERSBRUNST"},     {2, 0, 0, 6850, "MUEHLE"},
    {2, 0, 0, 6853, "NACHTWACHE"},       {2, 0, 0, 6856, "PILGER"},
    {2, 0, 0, 6859, "WEINLESE"},         {2, 0, 0, 6862, "FAEHRMANN"},
    {2, 0, 0, 6868, "FRUEHLING"},        {2, 0, 0, 6871, "SCHATZ"},
    {2, 0, 0, 6874, "ABSCHIED"},
};

namespace {
// The price limits and scale are used by barde_GetGedichtPreis, and NO_RICHEST is its fallback
// divisor. TALENT_CAP keeps a raised talent within a uint8_t.
enum { PRICE_MIN = 1600, PRICE_MAX = 16000, PRICE_SCALE = 500, NO_RICHEST = 3200, TALENT_CAP = 252 };

// The highest total wealth of any person, 3200 when there is none.
int32_t richest_wealth() {
  int32_t best = 0;
  bool any = false;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    int32_t w = gm_GetPlayerWealth(p.Slot);
    if (!any || w > best) best = w;
    any = true;
  }
  // A best of zero or below also falls back, so the price calculation never divides by zero or a
  // negative number.
  return any && best > 0 ? best : NO_RICHEST;
}
}  // namespace

int barde_GetGedichtCount() { return BARDE_GEDICHTE; }

const Gedicht* barde_GetGedicht(int index) {
  return index >= 0 && index < BARDE_GEDICHTE ? &barde_Gedichte[index] : nullptr;
}

// Draws again until the result differs from except; pass a value outside the table, such as -1, to
// allow every poem. A supplied draw must be able to return something else, or the loop does not
// end.
int barde_RandomGedicht(int except, int (*draw)(int)) {
  if (!draw) draw = RandomInt;
  int n;
  do n = draw(BARDE_GEDICHTE);
  while (n == except);
  return n;
}

// An index past the table gives the fixed value 6671 without drawing; barde_GetAnsageText reduces
// that to variant 9.
int barde_RandomAnsage(int poem, int (*draw)(int)) {
  return poem <= BARDE_GEDICHTE - 1 ? (draw ? draw : RandomInt)(10) : 6671;
}

// Variants above 8 count as 9. Variant 3 gives 6684 for a poem whose Announce is 1 and 6674 for
// the others, while an unknown poem returns the bare variant.
int barde_GetAnsageText(int poem, int variant) {
  if (variant > 8) variant = 9;
  const Gedicht* g = barde_GetGedicht(poem);
  if (!g) return variant;
  return (g->Announce == 1 ? 6681 : 6671) + variant;
}

// Scales the price by wealth relative to the richest person, within fixed limits. Wealth 8000
// against 32000 gives 125, which is lifted to 1600.
int32_t barde_GetGedichtPreis(PlayerRecord* p) {
  if (!p) return 0;
  double richest = richest_wealth();
  double wealth = gm_GetPlayerWealth(p->Slot);
  double price = wealth * double{PRICE_SCALE} / richest;
  price = std::clamp(price, double{PRICE_MIN}, double{PRICE_MAX});
  int32_t v = static_cast<int32_t>(price);
  // The person must own more than the price: with exactly 1600 in cash the result is 0, with 1601
  // it is 1600. Callers must read 0 as no offer.
  return v < gm_GetPlayerCash(p) ? v : 0;
}

// Requests the payment and the commissioned mark for any valid poem, then an effect by category: 0
// raises a talent, 1 improves opinions, others add nothing. The price is taken as given, not
// checked against cash here.
void barde_GedichtWirkung(PlayerRecord* p, int32_t price, int poem) {
  const Gedicht* g = barde_GetGedicht(poem);
  if (!p || !g) return;
  cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, price);
  cm_RequestSetFieldBits(p->PlayerID, BARDE_FLAG_OFFSET, 4, BARDE_COMMISSIONED, 0);
  if (g->Category == 0 && g->Group >= 0 && g->Group <= 4) {
    int current = p->Talente[g->Group];
    // The raise is cut to what is left below the cap. At talent 245 a drawn 13 becomes 7, and at
    // 252 nothing is sent.
    int raise = std::min(8 + RandomInt(8), TALENT_CAP - current);
    if (raise > 0) {
      uint8_t inc = static_cast<uint8_t>(raise);
      cm_BeginFieldPatch(p, p->PlayerID);
      cm_AddFieldIncrement(1, 1, 128 + g->Group, &inc);
      cm_RequestAddFields();
    }
  } else if (g->Category == 1) {
    for (const PlayerRecord& o : gm_Players) {
      // Skips empty slots, the patron and people outside the poem's profession group. The amount
      // is drawn anew for each remaining person.
      if (o.Slot == GM_NO_SLOT || &o == p || gm_GetProfessionGroup(o.Beruf) != g->Group) continue;
      cm_RequestChangeOpinion(p->PlayerID, o.PlayerID, 3 + RandomInt(4), 0);
    }
  }
}
