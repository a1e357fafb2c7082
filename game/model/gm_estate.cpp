// Estates at a death, the course of a bankruptcy, and the family scores.
#include "gm_estate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "io.h"
#include "sim.h"

namespace {

// Settles property when a person dies or goes bankrupt, decides whether a payment causes a
// bankruptcy, and scores the family heads. Building and player records are only read here; changes
// of ownership, money and person leave as cm_Request calls. Both settlements walk the building
// table, hand buildings over through to_town or a direct owner request, move the cash and then
// compose a message. gm_CheckBankrott only gives an answer, though it may call the seize service
// on the way; gm_ExecBankrott is a separate step. The scores take two passes, since each trend is
// measured against the richest family.
enum { HE_GEB_VERKAUFEN = 27, HE_ENTLASSEN = 49, CATEGORY_OUTSIDE = 2, KIND_LOCAL = 6, KIND_REMOTE = 7 };

// Decides which types a bankruptcy can take as workshops. Type 2 is not among them, because
// gm_ExecBankrott compares those buildings with the residence instead.
bool is_workshop(int t) {
  switch (t) {
    case 4: case 5: case 7: case 8: case 9: case 14: case 16: case 18: case 19: case 20: case 21: case 22:
      return true;
    default:
      return false;
  }
}

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

// Yields an empty string when there is no text source or no such text, so callers can pass the
// result on as a format without a null test.
const char* text_of(int id) {
  const char* t = gm_TextSource ? gm_TextSource(id) : nullptr;
  return t ? t : "";
}

// Appends a formatted text to a message under construction.
template <class... A>
void add(char* out, int size, int text, A... a) {
  if (!out || size <= 0) return;
  size_t n = strlen(out);
  // Stops when only the terminator still fits: with size 10 and 9 characters present, n + 1 is 10
  // and nothing is added. The buffer must already be terminated, because strlen finds the place to
  // append.
  if (n + 1 >= static_cast<size_t>(size)) return;
  io_TextToBufferN(out + n, static_cast<size_t>(size) - n, io_Literal(text_of(text)), a...);
}
template <class... A>
void add_lit(char* out, int size, const char* lit, A... a) {
  if (!out || size <= 0) return;
  size_t n = strlen(out);
  if (n + 1 >= static_cast<size_t>(size)) return;
  io_TextToBufferN(out + n, static_cast<size_t>(size) - n, io_Literal(lit), a...);
}

// The town's owner takes a building over and offers it for sale; its
// workers are dismissed.
void to_town(GebaeudeInst* g, const PlayerRecord* except, bool sell) {
  cm_RequestSetGebOwner(g->GebID, gm_StadtHerr, gm_StadtHerr);
  if (!sell) return;
  gm_OfferGebaeudeForSale(g);
  gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& w : gm_Players) {
    // Workers are found by the building handle they hold as workplace. The excepted person, the
    // dead one in an inheritance, gets no dismissal.
    if (w.Slot == GM_NO_SLOT || w.Arbeitsplatz != h || &w == except) continue;
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_ENTLASSEN;
    r.Owner = gm_StadtHerr;
    r.Target = g->GebID;
    r.Start = gm_Now;
    r.Flags = 1;
    // The memset left zeros here, but an empty participant entry is -1.
    for (int32_t& t : r.Teilnehmer) t = -1;
    gm_SetI32(r.Daten, 0, w.PlayerID);
    cm_RequestCreateHE(&r);
  }
}

void list_buildings(char* out, int size, GebaeudeInst* const* list, int n, bool mark_building) {
  // Six buildings at most are named; text 179 then receives the remainder. With n = 9, six lines
  // are followed by the number 3.
  for (int i = 0; i < n && i < 6; ++i) {
    if (mark_building && (list[i]->Flags & 1))
      add_lit(out, size, "%1G (%s)$A", static_cast<const void*>(list[i]), text_of(5101));
    else
      add_lit(out, size, "%1G$A", static_cast<const void*>(list[i]));
  }
  if (n > 6) add(out, size, 179, n - 6);
}

}  // namespace

int gm_OfferGebaeudeForSale(GebaeudeInst* g) {
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = HE_GEB_VERKAUFEN;
  req.Owner = gm_StadtHerr;
  req.Target = g->GebID;
  req.Start = gm_Now;
  req.Flags = 2;
  for (int32_t& t : req.Teilnehmer) t = -1;
  gm_SetI32(req.Daten, 0, g->GebID);
  // The price is fixed at posting time from the present condition; later wear does not alter the
  // amount stored in this request.
  gm_SetI32(req.Daten, 4, gm_GetGebaeudeValue(g, g->Zustand));
  return cm_RequestCreateHE(&req);
}

