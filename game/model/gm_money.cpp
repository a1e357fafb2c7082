// Money and valuation: coins of the town currencies, money texts, prices of
// object prototypes, wages and the values of buildings, stocks and estates.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ai.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "sim.h"
#include "he.h"
#include "tb.h"

// Converts credits to town coins and back, and puts credit values on goods, wages, buildings and
// persons. Conversion goes from a town to its coin and from there to the coin's factor. Valuation
// rests on the price of an object prototype, worked out from labour and raw materials and then
// kept in the prototype table as a basis that later queries reuse. Building and stock values add
// up such prices, wealth adds them to cash, and burglary loot and loan offers start from wealth.
// Loan offers to the local player are also kept in the lender's building record, so asking again
// brings the same ones.
int32_t gm_WaehrungFaktor[GM_OBJ_PROTS];
// Holds the coin's prototype number; 0, the starting value, means that the town names no coin.
static uint16_t s_TownCoin[GM_TOWNS];

// Runs during static initialisation, so amounts convert one to one until a coin gets a factor of
// its own.
static const bool s_money_init = [] {
  for (auto& f : gm_WaehrungFaktor) f = 1;
  return true;
}();

// Numbers outside the tables are ignored. Coin 0 is accepted and puts the town back on the default
// coin.
void gm_SetTownCoin(int town, int coin) {
  if (town >= 0 && town < GM_TOWNS && coin >= 0 && coin < GM_OBJ_PROTS)
    s_TownCoin[town] = static_cast<uint16_t>(coin);
}

// The coin of a town that names none, looked up by name once per table: a
// money query asks for it on every call. The name is checked again, so a
// table loaded or rewritten in its place is looked up afresh; a table
// without the coin is searched every time.
static int default_coin() {
  static const ObjektProt* table = nullptr;
  static int coin = 0;
  if (!lpObjektePROT) return 0;
  // The order of the tests matters: coin must be known to be above 0 before it indexes the table,
  // and a changed table pointer must be noticed before the old number is used on it.
  if (table != lpObjektePROT || coin <= 0 || strcasecmp(lpObjektePROT[coin].Name, "GOLDGULDEN") != 0) {
    table = lpObjektePROT;
    coin = gm_FindObjektProtByName("GOLDGULDEN");
  }
  return coin;
}

int gm_GetTownCoin(int town) {
  int c = (town >= 0 && town < GM_TOWNS) ? s_TownCoin[town] : 0;
  return c ? c : default_coin();
}

// The result is at least 1, so the conversions can divide by it without a check.
static int32_t factor_of(int coin) {
  if (coin < 0 || coin >= GM_OBJ_PROTS || gm_WaehrungFaktor[coin] <= 0) return 1;
  return gm_WaehrungFaktor[coin];
}

// The product is formed in 32 bits, so amount times factor has to fit into an int32_t.
int32_t gm_ToTownCurrency(int32_t amount, int town) { return amount * factor_of(gm_GetTownCoin(town)); }
int32_t gm_FromTownCurrency(int32_t credits, int town) {
  // Rounds a positive amount to the nearest coin: 25 credits at factor 10 give 2.5 + 0.5, cut to
  // 3. gm_FromCoinUnits drops the remainder instead and gives 2.
  return static_cast<int32_t>(std::trunc(double(credits) / factor_of(gm_GetTownCoin(town)) + 0.5));
}
int32_t gm_ToCoinUnits(int32_t amount, int coin) { return amount * factor_of(coin); }
int32_t gm_FromCoinUnits(int32_t credits, int coin) { return credits / factor_of(coin); }

// A negative coin adds up every money object, otherwise only the named coin counts. Amounts are
// added as stored, with no factor applied; an empty list gives 0.
static int32_t sum_money(gm_List l, int coin) {
  int32_t sum = 0;
  for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == KIND_MONEY && (coin < 0 || o->ObjProt == coin)) sum += o->Menge;
  return sum;
}

