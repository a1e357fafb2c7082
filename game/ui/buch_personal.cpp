// The personnel and mercenary books: the staff of a building as person rows
// on the pages of the 3D book. Hiring, dismissing and promoting are posted
// as actions; the bonus, the wage level and the work setting go out as
// commands, so nothing shared changes on this machine alone.
#include "buch.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "sv_book.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"

// Shows a building's staff in a 3D book and turns clicks on it into posted actions and commands.
// run_book sets up one shared state behind buch_Open, builds the pages, then loops frame by frame:
// merge_staff and follow_master match the rows to the live staff, and the click is matched against
// the object ids kept in the state. Nearly all helpers read buch_Open without a check, so it must
// be set before open_pages and stay set until close_pages has returned. Results of hiring or
// dismissing are not written into the staff here; they show up when a later frame reads the game
// data again.
buch_Offen* buch_Open;

namespace {

// Some text numbers are bases to which an index is added. TXT_CLASS_M plus a worker class gives
// the class name, so class 19 gives 471 + 19 = 490, the same number as TXT_MERCENARY.
// TXT_WORK_FIRST starts five setting names, 5701 to 5705, followed by their label at 5706.
constexpr int
  HE_ARBEITER_EINSTELLEN = 6, HE_MEISTER_EINSTELLEN = 7, HE_ENTLASSEN_T = 49, HE_BEFOERDERN_T = 50,
  TXT_TITLE = 5685, TXT_MASTER_LABEL = 5686, TXT_CARTS = 5687, TXT_BONUS = 5688, TXT_DISMISS = 5689,
  TXT_HIRE = 5690, TXT_EMPTY = 5691, TXT_BEING_HIRED = 5692, TXT_PROMOTE = 5693, TXT_DISMISS_ASK = 5694,
  TXT_TOO_SHORT = 5695, TXT_PROMOTE_ASK_M = 5696, TXT_PROMOTE_ASK_F = 5697, TXT_BONUS_DONE = 5698,
  TXT_JUMP = 5699, TXT_WAGE_BILL = 5700, TXT_WORK_FIRST = 5701, TXT_BONUS_ASK = 5708, TXT_PAGE = 5711,
  TXT_DAYS_SECOND = 5713, TXT_DAYS_FIRST = 5714, TXT_HEADING_TO = 5716, TXT_STANDS_IN = 5717,
  TXT_MASTER_SOUGHT = 5457, TXT_CLASS_M = 471, TXT_CLASS_F = 498, TXT_PROFESSION = 294, TXT_MERCENARY = 490,
  EVT_PERSONNEL = 33, EVT_HIRE = 34,
  SLIDER_ENTRY = 1090, CART_PICTURE = 206, JUMP_ENTRY = 1213, BONUS_MIN_CASH = 320, BONUS_MAX = 4800,
  OFS_WAGE = 61, OFS_WORK = 65, MERCENARY_CLASS = 19,
  WIN_TITLE = 1, WIN_ACTIONS = 2, WIN_ROWS = 3, WIN_BILL = 4, WIN_PAGE_FIRST = 5, WIN_PAGE = 4,
  KEY_RIGHT = 205, KEY_LEFT = 203;

// The building a cart's transport action heads for, -1 when it has none.
int32_t cart_goal(const ObjektInst* cart) {
  // A zero here means the cart has no action. The id is looked up on every call, so an action that
  // has ended gives -1 instead of an old goal.
  const int32_t action = gm_GetI32(cart->Werte, 36 - 28);
  const Handlung* h = action ? he_FindById(action) : nullptr;
  return h ? he_GetI32(h->Data, 8) : -1;
}

PlayerRecord* me() {
  // Null when no player index is set or the player's record is unused; callers must check before
  // they post anything in the player's name.
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// These building types get their own first page picture and no work setting.
bool thief_page(int type) { return type == 4 || type == 16 || type == 19; }

int32_t room_id(const GebaeudeInst* g) {
  if (gm_IsSpecialGebaeudeType(gm_GebTyp(g))) return -1;
  return lc_CurRaum ? lc_CurRaum->ObjID : -1;
}

// The live action of a type aimed at the building, optionally with type
// data byte 0 equal to `byte0` (-1 any).
Handlung* find_action(int type, int32_t target, int byte0) {
  // The last index is capped to the pool size so the scan stays inside the array. Entries with a
  // negative state are passed over, and the first match in pool order wins.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    Handlung& h = Handlungen[i];
    if (h.Typ != type || h.State < 0 || h.Target != target) continue;
    if (byte0 >= 0 && h.Data[0] != byte0) continue;
    return &h;
  }
  return nullptr;
}

// Gives -1 when no book is open or the page is outside 0 to 3, so callers can pass the result on
// as a form number that means none.
int page_form(int page) { return buch_Open && page >= 0 && page < BUCH_PAGES ? buch_Open->book->pages[page] : -1; }

// Setting the handle to -1 even when the object is already gone lets callers repeat the call and
// test the handle with a plain sign check.
void kill(int32_t* o) {
  if (*o >= 0 && d2_ValidObject(*o)) d2_KillObject(*o);
  *o = -1;
}

// A text object of the row's width, centred, in the pages' dark font.
int row_text(int x, int y, const char* text, int window) {
  // The text is 160 wide and x is its left edge, so a caller that wants it centred in a window
  // passes half the window's width minus 80.
  const int o = window >= 0 ? ShowTxt(x, y, text, window) : -1;
  if (o < 0) return -1;
  const int font = d2_FindBank("_FONT_DIALOG");
  if (font > 0) d2_SetObjectFont(o, font);
  d2_SetObjectWidth(o, 160);
  d2_Objects[o].centred = 1;
  return o;
}

int class_text(int klasse, const PlayerRecord* p) {
  return (p && p->Sex ? TXT_CLASS_F : TXT_CLASS_M) + klasse;
}

// Fills in the fields common to the requests and posts nothing. It zeroes the whole record first,
// so callers must write their Daten values afterwards and then hand the record to
// cm_RequestCreateHE.
void post_request(int type, int32_t owner, int32_t target, int flags, HandlungRequest* r) {
  memset(r, 0, sizeof *r);
  r->Typ = static_cast<uint8_t>(type);
  r->Owner = owner;
  r->Target = target;
  r->Start = gm_Now;
  r->Flags = static_cast<uint8_t>(flags);
}

// Nothing is posted without a person or when the player declines the question. The row keeps its
// person until merge_staff or follow_master finds that the staff has changed.
void post_dismiss(GebaeudeInst* g, const PlayerRecord* who) {
  PlayerRecord* p = me();
  if (!p || !who) return;
  if (!sv_QuestionBox(TXT_DISMISS_ASK, 1)) return;
  HandlungRequest r;
  post_request(HE_ENTLASSEN_T, p->PlayerID, g->GebID, 1, &r);
  he_SetI32(r.Daten, 0, who->PlayerID);
  cm_RequestCreateHE(&r);
}

// The action texts of pages 1 to 3 cleared and their buttons forgotten.
void clear_actions() {
  buch_Offen& b = *buch_Open;
  for (int page = 0; page < 3; page++) {
    d2_SetForm(page_form(page), WIN_ACTIONS);
    io_Text("$C");
  }
  // The ids must go together with the texts, or a later click could match a button that no longer
  // exists. The click code drops negative ids first, so -1 never matches.
  b.hire_button = b.dismiss_button = b.promote_button = b.hire_master_button = b.dismiss_master_button = -1;
}

// The first object io_Text made in the current window.
int made_object(int form, int window, int first) {
  return first >= 0 ? d2_GetWindowObject(form, window, first) : -1;
}

// ------------------------------------------------------------- staff
void merge_staff(GebaeudeInst* g) {
  buch_Offen& b = *buch_Open;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  gm_Personal staff;
  gm_GetGebaeudePersonal(g, &staff);
  uint16_t list[36];
  uint8_t cls[36];
  int n = 0;
  if (b.mercenary) {
    for (uint16_t s : staff.other) {
      PlayerRecord* p = s == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(s);
      // The mercenary book lists people without a profession and takes the class from the person.
      // The personnel book below takes it from the building type, by the worker list the person
      // stands in.
      if (p && !p->Beruf) list[n] = s, cls[n++] = p->ArbeiterKlasse;
    }
  } else {
    for (int k = 0; k < 2; k++)
      for (uint16_t s : k ? staff.worker2 : staff.worker1)
        if (s != GM_NO_SLOT) list[n] = s, cls[n++] = gp->ArbeiterKlasse[k];
  }
  // Rows keep their person; a row whose person left or changed class is
  // cleared.
  for (int j = 0; j < b.row_count; j++) {
    PersonalZeile& r = b.rows[j];
    if (!r.person) continue;
    bool kept = false;
    // Comparing the class as well as the slot makes a promoted person lose the row here and take
    // the first free one below, which redraws the role text.
    for (int i = 0; i < n && !kept; i++) kept = list[i] == r.person->Slot && cls[i] == r.klasse;
    if (!kept) buch_ClearZeile(&r);
  }
  // A person not yet shown takes the first free row.
  for (int i = 0; i < n; i++) {
    bool shown = false;
    for (int j = 0; j < b.row_count && !shown; j++) shown = b.rows[j].person && b.rows[j].person->Slot == list[i];
    if (shown) continue;
    // When there are more people than rows, those left over find no free row and are not shown
    // until one opens.
    for (int j = 0; j < b.row_count; j++)
      if (!b.rows[j].person) {
        b.rows[j].person = gm_GetPlayerBySlot(list[i]);
        b.rows[j].klasse = cls[i];
        // A negative portrait marks the row as assigned but not yet drawn. The last loop of this
        // function sees it and calls buch_FillZeile once.
        b.rows[j].portrait = -1;
        break;
      }
  }
  const int hire_type = HE_ARBEITER_EINSTELLEN;
  for (int j = 0; j < b.row_count; j++) {
    PersonalZeile& r = b.rows[j];
    // Rows without a person are checked every frame, since a hire may have begun or ended in the
    // meantime.
    if (!r.person) buch_UpdateZeile(g, &r, hire_type, j);
    else if (r.portrait < 0) buch_FillZeile(r.person, &r);
  }
}

// The master: the person whose home building it is, when another than the
// player and alive.
PlayerRecord* master_of(GebaeudeInst* g) {
  PlayerRecord* m = gm_FindPlayerByGebaeude(g);
  PlayerRecord* p = me();
  if (!m || m == p || !m->Alive) return nullptr;
  return m;
}

void follow_master(GebaeudeInst* g) {
  buch_Offen& b = *buch_Open;
  // A window of -1 means that this book has no master row, as in the mercenary book.
  if (b.master.window < 0) return;
  PlayerRecord* m = master_of(g);
  // The old master is cleared first, so that a successor can take the row in the same call.
  if (b.master.person && b.master.person != m) buch_ClearZeile(&b.master);
  if (m && !b.master.person) {
    b.master.person = m;
    b.master.portrait = -1;
  }
  if (b.master.person) {
    if (b.master.portrait < 0) buch_FillZeile(b.master.person, &b.master);
  } else {
    // Index -1 is read by buch_UpdateZeile as flag 0, the one that hire_master sets in its
    // request.
    buch_UpdateZeile(g, &b.master, HE_MEISTER_EINSTELLEN, -1);
  }
}

// ------------------------------------------------------------- clicks
void click_master(GebaeudeInst* g) {
  buch_Offen& b = *buch_Open;
  clear_actions();
  const int form = page_form(0);
  d2_SetForm(form, WIN_ACTIONS);
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  // While a master is being hired, neither branch applies and the page offers no button.
  if (!b.master.person && b.master.state != BUCH_ROW_HIRING) {
    const int32_t wage = static_cast<int32_t>(gm_GetScaledProtValue(occ, g->Prot, 0, -1));
    b.hire_master_button = made_object(form, WIN_ACTIONS, io_Text(TXT_HIRE, wage, TXT_PROFESSION + gp->Berufe[0]));
  } else if (b.master.person) {
    b.dismiss_master_button = made_object(form, WIN_ACTIONS, io_Text(TXT_DISMISS, int(b.master.person->Slot)));
  }
  // This value lies past the last staff row, so the hire, dismiss and promote checks in run_book,
  // which ask for less than BUCH_ROWS, ignore it.
  b.selected = BUCH_ROWS;
}

void click_row(GebaeudeInst* g, int j) {
  buch_Offen& b = *buch_Open;
  clear_actions();
  PersonalZeile& r = b.rows[j];
  // Four rows share a page and page 0 belongs to the master, so row 5 gives 1 + 5 / 4 = 2, the
  // third page.
  int page = 1 + j / 4;
  const int form = page_form(page);
  d2_SetForm(form, WIN_ACTIONS);
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
  if (!r.person) {
    const int32_t wage = static_cast<int32_t>(gm_GetScaledProtValue(occ, g->Prot, -1, 1));
    const int name = b.mercenary ? TXT_MERCENARY : TXT_CLASS_M + gp->ArbeiterKlasse[1];
    b.hire_button = made_object(form, WIN_ACTIONS, io_Text(TXT_HIRE, wage, name));
  } else {
    b.dismiss_button = made_object(form, WIN_ACTIONS, io_Text(TXT_DISMISS, int(r.person->Slot)));
    // In the personnel book only the second worker class can be promoted, as promotion leads to
    // the first. New workers are also hired into the second class. The mercenary book offers
    // promotion for whoever fills the row.
    if (b.mercenary || r.person->ArbeiterKlasse == gp->ArbeiterKlasse[1])
      b.promote_button = made_object(form, WIN_ACTIONS, io_Text(TXT_PROMOTE));
  }
  b.selected = j;
}

// One hire action can serve several rows of a building, with a flag for each. If one is already
// running, its record is sent again with this row's flag added; otherwise a new action is
// requested.
void hire(GebaeudeInst* g, int j) {
  PlayerRecord* p = me();
  if (!p || j < 0 || j >= BUCH_ROWS) return;
  buch_Offen& b = *buch_Open;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  const int klasse = b.mercenary ? MERCENARY_CLASS : gp->ArbeiterKlasse[1];
  Handlung* running = find_action(HE_ARBEITER_EINSTELLEN, g->GebID, b.mercenary ? MERCENARY_CLASS : -1);
  if (running) {
    // The row's flag goes out with the running action's state: the command
    // carries the record with the flag set, and only its answer sets it
    // here.
    const int at = 4 + 4 * j;
    // Row 3 has its flag at byte 4 + 4 * 3 = 16. The old value is kept because the local record
    // may only change when the command is answered, so it is put back right after the request.
    const int32_t old = he_GetI32(running->Data, at);
    he_SetI32(running->Data, at, 1);
    cm_RequestSetHE(running->State, running->Id);
    he_SetI32(running->Data, at, old);
  } else {
    HandlungRequest r;
    buch_HireRequest(g, p, klasse, b.mercenary, j, room_id(g), &r);
    cm_RequestCreateHE(&r);
  }
  b.rows[j].state = BUCH_ROW_HIRING;
  if (!b.mercenary) FTOnEvent(EVT_HIRE, g, 0, 0);
}

void hire_master(GebaeudeInst* g) {
  PlayerRecord* p = me();
  buch_Offen& b = *buch_Open;
  // An action already aimed at this building blocks a second request. The 0 passed here matches
  // the zero written to Daten[0] below, which is how find_action recognises the action later.
  if (!p || find_action(HE_MEISTER_EINSTELLEN, g->GebID, 0)) return;
  HandlungRequest r;
  post_request(HE_MEISTER_EINSTELLEN, p->PlayerID, g->GebID, 1, &r);
  r.Daten[0] = 0;
  // buch_UpdateZeile tests this value for the master row and shows the being-hired text while it
  // is not zero.
  he_SetI32(r.Daten, 4, 1);
  he_SetI32(r.Daten, 8, room_id(g));
  cm_RequestCreateHE(&r);
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  char text[512];
  io_TextToBuffer(text, TXT_MASTER_SOUGHT, TXT_PROFESSION + gp->Berufe[0]);
  // The box takes either a text number or a text pointer in the same parameter, hence the cast.
  sv_MessageBox(reinterpret_cast<intptr_t>(text), 0);
  if (b.master.window >= 0) b.master.state = BUCH_ROW_HIRING;
}

void promote(GebaeudeInst* g, PlayerRecord* who) {
  if (!g) return;
  PlayerRecord* p = me();
  if (!p || !who) return;
  buch_Offen& b = *buch_Open;
  // The developers' mode lifts the waiting time in the personnel book only.
  if (!buch_MayPromote(who->Dienstzeit, b.mercenary) && !(!b.mercenary && main_GodMode)) {
    char text[256];
    io_TextToBuffer(text, TXT_TOO_SHORT, 4);
    sv_MessageBox(reinterpret_cast<intptr_t>(text), b.mercenary ? 0 : SV_BOX_TIMEOUT);
    return;
  }
  HandlungRequest r;
  if (!b.mercenary) {
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    PlayerRecord* occ = gm_GetPlayerBySlot(g->Occupant);
    // Both wages are scaled by the building's wage level in percent, so a base of 200 at level 120
    // comes to about 240. The question shows the present class's wage first and then that of the
    // class after promotion.
    const int32_t w1 = static_cast<int32_t>(gm_GetLohn(occ, g->Prot, -1, 1) * g->Lohnniveau * 0.01f);
    const int32_t w0 = static_cast<int32_t>(gm_GetLohn(occ, g->Prot, -1, 0) * g->Lohnniveau * 0.01f);
    char text[1024];
    io_TextToBuffer(text, who->Sex ? TXT_PROMOTE_ASK_F : TXT_PROMOTE_ASK_M, int(who->Slot),
                    class_text(gp->ArbeiterKlasse[0], who), w1, w0);
    if (!sv_QuestionBox(reinterpret_cast<intptr_t>(text), 0)) return;
    post_request(HE_BEFOERDERN_T, p->PlayerID, g->GebID, 2, &r);
  } else {
    // The mercenary book asks no question and posts the promotion at once.
    post_request(HE_BEFOERDERN_T, p->PlayerID, g->GebID, 1, &r);
  }
  he_SetI32(r.Daten, 0, who->PlayerID);
  cm_RequestCreateHE(&r);
}

void pay_bonus() {
  PlayerRecord* p = me();
  buch_Offen& b = *buch_Open;
  if (!p) return;
  int count = 0;
  for (int j = 0; j < b.row_count; j++) count += b.rows[j].person != nullptr;
  if (count <= 0 || !FTIsNotRunning() || (GameModeFlags & 0x80)) return;
  const int32_t amount = buch_BonusDialog();
  if (amount <= 0) return;
  // The town is read once, so the cash check and the payment concern the same one.
  const int town = gm_CurrentTown;
  int32_t share, opinion, total;
  buch_BonusAmounts(amount, count, b.mercenary, &share, &opinion, &total);
  if (!sv_CheckCash(p, total, town)) return;
  // One place more than there are rows leaves room for the master, who is added last in the
  // personnel book.
  const PlayerRecord* paid[BUCH_ROWS + 1];
  int n = 0;
  for (int j = 0; j < b.row_count && n < BUCH_ROWS; j++)
    if (b.rows[j].person) paid[n++] = b.rows[j].person;
  if (!b.mercenary && b.master.person) paid[n++] = b.master.person;
  buch_PayBonus(p, paid, n, share, opinion, total, town);
}

// ------------------------------------------------------------- wage
void send_wage(GebaeudeInst* g, bool closing) {
  buch_Offen& b = *buch_Open;
  if (b.wage_slider < 0 && b.work_setting < 0) return;
  // While the last patch is unanswered nothing new is sent, so dragging the slider does not queue
  // a patch every frame. The slider's movement is not lost, as the next difference includes it.
  // Closing does not wait, since there is no later frame.
  if (!closing && b.wage_request >= 0 && cm_GetRequestState(b.wage_request) == CM_PENDING) return;
  // Without a wage slider the last sent value stands in, which makes the difference zero.
  const int32_t wage = b.wage_slider >= 0 ? static_cast<int32_t>(d2_GetValue(b.wage_slider)) : b.wage_sent;
  const int32_t dw = wage - b.wage_sent;
  const int32_t work = b.work_setting >= 0 ? static_cast<int32_t>(d2_GetValue(b.work_setting)) : g->Arbeitstempo;
  const int32_t dk = closing ? work - g->Arbeitstempo : 0;
  if (!dw && !dk) return;
  if (!cm_BeginFieldPatch(g, g->GebID)) return;
  if (dw) cm_AddFieldIncrement(4, 1, OFS_WAGE, &dw);
  if (dk) cm_AddFieldIncrement(4, 1, OFS_WORK, &dk);
  const int slot = cm_RequestAddFields();
  // wage_sent stays as it was when the request fails, so the next call tries the same difference
  // again.
  if (slot < 0) return;
  b.wage_request = slot;
  b.wage_sent = wage;
}

void show_bill(GebaeudeInst* g) {
  PlayerRecord* p = me();
  gm_Bilanz bil;
  // The zeroed record makes the bill show 0 when there is no current player.
  memset(&bil, 0, sizeof bil);
  if (p) gm_GetGebaeudeBilanz(g, p->Slot, &bil);
  d2_SetForm(page_form(0), WIN_BILL);
  io_Text("$C");
  io_Text(TXT_WAGE_BILL, bil.f[3]);
}

// ------------------------------------------------------------- pages
void open_pages(GebaeudeInst* g) {
  buch_Offen& b = *buch_Open;
  for (int page = 0; page < BUCH_PAGES; page++) {
    const int form = page_form(page);
    d2_SetForm(form, WIN_TITLE);
    io_Text(TXT_TITLE);
    d2_SetForm(form, page ? WIN_PAGE : WIN_PAGE_FIRST);
    io_Text("$Z%s %i", TXT_PAGE, page + 1);
  }
  const int form = page_form(0);
  const int win = d2_GetFormWindow(form, WIN_ROWS);
  d2_SetForm(form, WIN_ROWS);
  const int type = gm_GebTyp(g);
  if (!b.mercenary && win >= 0) {
    const int w = d2_Windows[win].width;
    char label[64];
    // The work setting's label, then the wage slider, then the setting.
    if (!thief_page(type)) {
      io_TextToBuffer(label, TXT_WORK_FIRST + 5);
      row_text(w / 2 - 80, 176, label, win);
    }
    b.wage_slider = d2_OpenSlider(w / 2 - 64, 150, 128, 50, 150, SLIDER_ENTRY, D2_SL_FIELD, win);
    if (b.wage_slider >= 0) d2_SetValue(b.wage_slider, 50, 150, g->Lohnniveau < 50 ? 50 : g->Lohnniveau > 150 ? 150 : g->Lohnniveau);
    // The starting point for the differences is the building's own level, not the value clamped
    // for the slider.
    b.wage_sent = g->Lohnniveau;
    if (!thief_page(type)) {
      b.work_setting = d2_OpenSlider(w / 2 - 64, 196, 128, 0, 4, SLIDER_ENTRY, D2_SL_FIELD, win);
      if (b.work_setting >= 0) {
        char t[5][64];
        for (int i = 0; i < 5; i++) io_TextToBuffer(t[i], TXT_WORK_FIRST + i);
        d2_SetItemTexts(b.work_setting, 5, t[0], t[1], t[2], t[3], t[4]);
        d2_SetValue(b.work_setting, 0, 4, g->Arbeitstempo < 0 ? 0 : g->Arbeitstempo > 4 ? 4 : g->Arbeitstempo);
      }
    }
    io_Text("$8A");
    io_Text("$8A");
  } else {
    io_Text("$7A");
    io_Text("$6A");
  }
  b.bonus_button = made_object(form, WIN_ROWS, io_Text(TXT_BONUS));

  // The master row at the top of page 1, above the slider.
  b.master.window = -1;
  if (!b.mercenary && type != 5 && type != 9 && win >= 0) {
    const int w = d2_Windows[win].width;
    char label[128];
    io_TextToBuffer(label, TXT_MASTER_LABEL);
    row_text(w / 2 - 24 - 54, 0, label, win);
    b.master.window = win;
    // buch_InitZeile places its objects in the current window, so the page's row window must still
    // be the selected one here.
    buch_InitZeile(w / 2 - 24, 32 + 14, &b.master);
  }
  // The staff rows, four to a page on pages 2 to 4.
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  // Both classes' places count together, so 8 + 6 places would give 14 and be cut to the 12 rows
  // the book has.
  int rows = gp ? gp->ArbeiterPlaetze[0] + gp->ArbeiterPlaetze[1] : 0;
  b.row_count = rows > BUCH_ROWS ? BUCH_ROWS : rows;
  b.radio = d2_CreateRadioGroup(0);
  if (b.master.window >= 0 && b.master.frame >= 0) d2_AddRadioButton(b.radio, b.master.frame);
  for (int j = 0; j < b.row_count; j++) {
    int page, x, y;
    const int pf = page_form(1 + j / 4);
    const int pw = d2_GetFormWindow(pf, WIN_ROWS);
    // A row skipped here keeps the frame and window of -1 given by run_book, so it is neither
    // drawn nor clickable.
    if (pw < 0) continue;
    buch_RowPlace(j, d2_Windows[pw].width, d2_Windows[pw].height, &page, &x, &y);
    b.rows[j].window = pw;
    d2_SetForm(pf, WIN_ROWS);
    buch_InitZeile(x, y, &b.rows[j]);
    if (b.rows[j].frame >= 0) d2_AddRadioButton(b.radio, b.rows[j].frame);
  }
  d2_SetRadioGroup(b.radio, -1);
  if (!b.mercenary) buch_InitKarren(b.book, g);
  d2_SetMouseCursor(0, 0);
}

void close_pages(GebaeudeInst* g) {
  buch_Offen& b = *buch_Open;
  if (b.radio >= 0) d2_KillRadioGroup(b.radio);
  if (!b.mercenary) {
    // The final wage and work values are read from the sliders, so this has to happen before the
    // book is closed.
    send_wage(g, true);
    FTOnEvent(EVT_PERSONNEL, g, 1, 0);
  }
  CloseBook(b.book);
  sv_RestoreCamera();
}

void run_book(GebaeudeInst* g, const char* contact, int mercenary, sv_LoopFn loop) {
  PlayerRecord* p = me();
  // Only one book can be open at a time, because the state below is a single static record.
  if (!g || !p || buch_Open) return;
  const int type = gm_GebTyp(g);
  const char* first = mercenary ? "Buch\\Soeldnerbuch_1"
                      : thief_page(type) ? "Buch\\Personalbuch_1_Diebesorvek" : "Buch\\Personalbuch_1";
  BookMenu* book = OpenBook(contact, "Buch", BUCH_PAGES, first, "Buch\\Personalbuch_2", "Buch\\Personalbuch_3",
                            "Buch\\Personalbuch_4");
  if (!book) {
    err_Messagef("%s(): the book \"%s\" cannot be opened", mercenary ? "buch_Soeldnerbuch" : "buch_Personalbuch",
                 contact ? contact : "");
    return;
  }
  static buch_Offen state;
  memset(&state, 0, sizeof state);
  buch_Open = &state;
  state.book = book;
  state.building = g;
  state.mercenary = mercenary;
  // Handles need -1 after the clearing, since the code treats 0 as a valid object, row or request
  // slot.
  state.radio = state.wage_slider = state.work_setting = state.bonus_button = -1;
  state.hire_button = state.dismiss_button = state.promote_button = -1;
  state.hire_master_button = state.dismiss_master_button = -1;
  state.selected = -1;
  state.wage_request = -1;
  for (int i = 0; i < BUCH_CARTS; i++) state.cart_jump[i] = -1, state.cart_target[i] = -1;
  for (PersonalZeile& r : state.rows) r = PersonalZeile{0, 0, nullptr, -1, -1, -1, -1, -1, 0, 0, -1};
  state.master = PersonalZeile{0, 0, nullptr, -1, -1, -1, -1, -1, 0, 0, -1};
  if (!mercenary) FTOnEvent(EVT_PERSONNEL, g, 0, 0);
  open_pages(g);
  merge_staff(g);
  follow_master(g);

  while (MASTER(loop, MF_SET_PANEL)) {
    // Leaving only sets the flag and goes back to the loop condition, so the rest of the frame is
    // skipped and closing happens in one place, after the loop.
    if (di_Buttons[DI_RCLICK] && (mercenary || FTIsInputAllowed() == 1)) {
      sv_MasterLeave = 1;
      continue;
    }
    if (!mercenary) buch_UpdateKarren(book, g);
    UpdateBook(book);
    BookHandleInput(book);
    if (di_Key == KEY_RIGHT) NextBookPage(book);
    else if (di_Key == KEY_LEFT) PrevBookPage(book);
    if (!mercenary && book->current == 0) {
      send_wage(g, false);
      show_bill(g);
    }
    // The rows are brought up to date before the click is handled, so a click acts on the person
    // who is there now and not on one who has left.
    merge_staff(g);
    follow_master(g);

    // d2_Clicked only tells that there was a click; the object it hit is the one under the mouse.
    const int clicked = d2_Clicked != -1 ? d2_HoverObject : -1;
    if (clicked < 0) {
      // A click that hits no object: the mercenary book offers the master
      // while its last row is empty.
      if (mercenary && d2_Clicked != -1 && state.row_count > 0 && !state.rows[state.row_count - 1].person &&
          !find_action(HE_MEISTER_EINSTELLEN, g->GebID, 0))
        hire_master(g);
      continue;
    }
    if (clicked == state.master.frame && state.master.window >= 0) {
      click_master(g);
    } else if (clicked == state.bonus_button) {
      pay_bonus();
    } else if (clicked == state.hire_master_button) {
      if (FTIsNotRunning() && !state.master.person) hire_master(g);
    } else if (clicked == state.dismiss_master_button) {
      post_dismiss(g, state.master.person);
    } else if (clicked == state.hire_button && state.selected >= 0 && state.selected < BUCH_ROWS) {
      hire(g, state.selected);
    } else if (clicked == state.dismiss_button && state.selected >= 0 && state.selected < BUCH_ROWS) {
      if (mercenary || FTIsNotRunning()) post_dismiss(g, state.rows[state.selected].person);
    } else if (clicked == state.promote_button && state.selected >= 0 && state.selected < BUCH_ROWS) {
      promote(g, state.rows[state.selected].person);
    } else {
      bool done = false;
      for (int j = 0; j < state.row_count && !done; j++)
        if (clicked == state.rows[j].frame) click_row(g, j), done = true;
      for (int i = 0; i < BUCH_CARTS && !done; i++)
        if (clicked == state.cart_jump[i] && book->current == 2) {
          // The building is looked up by its id at the time of the click, and nothing happens if
          // it cannot be found.
          GebaeudeInst* to = gm_GetGebaeudeById(state.cart_target[i]);
          if (to) sv_EnterGebaeude(to, -1, "");
          done = true;
        }
    }
  }
  // close_pages still reads the shared state, so the pointer may be reset only afterwards.
  close_pages(g);
  buch_Open = nullptr;
}

// Each book hands MASTER a function of its own. With a null building the call returns at once, so
// running it opens no second book.
void personal_loop() { buch_Personalbuch(nullptr, nullptr); }
void soeldner_loop() { buch_Soeldnerbuch(nullptr, nullptr); }

}  // namespace

