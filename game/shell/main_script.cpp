// The scripted human player of rounds driven without a display (see
// main_script.h): the lines are read and checked before anything runs;
// each one, at its clock step, posts the requests the player's panel posts
// for the verb, waits for them, and writes what changed to the script log.
#include "main_script.h"

#include <cerrno>
#include <cstdarg>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amt.h"
#include "buch.h"
#include "cm.h"
#include "cm_queue.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_schutzgeld.h"
#include "he.h"
#include "he_pool.h"
#include "lc_dialogs.h"
#include "lc_geldleihe.h"
#include "lc_placement.h"
#include "lc_raeuber.h"
#include "lc_sites.h"
#include "main_later.h"
#include "main_session.h"
#include "ob_handel.h"
#include "ob_items.h"
#include "ob_priv.h"
#include "ob_talente.h"

namespace {

// These values are matched against fields of the game's tables: the HE_ ones against
// Handlung::Typ, the PROT_ ones against a building's Prot, the TYPE_ ones against gm_GebTyp.
// RAID_MEN bounds the men entered into a raid request and must agree with the literal 8 in the
// loop that clears the participants in raid().
enum { HE_ARBEITER_EINSTELLEN = 6, HE_SABOTAGE = 25, HE_UEBERFALL = 72, PROT_CART_HOME = 68, PROT_POST = 71, TYPE_LENDER = 5, TYPE_CAMP = 16, RAID_MEN = 8 };

// One row of the script's grammar. main_ParseScript reads a line by its row, so the verb functions
// below rely on the number of arguments and their ranges being right already.
struct Verb {
  const char* name;
  int verb;
  int args;       // numbers after the verb
  bool place;     // a place name follows them
  bool work;      // the first number may be "work"
  // Inclusive bounds for each number, indexed like main_ScriptLine::args. With two entries here,
  // args may be at most 2.
  int32_t lo[2], hi[2];
};
// Zero is a special value for two verbs: "office 0" takes the first office open to the player,
// "send 0" drives to the market place. For credit the second number counts offers from 1, so
// "credit 40 3" asks building 40 for its third offer.
const Verb kVerbs[] = {
    {"buy", MAIN_VERB_BUY, 2, false, false, {1, 1}, {65535, 10000}},
    {"sell", MAIN_VERB_SELL, 2, false, false, {1, 1}, {65535, 10000}},
    {"build", MAIN_VERB_BUILD, 1, false, false, {1, 0}, {GM_GEB_PROTS - 1, 0}},
    {"hire", MAIN_VERB_HIRE, 1, false, true, {0, 0}, {1 << 30, 0}},
    {"office", MAIN_VERB_OFFICE, 1, false, false, {0, 0}, {AMT_COUNCIL - 1, 0}},
    {"sabotage", MAIN_VERB_SABOTAGE, 1, false, false, {0, 0}, {1 << 30, 0}},
    {"charge", MAIN_VERB_CHARGE, 1, false, false, {0, 0}, {GM_PLAYERS - 1, 0}},
    {"raid", MAIN_VERB_RAID, 1, true, false, {0, 0}, {1 << 30, 0}},
    {"send", MAIN_VERB_SEND, 1, false, false, {0, 0}, {1 << 30, 0}},
    {"credit", MAIN_VERB_CREDIT, 2, false, false, {0, 1}, {1 << 30, GM_KREDIT_OFFERS}},
};

// Null for a verb outside the table; run_line then logs "?" as its name.
const Verb* verb_of(int verb) {
  for (const Verb& v : kVerbs)
    if (v.verb == verb) return &v;
  return nullptr;
}

// The next word of a line: its start and length, or 0 at the line's end.
size_t word(const char** at, const char* end, const char** start) {
  // The text has no terminator after a word, so callers work with start and length. On return *at
  // stands just behind the word, ready for the next call; at the line's end *start equals end and
  // must not be read.
  const char* p = *at;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  *start = p;
  while (p < end && *p != ' ' && *p != '\t') ++p;
  *at = p;
  return static_cast<size_t>(p - *start);
}

// A whole word as a decimal number within lo..hi; *out is left untouched on failure.
bool number(const char* s, size_t n, int32_t lo, int32_t hi, int32_t* out) {
  // Eleven characters hold any 32-bit number and leave buf room for the terminator that strtol
  // needs.
  if (n == 0 || n > 11) return false;
  char buf[16];
  memcpy(buf, s, n);
  buf[n] = 0;
  char* e = nullptr;
  errno = 0;
  const long v = strtol(buf, &e, 10);
  // The digit test on the first character refuses signs, which strtol would accept; *e refuses
  // trailing characters such as the "x" of "12x". The range is checked on the long, before the
  // cast can cut anything off.
  if (errno || *e || !isdigit(static_cast<unsigned char>(buf[0])) || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// "hh:mm" of a day.
bool clock_of(const char* s, size_t n, int* minute) {
  // Both digits of the hour are required: "08:30" gives 8 * 60 + 30 = 510, while "8:30" is refused
  // for its length.
  if (n != 5 || s[2] != ':') return false;
  for (int i : {0, 1, 3, 4})
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  const int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return false;
  *minute = h * 60 + m;
  return true;
}

// The one script of the program, with its progress. The lines stay in place after they ran; each
// line's done flag keeps it from running again.
struct Script {
  bool loaded;
  char name[256];
  main_ScriptLine lines[MAIN_SCRIPT_LINES];
  int count;
  // ran counts the lines tried, done those among them that succeeded; the difference is the number
  // refused.
  int ran, done;
};
Script s_script;

}  // namespace

// Turns the text into lines of the form "round hh:mm verb numbers [place] [# remark]". "3 08:30
// buy 12 5" becomes round 3, minute 510, args 12 and 5. Returns the number of lines, or -1 with
// the reason in err; the first bad line ends the parse, and out may then hold the lines before it.
int main_ParseScript(const char* text, size_t size, const char* name, main_ScriptLine* out, int max, char* err,
                     size_t err_size) {
  auto fail = [&](int line, const char* why) {
    snprintf(err, err_size, "%s:%d: %s", name, line, why);
    return -1;
  };
  if (!text || !out || max <= 0) return fail(0, "no script");
  if (size > MAIN_SCRIPT_BYTES) return fail(0, "longer than 64 KiB");
  int n = 0, line = 0, last_round = 0, last_minute = 0;
  const char* p = text;
  const char* const end = text + size;
  while (p < end) {
    ++line;
    // The search is bounded by the remaining size, since the text need not end in a zero; the last
    // line may lack its newline.
    const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    const char* stop = eol;
    // Accepts files with CR LF line ends; a CR elsewhere in the line is refused below as a control
    // character.
    if (stop > p && stop[-1] == '\r') --stop;
    const char* at = p;
    // Moved on before any check, so that the continue for blank lines and remarks cannot read the
    // same line again.
    p = eol < end ? eol + 1 : end;
    // Refusing zero bytes here lets the place name be handled as a C string later. Tabs pass
    // because they separate words.
    for (const char* c = at; c < stop; ++c)
      if (*c == 0 || (static_cast<unsigned char>(*c) < 32 && *c != '\t')) return fail(line, "a control character");
    const char* w;
    size_t len = word(&at, stop, &w);
    // The length is tested first: for a blank line w points at the line's end, possibly behind the
    // text.
    if (len == 0 || *w == '#') continue;
    // Tested after blank lines and remarks were skipped, so these do not count towards max.
    if (n >= max) return fail(line, "more lines than a script may have");
    // Zeroed, so the line starts as not done, unused arguments are 0 and the place name is empty.
    main_ScriptLine l{};
    l.line = line;
    if (!number(w, len, 1, MAIN_MAX_ROUNDS - 1, &l.round)) return fail(line, "the round is no number from 1 to 799");
    len = word(&at, stop, &w);
    if (!clock_of(w, len, &l.minute)) return fail(line, "the time is not hh:mm of a day");
    // main_ScriptRun stops at the first line still in the future, so the lines must be in order of
    // time. Equal times are allowed and run in the order written.
    if (l.round < last_round || (l.round == last_round && l.minute < last_minute))
      return fail(line, "the line comes before the line above it in time");
    last_round = l.round, last_minute = l.minute;
    len = word(&at, stop, &w);
    const Verb* v = nullptr;
    for (const Verb& k : kVerbs)
      if (strlen(k.name) == len && memcmp(k.name, w, len) == 0) v = &k;
    // An empty word matches no verb either, as the table has no empty names; len tells the two
    // messages apart.
    if (!v) return fail(line, len ? "unknown verb" : "no verb");
    l.verb = v->verb;
    for (int a = 0; a < v->args; ++a) {
      len = word(&at, stop, &w);
      if (a == 0 && v->work && len == 4 && memcmp(w, "work", 4) == 0) {
        // -1 lies below the range of written numbers, so hire() can tell "work" from a building's
        // id.
        l.args[a] = -1;
        continue;
      }
      if (!number(w, len, v->lo[a], v->hi[a], &l.args[a])) {
        snprintf(err, err_size, "%s:%d: %s: argument %d is missing or not a number from %d to %d", name, line,
                 v->name, a + 1, v->lo[a], v->hi[a]);
        return -1;
      }
    }
    if (v->place) {
      len = word(&at, stop, &w);
      if (len == 0) return fail(line, "the place name is missing");
      if (len >= MAIN_SCRIPT_PLACE) return fail(line, "the place name is too long");
      // The terminator is not copied; it is there because l was zeroed.
      memcpy(l.place, w, len);
    }
    len = word(&at, stop, &w);
    // A remark needs a blank before its '#': "buy 12 5 # bread" is accepted, while "5#" fails
    // above as a number. In a place name a '#' inside the word belongs to the name.
    if (len != 0 && *w != '#') return fail(line, "more arguments than the verb takes");
    // Stored only after the whole line was accepted.
    out[n++] = l;
  }
  return n;
}

// Reads the script that ORVEK_SCRIPT names. 1 also when the variable is unset or empty, in which
// case nothing is loaded and main_ScriptRun does nothing; 0 after an error was reported.
int main_ScriptLoad() {
  Script& s = s_script;
  const char* path = getenv("ORVEK_SCRIPT");
  if (!path || !*path) return 1;
  snprintf(s.name, sizeof s.name, "%s", path);
  FILE* f = fopen(path, "rb");
  if (!f) {
    err_Messagef("main_ScriptLoad(): %s cannot be read: %s", path, strerror(errno));
    return 0;
  }
  // One byte more than a script may have: a file that is too long then yields a size above
  // MAIN_SCRIPT_BYTES, which main_ParseScript refuses, instead of being cut off unnoticed. Static
  // to keep the buffer off the stack.
  static char text[MAIN_SCRIPT_BYTES + 1];
  const size_t size = fread(text, 1, sizeof text, f);
  // Asked before fclose, after which f may no longer be used. A short read alone is no error,
  // since most scripts end before the buffer does.
  const bool read_error = ferror(f) != 0;
  fclose(f);
  if (read_error) {
    err_Messagef("main_ScriptLoad(): %s cannot be read", path);
    return 0;
  }
  char why[512];
  const int n = main_ParseScript(text, size, path, s.lines, MAIN_SCRIPT_LINES, why, sizeof why);
  if (n < 0) {
    err_Messagef("main_ScriptLoad(): %s", why);
    return 0;
  }
  s.count = n;
  // Set last, so a script that failed to load never counts as active.
  s.loaded = true;
  return 1;
}

int main_ScriptActive() { return s_script.loaded; }

// Either pointer may be null when the caller does not want that number.
void main_ScriptCounts(int* ran, int* done) {
  if (ran) *ran = s_script.ran;
  if (done) *done = s_script.done;
}

// ------------------------------------------------------------ the verbs
namespace {

// The record of this machine's player; null when the index is outside the table or the slot is
// unused.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// Adds up the amounts, since the same goods may lie in several objects of the list.
int32_t carried_in(ObjektInst* c, int prot) {
  int32_t n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(c)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) n += o->Menge;
  return n;
}
int32_t carried(PlayerRecord* p, int prot) {
  int32_t n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) n += o->Menge;
  return n;
}

int owned_buildings(int slot) {
  int n = 0;
  // The table pointer is part of the loop's condition, so without a building table the count is 0.
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot && lpGebaeudeINST[i].Owner == slot;
  return n;
}

// Live actions of a type the player owns (target -1: any).
int actions_of(int type, const PlayerRecord* p, int32_t target) {
  int n = 0;
  // A negative State marks an entry that is not live. The verbs take this count before and after a
  // request and judge by the difference whether the action came into being.
  for (const Handlung& h : Handlungen)
    n += h.Typ == type && h.State >= 0 && h.OwnerId == p->PlayerID && (target == -1 || h.Target == target);
  return n;
}

int applicants_of_type(int type) {
  int n = 0;
  // Several seats can share one office type; their applicants are added together.
  for (int k = 0; k < AMT_COUNCIL; ++k) n += amt_Slots[k].type == type ? amt_Slots[k].applicants : 0;
  return n;
}

// The outcome of one line, written to the script log.
struct Outcome {
  char text[400];
  int len;
  // run_line sets this once the prefix is written, and later puts "done" or "refused" in at this
  // point.
  int head;  // the line's place and verb, before what happened
  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};
// Appends to the text; what does not fit is cut off, and the text stays terminated.
void Outcome::add(const char* fmt, ...) {
  if (len >= static_cast<int>(sizeof text) - 1) return;
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(text + len, sizeof text - static_cast<size_t>(len), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it would have needed. With len 390 and 20 more characters wanted,
  // 410 exceeds the buffer of 400, so len becomes 399, the place of the terminator.
  if (n > 0) len = len + n < static_cast<int>(sizeof text) ? len + n : static_cast<int>(sizeof text) - 1;
}

// The town universe while a site is looked up; the one before comes back.
struct TownScope {
  int before;
  TownScope() : before(d3_CurUniverse) {
    // Universe 0 is the town. Nothing is switched when it is current already, and the destructor
    // then has nothing to bring back.
    if (before != 0) d3_SelectUniverse(0);
  }
  ~TownScope() {
    if (before > 0) d3_SelectUniverse(before);
  }
};

// The building's object group as the construction names it: "gb_" and the
// prototype's name, else its "_A" variant; empty when neither exists.
bool group_of(int prot, char* group, size_t size) {
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp) return false;
  int len = snprintf(group, size, "gb_%.31s", gp->Name);
  // Leaves room for "_A" and its terminator, which may be appended below.
  if (len <= 0 || static_cast<size_t>(len) + 3 >= size) return false;
  // Starts behind "gb_", which stays in lower case: a prototype named "Mill" gives "gb_MILL", and
  // then "gb_MILL_A" when the first has no file.
  for (char* c = group + 3; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  char path[512];
  if (lc_GebaeudeGroupFile(group, path, sizeof path)) return true;
  // Three bytes: the two characters and a new terminator, written over the old one.
  memcpy(group + len, "_A", 3);
  if (lc_GebaeudeGroupFile(group, path, sizeof path)) return true;
  group[0] = 0;
  return false;
}

// Each verb: 1 done, 0 refused (the reason in o). A posted request is
// waited for by network steps, at most kWaitSteps of them.
using StepFn = int (*)();
// Bounds the wait, so that a request that is never answered ends as a refused line and does not
// hang the run.
constexpr int kWaitSteps = 100000;
// The caller's network step, set by main_ScriptRun before any verb runs. A negative result means
// the step failed and ends the wait.
StepFn s_step;

// Takes the result of a cm_Request call directly: a negative slot counts as failed. When the steps
// run out the state is still CM_PENDING, which the verbs treat like a refusal because they test
// for CM_DONE.
struct WaitFn {
  int operator()(int slot) const {
    if (slot < 0) return CM_FAILED;
    for (int i = 0; i < kWaitSteps && cm_GetRequestState(slot) == CM_PENDING; ++i)
      if (s_step() < 0) return CM_FAILED;
    return cm_GetRequestState(slot);
  }
};
// Waits for the batch posted before: true when every request of it came
// back done.
bool wait_batch() {
  for (int i = 0; i < kWaitSteps; ++i) {
    // 0 means the batch is still under way, a positive value that it succeeded, a negative one
    // that it failed. Checked before stepping, so a finished batch costs no step.
    if (const int st = cm_CheckBatch(); st != 0) return st > 0;
    if (s_step() < 0) return false;
  }
  return false;
}

// The player's carts in the order of the object table.
ObjektInst* nth_cart(const PlayerRecord* p, int k) {
  // k counts from 0 and goes down only at a cart of this player, because k-- stands last in the
  // condition. Each call scans from the table's start; callers raise k until they get null.
  for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
    ObjektInst& o = lpObjekteINST[i];
    if (o.ObjProt && gm_ObjKind(o.ObjProt) == KIND_CART && o.OwnerID == p->PlayerID && k-- == 0) return &o;
  }
  return nullptr;
}
ObjektInst* hold_of(ObjektInst* cart) {
  // A null cart gives a null hold, so the result of a failed search can be passed straight in.
  return cart ? gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, static_cast<int>(OBJ_CARGO)) : nullptr;
}
bool on_a_trip(const PlayerRecord* p, const ObjektInst* cart) {
  he_ActionView v;
  // A transport action carries its cart's object id in the first four bytes of its data.
  for (bool ok = he_FirstOfType(HE_TRANSPORT, &v); ok; ok = he_NextOfType(&v))
    if (v.owner_id == p->PlayerID && v.data && he_GetI32(v.data, 0) == cart->ObjID) return true;
  return false;
}
int trips_of(const PlayerRecord* p) {
  int n = 0;
  he_ActionView v;
  for (bool ok = he_FirstOfType(HE_TRANSPORT, &v); ok; ok = he_NextOfType(&v)) n += v.owner_id == p->PlayerID;
  return n;
}
// The player's first cart the market's trade panel lists: standing at the
// market's cart place, arrived and not on a trip.
ObjektInst* cart_at_market(const PlayerRecord* p, GebaeudeInst* market) {
  // Without such a building the loop does not start and the result is null, the same as for a
  // player without a suitable cart.
  GebaeudeInst* place = gm_FindFirstGebaeude(1, GM_GK_PROT, static_cast<int>(PROT_CART_HOME));
  for (int k = 0; place; ++k) {
    ObjektInst* c = nth_cart(p, k);
    if (!c) break;
    // The hold is required too, because buy_or_sell trades with the hold and not with the cart
    // itself.
    if (gm_GetObjektGebaeude(c) == place && ob_IsKarrenAmZiel(market, c) && !on_a_trip(p, c) && hold_of(c)) return c;
  }
  return nullptr;
}

