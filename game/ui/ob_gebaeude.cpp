// The options of a building and the dialogs they open: sell, withdraw a
// sale, buy, a purchase offer, renovate, rooms, upgrade, demolish, give back
// a leased site, put out a fire, the effects of the upgrades. Every change
// goes out as a command or an action request; costs and the action they buy
// are posted in one group.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "lc_sites.h"
#include "lc_upgrade.h"
#include "main.h"
#include "main_later.h"
#include "ob.h"
#include "ob_gebaeude.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sim.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "txt.h"

namespace {

// Shows the options window of a building and runs the dialogs behind its buttons. The options loop
// builds the buttons from the building's flags, owner, occupant and category, and a clicked
// button's text number selects the action or dialog to run. A dialog opens a form, writes its
// text, places its fields and then loops under MASTER until sv_MasterLeave is set, after which it
// closes the form. Dialogs check permission and money first and then post requests, so the
// building's record changes when those are carried out and not at the click. The options window
// watches the flags and the fire and rebuilds itself when they change.
constexpr int TXT_OTHER = 5050, TXT_OWNER_LINE = 5052, TXT_NAME = 5053, TXT_TYPE1 = 5054, TXT_SELL = 5056,
              TXT_RENOVATE = 5057, TXT_DEMOLISH = 5058, TXT_WITHDRAW = 5059, TXT_ROOMS = 5060, TXT_MOVE_IN = 5061,
              TXT_BUY = 5062, TXT_UPGRADE = 5063, TXT_TECHTREE = 5064, TXT_OFFER = 5065, TXT_GIVE_BACK = 5067,
              TXT_FIRE = 5068, TXT_COND_A = 5069, TXT_COND_B = 5079, TXT_SELL_ASK = 5089, TXT_SELL_DONE = 5090,
              TXT_DEMOLISH_ASK = 5091, TXT_RENOVATE_ASK = 5092, TXT_RENOVATED = 5094, TXT_WITHDRAW_ASK = 5096,
              TXT_ROOMS_HEAD = 5098, TXT_ROOMS_FOOT = 5099, TXT_NO_PLACE = 5100, TXT_ROOM_BUILDING = 5101,
              TXT_ROOM_THERE = 5102, TXT_ROOM_ROW = 5103, TXT_ROOMS_FREE = 5104, TXT_UPGRADE_ASK = 5105,
              TXT_NOT_ALLOWED_WORK = 5106, TXT_LAST_LEVEL = 5107, TXT_SITE_TOO_SMALL = 5108, TXT_NOT_ALLOWED = 5109,
              TXT_UPGRADED = 5110, TXT_BUY_ASK = 5111, TXT_MAY_NOT_OWN = 5113, TXT_OFFER_ASK = 5114,
              TXT_MAY_NOT_OFFER = 5115, TXT_EFFECTS_HEAD = 5116, TXT_EFFECTS_CLOSE = 5117, TXT_GIVE_BACK_ASK = 5119,
              TXT_FIRE_HEAD = 5120, TXT_FIRE_CHOICES = 5121, TXT_FIRE_OUT = 5139, TXT_FIRE_ON = 5140,
              TXT_NO_CASH = 117, TXT_MESSAGE = 125, TXT_GOD_OWNER = 6077, TXT_TYPE_NAMES = 1078, TXT_COIN_NAMES = 2151,
              TXT_CLASS_NAMES = 3203, TXT_NOT_BUILT = 237;
enum { HE_GEB_ABREISSEN = 32, HE_GEB_KAUFANGEBOT = 33, HE_EVT_BRAND = 79 };
// Bits of the building's flag word. F_NO_DEMOLISH covers two bits, and either one takes the
// demolish button away.
enum : uint16_t {
  F_FOR_SALE = 0x2, F_LOCKED = 0x4, F_NO_DEMOLISH = 0x18, F_NO_UPGRADE = 0x40, F_OFFER = 0x200, F_NO_OPTIONS = 0x400,
};
enum : uint32_t { MODE_TUTORIAL = 0x80, FLAGS_FULL = 0x657C7, FLAGS_SHORT = 0x677C7 };
// OFF_NAME and OFF_FLAGS are byte offsets into the building record, handed to the field commands.
// They must follow any change to the record's layout.
enum { ACTION_OWN = 256, ACTION_OTHER = 0x4000, EVT_OPTIONS = 16, LANG_SWAPPED = 2, OFF_NAME = 5, OFF_FLAGS = 90 };
enum { TYPE_TOWN_HALL = 15, ROOM_OUTER = 253, MAX_ROOMS = 32, ROOM_STEP = 60, TREASURY_PROT = 277, KIND_ROOM_A = 2, KIND_ROOM_B = 6 };
// The family's renovation total, as the computer masters count it too.
constexpr int DYN_RENOVATION = 18 + 80;
const char kOptionsForm[] = "Panel\\gebaeude_optionen_pergament";
const char kSellForm[] = "Panel\\Gebaeude_Verkaufen_pergament";

// The volatile store gives each loop function a body of its own, so a linker that folds equal
// functions cannot give two of them one address. MASTER is handed these functions to tell its
// loops by.
volatile int g_sink;
void options_loop() { g_sink = 1; }
void short_loop() { g_sink = 2; }
void sell_loop() { g_sink = 3; }
void renovate_loop() { g_sink = 4; }
void rooms_loop() { g_sink = 5; }
void fire_loop() { g_sink = 6; }
void effects_loop() { g_sink = 7; }

// Null while there is no current player; the dialogs return early in that case.
PlayerRecord* me() { return main_CurPlayer >= 0 ? gm_GetPlayerBySlot(main_CurPlayer) : nullptr; }
bool tutorial() { return (GameModeFlags & MODE_TUTORIAL) != 0; }
int type_of(const GebaeudeInst* g) { return gm_GebTyp(g); }
int category_of(const GebaeudeInst* g) { return gm_GetGebaeudeCategory(type_of(g)); }
const GebaeudeProt* prot_of(const GebaeudeInst* g) { return g ? gm_GebProt(g->Prot) : nullptr; }
// The sell and offer boxes show amounts in the current town's coin, while requests carry credits.
// A typed amount therefore has to go back through credits() before it is posted.
int32_t coins(int32_t credits) { return gm_FromTownCurrency(credits, gm_CurrentTown); }
int32_t credits(int32_t coins_) { return gm_ToTownCurrency(coins_, gm_CurrentTown); }
int32_t cash(PlayerRecord* p) { return p ? gm_GetPlayerCash(p) : 0; }

// The check on o matters because a control that could not be made is stored as -1, which would
// otherwise match a hover value of -1.
bool clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

// Returns -1 on failure, after logging it. On success the caller owns the form and has to close it
// on its way out.
int open_form(const char* name, const char* fn) {
  const int f = d2_LoadForm(0, 0, name);
  if (f <= 0) {
    err_Messagef("%s(): the form %s could not be loaded", fn, name);
    return -1;
  }
  d2_CenterForm(f);
  return f;
}

// A box that closes by itself.
void tell(int text) { sv_MessageBox(text, SV_BOX_TIMEOUT); }

// The running action of a type whose type data names the building first.
int32_t action_on(int type, const GebaeudeInst* g, int32_t* word1 = nullptr) {
  // Returns the action's id, or -1 when none runs. word1 receives the value at byte 4 and stays
  // untouched without a match, so callers set it beforehand. For a sale that value is the asking
  // price.
  he_ActionView v;
  for (bool ok = he_FirstOfType(type, &v); ok; ok = he_NextOfType(&v))
    if (v.data && he_GetI32(v.data, 0) == g->GebID) {
      if (word1) *word1 = he_GetI32(v.data, 4);
      return v.id;
    }
  return -1;
}

// Fills a request but does not post it. The clearing matters because callers write just the data
// words they need after the building's id, and the rest must be zero. The owner is stored by
// person id and not by slot.
HandlungRequest request(int type, const PlayerRecord* owner, int32_t target, int flags, const GebaeudeInst* g) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = static_cast<uint8_t>(type);
  r.Owner = owner ? owner->PlayerID : -1;
  r.Target = target;
  r.Flags = static_cast<uint8_t>(flags);
  r.Start = gm_Now;
  he_SetI32(r.Daten, 0, g->GebID);
  return r;
}