// ------------------------------------------------------------- rows
void buch_RowPlace(int j, int window_w, int window_h, int* page, int* x, int* y) {
  // The four rows of a page form a two by two grid. Row 7 in a window of 400 by 300 has k = 3 and
  // stands on page 2 at x = 200 + 40 = 240 and y = 150 + 17 = 167.
  const int k = j % 4;
  *page = 1 + j / 4;
  *x = (k % 2) * (window_w / 2) + 40;
  *y = (k / 2) * (window_h / 2) + 17;
}

void buch_HireRequest(const GebaeudeInst* g, const PlayerRecord* player, int klasse, int mercenary, int row,
                      int32_t room, HandlungRequest* r) {
  post_request(HE_ARBEITER_EINSTELLEN, player->PlayerID, g->GebID, 1, r);
  r->Daten[0] = static_cast<uint8_t>(klasse);
  r->Daten[1] = mercenary ? 0 : 1;
  // The twelve flags fill bytes 4 to 51, the last one starting at 48, so the room at 52 follows
  // directly. More rows would overwrite it. A row outside the range sets no flag.
  if (row >= 0 && row < BUCH_ROWS) he_SetI32(r->Daten, 4 + 4 * row, 1);
  he_SetI32(r->Daten, 52, room);
}

int buch_PayBonus(const PlayerRecord* payer, const PlayerRecord* const* paid, int count, int32_t share,
                  int32_t opinion, int32_t total, int town) {
  // The shares and the player's payment form one group, so that nobody is
  // paid unless the player pays.
  cm_RequestGroupBegin("pay_worker");
  for (int i = 0; i < count; i++) {
    // The first id receives and the second one gives, with -1 where no player stands on that side.
    // The shares therefore come from nowhere, and the payer's total below goes nowhere.
    cm_RequestMoveWare(paid[i]->PlayerID, -1, town, share);
    cm_RequestChangeOpinion(payer->PlayerID, paid[i]->PlayerID, opinion, GM_OPINION_ADD);
  }
  cm_RequestMoveWare(-1, payer->PlayerID, town, total);
  return cm_RequestGroupEnd("pay_worker");
}

