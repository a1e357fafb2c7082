// The yearly money passes of the town: taxes by the town's tax laws, the
// residence fee and the consequences of debt, office salaries, the wealth
// trend, the church service's attendance and the faith pass. The driving
// machine posts every change as a command.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "d2_ui.h"
#include "di.h"
#include "io.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "sim.h"
#include "tb.h"
#include "ui_frame.h"

// The frame duties of a dialog: pointer, drawing and the panel, no game
// keys (the frame step's flag word 0x677c7).
enum { MF_PANEL = 0x677c7 };

namespace {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_SERVANT = 8, KIND_DEAD = 15, DESIRE_GELD = 3 };
// The numbers start at 1 because a 0 in TaxRecord::kind marks a free place, and kind - 1 picks the
// row of sim_TaxStatistics.
enum { TAX_CRAFT = 1, TAX_GUILD = 2, TAX_WEALTH = 3, TAX_PROPERTY = 4, TAX_TOWN = 5 };

// Gives 0 both for a law set to 0 and for a lookup that fails, so callers cannot tell the two
// apart.
int law_value(int i) {
  sim_Law l{};
  return sim_Svc.law && sim_Svc.law(i, &l) ? l.value : 0;
}

bool living(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT && p->Alive && p->Kind != KIND_DEAD; }

// The rate is a percentage and the fraction is cut off, not rounded: 15 on a base of 1999 gives
// 299.85 and so 299. A negative product counts as 0.
int32_t tax_amount(int rate, int64_t base) {
  double a = rate * 0.01 * static_cast<double>(base);
  return a > 0 ? static_cast<int32_t>(a) : 0;
}

int free_slot(const TaxRecord* rec) {
  for (int i = 0; i < 6; ++i)
    if (!rec->kind[i]) return i;
  return -1;
}

// The receiver comes first and the payer second; -1 stands for no receiver. A request counts
// toward the current batch if its result is not negative.
void pay(int32_t dest, const PlayerRecord* p, int currency, int32_t amount) {
  if (amount <= 0) return;
  if (cm_RequestForceMoveWare(dest, p->PlayerID, currency, amount) >= 0) sim_CountRequest();
}

// Within the yearly pass the treasury is looked up once (-2: not yet).
int32_t g_treasury = -2;
// While this is set, treasury_id() keeps its first lookup, even a missing treasury (-1), which is
// why the "not yet" mark is a different number.
bool g_in_pass = false;
int32_t treasury_id() {
  if (!g_in_pass || g_treasury == -2) {
    ObjektInst* t = gm_GetTreasury(1);
    g_treasury = t ? t->ObjID : -1;
  }
  return g_treasury;
}

// One tax kind: its slot in the record, the payment and the count.
int tax(int slot, TaxRecord* rec, int flags, int kind, int law, int64_t base, bool to_nobody) {
  int i = free_slot(rec);
  // A full record ends the tax before money or statistics are touched. A base of 0 or less counts
  // as handled but takes up no place.
  if (i < 0) return 0;
  if (base <= 0) return 1;
  PlayerRecord* p = &gm_Players[slot];
  int rate = law_value(law);
  int32_t amount = tax_amount(rate, base);
  // The entry is written whatever the flags are, so flags 0 just calculates. Bit 1 posts the
  // payment, bit 2 adds to the statistics.
  rec->kind[i] = static_cast<uint8_t>(kind);
  rec->amount[i] = amount;
  rec->rate[i] = rate;
  if (flags & 1) {
    if (kind == TAX_WEALTH) {
      // The wealth tax is drawn in the town's currency and skipped when the cash does not cover
      // it; the other taxes go out in currency 0 without such a check.
      if (gm_GetPlayerCash(p) >= amount) pay(treasury_id(), p, gm_CurrentTown, amount);
    } else {
      pay(to_nobody ? -1 : treasury_id(), p, 0, amount);
    }
  }
  if (flags & 2) sim_TaxStatistics[kind - 1][SIM_TAX_YEARS - 1] += amount;
  return 1;
}

bool valid_slot(int slot) { return slot >= 0 && slot < GM_PLAYERS && gm_Players[slot].Slot != GM_NO_SLOT; }

// The richest person cache.
struct Richest {
  int slot = -1;
  int32_t round = -1;
  int32_t wealth = 3200;
} g_richest;

}  // namespace

