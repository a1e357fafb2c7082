// The family tree: parents, the person with the spouse, the siblings and the
// children as portrait frames joined by lines; the person information of a
// relative; and the gift, apprenticeship and university dialogs a parent
// opens there. Money moves, marks and the educations go out as commands and
// actions.
#include "ob_stammbaum.h"

#include <cstdio>
#include <cstring>

#include "auf_internal.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "io.h"
#include "lc_stadt.h"
#include "main.h"
#include "main_later.h"
#include "ob.h"
#include "sv_box.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "tb.h"
#include "tt.h"

namespace {

// Several of these ids are bases: TXT_BERUF_M, TXT_CLASS_M, TXT_OFFICE_M, TXT_TALENT, TXT_ILLNESS
// and TXT_GROUP have an index added to them before use, so the texts behind each must stay in one
// unbroken run.
constexpr int TXT_TREE = 156, TXT_GROUP = 447, TXT_BERUF_M = 294, TXT_BERUF_F = 370, TXT_CLASS_M = 471,
              TXT_CLASS_F = 498, TXT_OFFICE_M = 525, TXT_OFFICE_F = 560, TXT_FAITH_OLD = 1067,
              TXT_FAITH_NEW = 1070, TXT_ILLNESS = 4666, TXT_TALENT = 4819, TXT_LEHRE_BUTTON = 5804,
              TXT_UNI_BUTTON = 5805, TXT_LEHRE_ASK = 5808, TXT_UNI_ASK = 5811, TXT_SON = 5814, TXT_CLOSE = 6078,
              TXT_MISSIONS = 6957, TXT_GIFT_BUTTON = 6959, TXT_GIFT_TITLE = 6960, TXT_GIFT_ASK = 6961,
              TXT_GIFT_BUTTONS = 6962, TXT_GIFT_GIVEN = 6963, TXT_TAKE_OVER = 6964, TXT_TAKE_OVER_ASK = 6965,
              TXT_NUMBER = 6967, TXT_AGE = 6968, TXT_BERUF = 6969, TXT_WORK = 6970, TXT_OFFICES = 6971,
              TXT_WEALTH = 6972, TXT_MARRIAGE = 6973, TXT_CHILDREN = 6974, TXT_SINGLE = 6977,
              TXT_COURTING = 6978, TXT_MARRIED = 6979, TXT_WIDOWED = 6980, TXT_TALENTS = 6981,
              TXT_ILLNESSES = 6983, TXT_BIRTH = 6975, TXT_DEATH = 6976, TXT_FAITH = 6982;
// The STATUS_ values are bits of PlayerRecord::Flags456. STATUS_GIFT is set on the giver and
// STATUS_STUDIED on the child, both through post_status_bits.
constexpr int EVT_TREE = 6, EMPTY_PICTURE = 1190, BAR_SET = 1168, OFFER_BUTTON = 1153, GROUP_BUTTONS = 1350,
              HE_BERUFSAUSBILDUNG = 94, HE_UNI = 95, HE_WERBUNG_T = 65, FLAGS_EDUCATION = 18,
              STATUS_GIFT = 1 << 5, STATUS_STUDIED = 1 << 16, STATUS_NO_SPOUSE = 1 << 18, FAITH_ROUND = 117;

// Null when the player index is out of range or its record is an unused slot, so callers must test
// the result before they compare or read it.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// Ids of zero or below count as "no such relative" and give null without a lookup, so the raw
// Father, Mother, Spouse and Children fields can be passed straight in.
PlayerRecord* by_id(int32_t id) { return id > 0 ? gm_GetPlayerById(id) : nullptr; }

// Measures the portrait frame by making a throwaway object from the bank and reading its size. 56
// by 72 stands when the bank or the object cannot be had, so the layout always has a usable size.
void frame_size(int* w, int* h) {
  *w = 56;
  *h = 72;
  const int e = d2_FindBank("_INFOPANEL_BUTTONS");
  if (e <= 0) return;
  const int o = d2_CreateObject(0, 0, e + 10);
  if (o < 0) return;
  *w = d2_Objects[o].width;
  *h = d2_Objects[o].height;
  // The object served only for measuring; left alive it would remain as a stray frame at 0, 0.
  d2_KillObject(o);
}

// Sends the bits as a command addressed by field offset and a width of 4 bytes instead of writing
// the record, so Flags456 must stay a four-byte field of PlayerRecord.
void post_status_bits(const PlayerRecord* p, uint32_t set) {
  cm_RequestSetFieldBits(p->PlayerID, static_cast<int>(offsetof(PlayerRecord, Flags456)), 4,
                         static_cast<int32_t>(set), 0);
}

// The parent's own sex decides which field of the child is compared, so a father is looked for
// only in Father and anyone else only in Mother.
bool is_parent_of(const PlayerRecord* parent, const PlayerRecord* child) {
  if (!parent || !child) return false;
  return parent->Sex == 0 ? child->Father == parent->PlayerID : child->Mother == parent->PlayerID;
}

// True while an apprenticeship action for this child is in the pool. It keeps ob_InfoSpieler from
// offering a second one before the first has given the child a Beruf.
bool training_pending(const PlayerRecord* child) {
  // Handlungen_LAST is used as an inclusive index, so it is capped at HE_POOL - 1 to keep the scan
  // inside the pool.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++)
    if (Handlungen[i].Typ == HE_BERUFSAUSBILDUNG && Handlungen[i].State >= 0 && Handlungen[i].OwnerId == child->PlayerID)
      return true;
  return false;
}

// The partner of the person's courting, when it courts.
PlayerRecord* courted(const PlayerRecord* p) {
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    const Handlung& h = Handlungen[i];
    // The first live courting action decides, even when its target has no record and the result is
    // null. Actions with a negative State are passed over.
    if (h.Typ == HE_WERBUNG_T && h.State >= 0 && h.OwnerId == p->PlayerID) return by_id(h.Target);
  }
  return nullptr;
}

