// The combat's screens on the player's machine. The start screen lets the
// attacker call the raid off and a raided defender offer a ransom; the
// battle runs one frame a pass with the computer's plans and, on the
// deciding machine, the victory check and the orders; the end screen names
// the winner, shows both sides and turns the outcome into booty.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ch.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_control.h"
#include "cmb_screen.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_transport.h"
#include "io.h"
#include "ob_site.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_control.h"
#include "sv_labels.h"
#include "sv_panel.h"
#include "sv_room.h"
#include "sv_view.h"
#include "tb.h"

// Runs a combat from its opening choice through the battle frames to the sharing out of booty.
// cmb_StartScreen clears the settlement state and may set cmb_Settled, which keeps cmb_BattleLoop
// from running a frame; otherwise that loop goes on until cmb_Loser or cmb_Settled is set, and
// cmb_EndScreen then reads the winner. The screens share one form whose numbered windows are
// selected before text or objects are added. Changes to money, goods and ownership go out as cm_
// requests, mostly from the deciding machine, while the display code runs on each player's own.
int cmb_StartShare;
// Stands in for the mouse on the screens. It is asked once a frame with a SCREEN_ number; a
// negative result means no answer yet, and zero or more ends the wait.
int (*cmb_ScreenDriver)(int screen);
// Called on the end screen once both rows of portraits are laid out, before the wait for the
// player, so the page is complete at that moment.
void (*cmb_EndSidesShot)();
void (*cmb_BattleDriver)(CutInfo* info);

namespace {

enum : uint32_t { FLAGS_SCREEN = 0x7D6C6, FLAGS_BATTLE = 0xFD6C6 };
enum { CONFIRM = 1210, CANCEL = 1155, KIND_LOCAL = 6, KIND_REMOTE = 7, PLAN_FIRST = 70, PLAN_EVERY = 420 };
enum { KEY_SPACE = 57, KEY_TEST_EQUIP = 18, TEXT_PAUSED = 3472 };
// These numbers tell cmb_ScreenDriver which question is open. The end screen's pages share
// SCREEN_PAGE, because their answer is thrown away and just moves on.
enum { SCREEN_START = 0, SCREEN_RANSOM = 1, SCREEN_PAGE = 2, SCREEN_BUILDING = 3 };
// Texts as plain ints: the formatter takes integral ids.
constexpr int TEXT_LEVELS = 3467, TEXT_ESCORT_LEVEL = 3476, TEXT_ASK = 3478, TEXT_ESCORTED = 3479,
              TEXT_UNESCORTED = 3480, TEXT_HE = 3481, TEXT_SHE = 3482, TEXT_RAIDED = 3488, TEXT_OWN_ESCORT = 3489,
              TEXT_NO_ESCORT = 3490, TEXT_GOODS_LOST = 3568, TEXT_CHOICE = 3586, TEXT_TAKEN_OVER = 3591,
              TEXT_BUILDING_NAMES = 1078;
enum { GOODS_TILE = 1226, AUF_EVENT_TAKE_OVER = 28 };

// Zero for no form and -1 for no button. The battle loop tests the button against these resting
// values, so opening and closing the display must put them back.
int s_hud = 0, s_surrender = -1;
uint32_t s_battle_start;

bool right_click() { return di_Buttons && di_Buttons[DI_RCLICK]; }
// A click on some other form counts as none here, so a control number reused in another form can't
// answer this one.
int clicked(int form) { return form > 0 && d2_ClickedForm == form ? d2_Clicked : -1; }
// Being of the local kind is not enough: the record must also be the character this machine plays.
// The start screen uses this to pick whose question to show.
bool is_local(const PlayerRecord* p) { return p && p->Kind == KIND_LOCAL && p->PlayerID == cut_LocalCharacter(); }
bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }
const char* name_of(const PlayerRecord* p) { return p ? p->FirstName : ""; }

// Gives 0 when there is no display or the form can't be loaded. The helpers for windows, clicks
// and closing accept that 0 and do nothing, so callers need no separate path without a screen.
int open_form(const char* name) {
  if (cut_NoDisplay) return 0;
  const int form = d2_LoadForm(0, 0, name);
  if (form <= 0) return 0;
  d2_AlignFormScaled(form, 3);
  d2_ShowForm(form, 1);
  return form;
}
void close_form(int form) {
  if (form > 0) d2_CloseForm(form);
}
bool to_window(int form, int window) { return form > 0 && d2_SetForm(form, window); }

// Waits for a choice of the screen: the driver's, else the form's controls
// (confirm 0, cancel or a right click 1) or the buttons given (2 + index).
int wait_choice(int screen, int form, const int* buttons, int n) {
  // When the frame loop itself ends, the wait falls through to 1, the same as cancel. On the
  // attacker's start screen that calls the raid off.
  while (cut_Loops.frame(FLAGS_SCREEN)) {
    if (cmb_ScreenDriver) {
      const int c = cmb_ScreenDriver(screen);
      if (c >= 0) return c;
      continue;
    }
    const int id = clicked(form);
    // d2_ClickedObject points into the d2_Objects array, so the difference is the object's index,
    // the same number d2_OpenButton handed back.
    for (int i = 0; i < n; ++i)
      if (buttons[i] >= 0 && d2_Clicked != -1 && d2_ClickedObject && d2_ClickedObject - d2_Objects == buttons[i])
        return 2 + i;
    if (id == CONFIRM) return 0;
    if (id == CANCEL || right_click()) return 1;
  }
  return 1;
}

