// The privilege dialogs on the user's household and offices, and the
// miracle: divorce, change of profession, counter-espionage, swapped seats,
// expelled workers, conversion and the miracles. Each has the player's
// dialog and the direct path of a computer player; costs and effects go out
// as one command group after the checks, chances come from this machine's
// generator and only their outcome travels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "am.h"
#include "amt.h"
#include "cm.h"
#include "cm_he.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_landkarte.h"
#include "ob_parchment.h"
#include "ob_priv.h"
#include "ob_priv_rules.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "tb.h"

namespace {
// Works out the privileges that touch the user's own household and offices, and the random
// miracles. Most entry points have two paths: a player sees a parchment that returns until it is
// declined or the points and cash suffice, while a computer player is checked once and acts
// silently. Costs and effects are then posted as commands, for the most part inside one named
// group. The small helpers at the top look up persons, send field patches and deliver messages for
// the rest. Random draws are made here, so what is posted is their outcome and not the draw
// itself.
constexpr int KIND_HUMAN = 6, KIND_REMOTE = 7;
constexpr int TXT_USED = 6377;
constexpr int TXT_DIVORCE_ASK = 6552, TXT_DIVORCE_DONE = 6553, TXT_TITLE_M = 272, TXT_TITLE_F = 279;
constexpr int TXT_PROF_TITLE = 6463, TXT_PROF_ASK = 6464, TXT_PROF_CAPTION = 6466, TXT_MASTER_RUNS = 4569,
              TXT_PROF_M = 294, TXT_PROF_F = 370, TXT_GROUP = 447;
constexpr int TXT_SPY_ASK = 6592, TXT_SPY_HEAD = 6593, TXT_SPY_FOUND = 6594, TXT_SPY_NONE = 6595;
constexpr int TXT_SWAP_ASK = 6610, TXT_SWAP_DONE = 6611, TXT_SWAP_NONE = 6612;
constexpr int TXT_EXPEL_TITLE = 6629, TXT_EXPEL_ASK = 6630, TXT_EXPEL_DONE = 6631, TXT_EXPEL_TOLD = 6632;
constexpr int TXT_CONVERT_ASK = 6634, TXT_CONVERT_DONE = 6635;
constexpr int TXT_MIRACLE_ASK = 6655, TXT_MIRACLE = 6656, TXT_MIRACLE_GIFT = 6657, TXT_MIRACLE_HEAL = 6658,
              TXT_MIRACLE_HEALED = 6659, TXT_MIRACLE_NOT = 6660, TXT_MIRACLE_DECAY = 6661,
              TXT_MIRACLE_FALL = 6662, TXT_MIRACLE_TALENT = 6663, TXT_MIRACLE_ALMS = 6664, TXT_TALENT = 4819;
constexpr int DIVORCE_POINTS = 8, PROF_POINTS = 4, PROF_NEW_GROUP_POINTS = 8, SPY_POINTS = 4, SWAP_POINTS = 6,
              EXPEL_POINTS = 5, CONVERT_POINTS = 6, MIRACLE_POINTS = 4;
constexpr int PROF_GROUPS = 12, PROF_ICON = 1350, FAITH_TALENT = 4, PERSON_SLOTS = 768;
// The bit in the office holder's flags that records a used expulsion; it is tested on both paths
// of ob_PrivArbeiterAusweisen before anything is posted.
constexpr uint32_t F_EXPELLED = 0x80;
constexpr int k_flags = offsetof(PlayerRecord, Flags456);
// Field patches name a field by its offset in the record. The size given with each patch has to
// match the field: 4 bytes for Spouse and VitMod, 2 for Family, 1 for Faith and Zustand.
constexpr int k_spouse = offsetof(PlayerRecord, Spouse), k_family = offsetof(PlayerRecord, Family),
              k_faith = offsetof(PlayerRecord, Faith), k_vitmod = offsetof(PlayerRecord, VitMod),
              k_zustand = offsetof(GebaeudeInst, Zustand);

// Gives a person only if the id is set, the record is in use and the person lives. Callers can
// therefore treat null as the single sign of an unusable target.
PlayerRecord* by_id(int32_t id) {
  PlayerRecord* q = id == -1 ? nullptr : gm_GetPlayerById(id);
  return q && q->Slot != GM_NO_SLOT && q->Alive ? q : nullptr;
}
// Accepts negative and too large slots and answers null, so search results that still hold -1 can
// be passed in directly. Unlike by_id it does not ask whether the person lives.
PlayerRecord* by_slot(int s) {
  if (s < 0 || s >= GM_PLAYERS) return nullptr;
  PlayerRecord* q = &gm_Players[s];
  return q->Slot == GM_NO_SLOT ? nullptr : q;
}
PlayerRecord* office_holder(PlayerRecord* p, const PrivRequest* r) {
  return r->mode == PRV_USE_VICTIM && r->victim ? r->victim : p;
}
// Counts remote players as well as the local human. Paths that need a dialog on this machine for
// the human alone compare Kind themselves.
bool player_kind(const PlayerRecord* p) { return p && (p->Kind == KIND_HUMAN || p->Kind == KIND_REMOTE); }
int slot(const PlayerRecord* p) { return static_cast<int>(p->Slot); }

void no_redraw() {}
// Shows the text on a parchment form. Callers take 0 as declined and any other result as accepted.
int offer(const char* form, const char* text, const char* who) {
  const ObParchment pr{form, 1, text, 0, -1, no_redraw, who, 0, 0, nullptr};
  return ob_ShowParchment(&pr);
}
void message(const char* text) { sv_MessageBox(reinterpret_cast<intptr_t>(text), 0); }
// Writes from the terminator of the present text onward and passes on only the room that is left.
// A buffer already filled up is left alone.
void append(char* buf, size_t size, int text) {
  const size_t n = strlen(buf);
  if (n < size) io_TextToBufferN(buf + n, size - n, static_cast<TextId>(text));
}
// Other persons are skipped silently, so callers may pass an occupant or a spouse without checking
// the kind.
void tell(const PlayerRecord* to, const char* text) {
  if (player_kind(to)) he_MessageBox(to->PlayerID, -1, text, 0, he_MessageIcon, "_NACHRICHTEN_HS_20");
}
void tell_all(const char* text) {
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && player_kind(&q)) tell(&q, text);
}
// The patch is sent only when both steps of building it succeed; the add step reports success with
// 0.
void set_i32_field(const PlayerRecord* p, int offset, int32_t v) {
  if (cm_BeginFieldPatch(nullptr, p->PlayerID) && !cm_AddFieldSet(4, 1, offset, &v)) cm_RequestSetFields();
}
// Gives back the request's number, which the dialog path can hand to ob_PrivAwait.
int set_mark(const PlayerRecord* holder, uint32_t bit) {
  return cm_RequestSetFieldBits(holder->PlayerID, k_flags, 4, static_cast<int32_t>(bit), 0);
}
int32_t cash(const PlayerRecord* p) { return gm_GetPlayerWealth(p->Slot); }
}  // namespace