int32_t gm_GetListCurrency(gm_List l, int town) { return sum_money(l, gm_GetTownCoin(town)); }
int32_t gm_GetListMoney(gm_List l) { return sum_money(l, -1); }
// Counts only the coin of the current town, while gm_GetPersonMoney counts all coins.
int32_t gm_GetPlayerCash(PlayerRecord* p) { return p ? sum_money(gm_ListOf(p), gm_GetTownCoin(gm_CurrentTown)) : 0; }
int32_t gm_GetPersonMoney(PlayerRecord* p) { return p ? sum_money(gm_ListOf(p), -1) : 0; }

int32_t gm_GetPlayerCurrency(PlayerRecord* p, int town) {
  if (!p) return 0;
  int coin = gm_GetTownCoin(town);
  // Stops at the first object of that coin and doesn't add up further ones, unlike
  // gm_GetListCurrency.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == coin) return o->Menge;
  return 0;
}

int32_t gm_GetPlayerMoneyAll(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  // -1 tells a missing person apart from one without money, who gives 0.
  return p ? gm_GetPersonMoney(p) : -1;
}

// Digits with a point between every three from the right.
static void grouped(int64_t k, char* out, int size) {
  char digits[24];
  int n = snprintf(digits, sizeof digits, "%lld", static_cast<long long>(k));
  char buf[40];
  int j = 0;
  for (int i = 0; i < n; ++i) {
    // A point goes in where the number of digits left is a multiple of three: with 1234567 that is
    // before the 2 and before the 5, giving 1.234.567. The test i > 0 keeps a six-digit number
    // from starting with a point. A minus sign would be counted as a digit, so the caller passes
    // the magnitude.
    if (i > 0 && (n - i) % 3 == 0) buf[j++] = '.';
    buf[j++] = digits[i];
  }
  buf[j] = 0;
  snprintf(out, size, "%s", buf);
}

void gm_FormatMoney(int32_t credits, int town, char* out, int size) {
  if (!out || size <= 0) return;
  // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
  // bits.
  int64_t mag = credits < 0 ? -int64_t(credits) : credits;
  // Rounding works on the magnitude, so gains and losses round alike: 15 and -15 credits at factor
  // 10 become 2 and -2.
  int64_t k = static_cast<int64_t>(std::trunc(double(mag) / factor_of(gm_GetTownCoin(town)) + 0.5));
  char g[40];
  const char sign = GM_COIN_SIGN;
  // An amount that rounds to nothing is written without a minus sign, as -4 credits at factor 10.
  if (k == 0) snprintf(out, size, "0%c", sign);
  else if (k < 1000) snprintf(out, size, credits < 0 ? "-%lld%c" : "%lld%c", static_cast<long long>(k), sign);
  else {
    grouped(k, g, sizeof g);
    snprintf(out, size, credits < 0 ? "-%s%c" : "%s%c", g, sign);
  }
}

// Adds the wages of both worker classes in the building that makes the object. produced is false
// when no building makes it, which lets callers tell that case from a wage of 0.
static float worker_wages(int obj_prot, bool* produced) {
  int b = (obj_prot >= 0 && obj_prot < GM_OBJ_PROTS) ? gm_ObjektBetrieb[obj_prot] : 0;
  const GebaeudeProt* gp = (b > 0 && b < GM_GEB_PROTS) ? gm_GebProt(b) : nullptr;
  *produced = gp != nullptr;
  if (!gp) return 0;
  return gp->ArbeiterLohn[0] * 896.0f / 720.0f + gp->ArbeiterLohn[1] * 896.0f / 720.0f;
}

// Raw materials refer to other prototypes; a chain deeper than this can only
// be a loop in the data and is cut off with an error.
enum { PRICE_DEPTH = 16 };