int carts(const CutsceneEntry* e) {
  int n = 0;
  for (int i = 0; i < 3; ++i) n += gm_GetI32(e, CMB_CARTS + 4 * i) != -1;
  return n;
}

// Market worth of everything on the three carts. A missing cart or one without a summary adds
// nothing, and the sum is cut to a whole number after each kind of goods, so fractions don't build
// up.
int32_t cargo_value(const CutsceneEntry* e) {
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    ObjektInst* cart = gm_GetObjektById(gm_GetI32(e, CMB_CARTS + 4 * i));
    gm_CargoSummary s;
    if (!cart || !gm_GetCargoSummary(cart, &s)) continue;
    // The limit of 16 holds whatever count the summary reports, so the loop reads no more than 16
    // entries of its arrays.
    for (int k = 0; k < s.count && k < 16; ++k)
      v = static_cast<int32_t>(v + gm_GetMarketPrice(s.prot[k], gm_CurrentTown) * s.menge[k]);
  }
  return v;
}

// Finds the cargo object whose children are the goods on cart i, or null when the cart is gone or
// carries no such object. Callers loop over the children and treat null as an empty cart.
ObjektInst* cargo_of(const CutsceneEntry* e, int i) {
  ObjektInst* cart = gm_GetObjektById(gm_GetI32(e, CMB_CARTS + 4 * i));
  return cart ? gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, OBJ_CARGO) : nullptr;
}

// Death is told from unconsciousness by an exact mark in VitMod: with a VitMax of 100 it is -120.
// The cast to a whole number is part of the mark, so code that sets it must round the same way or
// the comparison fails.
bool is_dead(const CombatFigure* f) {
  return f->rec.VitMod == static_cast<float>(static_cast<int32_t>(-f->rec.VitMax - 20));
}

// The entry's lists are read by byte offset, so the 16 ids are copied into a plain array first.
// Empty places stay -1, which the panel relies on to keep its gaps.
int side_panel(const CutsceneEntry* e, int off, int x, int y) {
  int32_t ids[16];
  for (int i = 0; i < 16; ++i) ids[i] = gm_GetI32(e, off + 4 * i);
  return cmb_ShowSidePanel(ids, x, y);
}

// The defenders' faction named on the end screen: the guard without a
// building or for a guard house, the robbers for their camp, the thieves
// for a hideout, else the attackers' own kind.
int end_defender_faction(const CutsceneEntry* e) {
  const GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  // A missing building is treated as type 19, so a fight in the open names the same faction as one
  // at a guard house.
  switch (target ? gm_GebTyp(target) : 19) {
    case 19: return 0;
    case 16: return 1;
    case 4: return 2;
    default: return cmb_AttackerFaction;
  }
}

// The level text of a defender's fighting talent: weak .. overwhelming.
int level_text(const PlayerRecord* p) {
  // The factor is about 1/42, so each 42 points of talent raise the level by one, up to 4. A
  // talent of 100 gives 2.38, level 2 and text 3469; 255 gives 6, which is held at 4 and text
  // 3471.
  const int level = static_cast<int>(gm_GetTalentScaled(p, CMB_TALENT_FIGHT) * 0.023809524);
  return TEXT_LEVELS + (level < 4 ? level : 4);
}

int attackers_listed(const CutsceneEntry* e) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += gm_GetI32(e, CMB_ATTACKERS + 4 * i) != -1;
  return n;
}

// Where the raided carts were bound, null when the first cart's trip or its
// goal is gone.
GebaeudeInst* carts_goal(const CutsceneEntry* e) { return he_TransportGoal(gm_GetI32(e, CMB_CARTS)); }

// Plunder of a beaten building by the machine that runs the choice.
int32_t plunder(CutsceneEntry* e) {
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  GebaeudeInst* base = gm_GetGebaeudeById(gm_GetI32(e, CMB_BASE));
  ObjektInst* victim = target ? gm_FindFirstObjekt(gm_ListOf(target), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP) : nullptr;
  // The stock is preferred as the source and the general store is the fallback. The goods always
  // go to the general store of the attackers' base.
  if (!victim && target) victim = gm_FindFirstObjekt(gm_ListOf(target), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
  ObjektInst* loot = base ? gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP) : nullptr;
  int32_t cash = gm_GetPlayerCash(cmb_Defender);
  const int32_t money = cmb_RaidMoney(cash, cut_rnd(50));
  io_Text("$Z%T$A", money);
  cm_RequestMoveWare(cmb_Attacker->PlayerID, cmb_Defender->PlayerID, gm_CurrentTown, money);
  // The money counts even when there is nowhere to take goods from or to bring them to; goods need
  // both a source and a destination.
  int32_t total = money;
  if (victim && loot)
    for (ObjektInst* o = gm_FirstChild(victim); o; o = gm_NextObjekt(o)) {
      if (o->Menge <= 0) continue;
      const int32_t amount = cmb_GoodsShare(o->Menge, cut_rnd(20));
      const ObjektProt* op = gm_ObjProt(o->ObjProt);
      io_Text("%i %s$A", amount, op ? op->Name : "");
      cm_RequestSellObjekt(loot->ObjID, victim->ObjID, o->ObjProt, amount, gm_CurrentTown, 0);
      total = static_cast<int32_t>(total + gm_GetMarketPrice(o->ObjProt, gm_CurrentTown) * amount);
    }
  return total;
}