// ------------------------------------------------------------- tree
struct Card {
  const PlayerRecord* person;
  // frame is the object id of the portrait frame, or -1 when it could not be made. Clicks and
  // tooltips find their card by comparing it with the object under the pointer.
  int x, y, frame, clickable;
};

// Draws one portrait with its name and fills *out. A null p still gives a card with the empty
// picture, so an unknown parent keeps a place in the tree, but such a card is neither hoverable
// nor clickable.
int add_card(const PlayerRecord* p, int x, int y, int F, int H, int win, bool clickable, bool arms, Card* out) {
  const int e = d2_FindBank("_INFOPANEL_BUTTONS");
  *out = Card{p, x, y, -1, 0};
  out->frame = e > 0 ? d2_AddObject(x, y, e + 10, win) : -1;
  if (p && p->Portrait > 0) d2_AddObject(x + 2, y + 2, p->Portrait, win);
  else if (!p) d2_AddObject(x + 2, y + 2, EMPTY_PICTURE, win);
  if (p) {
    char name[IO_NAME_SIZE];
    io_TextToBuffer(name, "%1N7", int(p->Slot));
    ob_TextCentered(name, x + F / 2, y + H + 3, 80, 'E');
    if (arms && p->Wappen > 0) d2_AddObject(x - 10, y - 10, p->Wappen, win);
  }
  // Every person's card names its person to the tooltip under the pointer.
  if (out->frame >= 0 && p) d2_Objects[out->frame].hoverable = 1;
  // clickable is set only when there are both a frame and a person, whatever the caller asked for,
  // so a card that passes the click test has a person to open.
  if (out->frame >= 0 && p && clickable) {
    d2_Object& o = d2_Objects[out->frame];
    o.button = 1;
    o.hoverable = 1;
    o.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
    out->clickable = 1;
  }
  return out->frame;
}

// The cards of the open tree, for the person tooltip of a card under the
// pointer; the hook of the panel below keeps them while its tree is open.
const Card* s_cards = nullptr;
int s_card_count = 0;
// Installed as tt_ObjectRecord while a tree is open. It gives null for objects that are not cards
// and for cards without a person.
const void* card_person(int object) {
  for (int i = 0; i < s_card_count; i++)
    if (s_cards[i].frame == object && s_cards[i].person) return s_cards[i].person;
  return nullptr;
}