// The market's trade panel: goods between a stand and the hold of the
// player's cart at the market, at the market's buying and selling price;
// without a cart there, goods a person carries go into the inventory.
int buy_or_sell(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  // Amounts larger than possible are cut down, not refused: with 100 asked for, 30 on the stand
  // and room for 20, the line buys 20. It is refused only when nothing remains, the money is short
  // or the market declines.
  const int prot = l.args[0];
  int32_t amount = l.args[1];
  // The pattern of refusal in the verbs: the comma operator writes the reason into o and then
  // returns 0.
  if (!gm_ObjProt(prot)) return o.add("no goods of type %d", prot), 0;
  ObjektInst* stand = gm_FindInMarket(prot);
  GebaeudeInst* market = stand ? gm_GetObjektGebaeude(stand) : nullptr;
  if (!stand || !market) return o.add("no market stand trades goods %d", prot), 0;
  // Decides the currency in which the price is paid and the purse is checked.
  const int town = ob_HandelTown(market, OB_HANDEL_EINKAUF);
  ObjektInst* cart = cart_at_market(p, market);
  ObjektInst* hold = hold_of(cart);
  // Reads the goods afresh at each call, before and after the trade, from the hold or else from
  // the player's own inventory.
  auto held = [&] { return hold ? carried_in(hold, prot) : carried(p, prot); };
  const int32_t cash = gm_GetPlayerCash(p), goods = held();
  if (cart) {
    o.add("cart %d: ", cart->ObjID);
  } else if (ObjektInst* c = nth_cart(p, 0)) {
    // For the log alone: without a usable cart the line tells where the player's first one is.
    const GebaeudeInst* at = gm_GetObjektGebaeude(c);
    o.add("(cart %d at building %d%s) ", c->ObjID, at ? at->GebID : -1, on_a_trip(p, c) ? ", on a trip" : "");
  }
  int slot;
  if (l.verb == MAIN_VERB_BUY) {
    ObjektInst* have = gm_FindFirstObjekt(gm_ListOf(stand), 2, GM_OK_PROT, prot, GM_OK_DEEP);
    const int32_t there = have ? gm_GetUsableAmount(stand, have) : 0;
    if (there <= 0) return o.add("the stand has no goods %d", prot), 0;
    if (amount > there) amount = there;
    amount = hold ? gm_GetFreeStorageEx(hold, prot, amount) : gm_GetCarryLimit(p, prot, amount);
    if (amount <= 0)
      return o.add(hold ? "the cart has no room for goods %d" : "no cart of the player at the market, and a person "
                                                                 "carries no goods %d", prot), 0;
    const int32_t price = static_cast<int32_t>(ob_HandelBuyPrice(market, prot, OB_HANDEL_EINKAUF));
    // Multiplied in 64 bits: an amount may reach 10000, and a price above 214748 would then
    // overflow 32 bits.
    if (static_cast<int64_t>(price) * amount > gm_GetListCurrency(gm_ListOf(p), town))
      return o.add("not enough money: %d x %d wanted, %d there", amount, price, cash), 0;
    // The receiver comes first and the giver second; the sale below swaps the two. Without a cart
    // the player himself receives the goods.
    slot = cm_RequestSellObjekt(hold ? hold->ObjID : p->PlayerID, stand->ObjID, prot, amount, town, price);
  } else {
    // Selling has no fallback to the inventory, unlike buying.
    if (!hold) return o.add("no cart of the player at the market"), 0;
    if (goods <= 0) return o.add("the cart carries no goods %d", prot), 0;
    if (amount > goods) amount = goods;
    const int32_t room = gm_GetFreeStorage(stand, prot, amount);
    if (room <= 0) return o.add("the stand has no room for goods %d", prot), 0;
    if (amount > room) amount = room;
    const int32_t price = static_cast<int32_t>(ob_HandelSellPrice(market, prot, OB_HANDEL_EINKAUF));
    slot = cm_RequestSellObjekt(stand->ObjID, hold->ObjID, prot, amount, town, price);
  }
  const int st = wait(slot);
  // Written before the state is tested, so the log shows the figures for a refused trade as well.
  o.add("goods %d %d -> %d, money %d -> %d", prot, goods, held(), cash, gm_GetPlayerCash(p));
  if (st != CM_DONE) return o.add(" (the market refused)"), 0;
  // A request that came back done is not enough; the goods must have changed in the right
  // direction.
  return l.verb == MAIN_VERB_BUY ? held() > goods : held() < goods;
}