// Takes the short way when the prototype already has a basis. Otherwise it computes labour plus
// raw materials, recursing into each material, and stores the basis as a side effect.
static float price(int p, int q, int depth) {
  const ObjektProt* op = gm_ObjProt(p);
  if (!op) return 0.0f;
  // Quality is a percentage kept to one byte; 100 leaves the price unchanged.
  q &= 0xFF;
  // A basis of 0 means not computed yet. With basis 10 and quality 50 the price is 10 * 32 * 50 *
  // 0.01 = 160, and group 3 raises it to 240.
  if (op->PreisBasis != 0) {
    float v = op->PreisBasis * 32.0f * q * 0.01f;
    return op->Gruppe == 3 ? v * 1.5f : v;
  }
  // Units per batch; 0 counts as 1, since time and materials are divided by it.
  float u = op->Einheiten ? op->Einheiten : 1;
  bool produced;
  float w = worker_wages(p, &produced);
  // An object that no building makes is priced with a nominal wage of 4.
  if (!produced) w = 4;
  // Labour share of one unit: time 60, 3 units and wage 4 give 60 / 3 * 4 / 2 = 40.
  float l = op->Zeit / u * w / 2;
  // Kind 23 ends here: quality plays no part, raw materials aren't looked at and no basis is
  // stored, so it's computed again on the next query.
  if (op->Kind == 23) return l * 2.2f;
  // The material list ends at the first 0 or after four entries. 0xFFFF marks an entry to pass
  // over, not the end.
  for (int i = 0; i < 4 && op->Roh[i]; ++i) {
    if (op->Roh[i] == 0xFFFF) {
      char dbg[96];
      snprintf(dbg, sizeof dbg, "eval_ObjektPreis2Credits:Unterobjekt f\xfcr '%s' nicht vorhanden!!!", op->Name);
      continue;
    }
    // At the limit the object still counts its own labour; only its materials are left out.
    if (depth >= PRICE_DEPTH) {
      err_Messagef("eval_ObjektPreis2Credits(): raw materials of %i loop", p);
      break;
    }
    // RohMenge is the need of a whole batch, hence the division: a material price of 200, amount 3
    // and 6 units add 100 to each unit.
    l += price(op->Roh[i], q, depth + 1) * op->RohMenge[i] / u;
  }
  // 0.06875 * 32 is the 2.2 of the line below, so both ways lead to nearly the same price. The cut
  // to a whole number makes the difference: l = 100 at quality 100 answers 220 now, but stores 6
  // and answers 192 later. A result below 1 stores 0 and is computed anew each time.
  lpObjektePROT[p].PreisBasis = static_cast<int32_t>(l * 0.06875f);
  return q * l * 0.01f * 2.2f;
}

float eval_ObjektPreis2Credits(int p, int q) { return price(p, q, 0); }

// The returned prices are dropped; the calls are made so that price() fills in the basis of these
// prototypes.
void gm_EvalCoinPrices() {
  static const int kCoins[] = {469, 471, 468, 474, 473, 470, 472};
  for (int c : kCoins) eval_ObjektPreis2Credits(c, 100);
}

float gm_GetMarketPrice(int p, int town) {
  if (!gm_Opt.static_prices) {
    // A negative market price means that there is none, and the computed price at full quality
    // steps in. With static_prices the market isn't asked.
    float v = gm_GetMarketPriceByProt(town, p);
    if (v >= 0) return v;
  }
  return eval_ObjektPreis2Credits(p, 100);
}

float gm_GetTalentPriceFactor(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  // Up to 42 the talent has no effect; above it the whole value counts, so the factor jumps from
  // 1.0 to about 1.04 at 43. A talent of 504 gives 1.5.
  if (!p || p->Talente[0] <= 42) return 1.0f;
  return 1.0f + p->Talente[0] / 1008.0f;
}