// Posts the change as a command instead of writing g->Flags here, so the flag can still read as
// before right after the call.
void set_flag_bits(const GebaeudeInst* g, int set, int clear) {
  cm_RequestSetFieldBits(g->GebID, OFF_FLAGS, 2, set, clear);
}

// A row of text buttons under the window's text, one per line.
struct Buttons {
  // Two parallel arrays, of which the first n entries are in use. The text number doubles as the
  // option's identity: hit() returns it and run() switches on it, so two options must not share a
  // text.
  int object[16];
  int text[16];
  int n = 0;
  int add(int window, int y, int t, bool enabled) {
    if (n >= 16 || window < 0) return -1;
    // A window 300 wide gets a button of 220 at x 40; one 200 wide gets 184 at x 8.
    const int ww = d2_Windows[window].width, bw = ww > 240 ? 220 : ww - 16;
    const int b = d2_OpenButton((ww - bw) / 2, y, d2_FindBank("_BUTTON_RED"), txt_Get(t), window);
    if (b < 0) return -1;
    d2_SetObjectWidth(b, bw);
    d2_Objects[b].centred = 1;
    if (!enabled) d2_EnableObject(b, 0);
    object[n] = b;
    text[n++] = t;
    return b;
  }
  // The text of the clicked button, 0 none (a button the panel did not
  // make never matches).
  int hit() const {
    // A disabled button can still lie under the mouse, so its click is dropped here.
    for (int i = 0; i < n; ++i)
      if (clicked(object[i]) && !d2_Objects[object[i]].disabled) return text[i];
    return 0;
  }
  void clear() {
    // The objects must go before the rows are built again, or the old buttons would stay on the
    // window beside the new ones.
    for (int i = 0; i < n; ++i) d2_KillObject(object[i]);
    n = 0;
  }
};

// Where the window's text ends, laid out now: objects go below it, so
// that the text does not flow around them.
int text_bottom(int window) {
  if (window < 0) return 0;
  // The layout-only switch is global, so its former value is put back and not simply cleared. The
  // height is right just for the text written so far, which is why callers write their text first.
  const int keep = d2_LayoutOnly;
  d2_LayoutOnly = 1;
  d2_LayoutWindowText(window, nullptr);
  d2_LayoutOnly = keep;
  return d2_Windows[window].content_height;
}

int amount_field(int window, int x, int y, int32_t lo, int32_t hi, int32_t value) {
  const int f = d2_OpenInputIconOnWindow(x, y, 140, 24, D2_IN_NUMBER, window);
  // The range must not be empty: for a worthless building both ends would be 0, and the upper one
  // becomes 1.
  if (f >= 0) d2_SetValue(f, lo, hi > lo ? hi : lo + 1, value);
  return f;
}
// A field that could not be opened, or one that gives a negative value, yields the fallback. The
// dialogs pass the building's value, so OK still posts a sensible amount.
int32_t field_value(int f, int32_t fallback) {
  if (f < 0) return fallback;
  const intptr_t v = d2_GetValue(f);
  return v < 0 ? fallback : static_cast<int32_t>(v);
}

// Case-blind "contains".
bool contains(const char* hay, const char* needle) {
  // An empty needle is contained in everything, an empty text included.
  const size_t n = strlen(needle);
  for (const char* p = hay; *p; ++p)
    if (strncasecmp(p, needle, n) == 0) return true;
  return n == 0;
}

}  // namespace

// ------------------------------------------------------------ worked values

bool ob_ActionNotBuilt(int type, const char* fn) {
  // True means the caller has to stop, the player having been told already. Callers ask before
  // they post anything, so no money moves for an action that cannot run.
  if (!he_TypeNotBuilt(type)) return false;
  err_Messagef("%s(): the action %s is not built yet", fn, he_TypeName(type));
  sv_MessageBox(TXT_NOT_BUILT, 0);
  return true;
}

int ob_ConditionTextIndex(int condition, bool full_panel) {
  if (condition < 0) condition = 0;
  if (condition > 100) condition = 100;
  // Index 0 is the best condition and 9 the worst. The two panels round differently: condition 46
  // gives 4 in the full panel (9.5 - 4.6 cut to 4) and 5 in the short one (9 - 4). At 100 the
  // short formula gives -1, which the clamp below turns into 0.
  const int k = full_panel ? static_cast<int>(9.5 - condition * 0.1) : 9 - condition / 10;
  return k < 0 ? 0 : k > 9 ? 9 : k;
}

int32_t ob_RenovationPricePerPoint(GebaeudeInst* g) {
  // Half a percent of the value at full condition, so decay does not make a point cheaper. A value
  // of 40000 gives 200 a point; 10000 would give 50 and is raised to 128.
  const int32_t p = static_cast<int32_t>(gm_GetGebaeudeValue(g, 100) * 0.005);
  return p < 128 ? 128 : p;
}

// ------------------------------------------------------------ sell, withdraw, offer