// ------------------------------------------------------------ divorce
int32_t ob_PrivDivorcePrice(int32_t wealth) { return ob_PrivPercentOf(wealth, 8); }

// Ends the marriage on both records and pays the spouse a share of the wealth. A player is asked
// by parchment, waits for the payment and sees a confirmation; the computer path posts the same
// commands and returns. Without a living spouse neither path posts anything: the player's returns
// 2 and the direct one 34.
int ob_PrivScheidung(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  PlayerRecord* spouse = by_id(p->Spouse);
  const int town = gm_CurrentTown;
  const int32_t wealth = gm_GetPlayerWealth(p->Slot);
  const int32_t price = gm_FromTownCurrency(ob_PrivDivorcePrice(wealth), town);
  if (player_kind(p)) {
    if (!spouse) return 2;
    char text[1024];
    const int title = (p->Sex ? TXT_TITLE_F : TXT_TITLE_M) + p->Stand;
    // The amount shown is the 8 % paid and the 4 % the court keeps on top.
    const int32_t shown =
        gm_FromTownCurrency(ob_PrivPercentOf(wealth, 8) + ob_PrivPercentOf(wealth, 4), town);
    // Language 2 needs the spouse's name ahead of the points and the amount, so the arguments come
    // in another order.
    if (io_Language == 2)
      io_TextToBuffer(text, TXT_DIVORCE_ASK, title, slot(spouse), DIVORCE_POINTS, shown, slot(spouse));
    else io_TextToBuffer(text, TXT_DIVORCE_ASK, title, DIVORCE_POINTS, shown, slot(spouse), slot(spouse));
    // Accepting without enough points or cash brings the parchment back. The loop ends with a
    // refusal, which returns 2, or with both checks passed.
    for (;;) {
      if (!offer("privillegien\\scheidung", text, "ob_PrivScheidung()")) return 2;
      if (sv_CheckActionPoints(p, DIVORCE_POINTS) && sv_CheckCash(p, price, town)) break;
    }
    const uint16_t no_family = 0xFFFF;
    const int32_t none = -1;
    cm_RequestGroupBegin("scheidung");
    cm_RequestAddActionPoints(p->PlayerID, -DIVORCE_POINTS);
    set_i32_field(p, k_spouse, -1);
    int last = -1;
    // The spouse loses the partner and the family in one patch, while the user's own record,
    // patched above, loses only the partner. Both sides must be cleared, or one would still point
    // to the other.
    if (cm_BeginFieldPatch(nullptr, spouse->PlayerID) && !cm_AddFieldSet(4, 1, k_spouse, &none) &&
        !cm_AddFieldSet(2, 1, k_family, &no_family))
      cm_RequestSetFields();
    // The first person receives and the second pays. A price of 0 sends no transfer at all.
    if (price > 0) last = cm_RequestMoveWare(spouse->PlayerID, p->PlayerID, town, price);
    cm_RequestGroupEnd("scheidung");
    ob_PrivAwait(last, OB_PRV_WAIT_MS);
    io_TextToBuffer(text, TXT_DIVORCE_DONE, slot(spouse));
    message(text);
    return 129;
  }
  // The direct path asks 12 % of the wealth in cash but pays 8 %.
  if (!spouse || p->APLeft <= DIVORCE_POINTS - 1 ||
      static_cast<double>(cash(p)) < 0.12 * static_cast<double>(wealth))
    return 34;
  const uint16_t no_family = 0xFFFF;
  const int32_t none = -1;
  cm_RequestGroupBegin("scheidung");
  cm_RequestAddActionPoints(p->PlayerID, -DIVORCE_POINTS);
  set_i32_field(p, k_spouse, -1);
  if (cm_BeginFieldPatch(nullptr, spouse->PlayerID) && !cm_AddFieldSet(4, 1, k_spouse, &none) &&
      !cm_AddFieldSet(2, 1, k_family, &no_family))
    cm_RequestSetFields();
  if (price > 0) cm_RequestMoveWare(spouse->PlayerID, p->PlayerID, town, price);
  cm_RequestGroupEnd("scheidung");
  return 17;
}