float gm_GetLohn(const PlayerRecord* p, int prot, int bi, int wi) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return 0.0f;
  float v = 0;
  // bi goes first, and wi is looked at only when bi is -1. An index outside its table, or -1 for
  // both, gives a wage of 0.
  if (bi != -1) v = (bi >= 0 && bi < 6) ? gp->BerufLohn[bi] * 896.0f : 0;
  else if (wi != -1) v = (wi >= 0 && wi < 2) ? gp->ArbeiterLohn[wi] * 896.0f : 0;
  // Human players pay by difficulty: half at 0, three quarters at 1, the full wage at 2.
  if (p && (p->Kind == 6 || p->Kind == 7)) v *= 1.0f - (2 - gm_Opt.difficulty) * 0.25f;
  return v;
}

float gm_GetScaledProtValue(const PlayerRecord* p, int prot, int bi, int wi) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return 0.0f;
  int g = gm_GetTypeGroup(gp->Typ);
  return gm_GetLohn(p, prot, bi, wi) * ((g >= 10 && g <= 12) ? 9 : 3);
}

float gm_GetLohnkosten(int p) {
  const ObjektProt* op = gm_ObjProt(p);
  if (!op) return 0.0f;
  bool produced;
  // An object that no building makes costs no wages here, while price() assumes a nominal wage for
  // it.
  float w = worker_wages(p, &produced);
  float u = op->Einheiten ? op->Einheiten : 1;
  return w * op->Zeit / u;
}

int32_t gm_GetGebaeudeBaseValue(int prot) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return 0;
  double v = double(gp->BaseValue) * 3840;
  for (int s = 0; s < 64 && gp->Slots[s]; ++s) {
    uint16_t e = gp->Slots[s];
    // 0xFFFF also has the top bit set and needs its own test. Only entries with that bit count;
    // the low 15 bits are the prototype, so 0x8010 stands for object 16.
    if (e == 0xFFFF || !(e & 0x8000)) continue;
    v += eval_ObjektPreis2Credits(e & 0x7FFF, 100);
  }
  return static_cast<int32_t>(v);
}

int32_t gm_GetWeightedGebaeudeValue(const PlayerRecord* p, int prot) {
  int v = he_GetGesetz(6);
  if (v < 0) v = 2;  // law unknown: the neutral weight 1.0
  // Law value 0 weighs 1.2, 2 weighs 1.0 and 4 weighs 0.8. The office below takes another 15
  // percent off.
  double f = 0.8 + 0.1 * (4 - v);
  if (p && p->Amt == 14) f *= 0.85;
  return static_cast<int32_t>(gm_GetGebaeudeBaseValue(prot) * f);
}

static ObjektInst* child_of(gm_List l, int prot) {
  for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

// Values what really stands in the building, each object at its condition, where
// gm_GetGebaeudeBaseValue prices the prototype's marked entries as new. percent scales the whole
// sum, base value included.
int32_t gm_GetGebaeudeValue(GebaeudeInst* g, int percent) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  double v = double(gp->BaseValue) * 3840;
  ObjektInst* room = nullptr;
  for (int s = 0; s < 64 && gp->Slots[s]; ++s) {
    uint16_t e = gp->Slots[s];
    if (e == 0xFFFF) continue;
    int p = e & 0x7FFF;
    int k = gm_ObjKind(p);
    // These kinds are rooms. The slot list names a room first and then its contents, so room stays
    // set for the entries that follow.
    if (k == 2 || k == 6) {
      room = child_of(gm_ListOf(g), p);
      if (room) v += eval_ObjektPreis2Credits(p, room->Zustand);
      continue;
    }
    // When the room is missing in the building, room is null and its contents add nothing.
    if (room)
      if (ObjektInst* o = child_of(gm_ListOf(room), p)) v += eval_ObjektPreis2Credits(p, o->Zustand);
  }
  return static_cast<int32_t>(v * percent * 0.01);
}

static ObjektInst* stock_of(GebaeudeInst* g) {
  // The search replaces the one walk that gm_FindNextObjekt continues, so this must not be called
  // in the middle of such a walk.
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP) : nullptr;
}