// Draws the tree into window 1 of the form; the cards for the clicks.
int draw_tree(int form, const PlayerRecord* p, int mode, Card* cards) {
  const int win = d2_GetFormWindow(form, 1);
  // Without the window no card is filled in and the count is 0, so the click loop finds nothing to
  // hit.
  if (win < 0) return 0;
  d2_SetForm(form, 1);
  io_Text("$C");
  d2_ClearPaintbox();
  int F, H;
  frame_size(&F, &H);
  ob_TreeLayout t;
  ob_StammbaumLayout(p, d2_Windows[win].width, F, &t);
  int n = 0;
  // Siblings and children are open to clicks only in the plain family mode; fixed parents or the
  // choice of a successor switch that off. The spouse's card is clickable in every mode.
  const bool family = (mode & OB_TREE_CLICK_FAMILY) && !(mode & (OB_TREE_FIXED_PARENTS | OB_TREE_SUCCESSOR));
  const bool parents_click = !(mode & (OB_TREE_FIXED_PARENTS | OB_TREE_SUCCESSOR));
  // The caller's array must hold the fullest tree: two parents, the person, the spouse, four
  // siblings and five children make 13 cards, and ob_Stammbaum gives 16.
  for (int i = 0; i < 2; i++)
    add_card(t.parents[i], t.parent_x[i], OB_TREE_PARENT_Y, F, H, win, parents_click, false, &cards[n++]);
  add_card(p, t.person_x, OB_TREE_PERSON_Y, F, H, win, false, true, &cards[n++]);
  if (t.spouse_x >= 0) add_card(t.spouse, t.spouse_x, OB_TREE_PERSON_Y, F, H, win, true, false, &cards[n++]);
  for (int i = 0; i < t.sibling_count; i++)
    add_card(t.siblings[i], t.sibling_x[i], OB_TREE_PERSON_Y, F, H, win, family || (mode & OB_TREE_SIBLINGS_INFO),
             false, &cards[n++]);
  for (int i = 0; i < t.child_count; i++) {
    // In the successor mode a child can be picked only when OB_TREE_OLDER_CHILDREN is set too and
    // its Age is above 10, so 11 is the youngest.
    const bool older = (mode & OB_TREE_OLDER_CHILDREN) && (mode & OB_TREE_SUCCESSOR) && t.children[i]->Age > 10;
    add_card(t.children[i], t.child_x[i], OB_TREE_CHILD_Y, F, H, win, family || older, false, &cards[n++]);
  }
  // The lines: parents down to a bar between the rows, over and down to the
  // person (and spouse); the siblings on the bar; the person's row down to a
  // bar above the children.
  const int bar = (OB_TREE_PARENT_Y + H + OB_TREE_PERSON_Y) / 2 + 8;
  // The lines run between card centres, while the layout gives left edges, hence the added F / 2
  // here and below.
  const int px = t.person_x + F / 2;
  const int lx = t.parent_x[0] + F / 2, rx = t.parent_x[1] + F / 2;
  d2_Line(lx, OB_TREE_PARENT_Y + H, lx, bar, 16, 16, 16);
  d2_Line(rx, OB_TREE_PARENT_Y + H, rx, bar, 16, 16, 16);
  d2_Line(lx, bar, rx, bar, 16, 16, 16);
  d2_Line(px, bar, px, OB_TREE_PERSON_Y, 16, 16, 16);
  for (int i = 0; i < t.sibling_count; i++) {
    const int sx = t.sibling_x[i] + F / 2;
    // Stretches the parents' bar to a sibling outside it. With a window 800 wide and F = 56 the
    // parents' centres are 282 and 518, so a sibling centred at 204 draws the bar from 204 to 518;
    // one between the parents only draws over it again.
    d2_Line(sx < lx ? sx : lx, bar, sx > rx ? sx : rx, bar, 16, 16, 16);
    d2_Line(sx, bar, sx, OB_TREE_PERSON_Y, 16, 16, 16);
  }
  if (t.child_count) {
    const int cbar = (OB_TREE_PERSON_Y + H + 16 + OB_TREE_CHILD_Y) / 2;
    // With a spouse the children hang from the middle between the two portraits: at width 800 and
    // F = 56 the centres are 356 and 444, so the line starts at 400. Without one it starts at the
    // person's own centre.
    const int from = t.spouse_x >= 0 ? (px + t.spouse_x + F / 2) / 2 : px;
    if (t.spouse_x >= 0) d2_Line(px + F / 2, OB_TREE_PERSON_Y + H / 2, t.spouse_x, OB_TREE_PERSON_Y + H / 2, 16, 16, 16);
    // For a couple the drop begins on the line joining them at half portrait height; for a single
    // person it begins 16 below the portrait, which leaves room for the name.
    d2_Line(from, t.spouse_x >= 0 ? OB_TREE_PERSON_Y + H / 2 : OB_TREE_PERSON_Y + H + 16, from, cbar, 16, 16, 16);
    // The bar starts as a single point under the drop and grows to the outermost children, so it
    // touches the drop even when all of them lie to one side.
    int left = from, right = from;
    for (int i = 0; i < t.child_count; i++) {
      const int cx = t.child_x[i] + F / 2;
      if (cx < left) left = cx;
      if (cx > right) right = cx;
      d2_Line(cx, cbar, cx, OB_TREE_CHILD_Y, 16, 16, 16);
    }
    d2_Line(left, cbar, right, cbar, 16, 16, 16);
  }
  return n;
}

// These five are handed to MASTER to name the running dialog. Their zero or null arguments make
// each dialog return at its first test, so those tests must stay ahead of any form loading, or a
// call would open the dialog again.
void tree_loop() { ob_Stammbaum(0, 0, 0, 0); }
void info_loop() { ob_InfoSpieler(nullptr, 0); }
void gift_loop() { ob_Geschenk(nullptr, nullptr); }
void lehre_loop() { ob_Lehre(nullptr, nullptr); }
void uni_loop() { ob_Universitaet(nullptr, nullptr); }

// A yes/no box over a formatted text.
int ask(int text, int a, int b) {
  char buf[1024];
  // The box gets the address of a local buffer as an integer, so the buffer has to live until the
  // question is answered.
  io_TextToBuffer(buf, text, a, b);
  return sv_QuestionBox(reinterpret_cast<intptr_t>(buf), 0);
}

// The first object the text made in the current window, or -1.
int text_object(int form, int window, int first) { return first >= 0 ? d2_GetWindowObject(form, window, first) : -1; }

// Picks the word for the child in the two education questions: Sex 1 takes the text right after
// TXT_SON, any other value TXT_SON itself.
int title_text(const PlayerRecord* child) { return TXT_SON + (child->Sex == 1 ? 1 : 0); }

}  // namespace

