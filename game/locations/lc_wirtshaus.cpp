// The tavern's taproom and its three dialogs. The dice game runs on this
// machine alone: its dice and its stranger draw from the local generator,
// and only the money paid in and won, and the family's dice values, leave
// it as commands.
#include "lc_wirtshaus.h"

#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "dice.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "main.h"
#include "ob_card.h"
#include "ob_gebaeude.h"
#include "sv_box.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "tb.h"

namespace {

// CORNER_ROUND_AT follows from the corner's layout: three crime ids of 4 bytes fill bytes 0 to 11,
// so the round stands at 12. Raising CORNER_SLOTS alone would read the round as a crime.
constexpr int PROT_CORNER = 300,
              PROT_TABLE = 301,
              HE_STAMMTISCH = 42,
              HE_DUNKLE_ECKE = 116,
              TYPE_TAVERN = 22,
              CONTACT_STYLE = 22,
              CORNER_SLOTS = 3,
              TABLE_PLACES = 4,
              CODE_BUY = 0x62757920,
              CODE_JOIN = 0x6A6F696E,
              KEY_CORNER_ACTION = 0x12,
              KEY_CORNER = 0x17,
              TXT_CRIME = 4154,
              TXT_WELCOME = 5261,
              TXT_INVITE = 5262,
              TXT_RULES = 5263,
              TXT_PLAY = 5264,
              TXT_LEAVE = 5265,
              TXT_STAKE1 = 5266,
              TXT_STAKE2 = 5267,
              TXT_STAKE4 = 5268,
              TXT_YOU_SECOND = 5269,
              TXT_YOU_FIRST = 5270,
              TXT_READY = 5271,
              TXT_ROLL = 5272,
              TXT_STAND = 5273,
              TXT_FOLD = 5274,
              TXT_SHOW_ANTE = 5275,
              TXT_SHOW_ROLL = 5276,
              TXT_SHOW_STAND = 5277,
              TXT_SHOW_FOLD = 5278,
              TXT_WON = 5279,
              TXT_LOST = 5280,
              TXT_RULES1 = 5281,
              TXT_RULES2 = 5282,
              TXT_MEMBERS = 5284,
              TXT_NO_MEMBERS = 5286,
              TXT_JOIN = 5287,
              TXT_MEMBER = 5288,
              TXT_ELSEWHERE = 5289,
              TXT_FULL = 5290,
              TXT_JOINED = 5302,
              TXT_JOIN_FAILED = 5303,
              TXT_CORNER = 5307,
              TXT_SLOT = 5309,
              TXT_EMPTY_SLOT = 5310,
              TXT_FILL = 5311,
              TXT_FILLING = 5312,
              ROLL_TICKS = 150,
              FACE_TICKS = 20,
              KEY_ESCAPE = 1,
              CORNER_ROUND_AT = 12;

// Shown by lc_DunkleEckeKaufen when the crime clicked is no longer in one of the corner's slots.
const char kGone[] = "$Z$NDiese Information steht nicht mehr zum verkauf!";

// Empty on purpose: the dialogs do their work in the body of their own while loops and give MASTER
// these functions only to name the loop.
void dialog_loop() {}
void dice_loop() {}
void table_loop() {}
void corner_loop() {}

// Accepts a null building, so the dialogs can look up their object before they test g.
ObjektInst* holds(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
bool is_occupant(const GebaeudeInst* g, const PlayerRecord* me) {
  // An empty tavern and a player without a slot both carry GM_NO_SLOT; without that test they
  // would count as occupant and owner.
  return me && g && g->Occupant != GM_NO_SLOT && g->Occupant == me->Slot;
}
bool alive(const PlayerRecord* p) { return p && p->Slot != GM_NO_SLOT && p->Alive; }

int32_t table_member(const ObjektInst* table, int i) { return gm_GetI32(table->Werte, 4 * i); }
int32_t corner_crime(const ObjektInst* corner, int i) { return gm_GetI32(corner->Werte, 4 * i); }

// Looks for a running action of the type that belongs to the building, either as its target or as
// the first number of its data. The dark corner's requests put the building in that second place.
// g must not be null.
bool action_of(int type, const GebaeudeInst* g) {
  // Handlungen_LAST is an index and is included; HE_POOL is the size of the pool and bounds the
  // scan if the two disagree.
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != type) continue;
    if (h.Target == g->GebID || he_GetI32(h.Data, 0) == g->GebID) return true;
  }
  return false;
}