// Both divisions round down. An amount of 100 for 3 people gives a share of 33 and an opinion of
// 11, while buch_BonusAmounts still charges the player the full 100. A count of zero gives zero
// for both.
void buch_BonusShares(int32_t amount, int count, int32_t* share, int32_t* opinion) {
  *share = count > 0 ? amount / count : 0;
  *opinion = *share / 3;
}

void buch_BonusAmounts(int32_t amount, int count, int mercenary, int32_t* share, int32_t* opinion, int32_t* total) {
  // With an amount of 50 and 4 mercenaries, each receives 50 and gains 16 in opinion, and the
  // player pays 200.
  if (mercenary) {
    // Every mercenary is paid the whole amount.
    *share = amount;
    *opinion = amount / 3;
    *total = count > 0 ? amount * count : 0;
    return;
  }
  buch_BonusShares(amount, count, share, opinion);
  *total = amount;
}

// Both conditions mean at least 4 whole days, the number promote also shows in its refusal.
int buch_MayPromote(int32_t job_days, int mercenary) { return mercenary ? job_days >= 4 : job_days > 3; }

// Creates the objects that last as long as the book: the frame and the name and role texts. The
// portrait and the slider belong to a person and are made in buch_FillZeile. The target window
// must be selected beforehand, because it is taken from d2_CurrentWindow.
void buch_InitZeile(int x, int y, PersonalZeile* row) {
  row->x = x;
  row->y = y;
  row->person = nullptr;
  row->state = BUCH_ROW_EMPTY;
  row->portrait = row->slider = -1;
  const int win = d2_CurrentWindow;
  row->window = win;
  const int frame_entry = d2_FindBank("_INFOPANEL_BUTTONS");
  row->frame = win >= 0 && frame_entry > 0 ? d2_AddObject(x, y, frame_entry + 9, win) : -1;
  if (row->frame >= 0) {
    d2_Objects[row->frame].button = 1;
    d2_Objects[row->frame].hoverable = 1;
  }
  char text[128];
  io_TextToBuffer(text, TXT_EMPTY);
  row->name = row_text(x - 54, y - 17, text, win);
  row->role = row_text(x - 54, y + 68, "", win);
}

