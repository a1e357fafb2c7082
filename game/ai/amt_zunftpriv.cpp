// The Zunft masters' three privileges and the price survey of a trade's
// goods. A privilege runs where its user runs (the human player's machine,
// or the machine that drives a computer master): its draws come from the
// computer players' own generator, and everything it changes goes out as
// commands.
#include "amt_zunftpriv.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "amt.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "he_msgbox.h"
#include "io.h"
#include "txt.h"

namespace {

// Carries out the three privilege levels of the Zunft offices 30 to 33 and rates a workshop
// prototype's goods against their base prices. The check function decides whether a level may be
// used. The Exec functions test only the person and the request, so the matching Check call has to
// come first. Each Exec function validates, draws the outcome, posts its effects as cm_Request
// commands, charges the privilege through spend, and then tells the human players, with separate
// texts for the actor and the onlookers. The price survey is independent of the privileges and
// shares only the goods table with them.
enum { KIND_HUMAN = 6, KIND_REMOTE = 7, TEST_NONE = 255, SEAT_VACANT = 4, MAX_GROUP = 6 };
// Both arrays are indexed by level minus 1. These bits live in Flags456: check reads them and
// spend sets them.
constexpr uint32_t kUsed[3] = {0x4000000u, 0x8000000u, 0x10000000u};
constexpr int kPoints[3] = {3, 5, 8};

// The goods of each workshop prototype, in the places they are stored at;
// the last row is empty.
constexpr uint16_t kGoods[23][11] = {
    {41, 0, 0, 468, 341, 342, 0, 0, 0, 0, 0},       {42, 0, 0, 468, 341, 342, 344, 343, 0, 0, 0},
    {43, 0, 0, 468, 0, 341, 342, 344, 343, 345, 346}, {50, 469, 0, 0, 347, 348, 0, 0, 0, 0, 0},
    {51, 469, 0, 347, 348, 349, 350, 0, 0, 0, 0},   {52, 469, 0, 347, 348, 349, 350, 352, 351, 0, 0},
    {33, 471, 0, 0, 0, 365, 366, 0, 0, 0, 0},       {34, 471, 0, 0, 0, 365, 366, 367, 368, 0, 0},
    {35, 471, 0, 0, 0, 365, 366, 367, 368, 369, 370}, {23, 472, 0, 0, 371, 372, 0, 0, 0, 0, 0},
    {24, 472, 0, 0, 371, 372, 373, 375, 0, 0, 0},   {25, 472, 0, 0, 371, 372, 373, 375, 376, 374, 0},
    {47, 470, 0, 0, 353, 354, 0, 0, 0, 0, 0},       {48, 470, 0, 0, 353, 354, 355, 356, 0, 0, 0},
    {49, 470, 0, 0, 353, 354, 355, 356, 357, 358, 0}, {53, 0, 0, 0, 0, 473, 377, 378, 0, 0, 0},
    {54, 0, 0, 0, 473, 377, 378, 379, 380, 0, 0},   {55, 0, 0, 0, 473, 377, 378, 379, 380, 381, 382},
    {20, 474, 0, 0, 0, 359, 360, 0, 0, 0, 0},       {21, 474, 0, 0, 0, 359, 360, 361, 362, 0, 0},
    {22, 474, 0, 0, 0, 359, 360, 361, 362, 363, 364}, {31, 0, 0, 0, 0, 461, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// Counts the empty last row too, so a search has to stop at kRows - 1.
constexpr int kRows = static_cast<int>(sizeof kGoods / sizeof kGoods[0]);

// The goods of a prototype's row in table order; -1 when the prototype has
// no row (the empty last row is none).
int goods_of(int prot, int32_t* out) {
  // out needs room for 10 entries. Zero places are skipped, so the result is dense: prototype 41
  // yields 468, 341, 342 and returns 3.
  if (prot <= 0) return -1;
  for (int r = 0; r < kRows - 1; ++r) {
    if (kGoods[r][0] != prot) continue;
    int n = 0;
    for (int k = 1; k <= 10; ++k)
      if (kGoods[r][k]) out[n++] = kGoods[r][k];
    return n;
  }
  return -1;
}

bool used(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT; }
bool human(const PlayerRecord& q) { return q.Slot != GM_NO_SLOT && (q.Kind == KIND_HUMAN || q.Kind == KIND_REMOTE); }

// Turns an id into a usable record. Both -1 and a record whose slot is unoccupied give null, so
// callers need just one test.
PlayerRecord* person(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return used(p) ? p : nullptr;
}

// A fraction from 0 up to but not including 1, in steps of 1/65536.
float draw() { return static_cast<float>(ai_Random(0x10000)) / 65536.0f; }

int hall_type(int office) { return office == 30 ? 23 : office == 31 ? 24 : office == 32 ? 25 : office == 33 ? 26 : 0; }

// The level of the office's Zunft house that stands (0 none).
int hall_level(int office) {
  const int type = hall_type(office);
  if (!type || !lpGebaeudeINST) return 0;
  int best = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    // Skips empty entries, buildings with flag bit 0 set and buildings of another type.
    if (!g.Prot || (g.Flags & 1) || gm_GebTyp(&g) != type) continue;
    const GebaeudeProt* gp = gm_GebProt(g.Prot);
    if (gp && gp->Level > best) best = gp->Level;
  }
  return best;
}

// The order of the tests fixes the answer: a missing right (0) hides a used privilege (-1), which
// hides missing points (-2). Level 1 needs no house, while levels 2 and 3 need one of at least
// that level. At level 2, 4 action points give -2 and 5 give 1.
int check(PlayerRecord* p, int level) {
  if (!used(p) || p->Zunft < 30 || p->Zunft > 33) return 0;
  if (level > 1 && hall_level(p->Zunft) < level) return 0;
  if (p->Flags456 & kUsed[level - 1]) return -1;
  if (p->APLeft < kPoints[level - 1]) return -2;
  return 1;
}

// The used bit of the level and its action points, as commands.
void spend(PlayerRecord* p, int level) {
  // The command addresses the field by its byte offset and width in PlayerRecord, so Flags456 has
  // to stay 4 bytes wide.
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                         static_cast<int32_t>(kUsed[level - 1]), 0);
  cm_RequestAddActionPoints(p->PlayerID, -kPoints[level - 1]);
}

// The unrest and level-3 strength from a talent of the person.
int32_t strength(const PlayerRecord* p, int talent) {
  // A negative talent counts as 0, which always yields 12 (5 * 2.55, cut off). Talent 1 with a
  // draw of 0.5 gives (1.5 * 15 + 5) * 2.55 = 70.125, so 70.
  const float t = gm_GetPlayerTalent(p, talent);
  return static_cast<int32_t>(((draw() + 1.0f) * (t > 0.0f ? t : 0.0f) * 15.0f + 5.0f) * 2.55f);
}

// A box to every human player but those named; a human actor also gets the
// actor's own text.
void tell_others(const char* text, int32_t skip1, int32_t skip2, int flags) {
  // A caller with nobody further to leave out passes -1 as the second id.
  for (const PlayerRecord& q : gm_Players)
    if (human(q) && q.PlayerID != skip1 && q.PlayerID != skip2) he_MessageBox(q.PlayerID, -1, text, flags, 0, nullptr);
}
// The acting player (of this machine) reads the outcome at once in a modal
// box; without an interface to open it (a program with no display) the
// message waits among his others.
enum { MODAL_BIG = 0x10 };
void tell_actor(const PlayerRecord* p, const char* text, bool big = false) {
  // Narrower than human(): a KIND_REMOTE actor gets no box here, because the modal box opens on
  // this machine.
  if (p->Kind != KIND_HUMAN) return;
  if (he_BoxSvc.modal_box) he_BoxSvc.modal_box(text, big ? MODAL_BIG : 0);
  else he_MessageBox(p->PlayerID, -1, text, big ? HE_MB_BIG : 0, 0, nullptr);
}

}  // namespace