int32_t gm_GetStockValue(GebaeudeInst* g) {
  ObjektInst* st = stock_of(g);
  double v = 0;
  for (ObjektInst* o = st ? gm_FirstChild(st) : nullptr; o; o = gm_NextObjekt(o))
    v += eval_ObjektPreis2Credits(o->ObjProt, o->Zustand);
  return static_cast<int32_t>(v);
}

int32_t gm_GetPlayerWealth(int slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return -1;
  // Summed in 64 bits and narrowed at the end. Cash is only the coin of the current town.
  int64_t w = gm_GetPlayerCash(p);
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // Goes by Owner, not by Occupant: a building let to somebody else still counts for its owner.
    if (g->Prot && g->Owner == slot) w += gm_GetGebaeudeValue(g, g->Zustand) + gm_GetStockValue(g);
  }
  return static_cast<int32_t>(w);
}

int32_t gm_GetGebaeudeBeuteWert(GebaeudeInst* g, bool with_stock) {
  if (!g) return 0;
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  // Only an occupant of a kind up to 9 brings in cash; the goods count even if nobody lives there.
  double v = (occ && occ->Kind <= 9) ? gm_GetPlayerCash(occ) : 0;
  if (with_stock) {
    ObjektInst* st = stock_of(g);
    for (ObjektInst* o = st ? gm_FirstChild(st) : nullptr; o; o = gm_NextObjekt(o))
      v += gm_GetMarketPrice(o->ObjProt, gm_CurrentTown);
  }
  return static_cast<int32_t>(v);
}

void gm_GetEinbruchBeute(GebaeudeInst* g, int32_t out[2]) {
  out[0] = out[1] = 0;
  if (!g) return;
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  if (occ) {
    int32_t w = gm_GetPlayerWealth(occ->Slot);
    // The cap limits the money part to about 143360 credits for building type 2 and 61440 for the
    // others.
    if (w > 2048000) w = 2048000;
    double v = w * (gm_GebTyp(g) == 2 ? 0.07 : 0.03);
    out[0] = v > 0 ? static_cast<int32_t>(v) : 0;
  }
  ObjektInst* st = stock_of(g);
  double v = 0;
  for (ObjektInst* o = st ? gm_FirstChild(st) : nullptr; o; o = gm_NextObjekt(o)) {
    // Three tenths of each kind are taken, but at least one piece: 10 pieces give 3, and 3 pieces
    // give 0.9, cut to 0 and raised to 1.
    int n = static_cast<int>(gm_GetUsableAmount(st, o) * 0.3);
    v += (n > 1 ? n : 1) * eval_ObjektPreis2Credits(o->ObjProt, 100);
  }
  out[1] = static_cast<int32_t>(v);
}

int32_t gm_GetEskorteKosten(int32_t value, int level) {
  // A positive value is brought into 32000 to 256000 first, so an escort for 10000 at level 1
  // costs 1600. Zero and negative values pass unchanged.
  if (value > 0) value = value < 32000 ? 32000 : value > 256000 ? 256000 : value;
  switch (level) {
    case 1: return static_cast<int32_t>(value * 0.05);
    case 2: return static_cast<int32_t>(value * 0.10);
    case 3: return static_cast<int32_t>(value * 0.15);
    default: return 0;
  }
}