void buch_FillZeile(PlayerRecord* person, PersonalZeile* row) {
  if (!person || row->window < 0) return;
  const int win = row->window;
  row->person = person;
  // The former portrait and slider are removed first, so filling a row twice leaves no objects
  // behind.
  kill(&row->portrait);
  kill(&row->slider);
  if (person->Portrait > 0) row->portrait = d2_AddObject(row->x + 2, row->y, person->Portrait, win);
  // A negative value would mean not yet drawn, and the row would be filled again every frame.
  // buch_ClearZeile knows this value and does not try to kill it as an object.
  if (row->portrait < 0) row->portrait = 0x7FFFFFFF;   // filled, without a picture
  char name[IO_NAME_SIZE];
  io_PlayerName(person->Slot, 0, 7, name);
  if (row->name >= 0) d2_SetTxt(row->name, name);
  PlayerRecord* p = me();
  row->slider = d2_OpenSlider(row->x - 8, row->y + 50, 64, 0, 100, SLIDER_ENTRY, 'd', win);
  if (row->slider >= 0) {
    const int rel = p ? gm_GetRelation(p->Slot, person->Slot) : 0;
    // Maps a relation of -128 to 127 onto 0 to 100: -128 gives 0, 0 gives 128 * 100 / 255 = 50 and
    // 127 gives 100.
    d2_SetValue(row->slider, 0, 100, (rel + 128) * 100 / 255);
    // The slider only displays the relation, so it is disabled for the player.
    d2_EnableObject(row->slider, 0);
  }
  char role[128] = "";
  // People with a profession get no role text. A worker without job days shows the class name, and
  // later the number of days with the wording for the second or first class. The %s here takes a
  // text number, not a string.
  if (!person->Beruf && !person->Dienstzeit) {
    io_TextToBuffer(role, "%s", class_text(person->ArbeiterKlasse, person));
  } else if (!person->Beruf && buch_Open && buch_Open->building) {
    const GebaeudeProt* gp = gm_GebProt(buch_Open->building->Prot);
    if (gp && person->ArbeiterKlasse == gp->ArbeiterKlasse[1])
      io_TextToBuffer(role, "%i %s", int(person->Dienstzeit), int(TXT_DAYS_SECOND));
    else if (gp && person->ArbeiterKlasse == gp->ArbeiterKlasse[0])
      io_TextToBuffer(role, "%i %s", int(person->Dienstzeit), int(TXT_DAYS_FIRST));
  }
  if (buch_Open && buch_Open->mercenary) role[0] = 0;
  if (row->role >= 0) d2_SetTxt(row->role, role);
  row->state = BUCH_ROW_PERSON;
}

