// Tooltips: which subject the pointer shows, the tooltip form's life from
// frame to frame, and one builder per kind of subject that fills its form.
#include "tt.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cmb.h"
#include "d2.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he.h"
#include "io.h"
#include "lc.h"
#include "ob.h"
#include "sv_game.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_frame.h"

// Each frame the pointer's state is packed into a tt_PointerState and handed to tt_Step, which
// closes, keeps or replaces the single tooltip form. A newly held id or contact becomes a Subject,
// and its kind picks the builder, which returns a form handle or -1. The static state carries
// handle, id and contact on to the next frame, so a held press does not rebuild its form each
// time. The modal person card shares the filling code but runs its own loop and leaves that state
// alone. The three hooks may stay null: their uses test them first.
int (*tt_CurrentPlayer)();
const void* (*tt_ObjectRecord)(int object);
const char* (*tt_HoverContact)(const ObjektInst** object);

namespace {

// The icon ids double as subject ids: a prototype's icon is the base plus its number, so id 209 is
// object prototype 3 and id 1012 is building prototype 2. SubjectOf relies on the object range
// ending where the building range starts.
enum { kObjIcons = 206, kGebIcons = 1010, kTalentBar = 1162, kCourting = 65 };

int s_Form = -1;        // the open tooltip form, -1 none
// s_Id and s_Contact exclude each other: tt_Step resets one whenever it chooses by the other, and
// its closing test depends on that.
int s_Id = -1;          // the interface id it shows
int s_Window = -1;      // the form's first window
char s_Contact[64];     // the contact point it shows, "" none
int s_Shown;

enum SubjectKind { NOTHING, OBJ_PROT, GEB_PROT, CONTACT, PERSON };
// prot counts only for the two prototype kinds. The pointers are borrowed for the running step;
// what must outlast it is copied into s_Contact.
struct Subject {
  SubjectKind kind = NOTHING;
  int prot = 0;
  const PlayerRecord* person = nullptr;
  const char* contact = nullptr;
};

const char* const kNumerals[7] = {"", "I", "II", "III", "IV", "V", "VI"};

// Level 0 and levels outside the table give an empty string, so callers can print the result
// without a test.
const char* Numeral(int level) { return level >= 0 && level <= 6 ? kNumerals[level] : ""; }

// Index of a record in a table, -1 when the pointer is not one of its records.
int IndexIn(const void* rec, const void* base, size_t size, int count) {
  if (!rec || !base) return -1;
  uintptr_t a = (uintptr_t)rec, b = (uintptr_t)base;
  // The remainder test refuses a pointer into the middle of a record: with records of 100 bytes,
  // offset 200 is index 2 and offset 250 gives -1.
  if (a < b || a >= b + size * (size_t)count || (a - b) % size) return -1;
  return (int)((a - b) / size);
}

// What an interface object stands for, by the table its record lies in.
Subject SubjectOf(int id, const void* rec) {
  // Without a record only the icon id can name the subject. With one, the id is ignored and the
  // first table that contains the pointer decides; a free player slot or a prototype number out of
  // range leaves NOTHING.
  Subject s;
  if (!rec) {
    if (id >= kObjIcons && id < kGebIcons) s = {OBJ_PROT, id - kObjIcons};
    else if (id >= kGebIcons && id < (int)kGebIcons + (int)GM_GEB_PROTS) s = {GEB_PROT, id - kGebIcons};
  } else if (int i = IndexIn(rec, gm_Players, sizeof(PlayerRecord), GM_PLAYERS); i >= 0) {
    if (gm_Players[i].Slot != GM_NO_SLOT) s.kind = PERSON, s.person = &gm_Players[i];
  } else if (int g = IndexIn(rec, lpGebaeudeINST, sizeof(GebaeudeInst), GM_GEB_INST); g >= 0) {
    if (lpGebaeudeINST[g].Prot < GM_GEB_PROTS) s = {GEB_PROT, lpGebaeudeINST[g].Prot};
  } else if (int gp = IndexIn(rec, lpGebaeudePROT, sizeof(GebaeudeProt), GM_GEB_PROTS); gp >= 0) {
    s = {GEB_PROT, gp};
  } else if (int o = IndexIn(rec, lpObjekteINST, sizeof(ObjektInst), GM_OBJ_INST); o >= 0) {
    if (lpObjekteINST[o].ObjProt < GM_OBJ_PROTS) s = {OBJ_PROT, lpObjekteINST[o].ObjProt};
  } else if (int op = IndexIn(rec, lpObjektePROT, sizeof(ObjektProt), GM_OBJ_PROTS); op >= 0) {
    s = {OBJ_PROT, op};
  }
  // Prototype 0 means no object or building, so the bare base ids 206 and 1010 give no tooltip
  // either.
  if ((s.kind == OBJ_PROT || s.kind == GEB_PROT) && s.prot == 0) s.kind = NOTHING;
  return s;
}

int OpenForm(const char* name) {
  int form = d2_LoadForm(0, 0, name);
  if (form < 0) form = 0;  // the builders still fill the current windows
  d2_CenterForm(form);
  return form;
}

// Moves a form left so that its first window ends 16 pixels before the
// screen's right edge.
void KeepOnScreen(int form) {
  int w0 = d2_GetFormWindow(form, 0);
  if (w0 < 0) return;
  const d2_Window& w = d2_Windows[w0];
  // On a screen 1024 wide the limit is 1008: a window at x 900 with width 200 moves to x 808. A
  // window that already fits is not touched.
  int limit = d2_ScreenWidth - 16;
  if (w.x + w.width > limit) d2_SetObjectPos(limit - w.width, w.y, w.object);
}

// The building of the context: the interior shown, the object location
// visited, or the building selected in the town view.
GebaeudeInst* ContextGebaeude() {
  if (lc_CurGebaeude) return lc_CurGebaeude;
  if (lc_CurObjektGebaeude) return lc_CurObjektGebaeude;
  return sv_CurGebaeude >= 0 ? gm_GetGebaeudeById(sv_CurGebaeude) : nullptr;
}

// Each object prototype owns two consecutive texts: prototype 3 has 2157 for window 1 and 2158 for
// window 2, beside the icon.
void IconAndNames(int prot) {
  d2_SetForm(0, 2);
  d2_AddObject(0, 0, kObjIcons + prot, d2_CurrentWindow);
  io_Text(2152 + 2 * prot);
  d2_SetForm(0, 1);
  io_Text(2151 + 2 * prot);
}

void ProductionTime(const ObjektProt* op) {
  GebaeudeInst* g = ContextGebaeude();
  if (!g) {
    io_Text(32, op->Zeit);
    return;
  }
  // The master is left out of the workers handed to the efficiency, because his talent is added
  // separately below. When the building has no master, the occupant's talent stands in, but only
  // after the list is built, so an occupant who works here stays in it.
  const PlayerRecord* master = gm_FindPlayerByGebaeude(g);
  int32_t ids[GM_PLAYERS];
  int n = 0;
  const gm_Handle h = gm_GebHandle(g);
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Arbeitsplatz == h && &p != master) ids[n++] = p.PlayerID;
  float e = gm_GetGebaeudeEffizienz(g, n, ids);
  if (!master) master = gm_GetPlayerBySlot(g->Occupant);
  float t = master ? master->Talente[1] : 0.0f;
  // Talent 504 adds 0.5; with an efficiency of 1.5 the speed is 2, and a base time of 60 is shown
  // as 30 beside the 60. A speed of zero or less falls back to the base time instead of dividing
  // by it.
  float speed = t / 1008.0f + e;
  int32_t here = speed > 0 ? (int32_t)(op->Zeit / speed) : op->Zeit;
  io_Text(34, here, op->Zeit);
}

}  // namespace