int amt_CheckZunftLevel1(PlayerRecord* p) { return check(p, 1); }
int amt_CheckZunftLevel2(PlayerRecord* p) { return check(p, 2); }
int amt_CheckZunftLevel3(PlayerRecord* p) { return check(p, 3); }

// Fills the survey from the key alone. With no goods, the key stays, everything else is zero and
// the answer is 0.
int am_CalcOrvekPrices(ZunftPriceSurvey* s) {
  if (!s) return 0;
  // The key and the goods are read before the whole survey is wiped, since the key is part of it.
  const int32_t key = s->key;
  int32_t goods[10];
  const int n = goods_of(key, goods);
  *s = ZunftPriceSurvey{};
  s->key = key;
  if (n <= 0) return 0;
  s->count = n;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    s->goods[i] = goods[i];
    // Both prices are cut to whole numbers before the division. A market price of 120 against a
    // base of 80 gives a ratio of 1.5.
    s->market[i] = static_cast<int32_t>(gm_GetMarketPrice(goods[i], gm_CurrentTown));
    s->base[i] = static_cast<int32_t>(eval_ObjektPreis2Credits(goods[i], 100));
    // A good without a base price cannot be rated against it.
    s->ratio[i] = s->base[i] > 0 ? static_cast<float>(s->market[i]) / static_cast<float>(s->base[i]) : 0.0f;
    sum += s->ratio[i];
    // highest and lowest start at index 0 from the wipe, and the strict comparisons keep the first
    // of equal ratios. A good without a base price takes part with ratio 0, so it can become the
    // lowest and pulls the average down.
    if (s->ratio[i] > s->ratio[s->highest]) s->highest = i;
    if (s->ratio[i] < s->ratio[s->lowest]) s->lowest = i;
  }
  s->average = sum / static_cast<float>(n);
  return 1;
}