void ob_GebaeudeVerkaufen(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  const int form = open_form(kSellForm, "ob_GebaeudeVerkaufen");
  if (form < 0) return;
  // The value at the present condition, unlike the renovation price, which uses full condition.
  const int32_t value = coins(gm_GetGebaeudeValue(g, g->Zustand));
  d2_SetForm(form, 2);
  // Coin names lie two text numbers apart. A negative coin index falls back to the first name.
  const int coin = io_Game.town_coin ? io_Game.town_coin(gm_CurrentTown) : 0;
  io_Text(TXT_SELL_ASK, static_cast<const void*>(g), TXT_COIN_NAMES + 2 * (coin < 0 ? 0 : coin));
  const int win = d2_GetFormWindow(form, 2);
  // A value of 1000 lets the player ask 500 to 1500, starting at 1000. The field goes below the
  // text written above, so it must be placed before OK and Cancel are added.
  const int field = amount_field(win, 16, text_bottom(win) + 8, value / 2,
                                 value + value / 2, value);
  io_Text("$N$N$N%ia[OK]   ");
  io_Text("$N%in[Cancel]");
  // Setting sv_MasterLeave does not stop the pass by itself; the continue after it skips the rest
  // and hands control back to MASTER, which ends the loop.
  while (MASTER(sell_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    sv_MasterLeave = 1;
    if (ob_ActionNotBuilt(HE_GEB_VERKAUFEN, "ob_GebaeudeVerkaufen")) continue;
    HandlungRequest r = request(HE_GEB_VERKAUFEN, p, -1, 2, g);
    // The price goes to byte 4 of the data, where action_on() finds it when the sale is withdrawn
    // or the building is bought.
    he_SetI32(r.Daten, 4, credits(field_value(field, value)));
    cm_RequestCreateHE(&r);
    tell(TXT_SELL_DONE);
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

void ob_GebaeudeVerkaufZurueck(GebaeudeInst* g) {
  if (!g || !me()) return;
  int32_t price = 0;
  // Looked up once as the box opens. If no sale runs, the id stays -1 and OK clears just the mark.
  const int32_t sale = action_on(HE_GEB_VERKAUFEN, g, &price);
  const int form = open_form(kSellForm, "ob_GebaeudeVerkaufZurueck");
  if (form < 0) return;
  d2_SetForm(form, 2);
  io_Text(TXT_WITHDRAW_ASK, static_cast<const void*>(g), price);
  io_Text("$N%ia[OK]$N%in[Cancel]");
  while (MASTER(sell_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    // Every machine clears the mark; the sale itself was driven here.
    set_flag_bits(g, 0, F_FOR_SALE);
    if (sale != -1) cm_RequestSetHE(-1, sale);
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

void ob_GebaeudeKaufangebot(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  // The right to own this kind of building is checked before the form opens, so a refusal leaves
  // nothing to close.
  if (gm_CheckGebaeudeErlaubnis(g->Prot, p->Slot) != 1) {
    sv_MessageBox(TXT_MAY_NOT_OFFER, 0);
    return;
  }
  PlayerRecord* owner = gm_GetPlayerBySlot(g->Owner);
  const int form = open_form(kSellForm, "ob_GebaeudeKaufangebot");
  if (form < 0) return;
  const int32_t value = coins(gm_GetGebaeudeValue(g, g->Zustand));
  d2_SetForm(form, 2);
  // An owner slot of -2 stands for nobody in this text.
  io_Text(TXT_OFFER_ASK, int(owner ? owner->Slot : -2), static_cast<const void*>(g),
          io_Game.town_name ? io_Game.town_name() : "");
  const int win = d2_GetFormWindow(form, 2);
  // An offer may go from half the value to ten times it: 500 to 10000 for a value of 1000.
  const int field = amount_field(win, 16, text_bottom(win) + 8, value / 2, value * 10,
                                 value);
  io_Text("$N$N$N%ia[OK]$N%in[Cancel]");
  while (MASTER(sell_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    const int32_t offer = credits(field_value(field, value));
    // The order matters: an ownerless building and an unbuilt action are ruled out before the cash
    // check. OK closes the box in each of these cases, but nothing is posted.
    if (owner && !ob_ActionNotBuilt(HE_GEB_KAUFANGEBOT, "ob_GebaeudeKaufangebot") &&
        sv_CheckCash(p, offer, gm_CurrentTown)) {
      // The action belongs to the owner, who is to answer it, so the bidder's id has to travel in
      // the data at byte 8. The cash was just checked; no money is moved here.
      HandlungRequest r = request(HE_GEB_KAUFANGEBOT, owner, -1, 9, g);
      he_SetI32(r.Daten, 4, offer);
      he_SetI32(r.Daten, 8, p->PlayerID);
      cm_RequestCreateHE(&r);
      // The mark greys the offer button in build(), so a second offer cannot be started from the
      // panel while it is set.
      set_flag_bits(g, F_OFFER, 0);
    }
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ renovate

int ob_RenovationPoints(int missing, int choice) {
  // Fractions are cut off: 30 missing points give 7, 15 or 30. With 3 missing the first choice
  // gives 0, which ob_RenovierenPosten refuses.
  switch (choice) {
    case 0: return static_cast<int>(missing * 0.25);
    case 1: return static_cast<int>(missing * 0.5);
    default: return missing;
  }
}

// Returns the number of the posted action request, or -1 when the input is refused and nothing is
// posted. A null treasury means that the player pays.
int ob_RenovierenPosten(PlayerRecord* p, GebaeudeInst* g, int32_t price, int points, ObjektInst* treasury) {
  if (!p || !g || price < 0 || points < 1) return -1;
  HandlungRequest r = request(HE_GEB_RENOVIEREN, p, -1, 1, g);
  he_SetI32(r.Daten, 4, points);
  // Payment, family total and action share one group so that they belong together. Whatever is
  // added to the renovation has to go between begin and end.
  cm_RequestGroupBegin("renovieren");
  cm_RequestMoveWare(-1, treasury ? treasury->ObjID : p->PlayerID, gm_CurrentTown, price);
  // Just the player's own money counts towards the family's renovation total; what a treasury pays
  // does not. A failure in the field patch leaves out the total but not the renovation.
  if (!treasury) {
    Dynastie* d = gm_GetDynasty(p);
    int32_t add = price;
    if (d && cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, DYN_RENOVATION, &add))
      cm_RequestAddFields();
  }
  const int slot = cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("renovieren");
  return slot;
}

void ob_GebaeudeRenovieren(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  if (g->Zustand >= 100) {
    tell(TXT_RENOVATED);
    return;
  }
  const int missing = 100 - g->Zustand;
  const int32_t per_point = ob_RenovationPricePerPoint(g);
  // With 30 points missing at 200 each the choices cost 1500, 3000 and 6000. The prices are fixed
  // when the box opens and are the same ones posted later.
  const int32_t prices[3] = {static_cast<int32_t>(missing * per_point * 0.25),
                             static_cast<int32_t>(missing * per_point * 0.5), missing * per_point};
  const int form = open_form("Panel\\Gebaeude_Renovieren", "ob_GebaeudeRenovieren");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_RENOVATE_ASK, static_cast<const void*>(g), prices[0], prices[1], prices[2]);
  // The three choices are the text's first three links, the fourth cancels.
  const int win = d2_GetFormWindow(form, 1);
  // Choices not found stay at -1, which clicked() never matches. The scan relies on the links
  // having been made in the order of the text.
  int choice_buttons[3] = {-1, -1, -1}, found = 0;
  for (int o = 0; o < D2_MAX_OBJECTS && found < 3; ++o) {
    const d2_Object& b = d2_Objects[o];
    if (b.in_use && b.kind == D2_KIND_BUTTON && !(b.options & D2_OPT_CANCEL) && b.parent == win)
      choice_buttons[found++] = o;
  }
  PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
  // When gm_StadtHerr occupies the building, its treasury pays instead of the player who clicked.
  const bool town = occupant && gm_StadtHerr != -1 && occupant->PlayerID == gm_StadtHerr;
  while (MASTER(renovate_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    int choice = -1;
    for (int i = 0; i < 3; ++i)
      if (clicked(choice_buttons[i])) choice = i;
    if (choice < 0) continue;
    if (ob_ActionNotBuilt(HE_GEB_RENOVIEREN, "ob_GebaeudeRenovieren")) {
      sv_MasterLeave = 1;
      continue;
    }
    const int32_t price = prices[choice];
    const int points = ob_RenovationPoints(missing, choice);
    ObjektInst* treasury = town ? gm_GetUpgradeTreasury(g) : nullptr;
    // A missing treasury or too little money leaves the box open, so that a cheaper choice can
    // still be tried.
    if (town && !treasury) continue;
    if (town ? !sv_CheckCashIn(treasury, gm_ListOf(treasury), price, gm_CurrentTown)
             : !sv_CheckCash(p, price, gm_CurrentTown))
      continue;
    ob_RenovierenPosten(p, g, price, points, town ? treasury : nullptr);
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ rooms

int ob_RoomPrototypes(const GebaeudeInst* g, int out[OB_MAX_ROOMS]) {
  // Collects the room prototypes the building type allows and returns their number. The top bit of
  // a slot entry is masked off, and empty entries, the outer room and other object kinds are
  // skipped. A building without a prototype has none.
  const GebaeudeProt* gp = prot_of(g);
  if (!gp) return 0;
  int n = 0;
  for (int i = 0; i < gp->UsedSlots && i < 64 && n < OB_MAX_ROOMS; ++i) {
    const int prot = gp->Slots[i] & 0x7FFF;
    if (!prot || prot == ROOM_OUTER) continue;
    const int kind = gm_ObjKind(prot);
    if (kind == KIND_ROOM_A || kind == KIND_ROOM_B) out[n++] = prot;
  }
  return n;
}

float ob_RoomBuildFill(const GameTime& start, const GameTime& next, const GameTime& now) {
  // A span of zero or less counts as finished, which also avoids dividing by zero. A room that
  // takes 60 minutes shows 0.25 after 15, and times outside the span are held to 0 and 1.
  const int total = gm_TimeDiffMinutes(&start, &next);
  if (total <= 0) return 1.0f;
  const int done = gm_TimeDiffMinutes(&start, &now);
  const float f = static_cast<float>(done) / static_cast<float>(total);
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void ob_RaumErweitern(GebaeudeInst* g) {
  PlayerRecord* p = me();
  // prot_of() accepts null, so this may stand before the check on g.
  const GebaeudeProt* gp = prot_of(g);
  if (!g || !p || !gp) return;
  int rooms[OB_MAX_ROOMS];
  const int n = ob_RoomPrototypes(g, rooms);
  const int form = open_form("Panel\\Gebaeude_Raum_Erweitern", "ob_RaumErweitern");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_ROOMS_HEAD);
  const int list = d2_GetFormWindow(form, 2);
  // The list shows four rows; with more it needs the scroll buttons.
  if (n > 4 && list >= 0) {
    int down = -1, up = -1, page = -1;
    sv_CreateScrollList(d2_Windows[list].width - 40, 0, list, list, ROOM_STEP, &down, &up, &page);
  }
  int icon[OB_MAX_ROOMS], line[OB_MAX_ROOMS];
  int32_t price[OB_MAX_ROOMS];
  // Difficulty 0 halves the price, 2 leaves it as it is, and each step adds a quarter. A room of
  // 1000 costs 750 at difficulty 1.
  const float factor = 0.25f * static_cast<float>(gm_Opt.difficulty) + 0.5f;
  for (int i = 0; i < n; ++i) {
    price[i] = static_cast<int32_t>(eval_ObjektPreis2Credits(rooms[i], 100) * factor);
    // icon, line and price run parallel to rooms, so one index serves them all. An icon that could
    // not be made stays at -1 and is passed over later.
    icon[i] = list >= 0 ? d2_AddObject(8, i * ROOM_STEP, 206 + rooms[i], list) : -1;
    if (icon[i] >= 0) d2_Objects[icon[i]].button = 1;
    line[i] = -1;
    if (list >= 0) {
      char text[256];
      io_TextToBuffer(text, TXT_ROOM_ROW, TXT_COIN_NAMES + 2 * rooms[i], price[i]);
      // A plain text line: an input field would draw its bank shape, not the words.
      line[i] = ShowTxt(70, i * ROOM_STEP + 8, text, list);
    }
  }
  while (MASTER(rooms_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // The rooms there and those being built.
    int installed = 0, running = 0;
    bool there[OB_MAX_ROOMS] = {}, building[OB_MAX_ROOMS] = {};
    // Counted afresh in every pass, because rooms are finished and posted requests take effect
    // while the window is open.
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o)) {
      const int k = gm_ObjKind(o->ObjProt);
      if ((k != KIND_ROOM_A && k != KIND_ROOM_B) || o->ObjProt == ROOM_OUTER) continue;
      ++installed;
      for (int i = 0; i < n; ++i) there[i] = there[i] || rooms[i] == o->ObjProt;
    }
    float fill[OB_MAX_ROOMS] = {};
    he_ActionView v;
    for (bool ok = he_FirstOfType(HE_GEB_RAUM_UPGRADEN, &v); ok; ok = he_NextOfType(&v)) {
      // Actions of this type run for other buildings too; those must not take up places here.
      if (!v.data || he_GetI32(v.data, 0) != g->GebID) continue;
      ++running;
      uint16_t rp;
      // The room number is a 16-bit value at byte 4 of the data. It is copied because the bytes
      // may not be aligned, and the request below writes it the same way.
      memcpy(&rp, v.data + 4, 2);
      const Handlung* h = he_FindById(v.id);
      for (int i = 0; i < n; ++i) {
        if (rooms[i] != rp) continue;
        building[i] = true;
        // Without the full record the room still counts as being built, but its icon shows no
        // progress.
        if (!h) continue;
        // Copies: the pool's records are packed.
        const GameTime start = h->Start, next = h->Next, now = gm_Now;
        fill[i] = ob_RoomBuildFill(start, next, now);
      }
    }
    for (int i = 0; i < n; ++i) {
      if (icon[i] < 0) continue;
      d2_EnableObject(icon[i], there[i] || building[i] ? 0 : 1);
      if (line[i] >= 0 && (there[i] || building[i])) d2_SetTxt(line[i], txt_Get(there[i] ? TXT_ROOM_THERE : TXT_ROOM_BUILDING));
      // The room's icon fills as its building goes on.
      d2_Objects[icon[i]].progress = building[i] && !there[i] ? fill[i] : 0.0f;
    }
    // A room under construction already holds its place: four places with two rooms there and one
    // being built leave one. The text shows no less than 0.
    const int free_places = gp->RoomCount - installed - running;
    d2_SetForm(form, 3);
    io_Text("$C");
    io_Text(TXT_ROOMS_FOOT, static_cast<const void*>(g), free_places < 0 ? 0 : free_places, TXT_ROOMS_FREE);
    for (int i = 0; i < n; ++i) {
      // At most one room is ordered in a pass. The free places are worked out at the start of the
      // pass, so a second order in the same pass would not see the first.
      if (!clicked(icon[i]) || there[i] || building[i]) continue;
      if (free_places <= 0) {
        sv_MessageBox(TXT_NO_PLACE, 0);
        break;
      }
      if (ob_ActionNotBuilt(HE_GEB_RAUM_UPGRADEN, "ob_RaumErweitern")) break;
      if (!sv_CheckCash(p, price[i], gm_CurrentTown)) break;
      // Byte 4 carries the room, which the loop above reads back to mark it as being built once
      // the action runs.
      HandlungRequest r = request(HE_GEB_RAUM_UPGRADEN, p, g->GebID, 1, g);
      const uint16_t rp = static_cast<uint16_t>(rooms[i]);
      memcpy(r.Daten + 4, &rp, 2);
      cm_RequestGroupBegin("room_upgrade");
      cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, price[i]);
      cm_RequestCreateHE(&r);
      cm_RequestGroupEnd("room_upgrade");
      break;
    }
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ upgrade

int32_t ob_UpgradePrice(int next_prot) { return static_cast<int32_t>(0.3 * gm_GetGebaeudeBaseValue(next_prot)); }

void ob_GebaeudeUpgrade(GebaeudeInst* g) {
  PlayerRecord* p = me();
  const GebaeudeProt* gp = prot_of(g);
  if (!g || !p || !gp) return;
  if (gp->Level >= gp->MaxLevel) {
    sv_MessageBox(TXT_LAST_LEVEL, 0);
    return;
  }
  // The next level is simply the next prototype number, so the levels of one building must follow
  // each other in the table. The level check above keeps this from running into another building.
  const int next = g->Prot + 1;
  const int cat = category_of(g);
  const int type_text = TXT_TYPE_NAMES + 14 * next;
  // God mode skips the permission but not the site, the price or the payment.
  if (!main_GodMode && gm_CheckGebaeudeErlaubnis(next, p->Slot) != 1) {
    sv_MessageBox(cat == 1 || cat == 4 || cat == 8 ? TXT_NOT_ALLOWED_WORK : TXT_NOT_ALLOWED, 0);
    return;
  }
  lc_BauplatzInfo site;
  memset(&site, 0, sizeof site);
  char model[256] = "";
  // If the site or the next model's name cannot be found, the size is not checked at all and the
  // upgrade goes on.
  if (lc_GetGebaeudeBauplatz(&site, g) && lc_GetBKName(next, model)) {
    char here[256] = "";
    lc_GetBKName(g->Prot, here);
    // A named site takes models whose name contains the site's name. Without a name the next level
    // must use the same model as now, so nothing larger is put there.
    const bool fits = site.Name[0] ? contains(model, site.Name) : strcasecmp(model, here) == 0;
    if (!fits) {
      char text[512];
      io_TextToBuffer(text, TXT_SITE_TOO_SMALL, type_text);
      sv_MessageBox(io_Literal(text), 0);
      return;
    }
  }
  if (ob_ActionNotBuilt(HE_GEB_UPGRADEN, "ob_GebaeudeUpgrade")) return;
  // Three tenths of the next prototype's base value; the present condition plays no part.
  const int32_t price = ob_UpgradePrice(next);
  char ask[512];
  io_TextToBuffer(ask, TXT_UPGRADE_ASK, price, static_cast<const void*>(g), type_text);
  if (!sv_QuestionBox(io_Literal(ask), 17)) return;
  ObjektInst* from = nullptr;
  // Category 3 is paid from the treasury in the town hall, category 5 from the building's own, and
  // the others by the player.
  if (cat == 3) {
    GebaeudeInst* hall = gm_FindFirstGebaeude(1, GM_GK_TYPE, int(TYPE_TOWN_HALL));
    from = hall ? gm_FindFirstObjekt(gm_ListOf(hall), 2, GM_OK_PROT, int(TREASURY_PROT), GM_OK_DEEP) : nullptr;
  } else if (cat == 5) {
    from = gm_GetUpgradeTreasury(g);
  }
  // Without its treasury such an upgrade is dropped, so the cost does not fall on the player.
  if ((cat == 3 || cat == 5) && !from) return;
  if (from ? !sv_CheckCashIn(from, gm_ListOf(from), price, gm_CurrentTown) : !sv_CheckCash(p, price, gm_CurrentTown))
    return;
  HandlungRequest r = request(HE_GEB_UPGRADEN, p, g->GebID, 1, g);
  // The price and the action it pays for stay in one group. Both are posted after the question and
  // the cash check, so a refusal leaves nothing half done.
  cm_RequestGroupBegin("building_upgrade");
  cm_RequestMoveWare(-1, from ? from->ObjID : p->PlayerID, gm_CurrentTown, price);
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("building_upgrade");
  if (!from) {
    char done[512];
    io_TextToBuffer(done, TXT_UPGRADED, type_text);
    sv_MessageBox(io_Literal(done), SV_BOX_TIMEOUT);
  }
}

// ------------------------------------------------------------ fire

void ob_BrandLoeschen(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  const int form = open_form("Panel\\Gebaeude_Brand_loeschen", "ob_BrandLoeschen");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_FIRE_HEAD, static_cast<const void*>(g));
  d2_SetForm(form, 2);
  // The action points named in the text must agree with kPoints below, which is what is really
  // charged.
  io_Text(TXT_FIRE_CHOICES, 1, 2, 4);
  const int win = d2_GetFormWindow(form, 2);
  int choice_buttons[3] = {-1, -1, -1}, found = 0;
  for (int o = 0; o < D2_MAX_OBJECTS && found < 3; ++o) {
    const d2_Object& b = d2_Objects[o];
    if (b.in_use && b.kind == D2_KIND_BUTTON && !(b.options & D2_OPT_CANCEL) && b.parent == win)
      choice_buttons[found++] = o;
  }
  static const int kPoints[3] = {1, 2, 4};
  static const float kChance[3] = {0.2f, 0.5f, 0.8f};
  while (MASTER(fire_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    int choice = -1;
    for (int i = 0; i < 3; ++i)
      if (clicked(choice_buttons[i])) choice = i;
    if (choice < 0 || !sv_CheckActionPoints(p, kPoints[choice])) continue;
    // The points are spent before the outcome is known, so a failed try costs them as well.
    cm_RequestAddActionPoints(p->PlayerID, -kPoints[choice]);
    d2_ShowForm(form, 0);
    // This machine alone decides; its own generator keeps the shared one.
    const float x = sim_DriverFloat();
    // A draw of 0.4 puts the fire out for the two-point choice (0.5) but not for the one-point
    // choice (0.2).
    if (x < kChance[choice]) {
      const int32_t fire = action_on(HE_EVT_BRAND, g);
      // The fire may have ended by itself while the box was open; then the box just closes without
      // a message.
      if (fire != -1) {
        const int slot = cm_RequestSetHE(-1, fire);
        if (Handlung* h = he_FindById(fire)) h->PendingRequest = slot;
        tell(TXT_FIRE_OUT);
      }
      sv_MasterLeave = 1;
      continue;
    }
    tell(TXT_FIRE_ON);
    // After a failure the form comes back for another try, as long as action points last.
    d2_ShowForm(form, 1);
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ tech-tree effects

void ob_TechtreeAuswirkungen(GebaeudeInst* g) {
  if (!g) return;
  const int form = open_form("techtree\\auswirkungen", "ob_TechtreeAuswirkungen");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_EFFECTS_HEAD, static_cast<const void*>(g));
  d2_SetForm(form, 3);
  io_Text(TXT_EFFECTS_CLOSE);
  // The order of this list is the order of the rows. Classes whose total in the building's
  // prototype is 0 get no row.
  static const int kClasses[17] = {1, 2, 11, 12, 9, 5, 6, 3, 4, 10, 13, 14, 15, 16, 17, 7, 8};
  int cls[17], name[17], slider[17], n = 0;
  for (int c : kClasses)
    if (gm_GetProtSlotValue(g->Prot, c) > 0) cls[n++] = c;
  const int win = d2_GetFormWindow(form, 2);
  // The rows share about 240 pixels: five rows get 48 each, ten get 24. Without rows the height is
  // 0, which avoids the division.
  const int row = n > 0 ? static_cast<int>(10.0f / n * 24) : 0;
  const int top = win >= 0 ? (d2_Windows[win].height - row * n) / 2 + 14 : 0;
  for (int i = 0; i < n; ++i) {
    char label[96];
    io_TextToBuffer(label, "%s:", TXT_CLASS_NAMES + 2 * cls[i]);
    name[i] = win >= 0 ? d2_OpenButton(8, top + i * row, d2_FindBank("_BUTTON_RED"), label, win) : -1;
    // Class 3 has a fixed range of 6; the other classes use the prototype's total. The same rule
    // stands in the loop below and must be changed in both places.
    const int sum = cls[i] == 3 ? 6 : gm_GetProtSlotValue(g->Prot, cls[i]);
    slider[i] = win >= 0 ? d2_OpenSlider(320, top + i * row, 130, 0, sum > 0 ? sum : 1, 0, '^', win) : -1;
    // The sliders are there to be read, so the mouse must not move them.
    if (slider[i] >= 0) d2_Objects[slider[i]].disabled = 1;
  }
  while (MASTER(effects_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL || d2_Clicked == D2_ID_OK) {
      sv_MasterLeave = 1;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const int sum = cls[i] == 3 ? 6 : gm_GetProtSlotValue(g->Prot, cls[i]);
      // Set in every pass, so an upgrade finished while the window is open shows at once.
      if (slider[i] >= 0)
        d2_SetValue(slider[i], 0, sum > 0 ? sum : 1, gm_GetGebaeudeSlotValue(g, cls[i], true));
      if (!clicked(name[i])) continue;
      char text[1024];
      // The texts of a class come in pairs: the name on the even offset, its explanation on the
      // odd one.
      io_TextToBuffer(text, "$Z$[%s$]$N%s", TXT_CLASS_NAMES + 2 * cls[i], TXT_CLASS_NAMES + 1 + 2 * cls[i]);
      sv_MessageBox(io_Literal(text), SV_BOX_BIG);
    }
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ the options

namespace {

// What the options window keeps between rebuilds. The building and the player are borrowed. name
// holds the text typed so far, because a rebuild destroys the input field; a field number of -1
// means there is none.
struct Options {
  GebaeudeInst* g;
  PlayerRecord* p;
  int form = -1, window = -1, name_field = -1;
  bool full = true;
  Buttons buttons;
  char name[32] = "";
};

bool fire_burns(const GebaeudeInst* g) { return action_on(HE_EVT_BRAND, g) != -1; }

// Window 1 as the viewer sees the building now.
void build(Options& o) {
  GebaeudeInst* g = o.g;
  PlayerRecord* p = o.p;
  const bool owner = g->Owner == p->Slot, occupant = g->Occupant == p->Slot;
  const int type = type_of(g), cat = category_of(g);
  const GebaeudeProt* gp = prot_of(g);
  // The typed name is saved before the field is destroyed, or a change of flags would throw away
  // the player's typing. The value comes back as a pointer, with -1 for failure, so both null and
  // -1 are ruled out.
  if (o.name_field >= 0) {
    const char* t = reinterpret_cast<const char*>(d2_GetValue(o.name_field));
    if (t && t != reinterpret_cast<const char*>(-1)) snprintf(o.name, sizeof o.name, "%s", t);
    d2_KillObject(o.name_field);
    o.name_field = -1;
  }
  o.buttons.clear();
  d2_SetForm(o.form, 1);
  io_Text("$C");
  const int k = ob_ConditionTextIndex(g->Zustand, o.full);
  const int32_t value = gm_GetGebaeudeValue(g, g->Zustand);
  PlayerRecord* owner_p = gm_GetPlayerBySlot(g->Owner);
  // As in the dialogs, -2 stands for a building without an owner.
  const int owner_slot = owner_p ? owner_p->Slot : -2;
  const bool swapped = io_GetLanguage() == LANG_SWAPPED;
  const bool stranger = !owner && !occupant;
  // The sentence needs building and owner in the other order in one language, so the arguments are
  // swapped with it.
  if (stranger) {
    if (swapped)
      io_Text(TXT_OWNER_LINE, static_cast<const void*>(g), owner_slot, TXT_COND_A + k, TXT_COND_B + k, value);
    else
      io_Text(TXT_OWNER_LINE, owner_slot, static_cast<const void*>(g), TXT_COND_A + k, TXT_COND_B + k, value);
  }
  if (!stranger || !o.full) io_Text(TXT_OTHER, static_cast<const void*>(g), TXT_COND_A + k, TXT_COND_B + k, value);
  if (owner && o.full) io_Text(TXT_NAME);
  if (type == 1) io_Text(TXT_TYPE1, gm_GetI32(g->Daten, 0));
  const int win = o.window;
  // All text has to be written by now, since everything below is stacked from here. y then moves
  // down with each object.
  int y = text_bottom(win) + 6;
  if (owner && o.full && win >= 0) {
    o.name_field = d2_OpenInputIconOnWindow((d2_Windows[win].width - 240) / 2, y, 240, 24, D2_IN_TEXT, win);
    if (o.name_field >= 0) {
      d2_SetValue(o.name_field, o.name);
      // 31 characters and the closing zero fill the 32 bytes of the name.
      d2_SetInputMax(o.name_field, 31);
    }
    y += 32;
  }
  auto add = [&](int t, bool enabled = true) {
    // y moves on just for a button that was made, so a failed one leaves no gap.
    if (o.buttons.add(win, y, t, enabled) >= 0) y += 30;
  };
  const bool locked = g->Flags & F_LOCKED;
  // The short panel offers works on the building alone, whoever is looking; buying, selling and
  // demolishing belong to the full one.
  if (!o.full) {
    add(TXT_RENOVATE, !locked);
    if (type != 3) add(TXT_TECHTREE, !locked);
    if (gp && gp->RoomCount >= 2) add(TXT_ROOMS);
    add(TXT_UPGRADE, !(g->Flags & F_NO_UPGRADE));
  } else if (stranger) {
    // Categories 3 and 5 and type 1 cannot be bought. Other buildings show Buy while on sale and
    // otherwise an offer, which special types do not get, except type 16.
    if (cat != 3 && cat != 5 && type != 1) {
      if (g->Flags & F_FOR_SALE) add(TXT_BUY);
      else if (!gm_IsSpecialGebaeudeType(type) || type == 16) add(TXT_OFFER, !(g->Flags & F_OFFER));
    }
  } else {
    // A category 2 building is given back and not sold, so it gets neither a sale nor the demolish
    // and upgrade buttons further down.
    if (cat == 2) add(TXT_GIVE_BACK);
    else if (g->Flags & F_FOR_SALE) add(TXT_WITHDRAW);
    else add(TXT_SELL, !locked);
    add(TXT_RENOVATE, !locked);
    if (!(g->Flags & F_NO_DEMOLISH) && cat != 2 && type != 16) add(TXT_DEMOLISH, !locked);
    if (type != 3) add(TXT_TECHTREE, !locked);
    if (gp && gp->RoomCount >= 2) add(TXT_ROOMS);
    if (cat != 2) add(TXT_UPGRADE, !(g->Flags & F_NO_UPGRADE));
    if (fire_burns(g)) add(TXT_FIRE);
    // Shown to the occupant of a type 2 building that is not yet his residence.
    if (occupant && type == 2 && gm_GetResidence(p) != g) add(TXT_MOVE_IN);
  }
  if (main_GodMode && o.full) add(TXT_GOD_OWNER);
}

void demolish(Options& o) {
  char ask[512];
  io_TextToBuffer(ask, TXT_DEMOLISH_ASK, static_cast<const void*>(o.g));
  if (!sv_QuestionBox(io_Literal(ask), 0)) return;
  if (ob_ActionNotBuilt(HE_GEB_ABREISSEN, "ob_GebaeudeOptionen")) return;
  HandlungRequest r = request(HE_GEB_ABREISSEN, o.p, o.g->GebID, 1, o.g);
  cm_RequestCreateHE(&r);
  // The options window closes as well, since its building is about to go. Answering no leaves it
  // open.
  sv_MasterLeave = 1;
}

void buy(Options& o) {
  GebaeudeInst* g = o.g;
  if (gm_CheckGebaeudeErlaubnis(g->Prot, o.p->Slot) != 1) {
    sv_MessageBox(TXT_MAY_NOT_OWN, 0);
    sv_MasterLeave = 1;
    return;
  }
  int32_t price = 0;
  // The id and the price come from the same running sale, so the price shown in the question is
  // the one handed to gm_BuyGebaeude.
  const int32_t sale = action_on(HE_GEB_VERKAUFEN, g, &price);
  PlayerRecord* owner = gm_GetPlayerBySlot(g->Owner);
  if (price < cash(o.p)) {
    char ask[512];
    const int owner_slot = owner ? owner->Slot : -2;
    if (io_GetLanguage() == LANG_SWAPPED)
      io_TextToBuffer(ask, TXT_BUY_ASK, static_cast<const void*>(g), owner_slot, price);
    else
      io_TextToBuffer(ask, TXT_BUY_ASK, owner_slot, static_cast<const void*>(g), price);
    if (sv_QuestionBox(io_Literal(ask), 0)) gm_BuyGebaeude(g->GebID, o.p->PlayerID, price, sale, 0);
  } else {
    char text[512];
    // Done in two steps: the first joins the two texts into a new format, the second fills that
    // format with the town.
    io_TextToBuffer(text, "%s$2A%s", TXT_NO_CASH, TXT_MESSAGE);
    char full[512];
    io_TextToBuffer(full, io_Literal(text), gm_CurrentTown);
    sv_MessageBox(io_Literal(full), 0);
  }
  sv_MasterLeave = 1;
}

void give_back(Options& o) {
  GebaeudeInst* g = o.g;
  // The refund is half the sum of the first two data words: 600 and 400 give 500.
  const int32_t amount = (gm_GetI32(g->Daten, 0) + gm_GetI32(g->Daten, 4)) / 2;
  char ask[512];
  io_TextToBuffer(ask, TXT_GIVE_BACK_ASK, static_cast<const void*>(g), static_cast<const void*>(g), amount);
  if (!sv_QuestionBox(io_Literal(ask), 0)) return;
  PlayerRecord* occupant = gm_GetPlayerBySlot(g->Occupant);
  if (occupant) cm_RequestMoveWare(occupant->PlayerID, -1, gm_CurrentTown, amount);
  cm_RequestSetGebOwner(g->GebID, gm_StadtHerr, gm_StadtHerr);
  // The refund also becomes the building's new first data word, so in the example 600 turns into
  // 500. The second word stays.
  if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(4, 1, offsetof(GebaeudeInst, Daten), &amount))
    cm_RequestSetFields();
  sv_MasterLeave = 1;
}

// Runs a clicked option; the panel hides while a dialog of its own runs.
void run(Options& o, int t) {
  GebaeudeInst* g = o.g;
  // The tutorial blocks options in the full panel alone; the short one stays usable.
  const bool blocked = o.full && tutorial();
  // Hides the panel around a dialog and shows it again afterwards, whatever the player chose.
  // Putting out a fire passes false and so works during the tutorial too.
  auto sub = [&](void (*dialog)(GebaeudeInst*), bool tutorial_blocks = true) {
    if (blocked && tutorial_blocks) return;
    d2_ShowForm(o.form, 0);
    dialog(g);
    d2_ShowForm(o.form, 1);
  };
  switch (t) {
    case TXT_TECHTREE: lc_HandleUpgrade(g, ROOM_OUTER); break;
    case TXT_SELL: sub(ob_GebaeudeVerkaufen); break;
    case TXT_RENOVATE: sub(ob_GebaeudeRenovieren); break;
    case TXT_OFFER: sub(ob_GebaeudeKaufangebot); break;
    case TXT_WITHDRAW: sub(ob_GebaeudeVerkaufZurueck); break;
    case TXT_ROOMS: sub(ob_RaumErweitern); break;
    case TXT_UPGRADE: sub(ob_GebaeudeUpgrade); break;
    case TXT_FIRE: sub(ob_BrandLoeschen, false); break;
    case TXT_MOVE_IN: cm_RequestSetWohnung(o.p->PlayerID, g->GebID); break;
    case TXT_DEMOLISH: if (!blocked) demolish(o); break;
    case TXT_BUY: if (!blocked) buy(o); break;
    case TXT_GIVE_BACK: give_back(o); break;
    case TXT_GOD_OWNER: cm_RequestSetGebOwner(g->GebID, o.p->PlayerID, o.p->PlayerID); break;
    default: break;
  }
}

void options(GebaeudeInst* g, bool full) {
  PlayerRecord* p = me();
  // F_NO_OPTIONS bars both panels, and the loop below checks it again in case it is set later.
  if (!g || !p || (g->Flags & F_NO_OPTIONS)) return;
  const bool owner = g->Owner == p->Slot;
  if (full && !FTIsActionAllowed(owner ? ACTION_OWN : ACTION_OTHER)) return;
  if (full && owner) FTOnEvent(EVT_OPTIONS, g, 0, 0);
  Options o;
  o.g = g;
  o.p = p;
  o.full = full;
  // A copy to edit; at the end it is compared with the building's name to see whether anything
  // changed.
  snprintf(o.name, sizeof o.name, "%.31s", g->Name);
  o.form = open_form(kOptionsForm, full ? "ob_GebaeudeOptionen" : "ob_GebaeudeOptionenKurz");
  if (o.form < 0) return;
  o.window = d2_GetFormWindow(o.form, 1);
  // Has to be taken back at the end, so any new way out after this line must reset it too.
  if (!full) sv_SetHudMoneySource(g);
  build(o);
  // What the window shows at present. Rebuilding just on a difference keeps the buttons and the
  // input field from being made anew in every pass.
  uint16_t flags = g->Flags;
  bool burning = fire_burns(g);
  while (MASTER(full ? options_loop : short_loop, full ? FLAGS_FULL : FLAGS_SHORT)) {
    // The building can disappear or be closed to options while the window is open. Its record must
    // not be shown any further then.
    if (g->Flags & F_NO_OPTIONS || !g->Prot) {
      sv_MasterLeave = 1;
      continue;
    }
    const bool now_burning = g->Occupant == p->Slot && fire_burns(g);
    if (g->Flags != flags || now_burning != burning) {
      flags = g->Flags;
      burning = now_burning;
      build(o);
    }
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    const int t = o.buttons.hit();
    if (t) {
      run(o, t);
      // The option may have changed what is offered, so the window is built again at once, unless
      // the building is gone.
      if (g->Prot) build(o);
    } else if (full && d2_Clicked != -1 && d2_HoverObject < 0) {
      // A click the form reports without an object.
      d2_ShowForm(o.form, 0);
      ob_TechtreeAuswirkungen(g);
      d2_ShowForm(o.form, 1);
    }
  }
  // The field must be read before the form is closed, as its text goes with it.
  if (o.name_field >= 0) {
    const char* t = reinterpret_cast<const char*>(d2_GetValue(o.name_field));
    if (t && t != reinterpret_cast<const char*>(-1)) snprintf(o.name, sizeof o.name, "%s", t);
  }
  // The name is posted however the window was left, but just for the owner, in the full panel, and
  // when it differs.
  if (full && owner && g->Prot && strncmp(o.name, g->Name, 32) != 0) {
    // Cleared first, because all 32 bytes are sent and those after the text must be zero.
    char name[32] = {};
    snprintf(name, sizeof name, "%.31s", o.name);
    if (cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldSet(1, 32, OFF_NAME, name)) cm_RequestSetFields();
  }
  d2_CloseForm(o.form);
  if (!full) sv_SetHudMoneySource(nullptr);
  // The counterpart of the event sent on opening, with 1 in place of 0.
  if (full && owner) FTOnEvent(EVT_OPTIONS, g, 1, 0);
}

}  // namespace

void ob_GebaeudeOptionen(GebaeudeInst* g) { options(g, true); }
void ob_GebaeudeOptionenKurz(GebaeudeInst* g) { options(g, false); }