// The frame and the text objects stay and only get the empty wording, so the row can take another
// person. The portrait goes back to -1 so that the next person is drawn.
void buch_ClearZeile(PersonalZeile* row) {
  row->person = nullptr;
  if (row->portrait != 0x7FFFFFFF) kill(&row->portrait);
  row->portrait = -1;
  kill(&row->slider);
  char text[128];
  io_TextToBuffer(text, TXT_EMPTY);
  if (row->name >= 0) d2_SetTxt(row->name, text);
  if (row->role >= 0) d2_SetTxt(row->role, "");
  row->state = BUCH_ROW_EMPTY;
}

// Decides what a row shows in a fixed order: a running hire with this row's flag set comes first,
// then a living person, then the empty row. The state follows from the live action on each call.
void buch_UpdateZeile(GebaeudeInst* g, PersonalZeile* row, int action_type, int index) {
  if (!g) return;
  const int byte0 = buch_Open && buch_Open->mercenary && action_type == HE_ARBEITER_EINSTELLEN ? MERCENARY_CLASS
                    : action_type == HE_MEISTER_EINSTELLEN ? 0 : -1;
  const Handlung* h = find_action(action_type, g->GebID, byte0);
  if (h && he_GetI32(h->Data, 4 + 4 * (index < 0 ? 0 : index)) != 0) {
    char text[128];
    io_TextToBuffer(text, TXT_BEING_HIRED);
    if (row->name >= 0) d2_SetTxt(row->name, text);
    row->state = BUCH_ROW_HIRING;
    return;
  }
  if (row->person && row->person->Alive) {
    char name[IO_NAME_SIZE];
    io_PlayerName(row->person->Slot, 0, 7, name);
    if (row->name >= 0) d2_SetTxt(row->name, name);
    row->state = BUCH_ROW_PERSON;
    return;
  }
  // Clearing only when something is left to clear spares an empty row from being rewritten every
  // frame.
  if (row->state != BUCH_ROW_EMPTY || row->person) buch_ClearZeile(row);
}