// -------------------------------------------------- change profession
namespace {
// Looks for a master examination action of this person that is still active; a negative state
// marks a finished one. The search keeps its own position between calls, so no second search of
// this kind may run inside the loop.
bool master_exam_runs(const PlayerRecord* p) {
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_MEISTER_BESTANDEN)); h; h = he_fn_Handlung())
    if (h->OwnerId == p->PlayerID && h->State >= 0) return true;
  return false;
}
void profession_loop() {}
}  // namespace

// The points a change into the group costs and the code it leads to: the
// own code in the group, or its first code at the double price.
int ob_PrivProfessionCost(const PlayerRecord* p, int group, int* code) {
  // A code above 0 means the person already has a rank in this group, which makes the change
  // cheaper and leads back to that rank.
  const int own = gm_GetPlayerCodeInGroup(p->Slot, group);
  if (own > 0) {
    *code = own;
    return PROF_POINTS;
  }
  *code = gm_GetRankCode(group, 1);
  return PROF_NEW_GROUP_POINTS;
}

// Shows the twelve profession groups as a grid of buttons and posts the change after a question.
// There is no direct path: any kind but the local human returns 0 at once.
int ob_PrivBerufWechseln(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r || p->Kind != KIND_HUMAN) return 0;
  const int form = d2_LoadForm(0, 0, "privillegien\\berufwechseln");
  if (form <= 0) {
    err_Message("ob_PrivBerufWechseln(): the form \"privillegien\\berufwechseln\" cannot be loaded");
    return 0;
  }
  // The opening event with 0 is matched by the one with 1 at the end. It is raised only after the
  // form has loaded, so the early returns above need no closing event.
  FTOnEvent(9, nullptr, 0, 0);
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_PROF_TITLE);
  const int win = d2_GetFormWindow(form, 1);
  int buttons[PROF_GROUPS];
  // 64 pixels are set aside for the button's own width. With the fallback of 600, w is 536 and the
  // columns start at 89, 267 and 445; the rows start at 32, 139, 246 and 353.
  const int w = (win >= 0 ? d2_Windows[win].width : 600) - 64;
  for (int g = 0; g < PROF_GROUPS; g++) {
    const int col = g % 3, row = g / 3;
    const int x = (w / 3) * col + w / 6, y = 32 + 107 * row;
    buttons[g] = d2_AddObject(x, y, PROF_ICON + g, win);
    if (buttons[g] < 0) continue;
    d2_Object& o = d2_Objects[buttons[g]];
    o.button = 1;
    o.hoverable = 1;
    o.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
    o.value = 69;
    // Groups are numbered from 1 and the buttons from 0, hence the added one here and in the cost
    // call further down.
    const int own = gm_GetPlayerCodeInGroup(p->Slot, g + 1);
    char caption[256];
    // A group the person already knows shows the rank and the profession's name for the person's
    // sex; an unknown one shows only the group's name.
    if (own > 0)
      io_TextToBuffer(caption, TXT_PROF_CAPTION, gm_GetRankInGroup(own), (p->Sex ? TXT_PROF_F : TXT_PROF_M) + own);
    else io_TextToBuffer(caption, TXT_GROUP + g);
    ob_TextCentered(caption, x + 32, y + 70, 164, 68);
    // The button of the present profession is disabled, since choosing it would change nothing.
    if (own > 0 && own == p->Beruf) d2_EnableObject(buttons[g], 0);
  }
  int result = 0;
  while (MASTER(profession_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int g = 0; g < PROF_GROUPS; g++) {
      if (buttons[g] < 0 || d2_HoverObject != buttons[g]) continue;
      char text[512];
      // A running master examination blocks the change. This is tested before the form is
      // disabled, so the break may skip the line that enables it again.
      if (master_exam_runs(p)) {
        io_TextToBuffer(text, TXT_MASTER_RUNS, slot(p), (p->Sex ? TXT_PROF_F : TXT_PROF_M) + p->Beruf);
        message(text);
        break;
      }
      // The form stays disabled while the question is open, so its buttons do not take the
      // answer's click.
      d2_EnableForm(form, 0);
      int code = 0;
      const int points = ob_PrivProfessionCost(p, g + 1, &code);
      // The code is checked before the points, so a group that leads to no profession or to the
      // present one ends without a points check.
      if (code > 0 && code != p->Beruf && sv_CheckActionPoints(p, points)) {
        io_TextToBuffer(text, TXT_PROF_ASK, points, (p->Sex ? TXT_PROF_F : TXT_PROF_M) + code);
        if (sv_QuestionBox(reinterpret_cast<intptr_t>(text), 0) == 1) {
          cm_RequestGroupBegin("beruf");
          cm_RequestSetBeruf(p->PlayerID, code);
          cm_RequestAddActionPoints(p->PlayerID, -points);
          cm_RequestGroupEnd("beruf");
          result = 16;
          sv_MasterLeave = 1;
        }
      }
      d2_EnableForm(form, 1);
      break;
    }
  }
  d2_CloseForm(form);
  FTOnEvent(9, nullptr, 1, 0);
  return result;
}