// The fields of types 7 and 22 are filled in for any slot, but wages, income and result only for
// the occupant. Everybody else therefore gets false.
bool gm_GetGebaeudeBilanz(GebaeudeInst* g, uint16_t slot, gm_Bilanz* out) {
  memset(out, 0, sizeof *out);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return false;
  int32_t* f = out->f;  // f[0] is field 1
  int t = gp->Typ;
  int32_t income = 0;
  if (t == 7) {
    ObjektInst* b232 = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 232, GM_OK_DEEP);
    f[12] = b232 ? gm_GetListMoney(gm_ListOf(b232)) : 0;
    f[13] = gm_GetI32(g->Daten, 0);
    f[14] = gm_GetI32(g->Daten, 4);
    ObjektInst* b240 = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 240, GM_OK_DEEP);
    f[15] = b240 ? gm_GetListMoney(gm_ListOf(b240)) : 0;
  }
  if (t == 22) f[19] = gm_GetI32(g->Daten, 8);
  int32_t wages = 0;
  if (slot == g->Occupant) {
    PlayerRecord* occ = gm_GetPlayerBySlot(slot);
    gm_Handle h = gm_GebHandle(g);
    for (auto& p : gm_Players) {
      if (p.Slot == GM_NO_SLOT || p.Arbeitsplatz != h) continue;
      int bi = -1, wi = -1;
      for (int i = 0; i < 6 && gp->Berufe[i]; ++i)
        if (p.Beruf && gp->Berufe[i] == p.Beruf) bi = i;
      if (bi < 0)
        for (int i = 0; i < 2; ++i)
          if (p.ArbeiterKlasse && gp->ArbeiterKlasse[i] == p.ArbeiterKlasse) wi = i;
      // Somebody employed here whose trade and class fit neither list is paid as the first worker
      // class, so no wage drops out of the total.
      if (bi < 0 && wi < 0) wi = 0;
      int32_t w = static_cast<int32_t>(gm_GetLohn(occ, g->Prot, bi, bi < 0 ? wi : -1) * g->Lohnniveau / 100);
      // Trades go to f[6] to f[11] and worker classes to f[4] and f[5]. In type 5 trade 4 would
      // land in f[10], which holds the income there, so that wage goes into the total alone.
      if (bi >= 0 && !(t == 5 && bi == 4)) f[6 + bi] += w;
      else if (bi < 0) f[4 + wi] += w;
      wages += w;
    }
    if (t == 5) income = g->Einnahmen2, f[10] = income;
    else if (t == 7) income = f[12] + f[13] + f[14] + f[15];
    else if (t == 22) income = f[19];
    f[3] = wages;
    f[16] = wages;
    f[17] = income;
    f[18] = g->Einnahmen;
    f[20] = income - wages;
  }
  return wages != 0 || income != 0;
}

// The result is cleared first, so it's empty whenever false comes back. Without a stock the
// general store is shown instead, but only to a query for finished goods.
static bool summary(GebaeudeInst* g, gm_Summary* out, bool raw, bool stock_mode) {
  memset(out, 0, sizeof *out);
  if (!g || !gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OBJ_OUTER_ROOM)) return false;
  ObjektInst* c = stock_of(g);
  bool general = false;
  if (!c) {
    c = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
    general = true;
    if (!c || raw) return false;
  }
  // Werte[0] is the number of slots for raw goods and Werte[1] that for the others. The general
  // store doesn't separate them, so the larger number is taken.
  out->slots = raw ? c->Werte[0] : (general ? (c->Werte[0] > c->Werte[1] ? c->Werte[0] : c->Werte[1]) : c->Werte[1]);
  int cap = gm_GetCapacity(c);
  for (ObjektInst* o = gm_FirstChild(c); o && out->count < 16; o = gm_NextObjekt(o)) {
    int k = gm_ObjKind(o->ObjProt);
    // Kind 37 counts as raw in the production view and as finished in the stock view.
    bool is_raw = stock_mode ? k == 23 : (k == 23 || k == 37);
    if (!general && is_raw != raw) continue;
    int i = out->count++;
    out->capacity[i] = cap;
    out->prot[i] = o->ObjProt;
    out->menge[i] = gm_GetUsableAmount(c, o);
  }
  out->container = gm_ObjHandle(c);
  return true;
}

bool gm_GetProductionSummary(GebaeudeInst* g, gm_Summary* out, bool raw) { return summary(g, out, raw, false); }
bool gm_GetStockSummary(GebaeudeInst* g, gm_Summary* out, bool raw) { return summary(g, out, raw, true); }