// sim_ComputeTaxes() takes either this or sim_TaxLaw9(), so it does not charge Stats[1] under both
// the craft and the guild tax.
int sim_TaxLaw8(int slot, TaxRecord* rec, int flags) {
  if (!valid_slot(slot) || !rec) return 0;
  return tax(slot, rec, flags, TAX_CRAFT, 8, gm_Players[slot].Stats[1], false);
}
int sim_TaxLaw9(int slot, TaxRecord* rec, int flags) {
  if (!valid_slot(slot) || !rec) return 0;
  return tax(slot, rec, flags, TAX_GUILD, 9, gm_Players[slot].Stats[1], false);
}
// Shares its base with the craft and guild taxes, but with to_nobody set the money does not reach
// the treasury.
int sim_TaxLaw10(int slot, TaxRecord* rec, int flags) {
  if (!valid_slot(slot) || !rec) return 0;
  return tax(slot, rec, flags, TAX_TOWN, 10, gm_Players[slot].Stats[1], true);
}
int sim_TaxLaw11(int slot, TaxRecord* rec, int flags) {
  if (!valid_slot(slot) || !rec) return 0;
  const PlayerRecord& p = gm_Players[slot];
  // Widened before the addition, so that two large values cannot overflow the sum.
  return tax(slot, rec, flags, TAX_PROPERTY, 11, static_cast<int64_t>(p.Stats[2]) + p.Stats[3], false);
}
int sim_TaxLaw12(int slot, TaxRecord* rec, int flags) {
  if (!valid_slot(slot) || !rec) return 0;
  PlayerRecord& p = gm_Players[slot];
  int r = tax(slot, rec, flags, TAX_WEALTH, 12, p.Wealth, false);
  // Wealth is cleared only with both bits set, and after tax() has read it as its base; a mere
  // calculation leaves it in place.
  if ((flags & 1) && (flags & 2) && p.Wealth > 0) {
    const int32_t zero = 0;
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Wealth), &zero) &&
        cm_RequestSetFields() >= 0)
      sim_CountRequest();
  }
  return r;
}

int sim_ComputeTaxes(int slot, TaxRecord* rec, int flags) {
  if (!rec) return 0;
  // Cleared before the slot is checked, so a free slot, a dead person or a child yields an empty
  // record and not stale data.
  memset(rec, 0, sizeof *rec);
  if (!valid_slot(slot)) return 0;
  const PlayerRecord& p = gm_Players[slot];
  if (!p.Alive || sim_IsChild(slot)) return 0;
  // A guild hall for the person's profession group turns the craft tax into the guild tax. With
  // the three that follow, at most four of the six places are used.
  bool hall = sim_Svc.has_zunfthaus && sim_Svc.has_zunfthaus(gm_GetProfessionGroup(p.Beruf));
  if (hall)
    sim_TaxLaw9(slot, rec, flags);
  else
    sim_TaxLaw8(slot, rec, flags);
  sim_TaxLaw10(slot, rec, flags);
  if (p.Wealth > 0) sim_TaxLaw12(slot, rec, flags);
  sim_TaxLaw11(slot, rec, flags);
  return 1;
}

// The flags mean the same as in tax(), but the year columns move on whatever they are, so even a
// call with flags 0 changes the history.
void sim_YearlyTaxPass(int flags) {
  sim_RequestCounter = 0;
  g_treasury = -2;
  g_in_pass = true;
  for (auto& block : sim_TaxStatistics) {
    // Drops the oldest year and opens a fresh last column. This must come before the persons are
    // taxed, since tax() adds to that column.
    memmove(&block[0], &block[1], sizeof(int32_t) * (SIM_TAX_YEARS - 1));
    block[SIM_TAX_YEARS - 1] = 0;
  }
  for (int slot = 0; slot < GM_PLAYERS; ++slot) {
    TaxRecord rec;
    sim_ComputeTaxes(slot, &rec, flags);
    PlayerRecord& p = gm_Players[slot];
    // Reset after the taxes, because Stats[1] is their base. A person whose two values are already
    // 0 costs no command.
    if (!(flags & 1) || p.Slot == GM_NO_SLOT || (!p.Stats[0] && !p.Stats[1])) continue;
    const int32_t zero[2] = {0, 0};
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldSet(4, 2, offsetof(PlayerRecord, Stats), zero) &&
        cm_RequestSetFields() >= 0)
      sim_CountRequest();
  }
  if (flags & 1) {
    sim_RandomPlayerEvents();
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->Prot) continue;
      // For Prot 11 to 13 a nonzero value at Daten offset 4 is reason enough for a reset, even
      // with Einnahmen at 0, and the patch gets a second field at byte offset 105.
      bool hall = g->Prot >= 11 && g->Prot <= 13;
      int32_t v105 = gm_GetI32(g->Daten, 4);
      if (!g->Einnahmen && !(hall && v105)) continue;
      const int32_t zero = 0;
      if (!cm_BeginFieldPatch(g, g->GebID)) continue;
      bool bad = cm_AddFieldSet(4, 1, offsetof(GebaeudeInst, Einnahmen), &zero) != 0;
      if (hall) bad = bad || cm_AddFieldSet(4, 1, 105, &zero) != 0;
      if (!bad && cm_RequestSetFields() >= 0) sim_CountRequest();
    }
  }
  g_in_pass = false;
  sim_RequestCounter = 0;
}