// -------------------------------------------------- counter-espionage
namespace {
// Every spy set on the user ends now and is answered by a spy of the user
// on its owner; the owners' slots go to out (at most n), the count back.
int turn_spies(PlayerRecord* p, int state_for_old, int* out, int n) {
  int found = 0;
  // The highest used index is bounded to the pool, so the loop stays inside Handlungen whatever
  // that value is.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    Handlung& h = Handlungen[i];
    // Only active espionage counts, and the word at offset 24 of its data must name the user as
    // the person spied on.
    if (h.Typ != HE_SPIONAGE || h.State < 0 || he_GetI32(h.Data, 24) != p->PlayerID) continue;
    PlayerRecord* owner = by_id(h.OwnerId);
    uint8_t data[160];
    memcpy(data, h.Data, sizeof data);
    // The old action keeps its data except for the time at offset 28, which becomes the present
    // moment and so makes it due now.
    memcpy(data + 28, &gm_Now, sizeof gm_Now);
    // A negative argument keeps the action's own state. The player's path passes 0 and the direct
    // path -1.
    cm_RequestSetHEData(state_for_old < 0 ? h.State : state_for_old, h.Id, data);
    if (owner) {
      HandlungRequest a;
      memset(&a, 0, sizeof a);
      a.Typ = HE_SPIONAGE;
      a.Owner = p->PlayerID;
      a.Target = p->PlayerID;
      a.Start = gm_Now;
      a.Flags = 2;
      he_SetI32(a.Daten, 0, -1);
      // The same offset that named the user in the old action now names its owner, which turns the
      // direction round.
      he_SetI32(a.Daten, 24, owner->PlayerID);
      cm_RequestCreateHE(&a);
      if (found < n) out[found] = slot(owner);
    }
    found++;
  }
  return found;
}
}  // namespace

int ob_PrivGegenspionage(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  int owners[32];
  if (player_kind(p)) {
    char text[2048];
    io_TextToBuffer(text, TXT_SPY_ASK, SPY_POINTS);
    for (;;) {
      if (!offer("privillegien\\gegenspionage", text, "ob_PrivGegenspionage()")) return 2;
      if (sv_CheckActionPoints(p, SPY_POINTS)) break;
    }
    cm_RequestGroupBegin("gegenspionage");
    cm_RequestAddActionPoints(p->PlayerID, -SPY_POINTS);
    const int n = turn_spies(p, 0, owners, 32);
    cm_RequestGroupEnd("gegenspionage");
    io_TextToBuffer(text, TXT_SPY_HEAD);
    // The count can exceed the array, because turn_spies goes on counting after the array is full;
    // the second bound keeps the reading within its 32 entries.
    for (int i = 0; i < n && i < 32; i++) {
      const size_t at = strlen(text);
      io_TextToBufferN(text + at, sizeof text - at, static_cast<TextId>(TXT_SPY_FOUND), owners[i]);
    }
    if (n == 0) append(text, sizeof text, TXT_SPY_NONE);
    message(text);
    return 2;
  }
  if (p->APLeft < SPY_POINTS) return OB_PRV_REFUSED;
  cm_RequestGroupBegin("gegenspionage");
  cm_RequestAddActionPoints(p->PlayerID, -SPY_POINTS);
  const int n = turn_spies(p, -1, owners, 32);
  cm_RequestGroupEnd("gegenspionage");
  // The points are spent even if no spy was found; the bit for 16 is added only when there was at
  // least one.
  return n > 0 ? 18 : 2;
}