// ============================================================== credits
// Type data of a credit action: the lender building id (uint16 at 0) and the
// borrower's PlayerID (int32 at 4).
static int32_t kredit_lender(const he_ActionView& a) {
  uint16_t id;
  memcpy(&id, a.data, 2);
  return id;
}
static int32_t kredit_borrower(const he_ActionView& a) { return gm_GetI32(a.data, 4); }

// Calls f for every credit action until it returns false.
template <typename F>
static void each_kredit(F f) {
  // The walk has one shared state, so f must not start another walk over actions. Actions without
  // data are passed over.
  he_ActionView a{};
  for (bool ok = gm_Svc.first_action(HE_KREDIT, &a); ok; ok = gm_Svc.next_action(&a))
    if (a.data && !f(a)) break;
}

int gm_CountKredite(const GebaeudeInst* lender) {
  if (!lender) return 0;
  int n = 0;
  each_kredit([&](const he_ActionView& a) {
    if (kredit_lender(a) == lender->GebID) ++n;
    return true;
  });
  return n;
}

// out needs room for GM_KREDIT_MAX ids, where the walk stops. A null lender finds the person's
// loans from every building.
int gm_FindPlayerActions(int slot, const GebaeudeInst* lender, int32_t* out) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p || !out) return 0;
  int n = 0;
  each_kredit([&](const he_ActionView& a) {
    if (kredit_borrower(a) == p->PlayerID && (!lender || kredit_lender(a) == lender->GebID))
      out[n++] = a.id;
    return n < GM_KREDIT_MAX;
  });
  return n;
}

int gm_FindPlayerKredite(int lender_slot, const GebaeudeInst* lender, int borrower_slot, int32_t* out) {
  if (!out) return 0;
  // -1 stands for any borrower, which GM_NO_SLOT asks for.
  int32_t borrower_id = -1;
  if (borrower_slot != GM_NO_SLOT) {
    PlayerRecord* b = gm_GetPlayerBySlot(borrower_slot);
    if (!b) return 0;
    borrower_id = b->PlayerID;
  }
  // The building lookup inside the walk touches no action, so the walk's
  // single state stays intact.
  int n = 0;
  each_kredit([&](const he_ActionView& a) {
    int32_t lid = kredit_lender(a);
    if (lender && lid != lender->GebID) return true;
    if (borrower_id != -1 && kredit_borrower(a) != borrower_id) return true;
    const GebaeudeInst* g = lender ? lender : gm_GetGebaeudeById(lid);
    // Checked for a given lender too: a building that lender_slot doesn't occupy yields nothing.
    if (!g || g->Occupant != lender_slot) return true;
    out[n++] = a.id;
    return n < GM_KREDIT_MAX;
  });
  return n;
}

static bool is_human(const PlayerRecord* p) { return p->Kind == 6 || p->Kind == 7; }