// Handles living persons of Kind 0 who have a home. Debt is judged before the fee, and a person
// who loses vitality over it is not charged the fee in this pass.
void sim_CollectTaxes() {
  sim_RequestCounter = 0;
  // The higher law 5 stands, the lower the fee: a value of 4 gives 14 - 4 = 10 before the
  // conversion.
  int32_t fee = gm_ToTownCurrency(14 - law_value(5), gm_CurrentTown);
  ObjektInst* treasury = gm_GetTreasury(1);
  for (int slot = 0; slot < GM_PLAYERS; ++slot) {
    PlayerRecord& p = gm_Players[slot];
    if (!living(&p) || p.Kind != 0) continue;
    GebaeudeInst* home = gm_GetResidence(&p);
    if (!home) continue;
    int32_t cash = gm_GetPlayerCash(&p);
    if (cash < 0) {
      GebaeudeInst* work = gm_GetWorkplace(&p);
      // With a fee of 10, cash of -20 is still tolerated and -21 costs 5000 vitality. The 64-bit
      // casts keep the negation and the doubling from overflowing.
      if (!work && p.Spouse == -1 && -static_cast<int64_t>(cash) > 2 * static_cast<int64_t>(fee)) {
        sim_ChangeVitality(p.Slot, -5000);
        sim_CountRequest();
        continue;
      }
      if (work) {
        PlayerRecord* occ = gm_GetPlayerBySlot(work->Occupant);
        if (occ && cm_RequestChangeOpinion(occ->PlayerID, p.PlayerID, -10, 1) >= 0) sim_CountRequest();
      }
    }
    if (gm_GebTyp(home) == 1 && treasury) pay(treasury->ObjID, &p, 0, fee);
  }
  sim_RequestCounter = 0;
}

// Works out the salaries for Amt and Zunft and pays them if pay_it is set. out is zeroed at once
// and filled before the payment, so it holds the figures even when a missing treasury makes the
// call return 0.
int sim_OfficeSalary(int slot, int pay_it, OfficeSalary* out) {
  OfficeSalary r{};
  if (out) *out = r;
  if (!valid_slot(slot)) return 0;
  PlayerRecord& p = gm_Players[slot];
  if (p.Kind > 9 || !p.Alive || (!p.Amt && !p.Zunft)) return 0;
  static const float kFactor[5] = {1.1f, 1.05f, 1.0f, 0.95f, 0.9f};
  // Higher values cut the salary: 0 pays 1.1 times, 4 pays 0.9 times. Clamping keeps the index
  // inside the table. At 2 the factor is 1.0, and a pay of 2 becomes 2 * 3200 = 6400.
  int lv = law_value(14);
  float f = kFactor[lv < 0 ? 0 : lv > 4 ? 4 : lv];
  int pay = 0, level = 0, office_level = 0;
  r.office = p.Amt;
  r.zunft = p.Zunft;
  if (p.Zunft && sim_Svc.office && sim_Svc.office(p.Zunft, &pay, &level))
    r.zunft_salary = static_cast<int32_t>(f * pay * 3200.0f);
  if (p.Amt && sim_Svc.office && sim_Svc.office(p.Amt, &pay, &level)) {
    r.office_salary = static_cast<int32_t>(f * pay * 3200.0f);
    // Kept apart from level, which the Zunft lookup may also have written; the bonus below must go
    // by the office alone.
    office_level = level;
  }
  if (out) *out = r;
  if (pay_it) {
    if (!gm_GetTreasury(1)) return 0;
    for (int32_t s : {r.office_salary, r.zunft_salary})
      if (s && cm_RequestForceMoveWare(p.PlayerID, -1, 0, s) >= 0) sim_CountRequest();
    if (p.Kind == 3) {
      // At office level 2 the draw gives 0 to 3, so the bonus lies between 2 * 6400 = 12800 and 5
      // * 6400 = 32000. At level 0 it can be 0, which posts nothing.
      int32_t bonus = (sim_DriverRandom(office_level + 2) + office_level) * 6400;
      if (bonus && cm_RequestForceMoveWare(p.PlayerID, -1, 0, bonus) >= 0) sim_CountRequest();
      if (cm_RequestAddActionPoints(p.PlayerID, office_level) >= 0) sim_CountRequest();
    }
  }
  return 1;
}