// --------------------------------------------------------- swap seats
// The pair of offices the holder of type 15, 21 or 27 may swap: lower and
// upper type; false for another office.
bool ob_PrivSwapPair(int office, int* lower, int* upper) {
  switch (office) {
    case 15: *lower = 13, *upper = 14; return true;
    case 21: *lower = 19, *upper = 20; return true;
    case 27: *lower = 25, *upper = 26; return true;
    default: return false;
  }
}

namespace {
// Takes the living holder with the lowest place in gm_Players, so the result is the same on each
// call as long as the records do not change.
PlayerRecord* first_holder(int type) {
  for (PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Alive && q.Amt == type) return &q;
  return nullptr;
}
}  // namespace

int ob_PrivSesselVertauschen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  int lower, upper;
  // The office that gives the right is the victim's in mode 4, yet the points are checked on the
  // user.
  if (!ob_PrivSwapPair(office_holder(p, r)->Amt, &lower, &upper)) return OB_PRV_REFUSED;
  PlayerRecord *lo = first_holder(lower), *hi = first_holder(upper);
  if (player_kind(p)) {
    char text[1024];
    // A swap needs a person in both offices. The player is told so and gets 0; the direct path
    // answers with a refusal.
    if (!lo || !hi) {
      io_TextToBuffer(text, "$Z%s", TXT_SWAP_NONE);
      message(text);
      return 0;
    }
    io_TextToBuffer(text, TXT_SWAP_ASK, SWAP_POINTS, slot(hi), slot(lo));
    for (;;) {
      if (!offer("privillegien\\sessel_vertauschen", text, "ob_PrivSesselVertauschen()")) return 0;
      if (sv_CheckActionPoints(p, SWAP_POINTS)) break;
    }
    // The player's path waits for the command's fate, because the message depends on it: the swap
    // may still fail after it was posted.
    const int s = ob_PrivAwait(amt_RequestSwapOffices(p, hi, lo), OB_PRV_WAIT_MS);
    if (s != CM_FAILED) io_TextToBuffer(text, TXT_SWAP_DONE, slot(hi), slot(lo));
    else io_TextToBuffer(text, "$Z%s", TXT_SWAP_NONE);
    message(text);
    return 1;
  }
  if (p->APLeft < SWAP_POINTS || !lo || !hi) return OB_PRV_REFUSED;
  return amt_RequestSwapOffices(p, hi, lo) >= 0 ? 16 : OB_PRV_REFUSED;
}

// ------------------------------------------------------ expel workers
namespace {
PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? by_slot(g->Occupant) : nullptr; }

// The first worker of the building from a local draw on, cycling once
// through every person slot.
PlayerRecord* worker_of(const GebaeudeInst* g) {
  // A random start spreads the choice over the workers. With 768 slots and a start of 766 the
  // order is 766, 767, 0, 1 and so on, so no slot is looked at twice.
  const int start = LocalRandomInt(PERSON_SLOTS);
  const int index = static_cast<int>(g - lpGebaeudeINST);
  for (int i = 0; i < PERSON_SLOTS && i < GM_PLAYERS; i++) {
    PlayerRecord* q = by_slot((start + i) % (PERSON_SLOTS < GM_PLAYERS ? PERSON_SLOTS : GM_PLAYERS));
    // Arbeitsplatz holds the building's index plus one: a worker of the building at index 4
    // carries 5.
    if (q && q->Kind == 0 && q->Alive && static_cast<int>(q->Arbeitsplatz) == index + 1) return q;
  }
  return nullptr;
}

// Tells the building's occupant if that is a player, then releases the worker. With settle set,
// the worker's estate goes to the town's lord first, while the worker is still in place.
void expel(PlayerRecord* p, GebaeudeInst* g, PlayerRecord* worker, bool settle) {
  PlayerRecord* occupant = occupant_of(g);
  if (occupant && player_kind(occupant)) {
    char text[512];
    io_TextToBuffer(text, TXT_EXPEL_TOLD, slot(p), g, slot(worker));
    tell(occupant, text);
  }
  if (settle) {
    PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
    if (town) gm_ExecErbschaft(worker, town);
  }
  cm_RequestReleaseChr(worker->PlayerID, 1);
}
}  // namespace