int tt_ToolTipGebaeude(int p) {
  const GebaeudeProt* gp = gm_GebProt(p);
  if (!gp) return -1;
  int form = OpenForm("ToolTip\\ToolTip_Gebaeude");
  // Buildings own 14 texts each, the name at 14 * p + 1078 and the next text right after it:
  // prototype 2 uses 1106 and 1107. The list in tt_ToolTipObjekt computes the same name id.
  const int name = 14 * (p + 77);
  const char* level = Numeral(gp->Level);
  d2_SetForm(0, 1);
  if (gp->Typ == 10) io_Text(name);
  else io_Text(39, name, level);
  d2_SetForm(0, 2);
  d2_AddObject(0, 0, kGebIcons + p, d2_CurrentWindow);
  io_Text(14 * p + 1079);
  // Type 10 has neither a level in its title nor the third window with level, value and building
  // time.
  if (gp->Typ == 10) return form;
  d2_SetForm(0, 3);
  io_Text(42, level);
  const PlayerRecord* me = tt_CurrentPlayer ? gm_GetPlayerBySlot(tt_CurrentPlayer()) : nullptr;
  io_Text(40, gm_GetWeightedGebaeudeValue(me, p));
  io_Text(41, gp->Bauzeit);
  return form;
}

int tt_ToolTipObjekt(int p) {
  const ObjektProt* op = gm_ObjProt(p);
  if (!op) return -1;
  int form = OpenForm(cmb_IsWeapon(p) > 0 ? "ToolTip\\ToolTip_Objekte_Waffen" : "ToolTip\\ToolTip_Objekte_Handelsgut");
  KeepOnScreen(form);
  IconAndNames(p);
  d2_SetForm(0, 3);
  // A nonzero NoBuy takes the place of the prices and is itself the argument of the text.
  if (op->NoBuy) io_Text(33, op->NoBuy);
  else {
    int32_t market = (int32_t)gm_GetMarketPrice(p, gm_CurrentTown);
    int32_t best = (int32_t)eval_ObjektPreis2Credits(p, 100);
    io_Text(31, market, best);
  }
  d2_SetForm(0, 4);
  ProductionTime(op);
  io_Text(37);
  // The row counter advances only for used slots, so gaps in Roh leave no empty rows: with
  // materials in slots 0 and 2 the icons stand at y 40 and 62.
  for (int k = 0, listed = 0; k < 4; k++) {
    int r = op->Roh[k];
    if (!r) continue;
    d2_AddWindowObject(0, 40 + 22 * listed++, kObjIcons + r, d2_CurrentWindow, -2);
    io_Text("%i %s$N", op->RohMenge[k], 2151 + 2 * r);
  }
  d2_SetForm(0, 3);
  io_Text(38);
  int listed = 0;
  // Captures the row counter by reference, so the table's buildings, the fixed ones and the shared
  // line below continue one column. It writes to the current window, which must still be window 3.
  auto list = [&](int b) {
    d2_AddWindowObject(6, 40 + 22 * listed++, kGebIcons + b, d2_CurrentWindow, -2);
    io_Text("%s$N", 14 * b + 1078);
  };
  // Good 461 skips the table lookup and gets its rows from the fixed ranges below, if its kind is
  // 23 or 37: building 31, then the shared line.
  if (p != 461) {
    int rows[32];
    int n = gm_GetStartWarenGebaeude(p, rows, 32);
    for (int i = 0; i < n; i++) list(rows[i]);
  }
  // For these two kinds the producing buildings are fixed by number range. Good 440 lists building
  // 30 and the shared line, 450 lists 24 and 25 alone, and 453 only 30, since 449 to 454 are kept
  // out of the shared line.
  if (op->Kind == 23 || op->Kind == 37) {
    auto in = [p](int lo, int hi) { return p >= lo && p <= hi; };
    if (in(439, 441) || in(452, 454) || in(458, 460)) list(30);
    if (in(442, 444) || in(461, 463)) list(31);
    if (in(445, 448) || in(464, 466)) list(32);
    if (in(449, 451)) list(24), list(25);
    if (!in(449, 454)) {
      // Raw materials of the outside sites: one line for all of them.
      d2_AddWindowObject(6, 40 + 22 * listed++, 1039, d2_CurrentWindow, -2);
      io_Text(1484);
    }
  }
  if (!listed) io_Text("$C");
  return form;
}