// What became of a building goes to the human masters of both sides.
void tell_sides(const char* line) {
  for (const PlayerRecord* p : {cmb_Attacker, cmb_Defender})
    if (is_human(p)) he_MessageBox(p->PlayerID, -1, line, 0, he_MessageIcon, nullptr);
}

// The winning human attacker's choice over a building: 0 none, else 1 +
// the line chosen; a building of prototype 30 to 32 offers no take-over,
// so its lines count from the plunder.
int building_choice(const GebaeudeInst* target) {
  // Needs a target that exists; the end screen checks this before it asks. Without a display or a
  // driver the answer is 0.
  int a = -1;
  if (cmb_ScreenDriver) {
    while (a < 0 && cut_Loops.frame(FLAGS_SCREEN)) a = cmb_ScreenDriver(SCREEN_BUILDING);
    if (a < 0) a = 0;
  } else if (!cut_NoDisplay) {
    char box[HE_MSG_BUFFER * 2];
    cmb_BuildingChoiceText(target, box, sizeof box);
    a = sv_MessageBoxCut(reinterpret_cast<intptr_t>(box), 17);
  } else {
    a = 0;
  }
  // Moves the answer past the take-over that was not offered, so building_outcome can use one
  // numbering. The first line of such a box arrives as 1 and becomes 2, the plunder.
  if (a > 0 && cmb_NoTakeOver(target)) ++a;
  return a;
}

// Carries out one answer: 1 takes the building over, 2 plunders it, 3 damages it and 0 leaves it.
// It must run on one machine alone, because each case sends requests that would otherwise be made
// twice.
void building_outcome(CutsceneEntry* e, int form, int answer) {
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  GebaeudeInst* base = gm_GetGebaeudeById(gm_GetI32(e, CMB_BASE));
  if (!target) return;
  char line[HE_MSG_BUFFER], tname[96];
  cmb_BuildingName(target, tname, sizeof tname);
  switch (answer) {
    case 1: {
      const int type = gm_GebTyp(target);
      // The take-over is counted towards a human's tasks just for building types 4 and 16, the
      // robbers' camp and the thieves' hideout.
      if (is_human(cmb_Attacker) && (type == 4 || type == 16)) auf_CountAuftragEvent(cmb_Attacker, AUF_EVENT_TAKE_OVER);
      cm_RequestSetGebOwner(target->GebID, cmb_Attacker->PlayerID, cmb_Attacker->PlayerID);
      io_TextToBuffer(line, TEXT_TAKEN_OVER, name_of(cmb_Attacker), tname);
      tell_sides(line);
      break;
    }
    case 2: {
      io_TextToBuffer(line, 3592, name_of(cmb_Attacker), tname);
      tell_sides(line);
      // plunder writes its list into the current window, so the window is chosen before the call.
      // If the form isn't open, the plunder still goes ahead.
      to_window(form, 1);
      io_Text("$C");
      const int32_t total = plunder(e);
      cmb_AddBootyTotals(cmb_Attacker, base, total);
      break;
    }
    case 3: {
      io_TextToBuffer(line, 3593, name_of(cmb_Attacker), tname);
      tell_sides(line);
      // The attackers leave the building damaged: its condition falls.
      const int8_t delta = static_cast<int8_t>(-(20 - cut_rnd(20)));
      if (cm_BeginFieldPatch(target, target->GebID) && cm_AddFieldIncrement(1, 1, 92, &delta) == 0) cm_RequestAddFields();
      break;
    }
    case 0:
      io_TextToBuffer(line, 3594, name_of(cmb_Attacker), name_of(cmb_Attacker));
      tell_sides(line);
      // Sparing the building changes how living characters of profession groups 10 to 12 think of
      // the attacker. Unused player slots and the dead are left out.
      for (const PlayerRecord& p : gm_Players) {
        if (p.Slot == GM_NO_SLOT || !p.Alive) continue;
        const int g = gm_GetProfessionGroup(p.Beruf);
        if (g >= 10 && g <= 12) cm_RequestChangeOpinion(cmb_Attacker->PlayerID, p.PlayerID, 6, 1);
      }
      break;
    default: break;
  }
}

}  // namespace

void cmb_BuildingName(const GebaeudeInst* g, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  // A building is named as the interface names it: its own name, else its
  // kind's.
  if (g) io_TextToBufferN(out, size, io_Literal("%G"), static_cast<const void*>(g));
  if (g && !out[0]) snprintf(out, size, "%s", g->Name);
}

int cmb_NoTakeOver(const GebaeudeInst* target) { return target && target->Prot >= 30 && target->Prot <= 32; }