// The trade panel's send button: the player's first cart not on a trip
// drives to the building (0: the market place).
int send(const main_ScriptLine& l, PlayerRecord* p, Outcome& o) {
  // For 0 the current town's market place is taken; a town number outside the table falls back to
  // entry 0.
  GebaeudeInst* dest = l.args[0] ? gm_GetGebaeudeById(l.args[0]) : gm_MarktplatzOf[gm_CurrentTown >= 0 &&
                                                                   gm_CurrentTown < GM_MARKET_TOWNS ? gm_CurrentTown : 0];
  if (!dest || !dest->Prot) return o.add("no building %d", l.args[0]), 0;
  ObjektInst* cart = nullptr;
  for (int k = 0; !cart; ++k) {
    ObjektInst* c = nth_cart(p, k);
    if (!c) break;
    // A cart in no building is passed over, since from is dereferenced below and must not be null.
    if (!on_a_trip(p, c) && gm_GetObjektGebaeude(c)) cart = c;
  }
  if (!cart) return o.add("the player has no cart standing idle"), 0;
  GebaeudeInst* from = gm_GetObjektGebaeude(cart);
  if (from == dest) return o.add("cart %d stands at building %d already", cart->ObjID, dest->GebID), 0;
  if (dest->Prot == PROT_POST && cart->ObjProt != OBJ_CART_BIG)
    return o.add("only a big cart drives to the trading post %d", dest->GebID), 0;
  const int before = trips_of(p);
  // The two calls hand back no request slot, so their commands are gathered in a batch and waited
  // for together. The old order is cancelled before the new one is given.
  cm_BeginBatch();
  ob_CancelKarrenHandlung(cart);
  ob_SendKarrenBefehl(p->Slot, cart, from, dest);
  cm_EndBatch();
  const bool settled = wait_batch();
  const int after = trips_of(p);
  o.add("cart %d from building %d to %d, trips %d -> %d", cart->ObjID, from->GebID, dest->GebID, before, after);
  if (!settled) return o.add(" (the trip's commands did not come back)"), 0;
  return after > before;
}