int tt_ToolTipUpgrade(int p) {
  const ObjektProt* op = gm_ObjProt(p);
  if (!op || op->Kind == KIND_CART) return -1;
  int form = OpenForm("ToolTip\\ToolTip_Objekte_Upgrades");
  KeepOnScreen(form);
  IconAndNames(p);
  d2_SetForm(0, 3);
  if (op->NoBuy) {
    io_Text(33, op->NoBuy);
  } else {
    // The difficulty scales the price: half at 0, the full price at 2, and a quarter more for each
    // further step. The fraction is cut off.
    io_Text(35, (int32_t)(eval_ObjektPreis2Credits(p, 100) * (0.5f + 0.25f * gm_Opt.difficulty)));
    io_Text(32, op->Zeit);
  }
  GebaeudeInst* g = ContextGebaeude();
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (gp && op->Kind != 2 && op->Kind != 6) {
    for (int i = 0; i < 64; i++) {
      // The top bit of a slot entry is not part of the prototype number, so 0x8005 matches
      // prototype 5. Only the first matching slot counts; class 0 or 255 there ends the search
      // without an effect line.
      if ((gp->Slots[i] & 0x7FFF) != p) continue;
      int cls = gp->SlotClass[i];
      if (cls == 0 || cls == 255) break;
      io_Text(36);
      // Class 3 is an absolute bonus, the other classes are percentages. The effect names lie two
      // ids apart: class 1 uses 3205, class 2 uses 3207, and 3209 is what the same formula gives
      // for class 3.
      if (cls == 3) io_Text("+%a %s$N", gp->SlotValue[i], 3209);
      else io_Text("%i%% %s$N", gp->SlotValue[i], 3203 + 2 * cls);
      break;
    }
  }
  return form;
}