void sim_PayAllSalaries() {
  sim_RequestCounter = 0;
  for (int slot = 0; slot < GM_PLAYERS; ++slot) sim_OfficeSalary(slot, 1, nullptr);
  sim_RequestCounter = 0;
}

// Answers from g_richest until a later round begins or the person found no longer lives, so within
// a round the wealth is the figure from the search. With nobody found it returns 0, slot -1 and a
// wealth of 3200.
int sim_GetRichestPlayer(int* slot, int32_t* wealth) {
  const PlayerRecord* c = g_richest.slot >= 0 ? &gm_Players[g_richest.slot] : nullptr;
  if (!c || g_richest.round < gm_Now.round || !living(c)) {
    int best = -1;
    int64_t bw = -100000;
    for (int i = 0; i < GM_PLAYERS; ++i) {
      const PlayerRecord& p = gm_Players[i];
      if (!living(&p) || p.Kind >= 10) continue;
      int32_t w = gm_GetPlayerWealth(i);
      if (w > bw) {
        bw = w;
        best = i;
      }
    }
    g_richest.slot = best;
    g_richest.round = gm_Now.round;
    g_richest.wealth = best >= 0 ? static_cast<int32_t>(bw) : 3200;
  }
  if (slot) *slot = g_richest.slot;
  if (wealth) *wealth = g_richest.wealth;
  return g_richest.slot >= 0 ? 1 : 0;
}

void sim_UpdateWealthTrend() {
  sim_RequestCounter = 0;
  int32_t R = 0;
  sim_GetRichestPlayer(nullptr, &R);
  for (int slot = 0; slot < GM_PLAYERS; ++slot) {
    PlayerRecord& p = gm_Players[slot];
    if (!living(&p) || p.Kind >= 10) continue;
    int32_t w = gm_GetPlayerWealth(slot);
    int32_t hist[4] = {p.WealthHist[1], p.WealthHist[2], p.WealthHist[3], w};
    int64_t sum = w;
    int n = 1;
    for (int i = 0; i < 3; ++i) {
      sum += hist[i];
      // Years at 0 do not enter the divisor. With 0, 200, 300 and w = 400 the sum is 900 over 3
      // figures, A is 300 and q is 0.75. If the richest has 1600, factor is (0.75 + 0.75) * 0.5 =
      // 0.75.
      if (hist[i]) ++n;
    }
    int64_t A = sum / n;
    // A person without wealth has no trend to compare with: q and the
    // distance to the richest count as 0 and 1.
    double q = w ? static_cast<double>(A) / w : 0.0;
    if (q > 1.0) q = 1.0;
    double rel = R ? static_cast<double>(w) / R : 0.0;
    float factor = static_cast<float>((q + (1.0 - rel)) * 0.5);
    if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldSet(4, 4, offsetof(PlayerRecord, WealthHist), hist) &&
        cm_RequestSetFields() >= 0)
      sim_CountRequest();
    // The command adds to the field, so the difference is sent to make the trend land on factor.
    if (cm_RequestAddFieldFloat(p.PlayerID, offsetof(PlayerRecord, WealthTrend), factor - p.WealthTrend) >= 0)
      sim_CountRequest();
    cm_BeginDesireDeltas(&p);
    if (!cm_AddDesireDelta(DESIRE_GELD, -0.05f * p.Desires[DESIRE_GELD].value) && cm_RequestAddFloats() >= 0)
      sim_CountRequest();
  }
  sim_RequestCounter = 0;
}