// The money lender's dialog: the offer (1..3) the lender makes the player.
int credit(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  GebaeudeInst* g = gm_GetGebaeudeById(l.args[0]);
  if (!g || !g->Prot) return o.add("no building %d", l.args[0]), 0;
  if (!gm_GetPlayerBySlot(g->Occupant)) return o.add("building %d has no lender", g->GebID), 0;
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  // Offers just drawn reach the lender's record by command, as while the
  // dialog is open; an offer is taken only as the record keeps it.
  cm_BeginBatch();
  // n is the number of offers filled in; entries from n on are uninitialised.
  const int n = gm_GetKreditAngebote(g, p, GM_KREDIT_OFFERS, offers);
  cm_EndBatch();
  if (!wait_batch()) return o.add("the lender's offers did not come back"), 0;
  const int k = l.args[1] - 1;
  // k >= n is tested first, which keeps offers[k] from being read when it was not filled. k cannot
  // be negative, as the parser demands at least 1.
  if (k >= n || offers[k].amount <= 0) return o.add("building %d offers the player no credit %d (%d offers)", g->GebID, k + 1, n), 0;
  const int32_t cash = gm_GetPlayerCash(p);
  const int st = wait(lc_KreditNehmen(g, p, k, offers[k]));
  o.add("building %d, credit of %d for %d rounds, money %d -> %d", g->GebID, offers[k].amount, offers[k].duration,
        cash, gm_GetPlayerCash(p));
  if (st != CM_DONE) return o.add(" (the credit was refused)"), 0;
  return gm_GetPlayerCash(p) > cash;
}