// Computes positions only and draws nothing. An x of -1 marks an unused place, and draw_tree reads
// spouse_x >= 0 as "there is a spouse". W is the window width and F the frame width; a null p
// leaves the layout empty and returns 0.
int ob_StammbaumLayout(const PlayerRecord* p, int W, int F, ob_TreeLayout* t) {
  memset(t, 0, sizeof *t);
  t->person_x = t->spouse_x = -1;
  for (int& x : t->parent_x) x = -1;
  for (int& x : t->sibling_x) x = -1;
  for (int& x : t->child_x) x = -1;
  if (!p) return 0;
  const int M = W / 2;
  t->person = p;
  t->parents[0] = by_id(p->Father);
  t->parents[1] = by_id(p->Mother);
  t->parent_x[0] = M - F - 90;
  t->parent_x[1] = M + 90;
  const PlayerRecord* spouse = by_id(p->Spouse);
  // The mark on either of the two hides the spouse, and the person then stands alone in the
  // middle.
  if (spouse && !(p->Flags456 & STATUS_NO_SPOUSE) && !(spouse->Flags456 & STATUS_NO_SPOUSE)) {
    t->spouse = spouse;
    t->person_x = M - F - 16;
    t->spouse_x = M + 16;
  } else {
    t->person_x = M - F / 2;
  }
  // The first parent's other children, in the order of its child fields.
  const PlayerRecord* first = t->parents[0] ? t->parents[0] : t->parents[1];
  // Left edges in the order the places are filled. For W = 800 and F = 56 they are 176, 248, 88
  // and 336, so the first two siblings stand side by side and later ones go outside them.
  const int sx[4] = {W / 5 + 16, 2 * W / 5 - F - 16, W / 5 - F - 16, 2 * W / 5 + 16};
  for (int i = 0; first && i < 5 && t->sibling_count < 4; i++) {
    const PlayerRecord* s = by_id(first->Children[i]);
    // The person is in the parent's child list too and is left out by comparing pointers, so p has
    // to be the record that gm_GetPlayerById returns and not a copy.
    if (!s || s == p) continue;
    t->sibling_x[t->sibling_count] = sx[t->sibling_count];
    t->siblings[t->sibling_count++] = s;
  }
  for (int i = 0; i < 5; i++) {
    const PlayerRecord* c = by_id(p->Children[i]);
    // Children whose Kind is 10 or more get no card. The siblings above are not filtered this way.
    if (c && c->Kind < 10) t->children[t->child_count++] = c;
  }
  if (t->child_count % 2 == 0 && t->child_count > 4) t->child_count = 4;
  const int J = M - F / 2, step = F + 40;
  // An odd count puts the first child in the middle and fills outwards, left before right; an even
  // count leaves the middle free. For W = 800 and F = 56 three children stand at 372, 276 and 468,
  // two at 324 and 420.
  const int odd[5] = {J, J - step, J + step, J - 2 * step, J + 2 * step};
  const int even[4] = {M - F - 20, M + 20, M - 2 * F - 60, M + F + 60};
  for (int i = 0; i < t->child_count; i++) t->child_x[i] = t->child_count % 2 ? odd[i] : even[i];
  return 1;
}

// The minimum is 0.5 % of the wealth but at least 1600; the maximum is the smaller of the cash and
// 5 % of the wealth, but at least 3200. Wealth 1000000 with cash 20000 gives 5000 to 20000. The
// products are taken in 64 bits because wealth times 5 can overflow 32.
void ob_GeschenkBounds(int32_t wealth, int32_t cash, int32_t* minimum, int32_t* maximum) {
  int32_t lo = 1600;
  if (static_cast<int64_t>(wealth) * 5 / 1000 >= 1600) lo = static_cast<int32_t>(static_cast<int64_t>(wealth) * 5 / 1000);
  int32_t hi = 3200;
  const int64_t share = static_cast<int64_t>(wealth) * 5 / 100;
  const int64_t smaller = cash < share ? cash : share;
  if (smaller >= 3200) hi = static_cast<int32_t>(smaller);
  // Little cash beside great wealth can put the maximum below the minimum: wealth 1000000 with
  // cash 4000 gives 5000 and 4000, and both become 5000. The maximum may thus exceed the cash,
  // which is why ob_Geschenk checks the cash again before it sends.
  if (hi < lo) hi = lo;
  *minimum = lo;
  *maximum = hi;
}

// Fills three offers. The second talents are drawn at random on each call, so a dialog must call
// this once and use the same array for both its rows and its command.
void ai_CalcStudyChoice(const PlayerRecord* p, ob_StudyOffer offers[3]) {
  // The three places of study are the neighbour towns; each costs its
  // share of the budget by its distance from the town played, the farthest
  // the whole budget. Without distances (no places on the map) nothing
  // costs anything.
  const int32_t budget = p ? static_cast<int32_t>(static_cast<int64_t>(p->Wealth) * 25 / 1000) : 0;
  const int32_t* here = init_StadtRecords[0].KartenPosition;
  float d[3], longest = 0;
  for (int k = 0; k < 3; k++) {
    const int32_t* there = init_StadtRecords[k + 1].KartenPosition;
    d[k] = gm_GetMapDistance(static_cast<float>(here[0]), static_cast<float>(here[1]), static_cast<float>(there[0]),
                             static_cast<float>(there[1]));
    if (d[k] > longest) longest = d[k];
  }
  // Row k lists the possible second talents of offer k. None of them equals that offer's first
  // talent, 4 - k, so an offer never names one talent twice; a changed row has to keep to that.
  static const int kB[3][3] = {{0, 3, 1}, {1, 2, 0}, {0, 4, 1}};
  for (int k = 0; k < 3; k++) {
    // With wealth 1000000 the budget is 25000, and distances of 100, 200 and 400 cost 6250, 12500
    // and 25000.
    offers[k].cost = longest > 0 ? static_cast<int32_t>(static_cast<double>(budget) * d[k] / longest) : 0;
    offers[k].talent_a = 4 - k;
    offers[k].talent_b = kB[k][LocalRandomInt(3)];
  }
}