int gm_GetKreditAngebote(GebaeudeInst* lender, PlayerRecord* p, int count, gm_KreditAngebot* out) {
  if (!lender || !p || count <= 0 || !out) return 0;
  PlayerRecord* occ = gm_GetPlayerBySlot(lender->Occupant);
  if (!occ) return 0;
  int n = count < GM_KREDIT_OFFERS ? count : GM_KREDIT_OFFERS;
  int32_t cash = gm_GetListCurrency(gm_ListOf(lender), gm_CurrentTown);
  unsigned char* store = reinterpret_cast<unsigned char*>(lender) + GM_KREDIT_STORE;
  const bool local = p->Kind == 6;
  if (local) {
    // Early in the game a computer lender is topped up so that it can lend
    // to the player at all.
    if (gm_Now.round < 6 && !is_human(occ)) {
      double w = 0.2 * gm_GetPlayerWealth(p->Slot);
      if (cash < w) {
        // The whole share is added, not the gap: with wealth 100000 and cash 5000, w is 20000 and
        // cash becomes 25000. cash is raised here as well, so that the offers below already reckon
        // with the request.
        int32_t add = static_cast<int32_t>(w < 64000 ? w : 64000);
        cm_RequestMoveWare(lender->GebID, -1, gm_CurrentTown, add);
        cash += add;
      }
    }
    // Offers stay until taken; once all three are taken the lender makes
    // new ones, or it would never lend to this player again.
    bool stored = false, open = false;
    // A store of nothing but zeros has never held offers; an amount of -1 marks one that was
    // taken.
    for (int i = 0; i < GM_KREDIT_OFFERS * 12; ++i) stored |= store[i] != 0;
    for (int i = 0; i < GM_KREDIT_OFFERS; ++i) open |= gm_GetI32(store, 12 * i) != -1;
    if (stored && open) {
      for (int i = 0; i < n; ++i) {
        memcpy(&out[i], store + 12 * i, 12);
        // An offer that the lender can't cover at the moment is blanked in the answer only; the
        // stored one stays and can return when there is more cash.
        if (out[i].amount <= 0 || out[i].amount >= cash) out[i].amount = -1;  // taken
      }
      return n;
    }
  }
  if (gm_CountKredite(lender) >= GM_KREDIT_MAX) return 0;
  double w = gm_GetPlayerWealth(p->Slot);
  double e = ai_HasPrivileg(p, 15) > 0 ? 0.6 : ai_HasPrivileg(p, 11) > 0 ? 0.45 : 0.3;
  // The smaller of a share of the borrower's wealth and half the lender's cash: wealth 100000 at
  // 0.3 and cash 50000 give 25000.
  double limit = e * w < cash / 2.0 ? e * w : cash / 2.0;
  int32_t r = gm_GetI32(lender, 101);
  int sympathy = -1;
  // Sympathy counts only between a human borrower and a computer lender; -1 leaves the interest
  // alone.
  if (!is_human(occ) && is_human(p)) sympathy = gm_GetSympathy(p, occ);
  // The local player's offers are asked on his machine alone: they are
  // drawn on a seed of the local generator and the shared one is put back,
  // and what the lender keeps reaches every machine by a field patch. A
  // computer borrower asks on the machine that runs its plans, which draws
  // from its own generator and sends only what it decides.
  const auto draw = [local](int range) { return local ? RandomInt(range) : sim_DriverRandom(range); };
  const uint32_t keep = RandomGetSeed();
  if (local) {
    const uint32_t hi = static_cast<uint32_t>(LocalRandomNext());
    const uint32_t lo = static_cast<uint32_t>(LocalRandomNext());
    RandomSeed(hi << 15 | lo);
  }
  for (int i = 0; i < n; ++i) {
    // With limit 25000 and a draw of 10 the base is 22500; the first offer is a quarter of it,
    // 5625, the second half, 11250, and the third all of it.
    double amount = limit * (1.0 - draw(30) / 100.0);
    if (i == 0) amount *= 0.25;
    if (i == 1) amount *= 0.5;
    int d = 2 + draw(6);
    // Interest rises with the term from 0.7 towards 1.5 times r and beyond: r = 10 and d = 4 give
    // 7 + 8 * 4 / 6, cut to 12. A sympathy of 90 then lowers it by 2, one of 10 raises it by 2.
    int interest = static_cast<int>(0.7 * r + (1.5 * r - 0.7 * r) * d / 6.0);
    if (sympathy >= 0) interest = static_cast<int>(interest - (sympathy - 50) * 0.05);
    out[i] = {static_cast<int32_t>(amount), d, interest};
  }
  if (local) {
    RandomSeed(keep);
    // Each offer is three 4-byte fields, hence 3 * n. The patch must be begun, filled and sent in
    // this order, and a failed step skips the rest. The offers are still returned then, but not
    // kept.
    if (!cm_BeginFieldPatch(lender, lender->GebID) || cm_AddFieldSet(4, 3 * n, GM_KREDIT_STORE, out) ||
        cm_RequestSetFields() < 0)
      err_Message("gm_GetKreditAngebote(): the lender's offers could not be kept");
  }
  return n;
}