// third_person is an input the caller must set, -1 for nobody; attendees and donations are
// outputs. The church's occupant acts as the priest, and without one the call returns 0.
int sim_GottesdienstSpenden(GebaeudeInst* church, ChurchResult* result) {
  if (!church || !result) return 0;
  result->attendees = 0;
  result->donations = 0;
  PlayerRecord* priest = gm_GetPlayerBySlot(church->Occupant);
  if (!priest) return 0;
  int l2 = law_value(2);
  // A slot value of 40 gives 1.5. Through l it raises both the chance to attend and the donation.
  float f = 1.0f + 0.0125f * static_cast<float>(gm_GetGebaeudeSlotValue(church, 9, true));
  int32_t R = 0;
  sim_GetRichestPlayer(nullptr, &R);
  PlayerRecord* third = result->third_person != -1 ? gm_GetPlayerById(result->third_person) : nullptr;
  for (int slot = 0; slot < GM_PLAYERS; ++slot) {
    PlayerRecord& p = gm_Players[slot];
    if (p.Slot == GM_NO_SLOT || p.Kind >= 10 || p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE ||
        p.Kind == KIND_SERVANT || &p == priest)
      continue;
    float l = p.Piety * 0.25f * f, step;
    if (p.Faith == priest->Faith) {
      step = 0.05f;
    } else {
      // Another faith weakens the pull: 0.8 if law 2 stands at 2, 0.7 if it names the priest's
      // faith, 0.6 otherwise.
      l *= l2 == 2 ? 0.8f : l2 == priest->Faith ? 0.7f : 0.6f;
      step = -0.05f;
    }
    if (2.0f * sim_DriverFloat() > l) continue;
    int32_t w = gm_GetPlayerWealth(slot);
    double rich = (w > 0 && R) ? static_cast<double>(w) / R * 160.0 : 0.0;
    // A base of 160 plus a part by wealth, another 160 for the richest: at half that wealth and l
    // = 1 it is (80 + 160) * 1 = 240.
    int32_t donation = static_cast<int32_t>((rich + 160.0) * l);
    if (donation > 0 && cm_RequestForceMoveWare(-1, p.PlayerID, gm_CurrentTown, donation) >= 0) sim_CountRequest();
    result->donations += donation;
    result->attendees += 1;
    // Values near the ends are left alone, so a step of 0.05 cannot carry the factor beyond 0 or
    // 1.
    if (p.PersFactor > 0.05f && p.PersFactor < 0.95f &&
        cm_RequestAddFieldFloat(p.PlayerID, offsetof(PlayerRecord, PersFactor), step) >= 0)
      sim_CountRequest();
    if (third) {
      int d = static_cast<int>(10.0f * gm_GetTalentMatch(priest, &p, 4) + 1.0f);
      if (cm_RequestChangeOpinion(third->PlayerID, p.PlayerID, d, 1) >= 0) sim_CountRequest();
    }
  }
  return 1;
}

// Acts in rounds divisible by 4. It does not reset sim_RequestCounter, because sim_YearlyTaxPass()
// calls it in the middle of its own batch.
void sim_RandomPlayerEvents() {
  if (gm_Now.round % 4 != 0) return;
  int l2 = law_value(2);
  for (int slot = 0; slot < GM_PLAYERS; ++slot) {
    PlayerRecord& p = gm_Players[slot];
    bool kind = (p.Kind >= 1 && p.Kind <= 5) || p.Kind == 9;
    if (p.Slot == GM_NO_SLOT || !kind || p.Age < 12) continue;
    if (l2 == 2) {
      // The lower PersFactor is, the likelier the change of faith; afterwards PersFactor is raised
      // by a random amount.
      if (p.PersFactor < 0.2f * sim_DriverFloat()) {
        const uint8_t faith = p.Faith ? 0 : 1;
        if (cm_BeginFieldPatch(&p, p.PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Faith), &faith) &&
            cm_RequestSetFields() >= 0)
          sim_CountRequest();
        if (cm_RequestAddFieldFloat(p.PlayerID, offsetof(PlayerRecord, PersFactor), 0.25f + 0.5f * sim_DriverFloat()) >=
            0)
          sim_CountRequest();
      }
    } else if ((l2 == 0 || l2 == 1) && p.Faith != l2) {
      // Law values 0 and 1 prescribe that faith, and a person of another one is passed to
      // commit_crime, with -1 as the place if there is no home.
      GebaeudeInst* home = gm_GetResidence(&p);
      if (sim_Svc.commit_crime) sim_Svc.commit_crime(2, l2 == 0 ? 1 : 0, p.PlayerID, -1, home ? home->GebID : -1);
      sim_CountRequest();
      if (p.PersFactor > 0.1f &&
          cm_RequestAddFieldFloat(p.PlayerID, offsetof(PlayerRecord, PersFactor), -0.1f) >= 0)
        sim_CountRequest();
    }
  }
}