// Runs the tree until it is left. The person and the title come from the caller; a loop_flags of 0
// means MF_SET_PANEL. Nothing opens when the action is not allowed or the id has no record.
void ob_Stammbaum(int32_t person_id, int mode, intptr_t title, uint32_t loop_flags) {
  if (!person_id) return;   // the loop's own entry on the frame stack
  if (!FTIsActionAllowed(FT_ACT_FAMILY_TREE)) return;
  PlayerRecord* p = by_id(person_id);
  if (!p) return;
  FTOnEvent(EVT_TREE, nullptr, 0, 0);
  const int form = d2_LoadForm(0, 0, "Special\\Stammbaum");
  if (form <= 0) {
    err_Message("ob_Stammbaum(): the form \"Special\\Stammbaum\" cannot be loaded");
    // The opening event was already sent, so this way out has to send the closing one as well.
    FTOnEvent(EVT_TREE, nullptr, 1, 0);
    return;
  }
  d2_SetMouseCursor(0, 0);
  d2_CenterForm(form);
  d2_SetForm(form, 2);
  if (title) io_Text(title);
  else io_Text(TXT_TREE);
  Card cards[16];
  int n = draw_tree(form, p, mode, cards);
  // The tooltip hook and card list of an outer tree are kept and put back at the end. s_cards
  // points into this call's stack, so a return that skipped the restoring would leave the hook
  // reading dead memory.
  const Card* outer_cards = s_cards;
  const int outer_count = s_card_count;
  const void* (*outer_record)(int) = tt_ObjectRecord;
  tt_ObjectRecord = card_person;
  s_cards = cards;
  s_card_count = n;
  while (MASTER(tree_loop, loop_flags ? loop_flags : MF_SET_PANEL)) {
    // The choice of a successor cannot be dismissed with a right click; in that mode this test
    // lets the click pass unused.
    if (di_Buttons[DI_RCLICK] && !(mode & OB_TREE_SUCCESSOR)) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    bool hit = false;
    for (int i = 0; i < n && !hit; i++) {
      if (!cards[i].clickable || cards[i].frame != d2_HoverObject || !cards[i].person) continue;
      hit = true;
      PlayerRecord* r = by_id(cards[i].person->PlayerID);
      // The tree is disabled while the person panel runs on top of it, so its cards take no clicks
      // until that panel closes.
      d2_EnableForm(form, 0);
      if (mode & OB_TREE_SIBLINGS_INFO) ob_InfoSpieler(r, 0);
      else if (mode & OB_TREE_SUCCESSOR) ob_InfoSpieler(r, r != p);
      else ob_InfoSpieler(r, 0);
      d2_EnableForm(form, 1);
    }
    // A click on an object that is no clickable card redraws the tree. The redraw makes new frame
    // objects, so the cards and both counts have to be renewed with it.
    if (!hit) s_card_count = n = draw_tree(form, p, mode, cards);
  }
  tt_ObjectRecord = outer_record;
  s_cards = outer_cards;
  s_card_count = outer_count;
  d2_CloseForm(form);
  FTOnEvent(EVT_TREE, nullptr, 1, 0);
}