// ------------------------------------------------------------- carts
void buch_InitKarren(BookMenu* book, GebaeudeInst* g) {
  if (!book || !buch_Open) return;
  const int form = book->pages[3];
  const int win = d2_GetFormWindow(form, 1);
  if (win < 0) return;
  // This replaces the general title that open_pages wrote into the same window of the last page,
  // so it has to run after that.
  d2_SetForm(form, 1);
  io_Text("$C");
  io_Text(TXT_CARTS);
  buch_UpdateKarren(book, g);
}

void buch_UpdateKarren(BookMenu* book, GebaeudeInst* g) {
  if (!book || !buch_Open || !g) return;
  buch_Offen& b = *buch_Open;
  const int form = book->pages[3];
  const int win = d2_GetFormWindow(form, WIN_ROWS);
  if (win < 0) return;
  ObjektInst* carts[3] = {};
  const int n = gm_GetPlayerKarren(g, carts);
  // The section is drawn again only when a cart's place changed.
  int32_t now[BUCH_CARTS * 2];
  for (int i = 0; i < BUCH_CARTS; i++) {
    // Each cart takes two numbers, its id and its goal, with -1 for both where there is no cart.
    // Two such lists can then be compared as plain memory.
    now[2 * i] = i < n && carts[i] ? carts[i]->ObjID : -1;
    now[2 * i + 1] = i < n && carts[i] ? cart_goal(carts[i]) : -1;
  }
  // carts_drawn forces the first drawing, when there is nothing valid to compare with yet.
  if (b.carts_drawn && memcmp(now, b.carts_shown, sizeof now) == 0) return;
  memcpy(b.carts_shown, now, sizeof now);
  b.carts_drawn = 1;
  d2_SetForm(form, WIN_ROWS);
  io_Text("$C");
  const int frame_entry = d2_FindBank("_INFOPANEL_BUTTONS");
  for (int i = 0; i < BUCH_CARTS; i++) {
    // The buttons are built anew after the clearing, so ids from the last drawing must not remain.
    b.cart_jump[i] = -1;
    b.cart_target[i] = -1;
    if (i >= n || !carts[i]) continue;
    ObjektInst* c = carts[i];
    if (frame_entry > 0) d2_AddObject(14, 10 + 110 * i, frame_entry + 9, win);
    d2_AddObject(80, 10 + 110 * i, CART_PICTURE + c->ObjProt, win);
    const int32_t heading = now[2 * i + 1];
    // A cart with a goal shows the building it is heading for, and one without shows the building
    // it stands in.
    GebaeudeInst* at = heading >= 0 ? gm_GetGebaeudeById(heading) : gm_GetObjektGebaeude(c);
    char text[256];
    if (at) io_TextToBuffer(text, heading >= 0 ? TXT_HEADING_TO : TXT_STANDS_IN, static_cast<const void*>(at));
    else text[0] = 0;
    row_text(d2_Windows[win].width / 2 - 80, 72 + 120 * i, text, win);
    // No jump button is made when the building is the one already open or could not be determined.
    if (at && at != g) {
      char label[64];
      io_TextToBuffer(label, TXT_JUMP);
      b.cart_jump[i] = d2_OpenButton(0, 90 + 120 * i, JUMP_ENTRY, label, win);
      b.cart_target[i] = at->GebID;
    }
  }
}