int tt_ToolTipContact(const char* name) {
  char upper[64], label[96];
  snprintf(upper, sizeof upper, "%s", name ? name : "");
  // The label lookup is done in upper case. The cast matters because toupper is undefined for
  // negative char values, which umlauts can have.
  for (char* c = upper; *c; c++) *c = (char)toupper((unsigned char)*c);
  snprintf(label, sizeof label, "_HILFE_%s+0", upper);
  int idx = txt_GetLabelIndex(label);
  // Tested before the form is opened, so a contact without a help text leaves no empty form
  // behind.
  if (idx < 0) return -1;
  int form = OpenForm("ToolTip\\ToolTip_Contact");
  d2_SetForm(0, 1);
  io_Text("$Z$[%s$]", idx);
  d2_SetForm(0, 2);
  io_Text(idx + 1);
  return form;
}

namespace {

// Steps 1 to 4 of the person card: name, portrait, facts, talents.
void FillPerson(const PlayerRecord* p) {
  const int slot = p->Slot;
  // Female forms of a text follow the male ones at a fixed distance that differs by group: 76 for
  // the profession, 35 for offices, 7 for the rank. Amt 3 is text 528 for a man and 563 for a
  // woman.
  const bool she = p->Sex != 0;
  d2_SetForm(0, 1);
  io_Text("$Z$[%1N3$]", slot);
  d2_SetForm(0, 4);
  PortraitCard card;
  ob_ClearPortraitCard(&card);
  card.person = p;
  if (ob_FillPortraitCard(&card)) ob_DrawPortraitCardSmall(166, 5, &card);
  d2_SetForm(0, 2);
  io_Text(43, (int32_t)gm_GetPlayerAge((uint16_t)slot));
  io_Text(44, 294 + p->Beruf + (she ? 76 : 0), gm_GetRankInGroup(p->Beruf));
  io_Text(45);
  if (p->Amt) io_Text("$3>%s$A", 525 + p->Amt + (she ? 35 : 0));
  if (p->Zunft) io_Text("$3>%s$A", 525 + p->Zunft + (she ? 35 : 0));
  if (!p->Amt && !p->Zunft) io_Text("$3>%s$A", 525);
  io_Text(55, 272 + p->Stand + (she ? 7 : 0));
  io_Text(46, gm_GetPlayerWealth(slot));
  io_Text(47);
  const PlayerRecord* spouse = p->Spouse ? gm_GetPlayerById(p->Spouse) : nullptr;
  // A dead spouse counts as none, so the card goes on to look for a courtship: the first action of
  // that kind owned by this person names the courted one. Without the action services or a match,
  // text 50 is shown.
  if (spouse && spouse->Alive) {
    io_Text(48, spouse->Slot);
  } else {
    const PlayerRecord* courted = nullptr;
    he_ActionView a{};
    bool more = gm_Svc.first_action && gm_Svc.first_action(kCourting, &a);
    for (; more; more = gm_Svc.next_action && gm_Svc.next_action(&a))
      if (a.owner_id == p->PlayerID) {
        courted = gm_GetPlayerById(a.target);
        break;
      }
    if (courted) io_Text(49, courted->Slot);
    else io_Text(50);
  }
  io_Text(51, 1070 + p->Faith);
  io_Text(52);
  int children = 0;
  // Empty entries and ids that no longer resolve are skipped and not counted, so the line for no
  // children also appears when none of the ids can be found.
  for (int32_t id : p->Children)
    if (const PlayerRecord* c = id ? gm_GetPlayerById(id) : nullptr) {
      io_Text("$3>%1N1$A", c->Slot);
      children++;
    }
  if (!children) io_Text("$3>%s$A", 53);
  d2_SetForm(0, 3);
  for (int i = 0; i < 5; i++) {
    char label[128];
    io_TextToBuffer(label, "%s:", 4819 + i);
    ShowTxt(0, 15 * i, label, d2_CurrentWindow);
    sv_DrawValueBar(100, 15 * i + 2, p, i, kTalentBar);
  }
}

}  // namespace