// Follows the build form: open category, listed type, price, then the first free site of the right
// kind. The player's constructions and buildings are counted before and after, and growth in
// either is success.
int build(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  const int prot = l.args[0];
  const GebaeudeProt* gp = gm_GebProt(prot);
  if (!gp || !gp->Name[0]) return o.add("no building type %d", prot), 0;
  // The build form's list: the category of the type must be open to the
  // player and the type one he may build, at the price the list shows.
  const int category = gm_GetGebaeudeCategory(gp->Typ);
  if (!lc_BauKategorieFrei(p, category)) return o.add("the build form's category %d is closed to the player", category), 0;
  static lc_BauEintrag entries[LC_BAU_ENTRIES];
  const int listed = lc_BauListe(p, category, entries);
  const lc_BauEintrag* entry = nullptr;
  for (int i = 0; i < listed && i < LC_BAU_ENTRIES && !entry; ++i)
    if (entries[i].prot == prot && !entries[i].greyed) entry = &entries[i];
  if (!entry) return o.add("the build form does not offer type %d to the player", prot), 0;
  const int32_t price = entry->price;
  if (price > gm_GetPlayerCash(p)) return o.add("not enough money: %d wanted, %d there", price, gm_GetPlayerCash(p)), 0;
  char group[LC_GROUP_NAME_SIZE];
  if (!group_of(prot, group, sizeof group)) return o.add("no object group for type %d", prot), 0;
  // Taken before the request is posted, so the comparison after the wait shows its effect.
  const int before = actions_of(HE_GEBAEUDE_BAUEN, p, -1), owned = owned_buildings(p->Slot);
  int slot = -1;
  {
    // The inner block ends before wait(), so the universe from before is back when the network
    // steps run. The destructor also covers the early returns in the block.
    TownScope town;
    char kind[LC_BK_NAME];
    if (!lc_GetBKName(prot, kind)) return o.add("no site kind for type %d", prot), 0;
    static lc_SiteList sites;
    const int n = lc_CollectBauplaetze(kind, &sites);
    d3_Object* site = nullptr;
    // The first site in the collected list wins; the script has no way to name another.
    for (int i = 0; i < n && i < LC_MAX_SITES && !site; ++i) site = sites.Sites[i];
    if (!site) return o.add("no free site of kind %s", kind), 0;
    HandlungRequest req;
    if (!lc_BauRequest(&req, p, prot, category, site, group)) return o.add("the site %s takes no request", site->Name), 0;
    o.add("site %s, price %d; ", site->Name, price);
    slot = cm_RequestCreateHE(&req);
  }
  const int st = wait(slot);
  const int after = actions_of(HE_GEBAEUDE_BAUEN, p, -1);
  o.add("constructions %d -> %d, buildings %d -> %d", before, after, owned, owned_buildings(p->Slot));
  if (st != CM_DONE) return o.add(" (the construction was refused)"), 0;
  return after > before || owned_buildings(p->Slot) > owned;
}