// Waits the ticks with frames of the dialog; false when the player died.
bool wait_ticks(uint32_t ticks, PlayerRecord* me, void (*each)() = nullptr) {
  const uint32_t end = tb_Ticks + ticks;
  while (tb_Ticks < end && MASTER(dice_loop, 0x777C7)) {
    if (each) each();
    if (!alive(me)) return false;
  }
  return alive(me);
}

}  // namespace

// ------------------------------------------------------------ family values

float lc_DiceLead(const Dynastie* d) {
  float v = 0;
  // Copied bytewise because the value is reached by a byte offset into the record and not by a
  // declared float field. A missing family gives 0.
  if (d) memcpy(&v, reinterpret_cast<const uint8_t*>(d) + LC_DYN_DICE_LEAD, sizeof v);
  return v;
}
float lc_InvitationChance(const Dynastie* d) {
  float v = 0;
  if (d) memcpy(&v, reinterpret_cast<const uint8_t*>(d) + LC_DYN_INVITATION, sizeof v);
  return v;
}
// Sends one float of the family record as a command and returns 1 once it is posted. The local
// record is not written here, so code that goes on with the new value must keep its own copy.
int lc_SendFamilyFloat(const Dynastie* d, int offset, float value) {
  if (!d) return 0;
  Dynastie* rec = const_cast<Dynastie*>(d);
  // The three steps must run in this order, and the || stops at the first failure. Note the
  // different signs: the begin fails with 0, the add with non-zero, the request with a negative
  // number.
  if (!cm_BeginFieldPatch(rec, gm_FamilyPatchId(rec)) || cm_AddFieldSet(4, 1, offset, &value) ||
      cm_RequestSetFields() < 0) {
    err_Message("lc_SendFamilyFloat(): the family's value could not be sent");
    return 0;
  }
  return 1;
}

// Decides on the stranger's invitation and lowers the chance for the next visit. From hour 12 a
// chance of 0.5 and a draw of 0.3 with wealth 10000 invite and leave 0.5 * 0.66 - 0.1 = 0.23. A
// draw of 0.6, or wealth of 9999, does not invite and leaves 0.31. Before hour 12 nothing changes.
int lc_WirtshausEinladung(float draw, int hour, int32_t wealth, float* chance) {
  const bool after_eleven = hour > 11;
  if (draw < *chance && after_eleven && wealth > 9999) {
    *chance = *chance * 0.66f - 0.1f;
    return 1;
  }
  if (after_eleven) *chance = *chance * 0.66f - 0.02f;
  return 0;
}

// ------------------------------------------------------------ dice