int ob_PrivArbeiterAusweisen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  PlayerRecord* holder = office_holder(p, r);
  char text[1024];
  // The local human chooses a building on the map and the worker is drawn from it. The direct path
  // gets both from the request: target is the worker and target2 the building.
  if (p->Kind == KIND_HUMAN) {
    if (holder->Flags456 & F_EXPELLED) {
      io_TextToBuffer(text, TXT_USED);
      message(text);
      return 0;
    }
    PersonFilter f;
    memset(&f, 0, sizeof f);
    f.Conditions = 0x410;
    f.TypeMask = 0x007C43A0;
    f.OccupantMode = 6;
    // As the filter was zeroed, its exclusion list must be filled with 0xFFFF, or slot 0 would be
    // excluded.
    for (uint16_t& e : f.Excluded) e = 0xFFFF;
    GebaeudeInst* g = ob_ChooseOnLandkarte(OB_LK_BUILDING, &f, TXT_EXPEL_TITLE, nullptr, 0);
    PlayerRecord* occupant = occupant_of(g);
    // Leaving the map without a choice, or picking a building without an occupant, ends here
    // before any cost.
    if (!g || !occupant) return 0;
    if (io_Language == 2) io_TextToBuffer(text, TXT_EXPEL_ASK, EXPEL_POINTS, g, slot(occupant));
    else io_TextToBuffer(text, TXT_EXPEL_ASK, EXPEL_POINTS, slot(occupant), g);
    for (;;) {
      if (!offer("privillegien\\arbeiter_ausweisen", text, "ob_PrivArbeiterAusweisen()")) return 0;
      if (sv_CheckActionPoints(p, EXPEL_POINTS)) break;
    }
    cm_RequestGroupBegin("ausweisen");
    cm_RequestAddActionPoints(p->PlayerID, -EXPEL_POINTS);
    const int mark = set_mark(holder, F_EXPELLED);
    PlayerRecord* worker = worker_of(g);
    if (worker) expel(p, g, worker, true);
    cm_RequestGroupEnd("ausweisen");
    ob_PrivAwait(mark, OB_PRV_WAIT_MS);
    io_TextToBuffer(text, TXT_EXPEL_DONE);
    message(text);
    return 129;
  }
  if (holder->Flags456 & F_EXPELLED) return 0;
  if (p->APLeft < EXPEL_POINTS) return 0;
  PlayerRecord* worker = by_id(r->target);
  GebaeudeInst* g = r->target2 == -1 ? nullptr : gm_FindFirstGebaeude(1, GM_GK_ID, r->target2);
  if (!worker || !g) return OB_PRV_NOT_FITTING;
  cm_RequestGroupBegin("ausweisen");
  cm_RequestAddActionPoints(p->PlayerID, -EXPEL_POINTS);
  set_mark(holder, F_EXPELLED);
  // The direct path does not settle the worker's estate; it only informs the occupant and releases
  // the worker.
  expel(p, g, worker, false);
  cm_RequestGroupEnd("ausweisen");
  return 16;
}

// ------------------------------------------------------------ convert
namespace {
// Tries to bring every living person of another faith to the user's and returns how many patches
// were asked for. Persons of kind 10 and above are left out. With players_too false, human and
// remote players are spared, which is how a computer player calls it.
int convert(PlayerRecord* p, bool players_too) {
  int converted = 0;
  const int strength = p->Talente[FAITH_TALENT];
  for (PlayerRecord& q : gm_Players) {
    if (q.Slot == GM_NO_SLOT || !q.Alive || q.Kind >= 10 || q.Faith == p->Faith || &q == p) continue;
    if (!players_too && player_kind(&q)) continue;
    // The person's own faith talent works as resistance. A draw of 60 and a talent of 50 make 110,
    // so the user needs a talent of at least 111; an equal sum is not enough.
    if (LocalRandomInt(126) + q.Talente[FAITH_TALENT] >= strength) continue;
    const uint8_t faith = p->Faith;
    if (cm_BeginFieldPatch(nullptr, q.PlayerID) && !cm_AddFieldSet(1, 1, k_faith, &faith)) cm_RequestSetFields();
    converted++;
  }
  return converted;
}
}  // namespace