// "work": the player's workplace, else the first building he holds that
// employs workers.
GebaeudeInst* workshop_of(const PlayerRecord* p) {
  // A workplace that is set is returned without asking whether it employs workers or who holds it;
  // hire() checks the holder.
  if (p->Arbeitsplatz) return gm_GebFromHandle(p->Arbeitsplatz);
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    const GebaeudeProt* gp = g.Prot ? gm_GebProt(g.Prot) : nullptr;
    if (gp && g.Occupant == p->Slot && gp->ArbeiterKlasse[1]) return &g;
  }
  return nullptr;
}

int hire(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  // A negative argument is the parser's mark for "work".
  GebaeudeInst* g = l.args[0] < 0 ? workshop_of(p) : gm_GetGebaeudeById(l.args[0]);
  if (!g || !g->Prot) return o.add("no such building"), 0;
  if (g->Occupant != p->Slot) return o.add("building %d is not the player's", g->GebID), 0;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return o.add("building %d has no type", g->GebID), 0;
  const int before = actions_of(HE_ARBEITER_EINSTELLEN, p, g->GebID);
  // One hiring per building at a time, so the count after the request can rise only from 0.
  if (before > 0) return o.add("a hiring for building %d runs already", g->GebID), 0;
  HandlungRequest r;
  // The first row of the personnel book, no room chosen.
  buch_HireRequest(g, p, gp->ArbeiterKlasse[1], 0, 0, -1, &r);
  const int st = wait(cm_RequestCreateHE(&r));
  const int after = actions_of(HE_ARBEITER_EINSTELLEN, p, g->GebID);
  o.add("building %d, hirings %d -> %d", g->GebID, before, after);
  if (st != CM_DONE) return o.add(" (the hiring was refused)"), 0;
  return after > before;
}

int office(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  int type = l.args[0];
  if (type == 0) {
    amt_OpenOffice open[8];
    // Up to 8 offices are fetched, but the first one listed is taken.
    if (amt_ListOpenOffices(p, 8, open) <= 0) {
      int seats = 0;
      // Counted for the message only: it tells apart a council without open seats and seats that
      // are open but not for this player.
      for (int k = 0; k < AMT_COUNCIL; ++k) seats += amt_Slots[k].state == AMT_OPEN && amt_Slots[k].holder == -1;
      return o.add("no open office the player may hold (%d council seats open, none of his rank)", seats), 0;
    }
    type = open[0].type;
  }
  const int before = applicants_of_type(type);
  const int slot = amt_Amtsbewerbung(p, type);
  // A negative slot means that no request was posted, so there is nothing to wait for.
  if (slot < 0) return o.add("office type %d takes no application of the player", type), 0;
  const int st = wait(slot);
  const int after = applicants_of_type(type);
  o.add("office type %d, applicants %d -> %d", type, before, after);
  if (st != CM_DONE) return o.add(" (the application was refused)"), 0;
  return after > before;
}

int sabotage(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  GebaeudeInst* g = gm_GetGebaeudeById(l.args[0]);
  if (!g || !g->Prot) return o.add("no building %d", l.args[0]), 0;
  PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
  if (!occupant) return o.add("building %d has no holder", g->GebID), 0;
  if (occupant == p) return o.add("building %d is the player's own", g->GebID), 0;
  // The price depends on the player's wealth and the building's value and is in the town's
  // currency. It is converted for the comparison with the player's cash, while the request below
  // takes it unconverted.
  const int32_t price = ob_SabotagePrice(gm_GetPlayerWealth(p->Slot), gm_GetGebaeudeValue(g, 100), 0);
  const int32_t coins = gm_FromTownCurrency(price, gm_CurrentTown);
  if (coins > gm_GetPlayerCash(p)) return o.add("not enough money: %d wanted, %d there", coins, gm_GetPlayerCash(p)), 0;
  // What the order's dialog refuses: a second order on the building, a
  // holder the player fears or who threatens him, a protected building.
  for (const Handlung& h : Handlungen)
    if (h.Typ == HE_SABOTAGE && h.State >= 0 && h.OwnerId == p->PlayerID && he_GetI32(h.Data, 0) == g->GebID)
      return o.add("a sabotage of building %d is ordered already", g->GebID), 0;
  // This check and the next pass the occupant first and the player second; a zero result refuses
  // the order.
  if (!he_CheckNoFurcht(occupant->PlayerID, p->PlayerID)) return o.add("the player fears slot %d", occupant->Slot), 0;
  if (!he_CheckNoDrohen(occupant->PlayerID, p->PlayerID))
    return o.add("slot %d threatens the player", occupant->Slot), 0;
  const int before = actions_of(HE_SABOTAGE, p, -1);
  if (he_CheckNoSchutzgeld(g) == 0) return o.add("building %d is protected", g->GebID), 0;
  HandlungRequest r;
  ob_SabotageRequest(p, nullptr, g, price, &r);
  cm_RequestGroupBegin("sabotage");
  const int slot = cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("sabotage");
  const int st = wait(slot);
  const int after = actions_of(HE_SABOTAGE, p, -1);
  o.add("building %d of slot %d, price %d, sabotage orders %d -> %d", g->GebID, occupant->Slot, price, before, after);
  if (st != CM_DONE) return o.add(" (the order was refused)"), 0;
  return after > before;
}