namespace {

// What one game's form holds. Members at -1 mean "not there" and are tested before use; objects
// has no initial value, so play_board must fill it with -1 before the first draw_dice.
struct DiceView {
  int form = -1;
  int board = -1;        // the window the dice are drawn in
  int faces = -1;        // the bank entry of face 1; +6 the back
  int objects[2][DICE_MAX];
  int moves[3] = {-1, -1, -1};
  int caption = -1;
};

// Faces count from 1, so face 1 is the bank entry itself and face 7, the back, lies 6 further.
// Without the bank the result is -1.
int face_entry(const DiceView& v, int face) { return v.faces < 0 ? -1 : v.faces + (face - 1); }

// The dice of both sides: the human's faces, the stranger's backs but the
// one being rolled, every back after the side folded.
void draw_dice(DiceView& v, const DiceGame& game, const PlayerRecord* me, int rolling_side, bool result) {
  if (v.board < 0) return;
  const DiceSide* sides[2] = {&game.a, &game.b};
  for (int s = 0; s < 2; ++s) {
    const DiceSide& side = *sides[s];
    const bool mine = side.player == me;
    for (int i = 0; i < DICE_MAX; ++i) {
      int& o = v.objects[s][i];
      if (i >= side.count) {
        // Places beyond the side's count are hidden but kept for later throws.
        if (o >= 0) d2_ShowObject(o, 0);
        continue;
      }
      bool back = !mine && !result && !(s == rolling_side && i == side.count - 1);
      // A folded side lies face down even in the result, and this includes the human's own dice.
      if (result && side.move == DICE_FOLD) back = true;
      const int entry = back ? face_entry(v, 7) : face_entry(v, side.dice[i]);
      // Eight dice to a row, with the human's rows 110 lower. His tenth die, i = 9, lies at x = 28
      // + 58 * 1 = 86 and y = 70 + 110 = 180.
      const int x = 28 + 58 * (i % 8), y = (i < 8 ? 29 : 70) + (mine ? 110 : 0);
      if (o < 0) o = d2_AddObject(x, y, entry, v.board);
      else d2_SetObjectBank(o, entry);
      if (o >= 0) d2_ShowObject(o, 1);
    }
  }
}

void show_move(DiceView& v, const DiceGame& game, const DiceSide& side) {
  if (v.caption < 0) return;
  int text = TXT_SHOW_ANTE;
  switch (side.move) {
    case DICE_ROLL: text = TXT_SHOW_ROLL; break;
    case DICE_STAND: text = TXT_SHOW_STAND; break;
    case DICE_FOLD: text = TXT_SHOW_FOLD; break;
    default: break;
  }
  char buf[512];
  // One byte longer than the record's field, and the precision below limits the read: a first name
  // that fills its field needs no end mark of its own. The sizeof does not touch player, which is
  // tested on the next line.
  char name[sizeof side.player->FirstName + 1] = "";
  if (side.player) snprintf(name, sizeof name, "%.*s", int(sizeof side.player->FirstName), side.player->FirstName);
  io_TextToBuffer(buf, text, static_cast<const char*>(name), game.raise);
  d2_SetTxt(v.caption, buf);
}

// One move shown: the rolling faces for a while, then the move carried
// out and judged, then its faces.
bool play_move(DiceView& v, DiceGame& game, PlayerRecord* player, int move, PlayerRecord* me) {
  // A player who is not side a is taken for side b, so callers must pass one of the two.
  DiceSide& side = game.a.player == player ? game.a : game.b;
  const int s = &side == &game.a ? 0 : 1;
  // A refused move is no error: nothing is shown, and the result says only whether the human still
  // lives.
  if (!dice_DoMove(&game, player, move)) return alive(me);
  show_move(v, game, side);
  if (move == DICE_ANTE || move == DICE_ROLL) {
    // The last faces change at random at growing intervals.
    uint8_t keep[DICE_MAX];
    // dice_DoMove has already fixed the real throw, and the animation writes random faces over it.
    // The saved dice must be back before dice_DecideWinner judges the game.
    memcpy(keep, side.dice, sizeof keep);
    // An ante throws the last three dice, a roll only the last one; the loop below starts at 0
    // should the count be under three.
    const int first = move == DICE_ANTE ? side.count - 3 : side.count - 1;
    float interval = 2;
    uint32_t next = tb_Ticks;
    const uint32_t end = tb_Ticks + ROLL_TICKS;
    while (tb_Ticks < end && MASTER(dice_loop, 0x777C7)) {
      // Leaves with the random faces still in the dice. The false result makes play_board skip the
      // outcome, so they are never judged.
      if (!alive(me)) return false;
      if (tb_Ticks < next) continue;
      for (int i = first < 0 ? 0 : first; i < side.count; ++i) side.dice[i] = uint8_t(1 + dice_Rnd.integer(6));
      draw_dice(v, game, me, s, false);
      next = tb_Ticks + static_cast<uint32_t>(interval);
      // The pauses grow by half each time and are cut to whole ticks: 2, 3, 4, 6, 10 and so on.
      // The dice seem to slow down until ROLL_TICKS have passed.
      interval *= 1.5f;
    }
    memcpy(side.dice, keep, sizeof keep);
  }
  dice_DecideWinner(&game);
  // Drawn with this side as the rolling one: the stranger's newest die stays open for FACE_TICKS
  // and beyond, until the next drawing turns it over.
  draw_dice(v, game, me, s, false);
  return wait_ticks(FACE_TICKS, me);
}

// The move buttons the rules allow the player now.
void show_move_buttons(DiceView& v, const DiceGame& game, const PlayerRecord* me) {
  static const int kMoves[3] = {DICE_ROLL, DICE_STAND, DICE_FOLD};
  for (int i = 0; i < 3; ++i)
    if (v.moves[i] >= 0) d2_ShowObject(v.moves[i], dice_IsMoveAllowed(&game, me, kMoves[i]));
}

int clicked_move(const DiceView& v) {
  static const int kMoves[3] = {DICE_ROLL, DICE_STAND, DICE_FOLD};
  // Returns 0 for "no move", which the caller tests as false. The hover test also keeps a button
  // that was not created, -1, from matching an empty pointer.
  if (d2_Clicked == -1 || d2_HoverObject < 0) return 0;
  for (int i = 0; i < 3; ++i)
    if (v.moves[i] >= 0 && d2_HoverObject == v.moves[i]) return kMoves[i];
  return 0;
}

PlayerRecord* stranger_side(const DiceGame& game) {
  return game.a.player == &dice_Stranger ? game.a.player : game.b.player == &dice_Stranger ? game.b.player : nullptr;
}

// Plays a game that is already set up, from the antes to the result page. ok turns false when the
// human dies; the form is then closed without a result and without a payment.
void play_board(DiceGame& game, PlayerRecord* me) {
  DiceView v;
  for (auto& row : v.objects)
    for (int& o : row) o = -1;
  v.form = lc_OpenForm("locations\\wirtshaus\\WS", "lc_WirtshausWuerfeln");
  if (v.form < 0) return;
  v.faces = d2_FindBank("_WUERFEL");
  v.board = d2_GetFormWindow(v.form, 1);
  d2_SetForm(v.form, 2);
  v.caption = ShowTxt(8, 8, "", d2_GetFormWindow(v.form, 2));
  PlayerRecord* ai = stranger_side(game);
  PlayerRecord* first = game.a.player;
  PlayerRecord* second = game.b.player;
  // Side a throws first, and the && keeps side b from throwing after a failure.
  bool ok = play_move(v, game, first, DICE_ANTE, me) && play_move(v, game, second, DICE_ANTE, me);
  // When the stranger opened, he also makes the first move after the antes, unless these already
  // decided the game. A decision of 0 means he has no move to make.
  if (ok && ai == first && game.state != DICE_A_WINS && game.state != DICE_B_WINS) {
    if (int m = dice_AiDecide(&game, ai)) ok = play_move(v, game, ai, m, me);
  }
  // The move buttons on page 4.
  d2_SetForm(v.form, 3);
  const int buttons = d2_GetFormWindow(v.form, 3);
  char text[256];
  io_TextToBuffer(text, TXT_ROLL, game.raise);
  v.moves[0] = d2_OpenButton(10, 6, 1195, text, buttons);
  io_TextToBuffer(text, TXT_STAND, game.raise);
  v.moves[1] = d2_OpenButton(150, 6, 1195, text, buttons);
  io_TextToBuffer(text, TXT_FOLD);
  v.moves[2] = d2_OpenButton(290, 6, 1195, text, buttons);
  // One pass with a click is the human's move followed by the stranger's answer; passes without a
  // click only refresh the buttons.
  while (ok && game.state != DICE_A_WINS && game.state != DICE_B_WINS && MASTER(dice_loop, 0x777C7)) {
    if (!alive(me)) {
      ok = false;
      break;
    }
    show_move_buttons(v, game, me);
    // Escape works only when no move is open to the player; as long as one is, he has to choose
    // and cannot walk out on the stake.
    if (di_Key == KEY_ESCAPE && !dice_IsMoveAllowed(&game, me, DICE_ROLL) &&
        !dice_IsMoveAllowed(&game, me, DICE_STAND) && !dice_IsMoveAllowed(&game, me, DICE_FOLD))
      break;
    const int move = clicked_move(v);
    // The rules are asked again for the clicked button, since a click alone does not prove that
    // the move is allowed.
    if (!move || !dice_IsMoveAllowed(&game, me, move)) continue;
    // Hidden while both sides' moves are shown; the top of the loop shows the allowed ones again.
    for (int& b : v.moves) d2_ShowObject(b, 0);
    ok = play_move(v, game, me, move, me);
    if (ok && game.state != DICE_A_WINS && game.state != DICE_B_WINS && ai)
      if (int m = dice_AiDecide(&game, ai)) ok = play_move(v, game, ai, m, me);
  }
  for (int& b : v.moves)
    if (b >= 0) d2_ShowObject(b, 0);
  if (ok && (game.state == DICE_A_WINS || game.state == DICE_B_WINS)) {
    // Compares two yes/no facts: side a won, and the human is side a. If b wins and he is b, false
    // == false gives a win.
    const bool won = (game.state == DICE_A_WINS) == (game.a.player == me);
    // No side is rolling now, and the result flag turns the stranger's dice over unless he folded.
    draw_dice(v, game, me, -1, true);
    d2_SetForm(v.form, 4);
    if (won) {
      io_Text(TXT_WON, game.pot);
      // The pot comes from the stranger, who is no person of the game.
      cm_RequestForceMoveWare(me->PlayerID, -1, gm_CurrentTown, game.pot);
    } else {
      // The text names half the pot, 100 for a pot of 200. No money is moved in this branch.
      io_Text(TXT_LOST, game.pot / 2);
    }
    while (MASTER(dice_loop, 0x777C7))
      if (di_Key == KEY_ESCAPE || di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_OK) sv_MasterLeave = 1;
  }
  d2_CloseForm(v.form);
}

}  // namespace