// Walks the table once and sends each building the dead person occupied to the heir or the town,
// then passes on cash and wealth and informs human players. The return value counts outside sites
// too, even though they go to the town and not to the heir.
int gm_ExecErbschaft(PlayerRecord* dead, PlayerRecord* heir) {
  if (!dead || dead->Slot == GM_NO_SLOT || !heir || heir->Slot == GM_NO_SLOT) {
    err_Message("gm_ExecErbschaft(): no dead person or no heir");
    return 0;
  }
  bool heir_is_town = heir->PlayerID == gm_StadtHerr;
  // Sized to the whole building table, so n cannot run past it even if one person occupied every
  // building.
  GebaeudeInst* got[GM_GEB_INST];
  int n = 0, to_heir = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // Occupancy decides what is inherited, not the Owner field.
    if (!g->Prot || g->Occupant != dead->Slot) continue;
    bool outside = gm_GetGebaeudeCategory(gm_GebTyp(g)) == CATEGORY_OUTSIDE;
    if (outside) {
      cm_RequestSetGebOwner(g->GebID, gm_StadtHerr, gm_StadtHerr);
    } else if (heir_is_town) {
      // Buildings with flag bit 0 set change hands but are not offered for sale, and their workers
      // stay.
      to_town(g, dead, !(g->Flags & 1));
    } else {
      cm_RequestSetGebOwner(g->GebID, heir->PlayerID, heir->PlayerID);
      ++to_heir;
    }
    got[n++] = g;
  }
  int32_t money = gm_GetPlayerCash(dead);
  if (!heir_is_town) {
    if (money > 0) cm_RequestMoveWare(heir->PlayerID, -1, gm_CurrentTown, money);
    int32_t w = gm_GetPlayerWealth(dead->Slot);
    // Wealth travels as an increment, so it adds to whatever the heir's record holds when the
    // command runs. The field calls return nonzero on failure, and then nothing is sent.
    if (w && cm_BeginFieldPatch(heir, heir->PlayerID) &&
        !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, Wealth), &w))
      cm_RequestAddFields();
    // An heir of kind 3, 8 or 9 changes kind only when at least one building reached him: to 5
    // after a dead person of kind 5, otherwise to 4.
    if (to_heir && (heir->Kind == 3 || heir->Kind == 8 || heir->Kind == 9)) {
      const uint8_t k = dead->Kind == 5 ? 5 : 4;
      if (cm_BeginFieldPatch(heir, heir->PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Kind), &k))
        cm_RequestSetFields();
    }
  }
  if (!sim_Svc.message) return n;
  // The static buffer is shared by all calls, so it must be emptied before add appends to it.
  static char text[4096];
  text[0] = 0;
  if (!human(heir)) {
    if (dead->Kind >= 5 && dead->Kind <= 7 && heir_is_town) {
      add(text, sizeof text, 6243, static_cast<int>(dead->Slot));
      for (const PlayerRecord& p : gm_Players)
        if (p.Slot != GM_NO_SLOT && human(&p) && &p != dead) sim_Svc.message(p.PlayerID, text, 0, nullptr);
    } else {
      add(text, sizeof text, 6244, static_cast<int>(dead->Slot));
      // Only the first human found with the dead person as spouse, parent or child is told; the
      // loop then ends.
      for (const PlayerRecord& p : gm_Players) {
        if (p.Slot == GM_NO_SLOT || !human(&p)) continue;
        bool linked = p.Spouse == dead->PlayerID || p.Father == dead->PlayerID || p.Mother == dead->PlayerID;
        for (int32_t c : p.Children) linked = linked || c == dead->PlayerID;
        if (linked) {
          sim_Svc.message(p.PlayerID, text, 0, nullptr);
          break;
        }
      }
    }
    return n;
  }
  add(text, sizeof text, 6240, static_cast<int>(dead->Slot));
  if (n) {
    add(text, sizeof text, 6241);
    list_buildings(text, sizeof text, got, n, true);
  }
  add(text, sizeof text, 6242, money);
  sim_Svc.message(heir->PlayerID, text, 0, nullptr);
  return n;
}