int charge(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  PlayerRecord* accused = gm_GetPlayerBySlot(l.args[0]);
  if (!accused || !accused->Alive) return o.add("nobody lives in slot %d", l.args[0]), 0;
  if (accused == p) return o.add("the player cannot charge himself"), 0;
  int before = 0;
  // Counts the live trials of the whole game, whoever brought them.
  for (const Handlung& h : Handlungen) before += h.Typ == HE_PROZESS && h.State >= 0;
  // The charge posts the trial itself: its request is waited for as the
  // batch around it.
  (void)wait;
  cm_BeginBatch();
  const int r = ob_AnklageErstellen(p, accused, 0);
  cm_EndBatch();
  // Any result but 16 is a refusal, and the number goes to the log. The test follows cm_EndBatch
  // so that the batch is closed on this path too.
  if (r != 16) return o.add("no trial came about (court, judge or jury missing: %d)", r), 0;
  if (!wait_batch()) return o.add("the trial's request did not come back"), 0;
  int after = 0;
  for (const Handlung& h : Handlungen) after += h.Typ == HE_PROZESS && h.State >= 0;
  o.add("accused slot %d, trials %d -> %d", accused->Slot, before, after);
  return after > before;
}

// The places the map offers for lying in wait: the town's markers named so.
struct PlaceSearch {
  const char* name;
  bool found;
};
signed char find_place(d3_Object* o, void* arg) {
  PlaceSearch* s = static_cast<PlaceSearch*>(arg);
  // The name must match exactly, including upper and lower case.
  if (o && !strcmp(o->Name, s->name)) s->found = true;
  return 1;
}
bool ambush_place(const char* name) {
  static const char kPrefix[] = "sp_AUFLAUERLEGEN_";
  // Checked before the walk, so another object of the town cannot be named as a place, even if it
  // exists.
  if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  PlaceSearch s{name, false};
  // Walks the town's universe directly, so the current one need not be switched as in build().
  d3_WalkObjects(&d3_Universes[0], nullptr, D3_MASK_ALL, find_place, &s);
  return s.found;
}

int raid(const main_ScriptLine& l, PlayerRecord* p, const WaitFn& wait, Outcome& o) {
  GebaeudeInst* camp = gm_GetGebaeudeById(l.args[0]);
  if (!camp || !camp->Prot) return o.add("no building %d", l.args[0]), 0;
  if (camp->Occupant != p->Slot) return o.add("the camp %d is not the player's", camp->GebID), 0;
  if (!ambush_place(l.place)) return o.add("the town has no place %s to lie in wait at", l.place), 0;
  if (lc_HasLauern(camp, l.place)) return o.add("the camp lies in wait at %s already", l.place), 0;
  HandlungRequest r;
  lc_LauernRequest(camp, l.place, &r);
  // The men the player would pick in the bar: the camp's robbers.
  int men = 0;
  // Must come after lc_LauernRequest, which fills in the request: the participants are replaced
  // here, and places without a man stay 0.
  for (int i = 0; i < 8; ++i) r.Teilnehmer[i] = 0;
  // Living persons whose workplace is this camp, in the order of the player table, until RAID_MEN
  // are found.
  for (const PlayerRecord& w : gm_Players)
    if (w.Slot != GM_NO_SLOT && w.Alive && w.Arbeitsplatz == gm_GebHandle(camp) && men < RAID_MEN)
      r.Teilnehmer[men++] = w.PlayerID;
  if (men == 0) return o.add("the camp %d has no robbers", camp->GebID), 0;
  const int before = actions_of(HE_UEBERFALL, p, camp->GebID);
  const int st = wait(cm_RequestCreateHE(&r));
  const int after = actions_of(HE_UEBERFALL, p, camp->GebID);
  o.add("camp %d, %d men at %s, raids %d -> %d", camp->GebID, men, l.place, before, after);
  if (st != CM_DONE) return o.add(" (the raid was refused)"), 0;
  return after > before;
}