int tt_ToolTipPerson(const PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return -1;
  int form = OpenForm("ToolTip\\ToolTip_Personen");
  FillPerson(p);
  FTOnEvent(7, p, 0, 0);
  return form;
}

namespace {
// The card's own loop on the loop stack.
volatile int g_card_sink;
void PersonCardLoop() { g_card_sink = 1; }
enum : uint32_t { kPersonCardFlags = 0x677C7 };
}  // namespace

void tt_ToolTipPersonAt(const PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT || p->Kind > 9) return;
  // Both hooks are required, since the loop below runs through master and ends through leave;
  // reset_screen is optional.
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("tt_ToolTipPersonAt(): the frame step is not connected");
    return;
  }
  int form = OpenForm("ToolTip\\ToolTip_Personen");
  FillPerson(p);
  // The card is filled once and the frame step keeps the screen going. A right click only asks to
  // leave; the loop ends when master returns 0.
  while (ui_Frame.master(PersonCardLoop, kPersonCardFlags))
    if (di_Buttons[DI_RCLICK]) ui_Frame.leave();
  if (ui_Frame.reset_screen) ui_Frame.reset_screen();
  // Form 0 is what OpenForm returns when loading failed, so there is nothing of the card's own to
  // close.
  if (form > 0) d2_CloseForm(form);
}