int ob_PrivBekehren(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  const int town = gm_CurrentTown;
  // Six percent of the wealth, converted for the current town because both the cash check and the
  // transfer use that town.
  const int32_t price = gm_FromTownCurrency(ob_PrivPercentOf(gm_GetPlayerWealth(p->Slot), 6), town);
  if (p->Kind == KIND_HUMAN) {
    char text[1024];
    io_TextToBuffer(text, TXT_CONVERT_ASK, CONVERT_POINTS, price);
    for (;;) {
      if (!offer("privillegien\\bekehren", text, "ob_PrivBekehren()")) return 0;
      if (sv_CheckActionPoints(p, CONVERT_POINTS) && sv_CheckCash(p, price, town)) break;
    }
    cm_RequestGroupBegin("bekehren");
    // The receiver is -1, so the price leaves the user without going to a person.
    if (price > 0) cm_RequestMoveWare(-1, p->PlayerID, town, price);
    cm_RequestAddActionPoints(p->PlayerID, -CONVERT_POINTS);
    // Runs inside the open group, so the changes of faith travel together with their price.
    const int n = convert(p, true);
    cm_RequestGroupEnd("bekehren");
    io_TextToBuffer(text, TXT_CONVERT_DONE, n);
    message(text);
    return 1;
  }
  if (p->APLeft < CONVERT_POINTS || cash(p) < price) return OB_PRV_REFUSED;
  cm_RequestGroupBegin("bekehren");
  if (price > 0) cm_RequestMoveWare(-1, p->PlayerID, town, price);
  cm_RequestAddActionPoints(p->PlayerID, -CONVERT_POINTS);
  convert(p, false);
  cm_RequestGroupEnd("bekehren");
  return 16;
}

// ------------------------------------------------------------ miracle
// The talent a miracle raises: from the drawn one on the first below 231;
// -1 when all five are full.
int ob_PrivMiracleTalent(const PlayerRecord* q, int draw) {
  // Wraps round the five talents once: a draw of 3 tries 3, 4, 0, 1, 2. A talent at 230 is still
  // taken, one at 231 is passed over.
  for (int i = 0; i < 5; i++) {
    const int t = (draw + i) % 5;
    if (q->Talente[t] < 231) return t;
  }
  return -1;
}