// Shifts the market reference of up to two random goods of the group's trade, upwards for
// direction 1 and downwards for -1. The return value is 0 on each path; the goods drawn are handed
// back in first_good and second_good.
int amt_ExecZunftLevel1(PlayerRecord* p, ZunftLevel1Request* r) {
  if (!used(p) || !r || r->mode != 3 || (r->direction != 1 && r->direction != -1) || r->group < 1 || r->group > 7)
    return 0;
  // Cleared before the search, so a trade without goods leaves no stale goods in the request.
  r->first_good = r->second_good = 0;
  const int type = gm_GetBetriebTypeOfGroup(r->group);
  int best = 0, best_level = -1;
  for (int i = 0; type > 0 && lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || gm_GebTyp(&g) != type) continue;
    const GebaeudeProt* gp = gm_GebProt(g.Prot);
    // Starting from -1 lets a level 0 building count. Among equal levels the first one found
    // stays. What is kept is the prototype, because the goods table is keyed by it.
    if (gp && gp->Level > best_level) best = g.Prot, best_level = gp->Level;
  }
  int32_t goods[10];
  const int n = goods_of(best, goods);
  if (n <= 0) return 0;
  int32_t order[10];
  for (int i = 0; i < n; ++i) order[i] = i;
  // Shuffles the indices from the end, swapping each place with one at or below it. Taking the
  // first two afterwards gives two different places without drawing again.
  for (int i = n - 1; i > 0; --i) {
    const int k = ai_Random(i + 1);
    const int32_t t = order[i];
    order[i] = order[k];
    order[k] = t;
  }
  r->first_good = goods[order[0]];
  if (n > 1) r->second_good = goods[order[1]];
  const float t = gm_GetPlayerTalent(p, 2) > 0.0f ? gm_GetPlayerTalent(p, 2) : 0.0f;
  const float f = draw() + 1.0f;
  // Talent 0 gives 1.2 upwards and 0.8 downwards. Talent 1 with a draw of 0.5 (f = 1.5) gives 1.8
  // and 0.35.
  const float factor = r->direction > 0 ? f * t * 0.4f + 1.2f : 1.0f - (f * t * 0.3f + 0.2f);
  for (int32_t good : {r->first_good, r->second_good}) {
    if (!good) continue;
    const MarktWare* w = gm_FindMarketGood(gm_CurrentTown, good);
    if (!w) continue;
    // Works on a copy, so the market entry itself is not touched here and the change travels in
    // the command. A Stock of 100 with factor 1.8 asks for a Reference of 180.
    MarktWare e = *w;
    e.Reference = e.Stock * factor;
    e.Price = gm_GetMarketPriceByProt(gm_CurrentTown, good);
    cm_RequestAddMarketGood(&e, gm_CurrentTown);
  }
  // Charged even when neither good was found in the town's market.
  spend(p, 1);
  char first[HE_MSG_BUFFER], text[HE_MSG_BUFFER];
  // One of three opening lines is drawn and then set into the main text as its first argument. A
  // good's name is text 2151 + 2 * good, so good 341 uses text 2833.
  io_TextToBuffer(first, (r->direction > 0 ? 4722 : 4726) + ai_Random(3), txt_Get(4708 + r->group));
  io_TextToBuffer(text, r->direction > 0 ? 4721 : 4725, static_cast<const char*>(first),
                  txt_Get(2151 + 2 * r->first_good), r->second_good ? txt_Get(2151 + 2 * r->second_good) : "");
  tell_others(text, p->PlayerID, -1, HE_MB_BIG);
  tell_actor(p, text, true);
  return 0;
}