void tt_Step(const tt_PointerState& in) {
  // Closing: the press has ended, or it moved off the subject.
  if (s_Form >= 0 && ((in.right_hold_id == -1 && s_Id != -1) || (s_Contact[0] && !in.long_press))) {
    d2_CloseForm(s_Form);
    s_Form = s_Id = s_Window = -1;
    s_Contact[0] = 0;
    di_PointerFollow = 1;
    di_SetCursorPos(in.x, in.y);
  }
  // Releasing over something that gave no tooltip forgets the id, so a new press on the same one
  // is tried again.
  if (in.right_hold_id == -1 && s_Form < 0) s_Id = -1;
  Subject subject;
  bool chosen = false;
  // A new contact wins over a held id. Comparing with the stored name keeps the same contact from
  // being built again in each frame of the press.
  if (in.contact && in.contact[0] && strcmp(in.contact, s_Contact) != 0 && in.long_press) {
    if (in.contact_object && in.contact_object->ObjProt) subject = {OBJ_PROT, in.contact_object->ObjProt};
    else subject.kind = CONTACT, subject.contact = in.contact;
    snprintf(s_Contact, sizeof s_Contact, "%s", in.contact);
    s_Id = -1;
    chosen = true;
  } else if (in.right_hold_id != -1 && in.right_hold_id != s_Id) {
    subject = SubjectOf(in.tooltip_object_id, in.record);
    s_Contact[0] = 0;
    // Remembered even without a tooltip: the next frame tries again only
    // when the press moves to another id.
    s_Id = in.right_hold_id;
    chosen = true;
  }
  if (chosen && subject.kind != NOTHING) {
    if (s_Form >= 0) d2_CloseForm(s_Form);
    // Cleared before the builder runs, so a builder that returns -1 does not leave the closed
    // form's handle behind.
    s_Form = -1;
    int form = -1;
    switch (subject.kind) {
      case OBJ_PROT: {
        int kind = gm_ObjKind(subject.prot);
        // Kinds 23, 32 and 37 get the card with prices and production; the other kinds get the
        // upgrade card, which refuses carts.
        form = kind == 23 || kind == 32 || kind == 37 ? tt_ToolTipObjekt(subject.prot) : tt_ToolTipUpgrade(subject.prot);
        break;
      }
      case GEB_PROT: form = tt_ToolTipGebaeude(subject.prot); break;
      case CONTACT: form = tt_ToolTipContact(subject.contact); break;
      case PERSON: form = tt_ToolTipPerson(subject.person); break;
      default: break;
    }
    if (form >= 0) {
      s_Form = form;
      s_Window = d2_GetFormWindow(form, 0);
      // During a long press the pointer stops following while the form is up; the closing branch
      // above turns that on again and sets the cursor to the current position.
      if (in.long_press) di_PointerFollow = 0;
    }
  }
  if (s_Form >= 0) {
    s_Shown = 1;
    d2_FormToFront(s_Form);
  } else {
    s_Shown = 0;
  }
}

void tt_UpdateToolTip() {
  tt_PointerState s{};
  s.right_hold_id = d2_RightHoldId;
  s.long_press = di_Frame.buttons[DI_RDRAG] != 0;
  s.tooltip_object_id = -1;
  s.record = nullptr;
  // The disabled object under the pointer explains itself too: the tooltip
  // object is kept by the hit test even when no click would reach it.
  const int o = d2_TooltipObject;
  // If this test fails, the id stays -1 and the record null, which SubjectOf turns into no
  // subject.
  if (o >= 0 && o < D2_MAX_OBJECTS - 1 && d2_Objects[o].in_use) {
    s.tooltip_object_id = d2_ObjectId(d2_Objects[o]);
    if (tt_ObjectRecord) s.record = tt_ObjectRecord(o);
  }
  s.contact = tt_HoverContact ? tt_HoverContact(&s.contact_object) : nullptr;
  // An attached object is valid only together with a contact, whatever the hook wrote into it.
  if (!s.contact) s.contact_object = nullptr;
  s.x = d2_PointerX;
  s.y = d2_PointerY;
  tt_Step(s);
}

int tt_IsShown() { return s_Shown; }
int tt_ShownForm() { return s_Form; }