// Writes the question and its answer lines into out and returns how many answers fitted. The order
// of the lines sets the number the box returns, so it must agree with the cases in
// building_outcome.
int cmb_BuildingChoiceText(const GebaeudeInst* target, char* out, size_t size) {
  if (!target || !out || size == 0) return 0;
  char part[HE_MSG_BUFFER], label[96];
  char tname[96];
  cmb_BuildingName(target, tname, sizeof tname);
  io_TextToBufferN(out, size, static_cast<TextId>(TEXT_CHOICE), tname, name_of(cmb_Attacker), tname);
  int lines = 0;
  // Each answer is a line of its own to choose in the box.
  auto line = [&](const char* text) {
    const size_t n = strlen(out);
    snprintf(part, sizeof part, "$N%%ia[%s]", text);
    // A line that doesn't fit is dropped whole and not counted. The strict comparison keeps a byte
    // for the terminator: with size 100 and 90 characters used, 9 more fit but 10 don't.
    if (n + strlen(part) < size) {
      memcpy(out + n, part, strlen(part) + 1);
      ++lines;
    }
  };
  if (!cmb_NoTakeOver(target)) {
    char name[96];
    // Each building prototype owns 14 text ids in a row and the first is used here, so prototype 2
    // reads text 1106.
    io_TextToBuffer(name, TEXT_BUILDING_NAMES + 14 * target->Prot);
    io_TextToBuffer(label, TEXT_CHOICE + 1, name);
    line(label);
  }
  for (int t = TEXT_CHOICE + 2; t <= TEXT_CHOICE + 4; ++t) {
    io_TextToBuffer(label, t);
    line(label);
  }
  return lines;
}

// Cuts to a whole percent and never goes below zero: a ratio of 0.756 gives 75, while a negative
// ratio or a null figure gives 0.
int cmb_HealthPercent(const CombatFigure* f) {
  if (!f) return 0;
  const float r = sim_GetVitalityRatio(&f->rec);
  return static_cast<int>((r > 0 ? r : 0) * 100);
}


CmbPlate cmb_SidePanelPlace(int listed, int index, int width, int x, int y) {
  // Six plates share a row: spaced by the whole count, a full side of 16
  // crowded its first rows into a third of the window and ran the names
  // into each other.
  const int per_row = listed < 1 ? 1 : listed < 6 ? listed : 6;
  // For 16 listed in a window 600 wide, six share the row and the spacing is 552 / 7 = 78. Index 7
  // then stands at x + 156 and y + 100, with its name held to 78; wider spacing stops at a name
  // width of 120.
  const int spacing = (width - 48) / (per_row + 1);
  CmbPlate p;
  p.x = x + (index % 6 + 1) * spacing;
  p.y = y + (index / 6) * 100;
  p.name_width = spacing < 120 ? (spacing > 0 ? spacing : 0) : 120;
  return p;
}

// Draws into the current window, so a window must be selected first; without one it returns 0. The
// return value counts the figures drawn, which can be fewer than the ids listed when an id has no
// figure.
int cmb_ShowSidePanel(const int32_t* ids, int x, int y) {
  const int window = d2_CurrentWindow;
  if (!ids || cut_NoDisplay || window < 0) return 0;
  int n = 0;
  for (int i = 0; i < 16; ++i) n += ids[i] != -1;
  const int plate = d2_FindBank("_KAMPF_PLATTE"), dead = d2_FindBank("_KAMPF_TOT");
  const int out = d2_FindBank("_KAMPF_BEWUSSTLOS");
  int shown = 0;
  for (int i = 0; i < 16; ++i) {
    const CombatFigure* f = ids[i] == -1 ? nullptr : cmb_FigureById(ids[i]);
    if (!f) continue;
    // The list's places keep their gaps: six to a row, a row 100 high.
    const CmbPlate place = cmb_SidePanelPlace(n, i, d2_Windows[window].width, x, y);
    const int px = place.x, py = place.y;
    if (plate > 0) d2_AddObject(px - 16, py, plate, window);
    d2_AddObject(px - 4, py, cmb_PortraitEntry(&f->rec), window);
    sv_DrawFormStrip(px, py + 60, gm_GetTalentScaled(&f->rec, CMB_TALENT_FIGHT), CMB_TALENT_STRIP);
    char line[96];
    cmb_FighterLine(f, line, sizeof line);
    const int t = ShowTxt(px - 36, py - 17, line, window);
    if (t >= 0) d2_SetObjectWidth(t, place.name_width);
    const int prot = cmb_WeaponIcon(&f->rec);
    if (prot >= 0) d2_AddWindowObject(px + 40, py + 15, CMB_ICONS + prot, window, -2);
    if (f->rec.Alive == CMB_STATE_OUT) {
      // Dead and unconscious figures share CMB_STATE_OUT, so the vitality mark decides which of
      // the two pictures covers the portrait.
      const int mark = is_dead(f) ? dead : out;
      if (mark > 0) d2_AddObject(px, py + 6, mark, window);
    }
    ++shown;
  }
  return shown;
}

// Draws the goods and returns their worth. Filter 1 keeps the local player's own goods, 2 keeps
// those of other owners, and any other value keeps everything. Without a window nothing is drawn
// but the worth is still summed.
int cmb_ShowCartGoods(int x, int y, int filter) {
  const CutsceneEntry* e = cmb_Cutscene;
  const PlayerRecord* me = gm_GetPlayerById(cut_LocalCharacter());
  const int mine = me ? me->Slot : -1;
  const int window = d2_CurrentWindow;
  const bool show = !cut_NoDisplay && window >= 0;
  // Five to a row, fewer where the window is narrower.
  int per_row = show ? (d2_Windows[window].width - x) / 120 : 5;
  per_row = per_row < 1 ? 1 : per_row > 5 ? 5 : per_row;
  int32_t v = 0;
  int k = 0;
  for (int i = 0; e && i < 3; ++i) {
    ObjektInst* cargo = cargo_of(e, i);
    for (ObjektInst* o = cargo ? gm_FirstChild(cargo) : nullptr; o; o = gm_NextObjekt(o)) {
      if ((filter == 1 && o->OwnerID != mine) || (filter == 2 && o->OwnerID == mine)) continue;
      const float price = gm_GetMarketPrice(o->ObjProt, gm_CurrentTown);
      if (show) {
        // Five goods to a row: each on its tile with its count above and
        // its worth below.
        const int px = x + (k % per_row) * 120, py = y + (k / per_row) * 96;
        d2_AddObject(px, py, GOODS_TILE, window);
        d2_AddObject(px + 5, py + 5, CMB_ICONS + o->ObjProt, window);
        char line[64];
        io_TextToBuffer(line, "%i Stk.", static_cast<int>(o->Menge));
        ShowTxt(px - 16, py - 15, line, window);
        // The label uses the price cut to a whole number, while the sum below uses the full one.
        // At a price of 2.7, ten pieces are labelled 20 but add 27.
        io_TextToBuffer(line, "%T", static_cast<int32_t>(static_cast<int32_t>(price) * o->Menge));
        ShowTxt(px - 16, py + 60, line, window);
      }
      v = static_cast<int32_t>(v + price * o->Menge);
      ++k;
    }
  }
  return v;
}