// Runs one line and logs its result. The line is marked done whatever came of it, so a refused
// line is not tried again.
void run_line(main_ScriptLine& l, int round, const WaitFn& wait) {
  Script& s = s_script;
  const Verb* v = verb_of(l.verb);
  Outcome o{};
  o.add("main_ScriptRun(): %s:%d: round %d %02d:%02d %s: ", s.name, l.line, l.round, l.minute / 60, l.minute % 60,
        v ? v->name : "?");
  o.head = o.len;
  // Happens when the line's round had already passed at this call; the line still runs.
  if (l.round < round) o.add("(late, in round %d) ", round);
  PlayerRecord* p = me();
  int ok = 0;
  if (!p) {
    o.add("no human player on this machine");
  } else {
    switch (l.verb) {
      case MAIN_VERB_BUY:
      case MAIN_VERB_SELL: ok = buy_or_sell(l, p, wait, o); break;
      case MAIN_VERB_BUILD: ok = build(l, p, wait, o); break;
      case MAIN_VERB_HIRE: ok = hire(l, p, wait, o); break;
      case MAIN_VERB_OFFICE: ok = office(l, p, wait, o); break;
      case MAIN_VERB_SABOTAGE: ok = sabotage(l, p, wait, o); break;
      case MAIN_VERB_CHARGE: ok = charge(l, p, wait, o); break;
      case MAIN_VERB_RAID: ok = raid(l, p, wait, o); break;
      case MAIN_VERB_SEND: ok = send(l, p, o); break;
      case MAIN_VERB_CREDIT: ok = credit(l, p, wait, o); break;
      default: o.add("unknown verb"); break;
    }
  }
  char line[560];
  // Splits the text at head to put the result in the middle, as in "round 3 08:30 buy: done: goods
  // 12 0 -> 5, money 900 -> 850".
  snprintf(line, sizeof line, "%.*s%s: %s", o.head, o.text, ok ? "done" : "refused", o.text + o.head);
  // The script's own line number is given in place of a source line, so the log entry points into
  // the script.
  err_Log(__FILE__, static_cast<unsigned long>(l.line), line, ERR_CAT_SCRIPT);
  l.done = 1;
  ++s.ran;
  // ok is 0 or 1 and can be added directly.
  s.done += ok;
}

}  // namespace

namespace {
// Once, before the first line: who the scripted player is, so that a
// script's writer finds the ids its lines name.
void log_player() {
  PlayerRecord* p = me();
  char line[1200];
  if (!p) {
    snprintf(line, sizeof line, "main_ScriptRun(): %s: no human player on this machine", s_script.name);
  } else {
    const GebaeudeInst* work = p->Arbeitsplatz ? gm_GebFromHandle(p->Arbeitsplatz) : nullptr;
    // n is the running length of the line; the appends below write at line + n.
    int n = snprintf(line, sizeof line, "main_ScriptRun(): %s: the player is slot %d, money %d, workplace %d (type %d), buildings",
                     s_script.name, p->Slot, gm_GetPlayerCash(p), work ? work->GebID : -1, work ? work->Prot : 0);
    // Asked before each append. snprintf returns the wanted length even when it cuts an entry off,
    // so n may pass the end of the buffer; this test then stops further writing. With 1200 bytes,
    // appending goes on while n is below 1176.
    auto room = [&] { return n > 0 && n < static_cast<int>(sizeof line) - 24; };
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && room(); ++i)
      if (lpGebaeudeINST[i].Prot && (lpGebaeudeINST[i].Owner == p->Slot || lpGebaeudeINST[i].Occupant == p->Slot))
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d (type %d)", lpGebaeudeINST[i].GebID,
                      lpGebaeudeINST[i].Prot);
    // The town's money lenders and the workshops of others, which the
    // credit and sabotage lines name.
    if (room()) n += snprintf(line + n, sizeof line - static_cast<size_t>(n), ", lenders");
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && room(); ++i)
      if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == TYPE_LENDER)
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d", lpGebaeudeINST[i].GebID);
    if (room()) n += snprintf(line + n, sizeof line - static_cast<size_t>(n), ", robbers' camps");
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && room(); ++i)
      if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == TYPE_CAMP)
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d (slot %d)", lpGebaeudeINST[i].GebID,
                      lpGebaeudeINST[i].Occupant == GM_NO_SLOT ? -1 : lpGebaeudeINST[i].Occupant);
    if (room()) n += snprintf(line + n, sizeof line - static_cast<size_t>(n), ", workshops");
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && room(); ++i) {
      const GebaeudeInst& g = lpGebaeudeINST[i];
      const GebaeudeProt* gp = g.Prot ? gm_GebProt(g.Prot) : nullptr;
      // Workshops held by others: the building employs workers, and its holder is neither missing
      // nor the player.
      if (gp && gp->ArbeiterKlasse[1] && g.Occupant != GM_NO_SLOT && g.Occupant != p->Slot)
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d (slot %d)", g.GebID, g.Occupant);
    }
    if (room()) n += snprintf(line + n, sizeof line - static_cast<size_t>(n), ", carts");
    for (int k = 0; room(); ++k) {
      ObjektInst* c = nth_cart(p, k);
      if (!c) break;
      const GebaeudeInst* at = gm_GetObjektGebaeude(c);
      n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " %d (at %d)", c->ObjID, at ? at->GebID : -1);
    }
  }
  err_Log(__FILE__, __LINE__, line, ERR_CAT_SCRIPT);
}
}  // namespace

// Runs the lines that have come due, in script order. Meant to be called again as the clock moves
// on: lines already done are skipped and later ones left for another call. Without a script or a
// step function it does nothing.
void main_ScriptRun(int round, int (*step)()) {
  Script& s = s_script;
  if (!s.loaded || !step) return;
  s_step = step;
  static bool told;
  // The flag is static, so the player is described once per program run.
  if (!told) log_player(), told = true;
  const WaitFn wait;
  // Read once for this call: a line that comes due while an earlier one waits for its request is
  // left to the next call.
  const int now = gm_Now.hour * 60 + gm_Now.minute;
  for (int i = 0; i < s.count; ++i) {
    main_ScriptLine& l = s.lines[i];
    if (l.done) continue;
    // Stopping here instead of skipping relies on the order the parser enforces. In round 2 at
    // 08:30, minute 510, a line for 08:31 ends the loop, while one left over from round 1 still
    // runs, marked as late.
    if (l.round > round || (l.round == round && l.minute > now)) break;
    run_line(l, round, wait);
  }
}