// ------------------------------------------------------------- bonus
int buch_BonusDialog() {
  PlayerRecord* p = me();
  // The required 320 divided by 32 is 10, the lower end of the slider.
  if (!p || !sv_CheckCash(p, BONUS_MIN_CASH, gm_CurrentTown)) return 0;
  const int form = d2_LoadForm(0, 0, "misc\\Messagebox");
  if (form <= 0) return 0;
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(TXT_BONUS_ASK, gm_CurrentTown);
  const int win = d2_GetFormWindow(form, 0);
  int32_t cash = gm_GetPlayerCurrency(p, gm_CurrentTown);
  // The cap of 4800 limits the slider to 4800 / 32 = 150. With 1000 in cash the upper end is 31.
  if (cash > BONUS_MAX) cash = BONUS_MAX;
  int top = cash / 32;
  // Keeps the upper end from falling below the lower end of 10.
  if (top < 10) top = 10;
  const int slider = win >= 0 ? d2_OpenSlider(d2_Windows[win].width / 2 - 80, 90, 160, 10, top, SLIDER_ENTRY, D2_SL_FIELD, win)
                              : -1;
  if (slider >= 0) d2_SetValue(slider, 10, top, 10);
  int result = 0;
  while (MASTER(reinterpret_cast<sv_LoopFn>(buch_BonusDialog), MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || di_Key == 1 || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == D2_ID_OK) {
      // The slider belongs to the form, so its value is taken here, before the form is closed.
      // Cancelling leaves the result at 0, which pay_bonus treats as no bonus.
      result = slider >= 0 ? static_cast<int>(d2_GetValue(slider)) : 0;
      sv_MasterLeave = 1;
      continue;
    }
  }
  d2_CloseForm(form);
  if (result > 0) sv_MessageBox(TXT_BONUS_DONE, SV_BOX_TIMEOUT);
  return result;
}

void buch_Personalbuch(GebaeudeInst* g, const char* contact) {
  if (!g) return;   // the loop's own entry on the frame stack
  run_book(g, contact, 0, personal_loop);
}

void buch_Soeldnerbuch(GebaeudeInst* g, const char* contact) {
  if (!g) return;
  run_book(g, contact, 1, soeldner_loop);
}