// Opened from the invitation and closed before it returns, so the leave flag set here ends this
// inner loop.
void lc_WirtshausRegeln() {
  const int form = lc_OpenForm("locations\\Wirtshaus\\WS_regeln", "lc_WirtshausRegeln");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(TXT_RULES1);
  d2_SetForm(form, 2);
  io_Text(TXT_RULES2);
  while (MASTER(dialog_loop, MF_SET_PANEL))
    if (di_Key == KEY_ESCAPE || di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) sv_MasterLeave = 1;
  d2_CloseForm(form);
}

// The way into the game: invitation, stake, who begins, then the board. Each step can be left, and
// the steps share one form whose pages are cleared and written again.
void lc_WirtshausWuerfeln(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!g || !me) return;
  Dynastie* family = gm_GetDynasty(me);
  const int form = lc_OpenForm("locations\\wirtshaus\\WSIntro", "lc_WirtshausWuerfeln");
  if (form < 0) return;
  const int32_t wealth = gm_GetPlayerWealth(me->Slot);
  float chance = lc_InvitationChance(family);
  const float before = chance;
  // Drawn at each opening of the dialog, so looking in again and again from hour 12 on keeps
  // lowering the chance.
  const int invited = lc_WirtshausEinladung(dice_Rnd.real(), gm_Now.hour, wealth, &chance);
  // A visit before hour 12 leaves the chance as it was, and then no command is sent.
  if (family && chance != before) lc_SendFamilyFloat(family, LC_DYN_INVITATION, chance);
  d2_SetForm(form, 2);
  io_Text(invited ? TXT_INVITE : TXT_WELCOME);
  // Without an invitation these stay -1 and the dialog only greets; the test for a negative hover
  // object in the loop keeps an empty pointer from matching them.
  int rules = -1, play = -1, leave = -1;
  const int page3 = d2_GetFormWindow(form, 3);
  if (invited && page3 >= 0) {
    char t[256];
    io_TextToBuffer(t, TXT_RULES);
    rules = d2_OpenButton(10, 6, 1195, t, page3);
    io_TextToBuffer(t, TXT_PLAY);
    play = d2_OpenButton(150, 6, 1195, t, page3);
    io_TextToBuffer(t, TXT_LEAVE);
    leave = d2_OpenButton(290, 6, 1195, t, page3);
  }
  bool go = false;
  while (MASTER(dialog_loop, MF_SET_PANEL)) {
    if (di_Key == KEY_ESCAPE || di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    if (d2_HoverObject == rules) lc_WirtshausRegeln();
    else if (d2_HoverObject == leave) sv_MasterLeave = 1;
    else if (d2_HoverObject == play) {
      // Playing also ends this loop; go is what tells it apart from leaving.
      go = true;
      sv_MasterLeave = 1;
    }
  }
  if (!go || !alive(me)) {
    d2_CloseForm(form);
    return;
  }
  // The stake by level.
  d2_ClearWindow(page3, 1);
  char t[256];
  int stakes[3];
  static const int kLevels[3] = {1, 2, 4};
  static const int kTexts[3] = {TXT_STAKE1, TXT_STAKE2, TXT_STAKE4};
  for (int i = 0; i < 3; ++i) {
    // The button shows the stake in the town's currency, while the game itself is set up from the
    // level alone.
    io_TextToBuffer(t, kTexts[i], gm_ToTownCurrency(dice_StakeFor(wealth, kLevels[i]), gm_CurrentTown));
    // Two a line: the amounts are longer than the three choices before.
    stakes[i] = d2_OpenButton(10 + 214 * (i % 2), 4 + 28 * (i / 2), 1195, t, page3);
  }
  DiceGame game{};
  float lead = lc_DiceLead(family);
  int level = 0;
  // Ends with level 1, 2 or 4 after a choice. The break paths leave it at 0, which the test after
  // the loop treats as giving up.
  while (!level && MASTER(dice_loop, 0x777C7)) {
    if (!alive(me)) break;
    if (di_Key == KEY_ESCAPE || di_Buttons[DI_RCLICK]) break;
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < 3; ++i)
      if (d2_HoverObject == stakes[i]) level = kLevels[i];
  }
  // The setup takes the lead by address and may change it, so the local value is sent to the
  // family only after the setup has succeeded.
  if (!level || !dice_SetupGame(me, &game, level, &lead)) {
    d2_CloseForm(form);
    return;
  }
  if (family) lc_SendFamilyFloat(family, LC_DYN_DICE_LEAD, lead);
  d2_ClearWindow(d2_GetFormWindow(form, 2), 1);
  d2_ClearWindow(page3, 1);
  d2_SetForm(form, 2);
  io_Text(game.a.player == me ? TXT_YOU_FIRST : TXT_YOU_SECOND, game.stake);
  d2_SetForm(form, 3);
  io_Text(TXT_READY);
  bool ready = false;
  while (!ready && MASTER(dice_loop, 0x777C7)) {
    if (!alive(me) || di_Key == KEY_ESCAPE || di_Buttons[DI_RCLICK]) break;
    if (d2_Clicked == D2_ID_OK) ready = true;
  }
  d2_CloseForm(form);
  // The intro form is closed first, because the board opens its own. Leaving at the ready question
  // skips the board, though the lead has been sent by then.
  if (ready && alive(me)) play_board(game, me);
}