int cmb_StartScreen(CutsceneEntry* e) {
  // Both results are cleared before the early return, so a machine without a display also enters
  // the battle with nothing settled from an earlier combat.
  cmb_Settled = 0;
  cmb_StartShare = 0;
  if (!e || cut_NoDisplay) return 0;
  const int form = open_form("cutscenes\\combat_start");
  const uint8_t kind = reinterpret_cast<const uint8_t*>(e)[CMB_KIND_BITS];
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  GebaeudeInst* base = gm_GetGebaeudeById(gm_GetI32(e, CMB_BASE));
  char tname[96], bname[96];
  cmb_BuildingName(target, tname, sizeof tname);
  cmb_BuildingName(base, bname, sizeof bname);
  const int32_t escort = gm_GetI32(e, CMB_ESCORT_KIND);
  // The texts take their values in order, and this language's wording names them in a different
  // one, so the arguments are swapped rather than the text.
  const bool language2 = io_GetLanguageIndex() == 2;
  if (is_local(cmb_Attacker)) {
    if (to_window(form, 1)) {
      char faction[64];
      io_TextToBuffer(faction, 3464 + cmb_GetFaction(base));
      if (kind & CMB_K_BUILDING) {
        if (language2) io_Text(3483, faction, name_of(cmb_Defender), bname, tname);
        else io_Text(3483, faction, bname, name_of(cmb_Defender), tname);
      } else if (kind & CMB_K_CARTS) {
        io_Text(3473, bname, name_of(cmb_Defender));
      } else {
        io_Text(3486, bname, name_of(cmb_Defender));
      }
    }
    if (to_window(form, 2)) {
      if (kind & CMB_K_BUILDING) {
        if (language2) io_Text(3485, tname, name_of(cmb_Defender));
        else io_Text(3485, name_of(cmb_Defender), tname);
      } else if (kind & CMB_K_CARTS) {
        // What the raiders' scouts make out depends on their leader's
        // fighting sense: whether the carts are guarded, and how well.
        const float t = gm_GetPlayerTalent(cmb_Attacker, CMB_TALENT_FIGHT);
        io_Text(3474, carts(e));
        // A leader at 0.6 learns whether there is an escort but not how strong it is; that takes
        // 0.75. Below 0.5 neither is told.
        if (t >= 0.5f) {
          io_Text("$A");
          io_Text(escort ? TEXT_ESCORTED : TEXT_UNESCORTED);
        }
        if (t >= 0.75f && escort) {
          char level[64];
          io_TextToBuffer(level, level_text(cmb_Defender));
          io_Text("$A");
          io_Text(TEXT_ESCORT_LEVEL, level);
        }
        char who[32];
        io_TextToBuffer(who, cmb_Defender && cmb_Defender->Sex ? TEXT_SHE : TEXT_HE);
        io_Text("$A");
        io_Text(TEXT_ASK, who);
      } else {
        io_Text(3487, name_of(cmb_Defender), tname);
      }
    }
    if (to_window(form, 1)) {
      io_Text("$A");
      io_Text(3477);
    }
    // The attackers' portraits across the whole sheet, below both texts.
    if (to_window(form, 0)) side_panel(e, CMB_ATTACKERS, 0, 196);
    // Calling the raid off settles the combat with no booty. That also skips the defender's
    // question below and keeps the battle loop from running.
    if (wait_choice(SCREEN_START, form, nullptr, 0) == 1) {
      cmb_Settled = 1;
      cmb_SettledBooty = 0;
    }
  }
  // Comes after the attacker's part and reuses the same form and windows. The ransom is asked for
  // carts alone, and just on the machine of the defender himself.
  if ((kind & CMB_K_CARTS) && !cmb_Settled && is_local(cmb_Defender)) {
    const int32_t v = cargo_value(e);
    int buttons[4] = {-1, -1, -1, -1};
    if (to_window(form, 1)) {
      io_Text("$C");
      if (GebaeudeInst* goal = carts_goal(e)) {
        char gname[96];
        cmb_BuildingName(goal, gname, sizeof gname);
        if (language2) io_Text(TEXT_RAIDED, carts(e), gname, attackers_listed(e), name_of(cmb_Attacker));
        else io_Text(TEXT_RAIDED, carts(e), gname, name_of(cmb_Attacker), attackers_listed(e));
        io_Text("$A");
      }
      if (escort) {
        char level[64];
        io_TextToBuffer(level, level_text(cmb_Defender));
        io_Text(TEXT_OWN_ESCORT, level);
      } else {
        io_Text(TEXT_NO_ESCORT);
      }
      cmb_ShowCartGoods(16, 150, 0);
    }
    if (to_window(form, 2)) {
      io_Text("$C");
      io_Text(3492, static_cast<int32_t>(0.1 * v), static_cast<int32_t>(0.5 * v), static_cast<int32_t>(0.8 * v));
      const int window = d2_GetFormWindow(form, 2);
      const int bank = d2_FindBank("_BUTTON_MENU");
      static const char* const kLines[4] = {"10 %", "50 %", "90 %", "!"};
      bool defenders = false;
      for (int i = 0; i < 16; ++i) defenders |= gm_GetI32(e, CMB_DEFENDERS + 4 * i) != -1;
      // Without fighters of his own the defender has no fight to choose.
      for (int i = 0; i < (defenders ? 4 : 3); ++i) buttons[i] = d2_OpenButton(16, 60 + 26 * i, bank, kLines[i], window);
    }
    const int c = wait_choice(SCREEN_RANSOM, form, buttons, 4);
    static const int kShares[3] = {10, 50, 90};
    const int line = cmb_ScreenDriver ? c : c - 2;
    if (line >= 0 && line < 3) cmb_StartShare = kShares[line];
    if (cmb_StartShare) cmb_Settled = 1;
  }
  close_form(form);
  return 1;
}