// Chooses the workshop to keep, collects the losses, hands them to the town, and replaces the
// person's belongings with starting money. The optional full reset then rewrites the person's own
// fields, and the text is composed last from the lists gathered earlier.
int gm_ExecBankrott(PlayerRecord* p, char* text, int text_size, bool full) {
  if (text && text_size > 0) text[0] = 0;
  if (!p || p->Slot == GM_NO_SLOT) {
    err_Message("gm_ExecBankrott(): no person");
    return 0;
  }
  GebaeudeInst* home = gm_GetResidence(p);
  GebaeudeInst* keep = nullptr;
  int32_t keep_value = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Owner != p->Slot || !is_workshop(gm_GebTyp(g))) continue;
    int32_t v = gm_GetGebaeudeValue(g, g->Zustand);
    // The first workshop is taken whatever its value; later ones must be worth strictly more, so a
    // tie keeps the earlier table entry.
    if (!keep || v > keep_value) {
      keep = g;
      keep_value = v;
    }
  }
  // The losses are collected completely before any request goes out, so a change of owner cannot
  // disturb the selection.
  GebaeudeInst* lost[GM_GEB_INST];
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g->Owner != p->Slot) continue;
    int t = gm_GebTyp(g);
    if ((is_workshop(t) && g != keep) || (t == 2 && g != home)) lost[n++] = g;
  }
  for (int i = 0; i < n; ++i) to_town(lost[i], nullptr, true);
  int32_t money = gm_GetPlayerCash(p);
  // The cash is read before the belongings are removed and credited to the town with source -1,
  // that is, without a payer. The starting money is requested after the removals, so it is not
  // among the objects taken away.
  if (money > 0) cm_RequestMoveWare(gm_StadtHerr, -1, gm_CurrentTown, money);
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    cm_RequestRemoveListEntry(p->PlayerID, -1, o->ObjID);
  int32_t restart = gm_ToTownCurrency(1500, gm_CurrentTown);
  cm_RequestMoveWare(p->PlayerID, -1, gm_CurrentTown, restart);
  if (full && cm_BeginFieldPatch(p, p->PlayerID)) {
    const uint8_t alive = 100, zero8[2] = {0, 0}, talents[5] = {};
    const uint16_t age = 16;
    const int32_t ap = 3, zero5[5] = {}, minus8[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, zero = 0;
    const int16_t round0 = 0;
    bool bad = cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Alive), &alive) ||
               cm_AddFieldSet(2, 1, offsetof(PlayerRecord, Age), &age) ||
               cm_AddFieldSet(4, 1, offsetof(PlayerRecord, APLeft), &ap) ||
               cm_AddFieldSet(4, 5, offsetof(PlayerRecord, Stats), zero5) ||
               cm_AddFieldSet(1, 2, offsetof(PlayerRecord, Piety), zero8);
    if (!bad) cm_RequestSetFields();
    if (cm_BeginFieldPatch(p, p->PlayerID)) {
      // The random part is drawn once here and sent as a finished value, so the receivers need not
      // draw it themselves.
      const float birth = 0, loss = 30 + 7 * sim_DriverSignedSquare(), max2[2] = {1000, 1000}, cross = 12;
      // Writes eight int32 values from Spouse onwards, and so depends on the order of the fields
      // that follow it in PlayerRecord.
      bad = cm_AddFieldSet(4, 8, offsetof(PlayerRecord, Spouse), minus8) ||
            cm_AddFieldSet(4, 1, offsetof(PlayerRecord, VitMod), &zero) ||
            cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Krankheiten), &zero) ||
            cm_AddFieldSet(2, 1, offsetof(PlayerRecord, DeathRound), &round0) ||
            cm_AddFieldSet(4, 1, offsetof(PlayerRecord, BirthProgress), &birth) ||
            cm_AddFieldSet(4, 1, offsetof(PlayerRecord, VitLoss), &loss) ||
            cm_AddFieldSet(4, 2, offsetof(PlayerRecord, VitMaxCross), max2) ||
            cm_AddFieldSet(4, 1, offsetof(PlayerRecord, VitCrossAge), &cross) ||
            cm_AddFieldSet(1, 5, offsetof(PlayerRecord, Talente), talents);
      if (!bad) cm_RequestSetFields();
    }
  }
  if (text && text_size > 0) {
    add(text, text_size, 6245, static_cast<int>(p->Slot), restart);
    if (keep) add_lit(text, text_size, "%1G$A", static_cast<const void*>(keep));
    if (home) add_lit(text, text_size, "%1G$A", static_cast<const void*>(home));
    if (n) {
      add(text, text_size, 6246);
      list_buildings(text, text_size, lost, n, false);
    }
  }
  return n;
}