// ------------------------------------------------------------ regulars' table

int lc_StammtischAnderswo(const GebaeudeInst* here, int32_t player_id) {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || g == here || gm_GebTyp(g) != TYPE_TAVERN) continue;
    ObjektInst* table = holds(g, PROT_TABLE);
    for (int k = 0; table && k < TABLE_PLACES; ++k)
      if (table_member(table, k) == player_id) return 1;
  }
  return 0;
}

// Posts the wish to join and returns the command's slot for lc_Await, or -1 without a tavern or
// player. The table is not changed here: the dialog sees a new member when the table's values
// change.
int lc_StammtischBeitreten(GebaeudeInst* g, const PlayerRecord* me) {
  if (!g || !me) return -1;
  int32_t rec[3] = {CODE_JOIN, me->PlayerID, g->GebID};
  cm_RequestGroupBegin("stammtisch join H-Plr");
  const int slot = cm_RequestJoinLeave(rec);
  cm_RequestGroupEnd("stammtisch join H-Plr");
  return slot;
}

void lc_WirtshausStammtisch(GebaeudeInst* g, ObjektInst*) {
  PlayerRecord* me = lc_Me();
  ObjektInst* table = holds(g, PROT_TABLE);
  // A table alone is not enough: without a running action of the regulars' table for this tavern
  // the dialog does not open.
  if (!g || !me || !table || !action_of(HE_STAMMTISCH, g)) return;
  const int form = lc_OpenForm("locations\\Wirtshaus\\Stammtisch", "lc_WirtshausStammtisch");
  if (form < 0) return;
  // Starts with -2 in all places so that the first comparison finds a difference and the pages are
  // drawn.
  int32_t shown[TABLE_PLACES] = {-2, -2, -2, -2};
  int join = -1;
  bool asked = false;
  while (MASTER(table_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    int32_t now[TABLE_PLACES];
    int members = 0;
    for (int k = 0; k < TABLE_PLACES; ++k) {
      now[k] = table_member(table, k);
      // Counts only ids that still lead to a player, so an empty place or an id without a record
      // leaves the place free.
      if (gm_GetPlayerById(now[k])) ++members;
    }
    // The table is read each frame but drawn only after a change, so joins from other machines
    // appear while the dialog is open.
    if (memcmp(now, shown, sizeof now) != 0) {
      memcpy(shown, now, sizeof now);
      d2_ClearWindow(d2_GetFormWindow(form, 1), 1);
      d2_ClearWindow(d2_GetFormWindow(form, 2), 1);
      d2_SetForm(form, 1);
      if (members) {
        io_Text(TXT_MEMBERS);
        int n = 0;
        for (int k = 0; k < TABLE_PLACES; ++k) {
          PlayerRecord* p = gm_GetPlayerById(now[k]);
          if (!p) continue;
          PortraitCard card{};
          card.person = p;
          ob_FillPortraitCard(&card);
          // Two cards to a row, counted by n and not by place, so empty places leave no gap. The
          // third card lies at x = 10, y = 230.
          ob_DrawPortraitCard(10 + (n % 2) * (OB_CARD_W + 10), 100 + 130 * (n / 2), 0, &card, 1);
          ++n;
        }
      } else {
        io_Text(TXT_NO_MEMBERS);
      }
      d2_SetForm(form, 2);
      // Clearing the window took the old text with it, so the join line is forgotten until it is
      // written again.
      join = -1;
      bool member = false;
      for (int32_t id : now) member = member || id == me->PlayerID;
      // The order of the cases matters: the occupant is never offered a place, a member learns of
      // his membership even at a full table, and the search through the other taverns runs only
      // when a place is free.
      if (is_occupant(g, me)) {
        if (members >= TABLE_PLACES) io_Text(TXT_FULL);
      } else if (member) {
        io_Text(TXT_MEMBER);
      } else if (members >= TABLE_PLACES) {
        io_Text(TXT_FULL);
      } else if (lc_StammtischAnderswo(g, me->PlayerID)) {
        io_Text(TXT_ELSEWHERE);
      } else {
        const int first = io_Text(TXT_JOIN);
        join = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
      }
    }
    // Joining takes two clicks, first the line and then OK; the wish is remembered between the
    // frames.
    if (join >= 0 && d2_Clicked != -1 && d2_HoverObject == join) asked = true;
    if (asked && d2_Clicked == D2_ID_OK) {
      asked = false;
      // Waits for the command to be settled, because another player may have taken the last place
      // since the page was drawn.
      const int state = lc_Await(lc_StammtischBeitreten(g, me));
      sv_MessageBox(state == CM_DONE ? TXT_JOINED : TXT_JOIN_FAILED, 1);
    }
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ dark corner

int lc_DunkleEckeKaufen(GebaeudeInst* g, const PlayerRecord* me, int32_t crime, int32_t price) {
  ObjektInst* corner = holds(g, PROT_CORNER);
  PlayerRecord* seller = occupant_of(g);
  if (!g || !me || !corner || !seller || crime == -1) return -1;
  bool there = false;
  // Compared with the corner as it is now: the page the player clicked may be older than the last
  // sale.
  for (int i = 0; i < CORNER_SLOTS; ++i) there = there || corner_crime(corner, i) == crime;
  if (!there) {
    sv_MessageBox(io_Literal(kGone), 1);
    return 0;
  }
  if (!sv_CheckCash(const_cast<PlayerRecord*>(me), price, gm_CurrentTown)) return -1;
  int32_t rec[5] = {CODE_BUY, me->PlayerID, g->GebID, crime, price};
  // Taking the crime from the corner, giving the evidence and paying travel in one group so that
  // they belong together as one purchase.
  cm_RequestGroupBegin("buy dunkle ecke");
  cm_RequestDunkleEcke(rec);
  cm_RequestAddBeweis(crime, me->PlayerID);
  // A checked move: nobody pays money he lacks.
  cm_RequestMoveWare(seller->PlayerID, me->PlayerID, gm_CurrentTown, price);
  cm_RequestGroupEnd("buy dunkle ecke");
  return 1;
}

void lc_WirtshausDunkleEcke(GebaeudeInst* g, ObjektInst* room) {
  PlayerRecord* me = lc_Me();
  ObjektInst* corner = holds(g, PROT_CORNER);
  PlayerRecord* seller = occupant_of(g);
  if (!g || !me || !corner) return;
  const int form = lc_OpenForm("locations\\Wirtshaus\\DunkleEcke", "lc_WirtshausDunkleEcke");
  if (form < 0) return;
  // The value -2 marks "draw again": it fills the array at the start and is put into the first
  // place whenever an action should refresh the page.
  int32_t shown[CORNER_SLOTS] = {-2, -2, -2};
  int32_t prices[CORNER_SLOTS] = {};
  int frames[CORNER_SLOTS] = {-1, -1, -1};
  int fill = -1;
  while (MASTER(corner_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    int32_t now[CORNER_SLOTS];
    for (int i = 0; i < CORNER_SLOTS; ++i) now[i] = corner_crime(corner, i);
    if (memcmp(now, shown, sizeof now) != 0) {
      memcpy(shown, now, sizeof now);
      const int page1 = d2_GetFormWindow(form, 1);
      d2_ClearWindow(page1, 1);
      d2_ClearWindow(d2_GetFormWindow(form, 2), 1);
      d2_SetForm(form, 1);
      io_Text(TXT_CORNER);
      // The page is laid out around its middle, with 200 standing in when the window was not
      // found.
      const int half = page1 >= 0 ? d2_Windows[page1].width / 2 : 200;
      for (int i = 0; i < CORNER_SLOTS; ++i) {
        frames[i] = -1;
        prices[i] = 0;
        int32_t fine = 0;
        int offender = -1, law = 0;
        const Straftat* st = now[i] != -1 ? gs_FindStraftat(now[i]) : nullptr;
        // The price is the fine worked out for the seller. Without an occupant, or when no fine
        // comes back, the slot is drawn as empty and its frame stays -1, so it cannot be bought.
        if (st && seller && gs_GetBussgeld(now[i], seller, &fine, &offender, &law) == 1) {
          prices[i] = fine;
          PortraitCard card{};
          card.person = gm_GetPlayerBySlot(offender);
          ob_FillPortraitCard(&card);
          ob_DrawPortraitCardSmall(half - OB_CARD_W - 40, 40 + 105 * i, &card);
          // The card's frame is the object a click on this slot is recognised by. Slots lie 105
          // apart, at 40, 145 and 250.
          frames[i] = card.frame;
          char buf[512];
          // The crime texts are five apart for each law: law 2 gives 4154 + 10 = 4164.
          io_TextToBuffer(buf, TXT_SLOT, TXT_CRIME + 5 * law, fine);
          ShowTxt(half - 30, 40 + 105 * i, buf, page1);
        } else {
          char buf[256];
          io_TextToBuffer(buf, TXT_EMPTY_SLOT);
          ShowTxt(half - 30, 40 + 105 * i, buf, page1);
        }
      }
      d2_SetForm(form, 2);
      fill = -1;
      if (is_occupant(g, me)) {
        // The occupant sees either that the corner is being filled or, when the round stored in it
        // is earlier than the present one, the offer to fill it. In the same round he gets
        // neither.
        if (action_of(HE_DUNKLE_ECKE, g)) io_Text(TXT_FILLING);
        else if (gm_GetI32(corner->Werte, CORNER_ROUND_AT) < static_cast<int32_t>(gm_Now.round)) {
          const int first = io_Text(TXT_FILL);
          fill = first >= 0 ? d2_GetWindowObject(form, 2, first) : -1;
        }
      }
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    if (fill >= 0 && d2_HoverObject == fill) {
      // Asked before posting, so a type of action without handlers is never sent.
      if (ob_ActionNotBuilt(HE_DUNKLE_ECKE, "lc_WirtshausDunkleEcke")) continue;
      HandlungRequest r;
      lc_Request(&r, HE_DUNKLE_ECKE, me->PlayerID, -1, 2);
      he_SetI32(r.Daten, 0, g->GebID);
      he_SetI32(r.Daten, 4, room ? room->ObjID : -1);
      cm_RequestCreateHE(&r);
      shown[0] = -2;
      continue;
    }
    // The occupant cannot buy from his own corner.
    if (is_occupant(g, me)) continue;
    for (int i = 0; i < CORNER_SLOTS; ++i)
      if (frames[i] >= 0 && d2_HoverObject == frames[i]) {
        // Passes the crime and price that were drawn, so the player pays what he saw; the function
        // itself checks that the crime is still there.
        lc_DunkleEckeKaufen(g, me, shown[i], prices[i]);
        shown[0] = -2;
      }
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ the room

namespace {

void open_dice(GebaeudeInst* g, ObjektInst*) { lc_WirtshausWuerfeln(g); }
void open_table(GebaeudeInst* g, ObjektInst* room) { lc_WirtshausStammtisch(g, room); }
void open_corner(GebaeudeInst* g, ObjektInst* room) { lc_WirtshausDunkleEcke(g, room); }

const lc_RoomContact kTaproom[] = {
    {"contact_WUERFELSPIEL", 7040, CONTACT_STYLE, nullptr, open_dice},
    {"contact_STAMMTISCH", 7042, CONTACT_STYLE, nullptr, open_table},
    {"ob_DUNKLE_ECKE", 7044, CONTACT_STYLE, nullptr, open_corner},
};

// Runs with the frames of the room, next to its contacts. The purchase contact comes before the
// hotkey test, so switching the hotkeys off does not take it away.
void taproom_step(GebaeudeInst* g, ObjektInst* room) {
  lc_HandleEinkaufContact(g);
  if (!main_Hotkeys) return;
  // This key posts the filling action directly, with the same data as the dialog's fill line; the
  // other key opens the dialog.
  if (di_Key == KEY_CORNER_ACTION) {
    PlayerRecord* me = lc_Me();
    if (!me || ob_ActionNotBuilt(HE_DUNKLE_ECKE, "lc_HandleWirtshaus")) return;
    HandlungRequest r;
    lc_Request(&r, HE_DUNKLE_ECKE, me->PlayerID, -1, 2);
    he_SetI32(r.Daten, 0, g->GebID);
    he_SetI32(r.Daten, 4, room ? room->ObjID : -1);
    cm_RequestCreateHE(&r);
  } else if (di_Key == KEY_CORNER) {
    lc_WirtshausDunkleEcke(g, room);
  }
}

}  // namespace

void lc_HandleWirtshaus(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  // The 3 is the number of rows in kTaproom and must grow with the table.
  lc_RunRoom(g, room, lc_HandleWirtshaus, kTaproom, 3, taproom_step);
}