// The sum of cmb_ShowCartGoods without any drawing, for when the end screen has no window. The
// filter rules and the rounding must stay the same in both, or the booty would depend on the
// display.
int cmb_CartGoodsValue(const CutsceneEntry* e, int filter) {
  const PlayerRecord* me = gm_GetPlayerById(cut_LocalCharacter());
  const int mine = me ? me->Slot : -1;
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    ObjektInst* cargo = cargo_of(e, i);
    for (ObjektInst* o = cargo ? gm_FirstChild(cargo) : nullptr; o; o = gm_NextObjekt(o)) {
      if ((filter == 1 && o->OwnerID != mine) || (filter == 2 && o->OwnerID == mine)) continue;
      v = static_cast<int32_t>(v + gm_GetMarketPrice(o->ObjProt, gm_CurrentTown) * o->Menge);
    }
  }
  return v;
}

int cmb_EndScreen(CutsceneEntry* e) {
  if (!e) return 0;
  const uint8_t kind = reinterpret_cast<const uint8_t*>(e)[CMB_KIND_BITS];
  // Just the deciding machine checks for lost weapons, so a loss is not handled once per player.
  // It happens before any page is shown or waited on.
  if (cmb_IsDecider())
    for (int off : {CMB_DEFENDERS, CMB_ATTACKERS})
      for (int i = 0; i < 16; ++i)
        if (PlayerRecord* p = gm_GetPlayerById(gm_GetI32(e, off + 4 * i))) cmb_CheckWeaponLoss(p);
  PlayerRecord* winner = cmb_Winner();
  const bool attacker_won = winner == cmb_Attacker;
  const int32_t me = cut_LocalCharacter();
  const int form = open_form("cutscenes\\combat_end");
  if (to_window(form, 2)) io_Text(125);
  if (to_window(form, 1)) {
    const bool won = winner && winner->PlayerID == me;
    if (won && attacker_won) io_Text(3569, name_of(cmb_Attacker), name_of(cmb_Defender));
    else if (won) {
      io_Text(3564, name_of(cmb_Defender), name_of(cmb_Attacker));
      if (kind & CMB_K_CARTS) io_Text(3565);
    }
    else if (attacker_won) {
      io_Text(3567, name_of(cmb_Defender), name_of(cmb_Attacker));
      if ((kind & CMB_K_CARTS) && carts_goal(e)) {
        io_Text("$A");
        io_Text(TEXT_GOODS_LOST);
      }
    }
    else io_Text(3570, name_of(cmb_Attacker), name_of(cmb_Defender));
  }
  // The waits depend on an open form; without a display the function runs straight through and
  // still settles the booty.
  if (form) wait_choice(SCREEN_PAGE, form, nullptr, 0);
  if (to_window(form, 1)) {
    char faction[64], heading[160];
    io_Text("$C");
    io_Text(3572);
    // Each side's heading stands just above its row of portraits.
    const int window = d2_CurrentWindow;
    io_TextToBuffer(faction, 3464 + cmb_AttackerFaction);
    io_TextToBuffer(heading, 3574, name_of(cmb_Attacker), faction);
    ShowTxt(0, 50, heading, window);
    side_panel(e, CMB_ATTACKERS, 0, 100);
    io_TextToBuffer(faction, 3464 + end_defender_faction(e));
    io_TextToBuffer(heading, 3574, name_of(cmb_Defender), faction);
    ShowTxt(0, 250, heading, window);
    side_panel(e, CMB_DEFENDERS, 0, 300);
    if (cmb_EndSidesShot) cmb_EndSidesShot();
    wait_choice(SCREEN_PAGE, form, nullptr, 0);
  }
  if (to_window(form, 1)) {
    io_Text("$C");
    io_Text(3578);
  }
  GebaeudeInst* base = gm_GetGebaeudeById(gm_GetI32(e, CMB_BASE));
  if (kind & CMB_K_CARTS) {
    ObjektInst* loot = base ? gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP) : nullptr;
    if (!loot && base) loot = gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, OBJ_STOCK, GM_OK_DEEP);
    int32_t shown = 0;
    if (to_window(form, 1)) {
      // The goods are shown and valued before the loop below changes their owners. A beaten
      // attacker sees and counts just what already belongs to him; a winning one gets everything.
      if (cmb_Defender && cmb_Defender->PlayerID == me) cmb_ShowCartGoods(36, 50, 2);
      else if (cmb_Attacker && cmb_Attacker->PlayerID == me) shown = cmb_ShowCartGoods(36, 50, attacker_won ? 0 : 1);
    } else if (cmb_Attacker && cmb_Attacker->PlayerID == me) {
      shown = cmb_CartGoodsValue(e, attacker_won ? 0 : 1);
    }
    for (int i = 0; i < 3; ++i) {
      ObjektInst* cargo = cargo_of(e, i);
      for (ObjektInst* o = cargo ? gm_FirstChild(cargo) : nullptr; o; o = gm_NextObjekt(o)) {
        // Ownership is rewritten on every machine that runs this screen, while the transfer itself
        // is requested once, by the decider. A beaten attacker still brings home goods that are
        // already his.
        if (attacker_won) o->OwnerID = cmb_Attacker->Slot;
        if (o->OwnerID == cmb_Attacker->Slot && cmb_IsDecider() && loot)
          cm_RequestSellObjekt(loot->ObjID, cargo->ObjID, o->ObjProt, o->Menge, gm_CurrentTown, 0);
      }
    }
    // The worth is non-zero just on the attacker's own machine, so the totals are added there and
    // not a second time elsewhere.
    if (shown) cmb_AddBootyTotals(cmb_Attacker, base, shown);
    if (form) wait_choice(SCREEN_PAGE, form, nullptr, 0);
  } else if (kind & CMB_K_BUILDING) {
    GebaeudeInst* target = gm_GetGebaeudeById(e->target);
    // One machine carries the choice out: the attacker's when he is a
    // human, else the deciding one.
    const bool mine = is_human(cmb_Attacker) ? cmb_Attacker->PlayerID == me : cmb_IsDecider();
    if (attacker_won && mine && target) {
      int a;
      if (is_human(cmb_Attacker)) {
        a = building_choice(target);
      } else if (gm_GetPlayerCodeInGroup(cmb_Attacker->Slot, gm_GetTypeGroup(gm_GebTyp(target))) &&
                 gm_GebTyp(target) != 11 && gm_GebTyp(target) != 12 && gm_GebTyp(target) != 13) {
        // A computer master who works in the trade of the building keeps it.
        a = 1;
      } else {
        // Take-over, answer 1, is left out of the roll: the choice is between sparing, plundering
        // and damaging.
        static const int kAnswers[3] = {0, 2, 3};
        a = kAnswers[LocalRandomInt(3)];
      }
      building_outcome(e, form, a);
      if (a == 2 && form) wait_choice(SCREEN_PAGE, form, nullptr, 0);
    }
  } else if (kind & CMB_K_GUARD) {
    if (gm_GebTyp(base) == 19) {
      int32_t total = 0;
      for (int i = 0; i < 16; ++i) {
        const CombatFigure* f = cmb_FigureById(gm_GetI32(e, CMB_DEFENDERS + 4 * i));
        if (!f) continue;
        // The talent gives a whole level from 1 upwards, each worth 40 before conversion to the
        // town's currency. A talent of 100 gives 3.38, cut to 3, so 120.
        const int32_t bounty = gm_ToTownCurrency(static_cast<int32_t>(f->rec.Talente[CMB_TALENT_FIGHT] * 0.023809524 + 1) * 40, gm_CurrentTown);
        // The bounty counts for each listed defender who has a figure, but the field is reset just
        // for those not put out of action, and by the decider alone.
        if (f->rec.Alive != CMB_STATE_OUT && cmb_IsDecider()) {
          const int32_t zero = 0;
          if (cm_BeginFieldPatch(nullptr, f->rec.PlayerID) && cm_AddFieldSet(4, 1, 364, &zero) == 0) cm_RequestSetFields();
        }
        total += bounty;
      }
      if (total && cmb_IsDecider()) cm_RequestMoveWare(cmb_Attacker->PlayerID, -1, gm_CurrentTown, total);
      if (cmb_IsDecider()) cmb_AddBootyTotals(cmb_Attacker, base, total);
      if (form) wait_choice(SCREEN_PAGE, form, nullptr, 0);
    }
  }
  close_form(form);
  return 1;
}