// Works one of six miracles and tells the players about it. The effects that need a target return
// 0 when none is found, before a command is posted; the healing of case 1 needs none and returns 1
// even if nobody was healed. The caller opens the command group around it.
int ob_WunderEffekt(PlayerRecord* user, int effect) {
  if (!user) return 0;
  char text[1024];
  io_TextToBuffer(text, TXT_MIRACLE, slot(user));
  // The common opening sentence ends here. The cases write their own part from this position, and
  // the healing copies the opening for each player.
  const size_t head = strlen(text);
  switch (effect) {
    case 0: {
      // The id is preset to -1 so that a search without a result can be told from a found
      // building.
      int32_t id = -1;
      amt_FindBuildingTarget(user, 2, 0x80, 0, 100, &id);
      GebaeudeInst* g = id == -1 ? nullptr : gm_FindFirstGebaeude(1, GM_GK_ID, id);
      PlayerRecord* occupant = occupant_of(g);
      if (!occupant) return 0;
      // The gift is at least 2 percent of the occupant's wealth, with the draw added on top. It
      // comes from no person, as the payer is -1.
      const int32_t amount = ob_PrivPercentOf(gm_GetPlayerWealth(occupant->Slot), 2 + LocalRandomInt(3));
      if (amount > 0) cm_RequestForceMoveWare(occupant->PlayerID, -1, 0, amount);
      if (io_Language == 2)
        io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_GIFT), g, slot(occupant),
                         amount, slot(occupant), amount);
      else
        io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_GIFT), slot(occupant), g,
                         slot(occupant), amount);
      tell_all(text);
      return 1;
    }
    case 1: {
      // Remembers by slot who was healed, because the messages are written in a second pass and
      // the draw must not be repeated there.
      bool healed[GM_PLAYERS] = {};
      for (PlayerRecord& q : gm_Players) {
        if (q.Slot == GM_NO_SLOT || !q.Alive || q.VitMod >= -20 || LocalRandomInt(2) == 0) continue;
        healed[q.Slot] = true;
        // The division drops the fraction toward zero: -50 becomes -25 and -21 becomes -10.
        const int32_t half = q.VitMod / 2;
        if (cm_BeginFieldPatch(nullptr, q.PlayerID) && !cm_AddFieldSet(4, 1, k_vitmod, &half)) cm_RequestSetFields();
      }
      for (PlayerRecord& q : gm_Players) {
        if (q.Slot == GM_NO_SLOT || !player_kind(&q)) continue;
        char own[1024];
        // One byte more than the length, so that the terminator comes along and append finds the
        // end of the text.
        memcpy(own, text, head + 1);
        // Only players who are themselves ill enough get the part about healing; the others read
        // just the opening sentence.
        if (q.VitMod < -20) {
          append(own, sizeof own, TXT_MIRACLE_HEAL);
          append(own, sizeof own, healed[q.Slot] ? TXT_MIRACLE_HEALED : TXT_MIRACLE_NOT);
        }
        tell(&q, own);
      }
      return 1;
    }
    case 2: {
      int32_t id = -1;
      amt_FindBuildingTarget(user, 2, 0x007C43B0, 0, 100, &id);
      GebaeudeInst* g = id == -1 ? nullptr : gm_FindFirstGebaeude(1, GM_GK_ID, id);
      if (!g) return 0;
      const int loss = 10 + LocalRandomInt(16);
      // The building must keep at least 1. A condition of 20 with a loss of 19 goes through, with
      // a loss of 20 the miracle does not happen. This also keeps the value below from dropping
      // under zero in its unsigned byte.
      if (g->Zustand - loss < 1) return 0;
      const uint8_t left = static_cast<uint8_t>(g->Zustand - loss);
      if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(1, 1, k_zustand, &left)) cm_RequestSetFields();
      PlayerRecord* occupant = occupant_of(g);
      const int who = occupant ? slot(occupant) : -1;
      if (io_Language == 2)
        io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_DECAY), g, who);
      else io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_DECAY), who, g);
      tell_all(text);
      return 1;
    }
    case 3: {
      const uint32_t conditions[1] = {0x100800};
      int16_t found = -1;
      // Both the count and the slot are checked, so the lookup below only sees a slot the search
      // really filled in.
      if (amt_FindTargets(user, 1, conditions, 0, 100, &found) < 1 || found < 0) return 0;
      PlayerRecord* q = by_slot(found);
      if (!q) return 0;
      OfficeSlot seat{};
      amt_OfficeType type{};
      if (!amt_GetOfficeOf(q, &type, &seat)) return 0;
      amt_RequestAmt(seat.index, nullptr, nullptr, 4, 255);
      io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_FALL), slot(q), slot(q),
                       slot(q));
      tell_all(text);
      return 1;
    }
    case 4: {
      int16_t found = -1;
      amt_FindTarget(user, 0xC0000, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 100, &found);
      // If the search finds nobody, found is still -1 and by_slot turns that into null.
      PlayerRecord* q = by_slot(found);
      if (!q) return 0;
      const int t = ob_PrivMiracleTalent(q, LocalRandomInt(5));
      // All five talents are already at 231 or more, so there is nothing to raise and no message
      // goes out.
      if (t < 0) return 0;
      cm_RequestAddTalent(q->PlayerID, t, LocalRandomInt(21));
      io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_TALENT), slot(q), slot(q),
                       TXT_TALENT + t);
      tell_all(text);
      return 1;
    }
    case 5: {
      PlayerRecord* poorest = nullptr;
      int seen = 0;
      for (PlayerRecord& q : gm_Players) {
        if (q.Slot == GM_NO_SLOT || !q.Alive || q.Kind < 5 || q.Kind > 7) continue;
        // Only the first eight living persons of kinds 5 to 7 are compared; the ninth ends the
        // search.
        if (++seen > 8) break;
        // The comparison is strict, so of two equally poor persons the earlier one stays chosen.
        if (!poorest || gm_GetPlayerWealth(q.Slot) < gm_GetPlayerWealth(poorest->Slot)) poorest = &q;
      }
      if (!poorest) return 0;
      const int32_t amount = ob_PrivPercentOf(gm_GetPlayerWealth(poorest->Slot), 3 + LocalRandomInt(5));
      if (amount > 0) cm_RequestForceMoveWare(poorest->PlayerID, -1, 0, amount);
      int32_t id = -1;
      amt_FindBuildingTarget(poorest, 4, 0x107D43B4, 0, 100, &id);
      GebaeudeInst* g = id == -1 ? nullptr : gm_FindFirstGebaeude(1, GM_GK_ID, id);
      if (io_Language == 2)
        io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_ALMS), g, slot(poorest),
                         slot(poorest), amount);
      else
        io_TextToBufferN(text + head, sizeof text - head, static_cast<TextId>(TXT_MIRACLE_ALMS), slot(poorest), g,
                         slot(poorest), amount);
      tell_all(text);
      return 1;
    }
    default:
      return 0;
  }
}

int ob_PrivWunderWirken(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return OB_PRV_NOT_FITTING;
  if (p->Kind == KIND_REMOTE) return 0;
  if (p->Kind == KIND_HUMAN) {
    char text[1024];
    io_TextToBuffer(text, TXT_MIRACLE_ASK, MIRACLE_POINTS);
    for (;;) {
      if (!offer("privillegien\\wunder", text, "ob_PrivWunderWirken()")) return 0;
      if (sv_CheckActionPoints(p, MIRACLE_POINTS)) break;
    }
  } else if (p->APLeft < MIRACLE_POINTS) {
    return OB_PRV_REFUSED;
  }
  // The group is opened before the effect is worked, so the commands ob_WunderEffekt posts fall
  // into it along with the cost.
  cm_RequestGroupBegin("wunder");
  cm_RequestAddActionPoints(p->PlayerID, -MIRACLE_POINTS);
  // The result is not used: a miracle that finds no target still costs its points and returns the
  // same value.
  ob_WunderEffekt(p, LocalRandomInt(6));
  cm_RequestGroupEnd("wunder");
  return p->Kind == KIND_HUMAN ? 1 : 16;
}