// Turns the workers of another person's building against its occupant. A vacant building or the
// actor's own is refused before anything is posted.
int amt_ExecZunftLevel2(PlayerRecord* p, ZunftLevel2Request* r) {
  if (!used(p) || !r || r->mode != 2 || r->money < 0) return 0;
  GebaeudeInst* g = gm_GetGebaeudeById(r->building);
  if (!g || !g->Prot || g->Occupant == GM_NO_SLOT || g->Occupant == p->Slot) return 0;
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  if (!used(occ)) return 0;
  // Drawn once, so each worker's opinion falls by the same amount.
  const int32_t v = strength(p, 4);
  // One group: who cannot pay stirs nobody up and keeps the privilege.
  cm_RequestGroupBegin("zunft_aufruhr");
  cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, r->money);
  const gm_Handle home = gm_GebHandle(g);
  int n = 0;
  for (const PlayerRecord& w : gm_Players)
    if (w.Slot != GM_NO_SLOT && w.Arbeitsplatz == home && w.Slot != occ->Slot) {
      cm_RequestChangeOpinion(occ->PlayerID, w.PlayerID, -v, 1);
      // The count has to be complete before the second loop can divide by it. Money of 100 among 3
      // workers gives 100 / 3 + 32 = 65 each.
      ++n;
    }
  // What the workers are given to stir them up.
  for (const PlayerRecord& w : gm_Players)
    if (n > 0 && w.Slot != GM_NO_SLOT && w.Arbeitsplatz == home && w.Slot != occ->Slot)
      cm_RequestMoveWare(w.PlayerID, -1, gm_CurrentTown, r->money / n + 32);
  // Stands inside the group, so the used bit and the points hang on the payment as well.
  spend(p, 2);
  cm_RequestGroupEnd("zunft_aufruhr");
  char name[IO_NAME_SIZE], text[HE_MSG_BUFFER];
  io_PlayerName(occ->Slot, 0, 1, name);
  if (human(*occ)) {
    io_TextToBuffer(text, 4735, static_cast<const void*>(g));
    // The occupant's own message carries the building's id for the jump. The general message below
    // therefore leaves him out.
    he_MessageBoxQuickjump(occ->PlayerID, -1, text, 0, 0, g->GebID, -1, nullptr, nullptr);
  }
  io_TextToBuffer(text, 4734, static_cast<const char*>(name), static_cast<const void*>(g));
  tell_others(text, p->PlayerID, occ->PlayerID, 0);
  io_TextToBuffer(text, 4733, static_cast<const char*>(name), static_cast<const void*>(g));
  tell_actor(p, text);
  return 1;
}