// --------------------------------------------------------------- battle

int cmb_OpenHud() {
  if (cut_NoDisplay) return 0;
  s_hud = open_form("cutscenes\\combat");
  s_surrender = -1;
  if (s_hud > 0) {
    char label[64];
    io_TextToBuffer(label, 3616);
    s_surrender = d2_OpenButton(16, 12, d2_FindBank("_BUTTON_MENU"), label, d2_GetFormWindow(s_hud, 0));
    cmb_OpenTimeBar(d2_GetFormWindow(s_hud, 0));
  }
  cmb_BuildPanels();
  return s_hud;
}

// The battle loop calls this even when nothing was opened. The form helper ignores 0, and the
// resting values are restored so a later click can't match an old button.
void cmb_CloseHud() {
  close_form(s_hud);
  s_hud = 0;
  s_surrender = -1;
  cmb_CloseTimeBar();
  cmb_ClearSelection();
  cmb_ClosePanels();
}

// One unpaused frame. Camera and mouse input come before the units move, so new orders count in
// the same frame; health bars and damage numbers follow the steps they depict. Units, bombs and
// pots advance without a display too.
int cmb_FrameStep(CutInfo* info) {
  if (!cut_NoDisplay) {
    cmb_UpdateTimeBar();
    sv_PanRoomCamera();
    cmb_UpdatePanels();
    cmb_UpdateHover();
    cmb_PickUnderMouse();
    cmb_HandleSelection(info);
  }
  cmb_UpdateUnits(tb_Ticks);
  if (!cut_NoDisplay) cmb_UpdateHealthBars(info);
  cmb_UpdateBombs(tb_Ticks);
  cmb_UpdatePots(tb_Ticks);
  if (!cut_NoDisplay) cmb_DrawDamageNumbers();
  if (cmb_TestCombat && di_Key == KEY_TEST_EQUIP) cmb_TestEquip();
  return 1;
}