int sim_StatisticsLines(char lines[][128], int max) {
  int n = 0;
  auto line = [&](const char* fmt, auto... v) {
    if (n < max) snprintf(lines[n++], 128, fmt, v...);
  };
  for (int t = 1; t <= 27; ++t) {
    const char* name = gm_TextSource ? gm_TextSource(2095 + t) : nullptr;
    line("%s: %3.3f", name ? name : "", static_cast<double>(sim_KindTable[t].count));
  }
  // The interface draws Latin-1: the umlauts are written as its bytes.
  line("$AM\xF6gliche Einwohnerzahl: %3.1f", static_cast<double>(sim_PossiblePopulation));
  // The literal is split because c is a hex digit and would otherwise be read as part of the \xE4
  // escape.
  line("Tats\xE4" "chliche Einwohnerzahl: %3.1f", static_cast<double>(sim_ActualPopulation));
  line("Geb Ratio: %3.3f", sim_Industry != 0 ? static_cast<double>(sim_Residential / sim_Industry) : 0.0);
  line("Residential: %3.3f", static_cast<double>(sim_Residential));
  line(" // Industry: %3.3f", static_cast<double>(sim_Industry));
  return n;
}

int sim_TaxHistoryLines(char lines[][128], int max) {
  int n = 0;
  for (int i = 0; i < SIM_TAX_YEARS && n < max; ++i) {
    char money[64];
    gm_FormatMoney(sim_TaxStatistics[0][i], gm_CurrentTown, money, sizeof money);
    // The line brings its own $N, which write_lines() recognises so as not to add a second one.
    snprintf(lines[n++], 128, "Runde %i:   %s$N", gm_Now.round - 16 + i, money);
  }
  return n;
}

// ------------------------------------------------------------ developer panels

namespace {

void statistics_loop() {}
void tax_history_loop() {}

// A round counts as one day of 24 hours: round 2 at 1:30 is 2880 + 90 = 2970.
int64_t game_minutes(const GameTime& t) { return (int64_t)t.round * 24 * 60 + (int64_t)t.hour * 60 + t.minute; }

// Writes the lines into the text window of the form, each on a line of its
// own. The lines are the model's own figures, inserted as plain text.
void write_lines(int form, char lines[][128], int n) {
  if (!d2_SetForm(form, 1)) return;
  io_Text("$C");
  for (int i = 0; i < n; i++) {
    const size_t len = strlen(lines[i]);
    const bool ends_line = len >= 2 && lines[i][len - 2] == '$' && lines[i][len - 1] == 'N';
    io_Text(ends_line ? "%s" : "%s$N", lines[i]);
  }
}

// The modal loop of a developer panel: refreshed on the first frame and then
// whenever `due` says so; it ends when the frame step ends it or on a right
// click (a panel that only the frame step could end would keep the player
// in it).
int run_panel(const char* fn, const char* name, void (*loop)(), int (*fill)(char lines[][128], int max),
              bool (*due)(const GameTime& last)) {
  if (!ui_Frame.master) {
    err_Messagef("%s(): the frame step is not connected", fn);
    return 0;
  }
  const int form = d2_LoadForm(0, 0, name);
  if (form <= 0) {
    err_Messagef("%s(): cannot open the form %s", fn, name);
    return 0;
  }
  d2_CenterForm(form);
  char lines[48][128];
  GameTime last = gm_Now;
  write_lines(form, lines, fill(lines, 48));
  while (ui_Frame.master(loop, MF_PANEL)) {
    // After leave() the loop goes back to master() and ends by its result, so the form is closed
    // below on this way out too.
    if (di_Buttons[DI_RCLICK] && ui_Frame.leave) {
      ui_Frame.leave();
      continue;
    }
    // Without a due function, as in the tax history, the first fill stays until the panel closes.
    if (due && due(last)) {
      last = gm_Now;
      write_lines(form, lines, fill(lines, 48));
    }
  }
  d2_CloseForm(form);
  return 1;
}

}  // namespace

int sim_StatisticsPanel() {
  return run_panel("sim_StatisticsPanel", "misc\\statistics", statistics_loop, sim_StatisticsLines,
                   [](const GameTime& last) { return game_minutes(gm_Now) - game_minutes(last) >= 2; });
}

int sim_TaxHistoryPanel() {
  return run_panel("sim_TaxHistoryPanel", "misc\\statistics_taxes", tax_history_loop, sim_TaxHistoryLines, nullptr);
}