// Compares the shortfall with wealth plus shortfall. Cash 100, amount -1100 and wealth 9000 give v
// = -1000, rest = 10000 and ratio 0.1: within the 0.2 limit for others, but above the 0.07 limit
// for humans. For a human, h is then 700, and seizing 350 or less means bankruptcy.
bool gm_CheckBankrott(PlayerRecord* p, int32_t amount) {
  if (!p || p->Slot == GM_NO_SLOT) return false;
  // Sums in 64 bits, because cash and amount together can exceed the int32 range.
  int64_t v = static_cast<int64_t>(gm_GetPlayerCash(p)) + amount;
  if (v > 0) return false;
  int64_t w = gm_GetPlayerWealth(p->Slot);
  int64_t rest = w - v;
  // Nothing left to set against the debt: beyond every limit.
  double ratio = rest > 0 ? static_cast<double>(-v) / static_cast<double>(rest) : 1e30;
  if (human(p)) {
    if (ratio <= 0.07) return false;
    int32_t h = rest > 0 ? static_cast<int32_t>(static_cast<double>(rest) * 0.07) : 0;
    // Without a seize service nothing counts as seized, so a human past the limit is bankrupt.
    int32_t seized = sim_Svc.seize ? sim_Svc.seize(p, h, 9862) : 0;
    return seized <= h / 2;
  }
  return ratio > 0.2;
}

int gm_CalcPlayerScores(int* count, ScoreRecord out[8]) {
  int n = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (n >= 8) break;
    if (p.Slot == GM_NO_SLOT || p.Kind < 5 || p.Kind > 7) continue;
    ScoreRecord& r = out[n++];
    memset(&r, 0, sizeof r);
    r.slot = p.Slot;
    int32_t w = gm_GetPlayerWealth(p.Slot);
    // At least 1, which keeps the wealth positive for the trend division below.
    r.wealth = w < 1 ? 1 : w;
    r.standing = p.Stand / 6.0f;
    int pay = 0, l1 = 0, l2 = 0;
    if (p.Amt && sim_Svc.office) sim_Svc.office(p.Amt, &pay, &l1);
    if (p.Zunft && sim_Svc.office) sim_Svc.office(p.Zunft, &pay, &l2);
    r.office = static_cast<float>(l1 + l2) / 13.0f;
    int64_t sym = 0;
    int others = 0;
    for (const PlayerRecord& o : gm_Players) {
      if (o.Slot == GM_NO_SLOT || &o == &p || o.Kind < 4 || o.Kind > 7) continue;
      int s = gm_GetSympathy(&p, &o);
      // A negative sympathy is left out of both sum and count, so it does not lower the average.
      if (s < 0) continue;
      sym += s;
      ++others;
    }
    r.reputation = others ? static_cast<float>(sym) / others / 100.0f : 0.0f;
    int t = 0;
    for (uint8_t v : p.Talente) t += v;
    r.talents = t / 1260.0f;
  }
  int32_t top = 1;
  for (int i = 0; i < n; ++i)
    if (out[i].wealth > top) top = out[i].wealth;
  // Needs the final top value, hence the second pass. The weights add up to 1: three times 0.15,
  // then 0.3 and 0.25. A sum of 0.5 with a top wealth of 500000 gives 25 points.
  for (int i = 0; i < n; ++i) {
    ScoreRecord& r = out[i];
    r.trend = static_cast<float>(r.wealth) / static_cast<float>(top);
    r.sum = (r.standing + r.office + r.reputation) * 0.15f + r.trend * 0.3f + r.talents * 0.25f;
    r.points = static_cast<int32_t>(static_cast<double>(r.sum) * top * 0.0001);
    char debug[256];
    snprintf(debug, sizeof debug,
             "player %i: sum:%f points:%i vermögen:%i vermoegen_trend:%f ansehen:%f talente:%f amt:%f", i,
             static_cast<double>(r.sum), r.points, r.wealth, static_cast<double>(r.trend),
             static_cast<double>(r.standing), static_cast<double>(r.talents), static_cast<double>(r.office));
    (void)debug;
  }
  if (count) *count = n;
  return n;
}