// Shows one person and offers what the viewer may do with them. take_over asks for the take-over
// button alone; otherwise a parent may see the gift and one education, and a player looking at
// himself his missions. A null person returns at once.
void ob_InfoSpieler(PlayerRecord* person, int take_over) {
  if (!person) return;
  PlayerRecord* viewer = me();
  const int form = d2_LoadForm(0, 0, "panel\\info_spieler");
  if (form <= 0) {
    err_Message("ob_InfoSpieler(): the form \"panel\\info_spieler\" cannot be loaded");
    return;
  }
  d2_CenterForm(form);
  const int slot = person->Slot;
  const bool dead = !person->Alive;
  d2_SetForm(form, 1);
  io_Text(TXT_NUMBER, int(person->PlayerID));
  d2_SetForm(form, 2);
  GameDate d{};
  if (gm_GetBirthDate(person, &d)) io_Text(TXT_BIRTH, int(d.day), int(d.month), int(d.year));
  // A dead person never gets the age line, and when no death date is known there is neither line.
  if (dead && gm_GetDeathDate(person, &d)) io_Text(TXT_DEATH, int(d.day), int(d.month), int(d.year));
  else if (!dead) io_Text(TXT_AGE, int(gm_GetPlayerAge(person->Slot)));
  // The base text plus the value is itself passed as a text id to be put into the line. A Beruf of
  // 0 means none, and the working class is shown in its place.
  if (person->Beruf) io_Text(TXT_BERUF, (person->Sex ? TXT_BERUF_F : TXT_BERUF_M) + person->Beruf);
  else io_Text(TXT_WORK, (person->Sex ? TXT_CLASS_F : TXT_CLASS_M) + person->ArbeiterKlasse);
  const int offices[3] = {person->Amt, person->Amt2, person->Amt3};
  bool any = false;
  for (int o : offices) any = any || o;
  if (!any) {
    io_Text(TXT_OFFICES, "-");
  } else {
    io_Text(TXT_OFFICES, "");
    for (int o : offices)
      if (o) io_Text("$3>$L%s$A$0>", (person->Sex ? TXT_OFFICE_F : TXT_OFFICE_M) + o);
  }
  char money[64] = "-";
  if (!dead) io_TextToBuffer(money, "%T", gm_GetPlayerWealth(slot));
  io_Text(TXT_WEALTH, money);
  char marriage[256] = "-";
  PlayerRecord* spouse = by_id(person->Spouse);
  PlayerRecord* courting = courted(person);
  // The order of the cases matters: a living spouse comes before a courtship, and a courtship
  // before widowhood, so a widowed person who is courting again is shown as courting.
  if (dead) snprintf(marriage, sizeof marriage, "-");
  else if (spouse && spouse->Alive) io_TextToBuffer(marriage, TXT_MARRIED, int(spouse->Slot));
  else if (courting) io_TextToBuffer(marriage, TXT_COURTING, int(courting->Slot));
  else if (!spouse) io_TextToBuffer(marriage, TXT_SINGLE);
  else io_TextToBuffer(marriage, TXT_WIDOWED, int(spouse->Slot));
  io_Text(TXT_MARRIAGE, marriage);
  // Both sets of faith names are indexed by Faith; the second takes over from round FAITH_ROUND
  // on.
  io_Text(TXT_FAITH, (gm_Now.round < FAITH_ROUND ? TXT_FAITH_OLD : TXT_FAITH_NEW) + person->Faith);
  io_Text(TXT_CHILDREN);
  int kids = 0;
  // Only children whose record can still be found are listed and counted, so the dash appears also
  // when the ids are set but lead nowhere.
  for (int32_t c : person->Children)
    if (PlayerRecord* k = by_id(c)) io_Text("$3>$L%1N1$A$0>", int(k->Slot)), kids++;
  if (!kids) io_Text("$3>$L-$A$0>");

  d2_SetForm(form, 3);
  io_Text(TXT_TALENTS);
  for (int t = 0; t < 5; t++) {
    io_Text("");
    const int win = d2_GetFormWindow(form, 3);
    char name[64];
    io_TextToBuffer(name, TXT_TALENT + t);
    if (win >= 0) ShowTxt(10, 25 + 24 * t, name, win);
    sv_DrawValueBar(175, 25 + 24 * t, person, t, BAR_SET);
  }
  d2_SetForm(form, 3);
  const int ill_win = d2_GetFormWindow(form, 3);
  if (ill_win >= 0) {
    char head[64];
    io_TextToBuffer(head, TXT_ILLNESSES);
    ShowTxt(10, 154, head, ill_win);
    const uint32_t k = person->Krankheiten;
    // Krankheiten packs nine illnesses into bit groups of different widths, and any nonzero group
    // counts as ill. The second test, >= 16, asks whether bits 4 to 7 hold anything. For 0x2010
    // entries 1 and 3 are set, drawn at y 178 and 202.
    const bool ill[9] = {(k & 0xF) != 0, (k & 0xFF) >= 16, (k & 0xF00) != 0, (k & 0x3000) != 0, (k & 0x1C000) != 0,
                         (k & 0xE0000) != 0, (k & 0x700000) != 0, (k & 0x1800000) != 0, (k & 0x1E000000) != 0};
    int y = 178;
    for (int i = 0; i < 9; i++)
      if (ill[i]) {
        char line[64];
        io_TextToBuffer(line, TXT_ILLNESS + i);
        ShowTxt(10, y, line, ill_win);
        y += 24;
      }
  }

  // The buttons: take over, or a parent's gift and educations, or one's own
  // missions.
  d2_SetForm(form, 4);
  // -1 means the button was not made. Each test in the loop below checks for that, so a missing
  // button cannot match.
  int take = -1, gift = -1, lehre = -1, uni = -1, missions = -1;
  if (take_over) {
    take = text_object(form, 4, io_Text(TXT_TAKE_OVER, slot));
  } else if (viewer && is_parent_of(viewer, person) && !(viewer->Flags456 & STATUS_GIFT)) {
    // This branch needs a viewer without the gift mark, so a parent who has given a gift is
    // offered neither the gift nor the educations, for any child.
    gift = text_object(form, 4, io_Text(TXT_GIFT_BUTTON, slot));
    // At most one education is offered: university to a child with a Beruf who has not studied,
    // apprenticeship to one without who is not already in training and is at most four years short
    // of VitCrossAge. With 16 there, it is offered from age 12.
    if (person->Beruf && !(person->Flags456 & STATUS_STUDIED)) {
      uni = text_object(form, 4, io_Text(TXT_UNI_BUTTON));
    } else if (!person->Beruf && !training_pending(person) && person->Age + 4 >= person->VitCrossAge) {
      lehre = text_object(form, 4, io_Text(TXT_LEHRE_BUTTON));
    }
    if (gift >= 0 && gm_GetPlayerCash(viewer) <= 0) d2_EnableObject(gift, 0);
  } else if (viewer && viewer == person && auf_HasAuftrag(person->PlayerID)) {
    missions = text_object(form, 4, io_Text(TXT_MISSIONS));
  }
  while (MASTER(info_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    const int o = d2_HoverObject;
    // Runs a dialog with this panel disabled. A nonzero result disables the button, because the
    // dialogs only send commands and the buttons are not built again while the panel is open;
    // without this the same order could be given twice.
    auto run = [&](int button, auto dialog) {
      d2_EnableForm(form, 0);
      const int ok = dialog();
      d2_EnableForm(form, 1);
      if (ok && d2_ValidObject(button)) d2_EnableObject(button, 0);
    };
    if (o == take && take >= 0) {
      if (viewer && ask(TXT_TAKE_OVER_ASK, slot, slot)) {
        cm_RequestBecomeChr(viewer->PlayerID, person->PlayerID);
        sv_MasterLeave = 2;
      }
    } else if (o == gift && gift >= 0) {
      run(gift, [&] { return ob_Geschenk(viewer, person); });
    } else if (o == lehre && lehre >= 0) {
      run(lehre, [&] { return ob_Lehre(viewer, person); });
    } else if (o == uni && uni >= 0) {
      run(uni, [&] { return ob_Universitaet(viewer, person); });
    } else if (o == missions && missions >= 0) {
      auf_ShowAuftraege(person->PlayerID);
    }
  }
  d2_CloseForm(form);
}

// Returns 1 when a gift was sent or had been given already, and 0 on cancel, too little cash or a
// missing form. The caller disables its gift button on 1.
int ob_Geschenk(PlayerRecord* giver, PlayerRecord* receiver) {
  if (!giver || !receiver) return 0;
  const int form = d2_LoadForm(0, 0, "misc\\geschenck");
  if (form <= 0) {
    err_Message("ob_Geschenk(): the form \"misc\\geschenck\" cannot be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_GIFT_TITLE);
  d2_SetForm(form, 2);
  if (giver->Flags456 & STATUS_GIFT) {
    io_Text(TXT_GIFT_GIVEN);
    while (MASTER(gift_loop, MF_SET_PANEL))
      if (di_Buttons[DI_RCLICK] || d2_Clicked != -1) sv_MasterLeave = 1;
    d2_CloseForm(form);
    return 1;
  }
  const int town = gm_CurrentTown;
  int32_t lo, hi;
  ob_GeschenkBounds(gm_GetPlayerWealth(giver->Slot), gm_FromTownCurrency(gm_GetPlayerCash(giver), town) , &lo, &hi);
  const int32_t lo_c = gm_FromTownCurrency(lo, town), hi_c = gm_FromTownCurrency(hi, town);
  io_Text(TXT_GIFT_ASK, int(receiver->Slot));
  const int win = d2_GetFormWindow(form, 2);
  // The upper end is raised to lo_c + 1 when the bounds are equal, so the slider never gets an
  // empty range.
  const int field = win >= 0 ? d2_OpenSlider(d2_Windows[win].width / 2 - 100, 60, 200, lo_c, hi_c > lo_c ? hi_c : lo_c + 1,
                                             1090, D2_SL_FIELD, win)
                             : -1;
  if (field >= 0) d2_SetValue(field, lo_c, hi_c > lo_c ? hi_c : lo_c + 1, lo_c);
  io_Text("$5A");
  io_Text(TXT_GIFT_BUTTONS);
  int result = 0;
  while (MASTER(gift_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL || di_Key == 1) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK) continue;
    // Without a slider the smallest gift is used, so OK still works.
    const int32_t amount = field >= 0 ? static_cast<int32_t>(d2_GetValue(field)) : lo_c;
    if (sv_CheckCash(giver, amount, town)) {
      ob_GeschenkSenden(giver, receiver, town, amount);
      result = 1;
    }
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  return result;
}

// Both commands go in one group: the money from giver to receiver, and the mark on the giver that
// stops further gifts. The receiver is the first argument of the move, the payer the second.
int ob_GeschenkSenden(const PlayerRecord* giver, const PlayerRecord* receiver, int town, int32_t amount) {
  cm_RequestGroupBegin("gift");
  cm_RequestMoveWare(receiver->PlayerID, giver->PlayerID, town, amount);
  post_status_bits(giver, STATUS_GIFT);
  return cm_RequestGroupEnd("gift");
}

int ob_Lehre(PlayerRecord* parent, PlayerRecord* child) {
  if (!parent || !child) return 0;
  // 1.5 % of the parent's wealth, multiplied in 64 bits to avoid overflow: 200000 gives 3000. The
  // amount is fixed when the dialog opens, so the price asked is the price sent.
  const int32_t price = static_cast<int32_t>(static_cast<int64_t>(gm_GetPlayerWealth(parent->Slot)) * 15 / 1000);
  const int form = d2_LoadForm(0, 0, "Menu\\CHOOSEPROFESSION");
  if (form <= 0) {
    err_Message("ob_Lehre(): the form \"Menu\\CHOOSEPROFESSION\" cannot be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(TXT_LEHRE_ASK, title_text(child), int(child->Slot), price);
  const int win = d2_GetFormWindow(form, 1);
  int buttons[12];
  for (int i = 0; i < 12; i++) {
    char name[64];
    io_TextToBuffer(name, TXT_GROUP + i);
    // Three columns and four rows: button 7 is column 1, row 2, and lands at 136, 136. The place
    // in buttons is the group's index, which the click loop relies on.
    buttons[i] = win >= 0 ? d2_AddObject(8 + 128 * (i % 3), 8 + 64 * (i / 3), GROUP_BUTTONS + i, win) : -1;
    if (buttons[i] >= 0) {
      d2_Objects[buttons[i]].button = 1;
      d2_Objects[buttons[i]].hoverable = 1;
      d2_Objects[buttons[i]].options |= 3;
      d2_Objects[buttons[i]].value = 69;
      const int t = ShowTxt(8 + 128 * (i % 3) + 40, 8 + 64 * (i / 3) + 8, name, win);
      if (t >= 0) d2_SetObjectWidth(t, 84);
    }
  }
  int result = 0;
  while (MASTER(lehre_loop, sv_MasterFlags ? sv_MasterFlags : MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int g = 0; g < 12; g++) {
      if (buttons[g] < 0 || buttons[g] != d2_HoverObject) continue;
      // No money moves here. The action carries the parent at offset 0, the rank code at 4 and the
      // price at 8. Groups count from 1 in the rank code, hence g + 1.
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_BERUFSAUSBILDUNG;
      r.Owner = child->PlayerID;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = FLAGS_EDUCATION;
      he_SetI32(r.Daten, 0, parent->PlayerID);
      he_SetI32(r.Daten, 4, gm_GetRankCode(g + 1, 1));
      he_SetI32(r.Daten, 8, price);
      // A refused request leaves the result at 0, so the person panel keeps its button enabled and
      // the parent can try again.
      if (cm_RequestCreateHE(&r) >= 0) result = 1;
      sv_MasterLeave = 1;
      break;
    }
  }
  d2_CloseForm(form);
  return result;
}

// Offers three places of study and sends the chosen one as an action for the child. The offers are
// drawn once before the form loads, so the rows shown and the data sent agree.
int ob_Universitaet(PlayerRecord* parent, PlayerRecord* child) {
  if (!parent || !child) return 0;
  ob_StudyOffer offers[3];
  ai_CalcStudyChoice(parent, offers);
  const int form = d2_LoadForm(0, 0, "special\\uni");
  if (form <= 0) {
    err_Message("ob_Universitaet(): the form \"special\\uni\" cannot be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(TXT_UNI_ASK, title_text(child), int(child->Slot), 5);
  const int win = d2_GetFormWindow(form, 2);
  int rows[3] = {-1, -1, -1};
  for (int k = 0; k < 3 && win >= 0; k++) {
    const int y = 10 + 90 * k;
    rows[k] = d2_AddObject(20, y, OFFER_BUTTON, win);
    if (rows[k] >= 0) {
      d2_Objects[rows[k]].button = 1;
      d2_Objects[rows[k]].hoverable = 1;
    }
    char line[128];
    snprintf(line, sizeof line, "%i", k + 2);
    ShowTxt(190, y, line, win);
    io_TextToBuffer(line, "%s, %s", TXT_TALENT + offers[k].talent_a, TXT_TALENT + offers[k].talent_b);
    ShowTxt(190, y + 20, line, win);
    io_TextToBuffer(line, "%T", offers[k].cost);
    ShowTxt(190, y + 40, line, win);
  }
  d2_SetForm(form, 3);
  const int close = text_object(form, 3, io_Text(TXT_CLOSE));
  int result = 0;
  while (MASTER(uni_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || (close >= 0 && d2_Clicked != -1 && d2_HoverObject == close)) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int k = 0; k < 3; k++) {
      if (rows[k] < 0 || rows[k] != d2_HoverObject) continue;
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_UNI;
      r.Owner = child->PlayerID;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = FLAGS_EDUCATION;
      // The parent and the cost sit at the same offsets as in the apprenticeship's data. Offset 4
      // stays zero from the memset, and the two talents follow as single bytes at 12 and 13.
      he_SetI32(r.Daten, 0, parent->PlayerID);
      he_SetI32(r.Daten, 8, offers[k].cost);
      r.Daten[12] = static_cast<uint8_t>(offers[k].talent_a);
      r.Daten[13] = static_cast<uint8_t>(offers[k].talent_b);
      cm_RequestGroupBegin("uni");
      const int ok = cm_RequestCreateHE(&r) >= 0;
      // ob_InfoSpieler tests this mark before it offers the university, so a child who has it is
      // not offered another course.
      post_status_bits(child, STATUS_STUDIED);
      cm_RequestGroupEnd("uni");
      result = ok;
      sv_MasterLeave = 1;
      break;
    }
  }
  d2_CloseForm(form);
  return result;
}