// Office 30 tries to empty one council seat, office 32 works on a group's opinion of the actor,
// and offices 31 and 33 set a group's members against each other. The answer is 0 for a refused
// request, which costs nothing, 1 for success and -1 for a failed attempt.
int amt_ExecZunftLevel3(PlayerRecord* p, ZunftLevel3Request* r) {
  if (!used(p) || !r) return 0;
  char text[HE_MSG_BUFFER], name[IO_NAME_SIZE];
  if (p->Zunft == 30) {
    if (r->mode != 1) return 0;
    PlayerRecord* v = person(r->target);
    OfficeSlot seat{};
    if (!v || v == p || !v->Amt || v->Amt >= AMT_COUNCIL || !amt_GetOfficeOf(v, nullptr, &seat)) return 0;
    // Succeeds in about 70 of 100 attempts. The privilege is charged either way.
    const bool ok = draw() > 0.3f;
    if (ok) amt_RequestAmt(seat.index, nullptr, nullptr, SEAT_VACANT, TEST_NONE);
    spend(p, 3);
    io_PlayerName(v->Slot, 0, 1, name);
    if (human(*v)) {
      io_TextToBuffer(text, ok ? 4768 : 4769, static_cast<const char*>(name));
      he_MessageBox(v->PlayerID, -1, text, 0, 0, nullptr);
    }
    io_TextToBuffer(text, ok ? 4766 : 4767, static_cast<const char*>(name));
    tell_others(text, p->PlayerID, v->PlayerID, 0);
    io_TextToBuffer(text, ok ? 4764 : 4765, static_cast<const char*>(name));
    tell_actor(p, text);
    return ok ? 1 : -1;
  }
  if (p->Zunft < 31 || p->Zunft > 33 || r->mode != 4 || r->target < 1 || r->target > MAX_GROUP) return 0;
  OfficeSlot seats[MAX_GROUP];
  const int n = amt_ListSlotsByGroup(r->target, MAX_GROUP, seats);
  const bool ok = draw() > 0.3f;
  PlayerRecord* holders[MAX_GROUP];
  int m = 0;
  for (int i = 0; i < n && i < MAX_GROUP; ++i) {
    // Vacant seats and the actor's own seat drop out, so m may be smaller than n.
    PlayerRecord* h = person(seats[i].holder);
    if (h && h != p) holders[m++] = h;
  }
  if (ok) {
    const int32_t v = strength(p, 4);
    if (p->Zunft == 32) {
      for (int i = 0; i < m; ++i) cm_RequestChangeOpinion(p->PlayerID, holders[i]->PlayerID, v, 1);
    } else {
      // Visits each pair once and posts both directions. Four different holders make 6 pairs and
      // 12 commands.
      for (int i = 0; i < m; ++i)
        for (int k = i + 1; k < m; ++k)
          if (holders[i] != holders[k]) {
            cm_RequestChangeOpinion(holders[i]->PlayerID, holders[k]->PlayerID, -v, 1);
            cm_RequestChangeOpinion(holders[k]->PlayerID, holders[i]->PlayerID, -v, 1);
          }
    }
  }
  spend(p, 3);
  const char* group = txt_Get(4735 + r->target);
  if (p->Zunft == 32) {
    io_TextToBuffer(text, ok ? 4758 : 4759, group);
    tell_others(text, p->PlayerID, -1, 0);
    io_TextToBuffer(text, ok ? 4756 : 4757, group);
    tell_actor(p, text);
  } else {
    io_TextToBuffer(text, ok ? 4750 : 4751, group);
    for (int i = 0; i < m; ++i)
      if (human(*holders[i])) he_MessageBox(holders[i]->PlayerID, -1, text, 0, 0, nullptr);
    io_TextToBuffer(text, ok ? 4748 : 4749, group);
    for (const PlayerRecord& q : gm_Players) {
      // Holders have already had their own text, so they are left out here and nobody gets two
      // boxes.
      bool member = false;
      for (int i = 0; i < m; ++i) member = member || holders[i]->PlayerID == q.PlayerID;
      if (human(q) && !member && q.PlayerID != p->PlayerID) he_MessageBox(q.PlayerID, -1, text, 0, 0, nullptr);
    }
    io_TextToBuffer(text, ok ? 4746 : 4747, group);
    tell_actor(p, text);
  }
  return ok ? 1 : -1;
}