int cmb_TestCombat;

void cmb_TestEquip() {
  CutsceneEntry* e = cmb_Cutscene;
  if (!e) return;
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  GebaeudeInst* base = gm_GetGebaeudeById(gm_GetI32(e, CMB_BASE));
  // The two buildings' people stand in the room for the panel to fit out.
  for (PlayerRecord*& p : sv_CommandList) p = nullptr;
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    if (n >= SV_ROOM_CHARACTERS - 1) break;
    if (p.Slot == GM_NO_SLOT || !p.Alive) continue;
    const GebaeudeInst* work = gm_GetWorkplace(&p);
    if (work && (work == target || work == base)) sv_CommandList[n++] = &p;
  }
  if (base) ob_ThiefEquipment(base);
  // What the panel handed out is carried into the battle at once.
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT) continue;
    // The battle figures hold their own copies of the player records, so what the panel changed
    // must be copied over. This comes before the weapon model is attached, which works from the
    // copy.
    if (const PlayerRecord* p = gm_GetPlayerById(f.rec.PlayerID)) f.rec.Child = p->Child;
    if (f.figure) cmb_AttachWeaponModel(&f.rec);
  }
  cmb_CollectFigures();
  if (!cut_NoDisplay && d3_CurUniversePtr) d3_SetDayPhase(3, 0.0f, 1.0f, 1);
}

// Returns once a loser is known, the combat is settled or the frame loop ends. The display is
// opened and closed here, so leaving the loop by break still reaches cmb_CloseHud.
int cmb_BattleLoop(CutInfo* info) {
  if (!info) return 0;
  s_battle_start = tb_Ticks - 350;
  uint32_t next_plan = tb_Ticks + PLAN_FIRST;
  cmb_CollectFigures();
  cmb_OpenHud();
  bool paused = false;
  bool timed_out = false;
  const PlayerRecord* own = gm_GetPlayerById(info->participant);
  while (!cmb_Settled && cut_Loops.frame(FLAGS_BATTLE)) {
    // The space key holds a battle alone, never one of a network game.
    if (di_Key == KEY_SPACE && !cut_IsNetworkGame()) {
      paused = !paused;
      // Figures keep their own animation state, so each must be told; skipping the battle step
      // alone would not halt the animations.
      for (CombatFigure& f : cmb_Figures)
        if (f.rec.Slot != GM_NO_SLOT && f.figure) ch_PauseAnimation(f.figure, paused);
      sv_SetStatusLinePlain("");
    }
    // A paused pass skips everything below, including the time-out, the plans and the victory
    // check, but still goes through the frame call, so the key can end the pause.
    if (paused) {
      char line[128];
      io_TextToBuffer(line, static_cast<int>(TEXT_PAUSED));
      sv_SetStatusLinePlain(line);
      continue;
    }
    cmb_FrameStep(info);
    // Checked right after the step, so a decided battle gets no more plans or orders.
    if (cmb_Loser) break;
    if (cut_DecisionTimeout.load() && !timed_out) {
      // The deciding machine ends the battle for everyone; the others
      // fight on until its word arrives.
      timed_out = true;
      cmb_TimeOut();
    }
    // Giving up just posts the defeat. The loop runs on until cmb_Loser or cmb_Settled shows that
    // the result has arrived.
    if (s_surrender >= 0 && d2_Clicked != -1 && d2_ClickedObject && d2_ClickedObject - d2_Objects == s_surrender && own)
      cmb_PostDefeat(own);
    if (cmb_BattleDriver) cmb_BattleDriver(info);
    // The signed difference keeps working when the tick counter wraps. With next_plan at 5 just
    // after the wrap and the ticks still at 0xFFFFFFF0, it is -21 and the plan waits; a plain
    // comparison would fire at once.
    if (static_cast<int32_t>(tb_Ticks - next_plan) >= 0) {
      next_plan = tb_Ticks + PLAN_EVERY;
      for (PlayerRecord* side : {cmb_Attacker, cmb_Defender})
        if (side && !is_human(side)) cmb_PlanSide(side);
    }
    if (cmb_IsDecider()) {
      cmb_CheckVictory();
      // Entries with participant -1 or 0 have no one to give orders to and are skipped.
      for (CutInfo& c : cut_Infos)
        if (c.participant != -1 && c.participant != 0) cmb_UpdateUnitAi(&c);
    }
  }
  cmb_CloseHud();
  return 1;
}
