// What the tutorial's steps allow, what moves them on and what they do to
// the game when they start or end. The checks answer 1 to allow and 0 to
// refuse; the goal tests answer 1 when they took the event and move the
// exec and goal state together.
#include "ft_steps.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "amt.h"
#include "buch.h"
#include "cm.h"
#include "cut.h"
#include "gm.h"
#include "gm_market.h"
#include "amt_session.h"
#include "gm_records.h"
#include "he_workplace.h"
#include "lc.h"
#include "main_later.h"
#include "sv_book.h"
#include "sv_hover.h"
#include "tb.h"

namespace {

// HANDLED and NOT_HANDLED are answers of the goal tests only. The checks are read as plain true or
// false, so a NOT_HANDLED of 3 returned from a check would mean allowed.
enum {
  TYPE_RESIDENCE = 2, TYPE_MARKET = 10, TYPE_MINE = 13, TYPE_TOWN_HALL = 15, TYPE_WORKSHOP = 18,
  ROOM_RESIDENCE = 19, ROOM_FORGE = 116, ROOM_HALL_270 = 270, ROOM_HALL_272 = 272, MARKET_ROOM_FIRST = 146,
  MARKET_ROOM_LAST = 151, GOODS_341 = 341, GOODS_464 = 464, KIND_MASTER = 5, KIND_HUMAN = 6, KIND_HUMAN2 = 7,
  HANDLED = 1, NOT_HANDLED = 3, GIFT = 11200, RIGHT_MONEY = 16000, COUNCIL_CUTSCENE = 1, COUNCIL_FLAGS = 160,
  OFFICE_TYPE_1 = 1,
};
constexpr uint32_t k_grant_bit = 0x4000;

FTState& S() { return FTStateBlock; }
// Sets both states and restarts the wait, as a goal reached by an event must take effect at once.
void Move(int state) {
  S().exec_state = S().goal_state = state;
  S().state_timer = tb_Ticks;
}
// The record carries an untyped object, so this cast holds only for events that report a building.
const GebaeudeInst* Building(const FTEventRecord* r) { return static_cast<const GebaeudeInst*>(r->object); }
// No building gives -1, which matches none of the types, so callers can compare without a null
// check.
int TypeOf(const GebaeudeInst* g) { return g ? gm_GebTyp(g) : -1; }
int CurrentRoomProt() { return lc_CurRaum ? lc_CurRaum->ObjProt : -1; }
int CurrentType() { return TypeOf(lc_CurGebaeude); }
// The player test comes first because a negative main_CurPlayer, cut to 16 bits, could equal a
// stored occupant: -1 becomes 65535.
bool Own(const GebaeudeInst* g) { return g && main_CurPlayer >= 0 && g->Occupant == (uint16_t)main_CurPlayer; }
// The room a room event names: its object (the room) or its value.
int RoomOf(const FTEventRecord* r) {
  // A value of 0 counts as not given, and the object is then read as a room. With neither, -1
  // matches no room.
  if (r->value) return (int)r->value;
  const ObjektInst* room = static_cast<const ObjektInst*>(r->object);
  return room ? room->ObjProt : -1;
}
bool Is(const FTEventRecord* r, int event) { return (int)r->event == event; }
bool OneOf(uint32_t v, std::initializer_list<uint32_t> list) {
  for (uint32_t x : list)
    if (v == x) return true;
  return false;
}

// The request names the player by PlayerID, not by slot, hence the lookup; without a player
// nothing is sent.
void GiveMoney(int32_t amount) {
  const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
  if (p) cm_RequestForceMoveWare(p->PlayerID, -1, 0, amount);
}

// Enters a room of the given prototype in the building (its main room when
// it has none of that kind).
void EnterRoom(GebaeudeInst* g, int room_prot) {
  if (!g) return;
  const ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, room_prot);
  sv_EnterGebaeude(g, room ? room->ObjID : -1, nullptr);
}

// The upgrade goal of chapter 4 at a building type with an event and the
// upgrade values it waits for.
int GoalUpgrade(const FTEventRecord* r, int type, int dialog_event, std::initializer_list<uint32_t> values) {
  // sub_state remembers whether the upgrade was made. Opening the dialog brings FTPartialSuccsess,
  // a matching upgrade sets sub_state to 1 and starts the success wait, and closing the dialog
  // then gives FTSuccsess. Closing it without the upgrade goes back to FTIdle, so the player can
  // try again.
  FTState& s = S();
  const GebaeudeInst* g = Building(r);
  // Counts once: with sub_state already 1, a second upgrade does not restart the success wait.
  if (Is(r, FT_EVT_UPGRADE) && Own(g) && TypeOf(g) == type && OneOf(r->value, values) && s.sub_state == 0) {
    s.sub_state = 1;
    Move(FTBeginSuccsess);
    return NOT_HANDLED;
  }
  // A dialog event without a building is accepted as it stands; one with a building has to match
  // owner and type.
  if (Is(r, dialog_event) && (!g || (Own(g) && TypeOf(g) == type))) {
    if (r->phase == 0) {
      // Opening the dialog again after the upgrade keeps the success already reached.
      if (s.sub_state == 0) s.goal_state = FTPartialSuccsess;
    } else {
      s.goal_state = s.sub_state == 1 ? FTSuccsess : FTIdle;
    }
    s.exec_state = s.goal_state;
    s.state_timer = tb_Ticks;
    return HANDLED;
  }
  return NOT_HANDLED;
}
// Lets through only the wanted upgrade of an own building and the moves to a room or out of a
// place; any other event is refused.
int CheckUpgrade(const FTEventRecord* r, int type, std::initializer_list<uint32_t> values) {
  const GebaeudeInst* g = Building(r);
  if (Is(r, FT_EVT_UPGRADE)) return Own(g) && TypeOf(g) == type && OneOf(r->value, values);
  return Is(r, FT_EVT_ENTER_ROOM) || Is(r, FT_EVT_LEAVE_BUILDING) || Is(r, FT_EVT_LEAVE_LOCATION);
}

}  // namespace

// ------------------------------------------------------------ checks

int FTCheckNoEntry(const FTEventRecord* r) {
  return !(Is(r, FT_EVT_ENTER_ROOM) || Is(r, FT_EVT_ENTER_LOCATION) || Is(r, FT_EVT_GOODS_41));
}

int FTCheckStayInForge(const FTEventRecord* r) {
  // Refuses leaving only when both the building and the room match, so the player can still leave
  // any other room.
  return !(Is(r, FT_EVT_LEAVE_BUILDING) && CurrentType() == TYPE_WORKSHOP && CurrentRoomProt() == ROOM_FORGE);
}

int FTCheckTownHall270(const FTEventRecord* r) {
  // Entering is allowed into this one room only, and once there the player may not leave; entering
  // another location is refused as well.
  if (Is(r, FT_EVT_ENTER_ROOM)) return TypeOf(Building(r)) == TYPE_TOWN_HALL && r->value == ROOM_HALL_270;
  if (Is(r, FT_EVT_LEAVE_BUILDING)) return !(CurrentType() == TYPE_TOWN_HALL && CurrentRoomProt() == ROOM_HALL_270);
  return !Is(r, FT_EVT_ENTER_LOCATION);
}

int FTCheckEnter272(const FTEventRecord* r) {
  // Stricter than the other entry checks: everything that is not this entry is refused, leaving
  // included.
  return Is(r, FT_EVT_ENTER_ROOM) && TypeOf(Building(r)) == TYPE_TOWN_HALL && r->value == ROOM_HALL_272;
}

// Leaving needs a building to leave, named by the event or the current one.
int FTCheckOnlyLeave(const FTEventRecord* r) { return Is(r, FT_EVT_LEAVE_BUILDING) && (r->object || lc_CurGebaeude); }

int FTCheckEnterTownHall(const FTEventRecord* r) {
  // Limits only the entering of rooms; other events pass. The two checks below widen the list of
  // building types.
  return !Is(r, FT_EVT_ENTER_ROOM) || TypeOf(Building(r)) == TYPE_TOWN_HALL;
}

int FTCheckEnterHallOrHome(const FTEventRecord* r) {
  const int t = TypeOf(Building(r));
  return !Is(r, FT_EVT_ENTER_ROOM) || t == TYPE_TOWN_HALL || t == TYPE_RESIDENCE;
}

int FTCheckEnterHallHomeWork(const FTEventRecord* r) {
  const int t = TypeOf(Building(r));
  return !Is(r, FT_EVT_ENTER_ROOM) || t == TYPE_TOWN_HALL || t == TYPE_RESIDENCE || t == TYPE_WORKSHOP;
}

int FTCheckWorkshopUpgrade(const FTEventRecord* r) { return CheckUpgrade(r, TYPE_WORKSHOP, {12, 479}); }

// Only the values 120 to 122 pass as upgrades, the same ones FTGoalWorkshopUpgrade waits for.
// Other events fall back to the rule that keeps the player in the forge.
int FTCheckWorkshopUpgradeDialog(const FTEventRecord* r) {
  if (Is(r, FT_EVT_UPGRADE)) {
    const GebaeudeInst* g = Building(r);
    return Own(g) && TypeOf(g) == TYPE_WORKSHOP && r->value >= 120 && r->value <= 122;
  }
  return FTCheckStayInForge(r);
}

int FTCheckHomeUpgrade(const FTEventRecord* r) { return CheckUpgrade(r, TYPE_RESIDENCE, {2, 5, 8, 13}); }

int FTCheckProduce341(const FTEventRecord* r) {
  // Production opens only after the script has ended, so the player cannot get ahead of the
  // explanation.
  if (Is(r, FT_EVT_PRODUCE)) return r->value == GOODS_341 && S().phase == FT_PHASE_SCRIPT_ENDED;
  return FTCheckStayInForge(r);
}

// This check also keeps the step's progress: the goods event for 341 sets sub_state to 1, and a
// cart sent to a market after that sets it to 2. A cart to any other building is then refused.
int FTCheckCartToMarket(const FTEventRecord* r) {
  FTState& s = S();
  if (Is(r, FT_EVT_GOODS_37) && r->value == GOODS_341) {
    s.sub_state = 1;
    return 1;
  }
  if (s.sub_state >= 1 && Is(r, FT_EVT_SEND_CART)) {
    if (TypeOf(Building(r)) != TYPE_MARKET) return 0;
    s.sub_state = 2;
    return 1;
  }
  return FTCheckStayInForge(r);
}

int FTCheckSell341(const FTEventRecord* r) {
  if (S().sub_state <= 0) return 1;
  if (Is(r, FT_EVT_GOODS_41) && r->value == GOODS_341) {
    S().sub_state = 1;
    return 1;
  }
  return 0;
}

// Allows a trade round in a fixed order, with sub_state as the count of stages done: the trade
// event for 341 gives 1, the goods event for 464 gives 2, and the cart to the own workshop gives
// 3. A cart sent at stage 1 is refused. Leaving is allowed at any stage, and FTPointerTradeRound
// picks its curve by the same count.
int FTCheckTradeRound(const FTEventRecord* r) {
  FTState& s = S();
  if (Is(r, FT_EVT_TRADE_40) && r->value == GOODS_341) {
    s.sub_state = 1;
    return 1;
  }
  if (s.sub_state >= 1 && Is(r, FT_EVT_GOODS_39) && r->value == GOODS_464) {
    s.sub_state = 2;
    return 1;
  }
  if (s.sub_state >= 2 && Is(r, FT_EVT_SEND_CART) && Own(Building(r)) && TypeOf(Building(r)) == TYPE_WORKSHOP) {
    s.sub_state = 3;
    return 1;
  }
  return Is(r, FT_EVT_LEAVE_BUILDING) || Is(r, FT_EVT_LEAVE_LOCATION);
}

// Marks the purchase in sub_state, where a pointer chooser can see it.
int FTCheckBuy464(const FTEventRecord* r) {
  if (Is(r, FT_EVT_TRADE_38) && r->value == GOODS_464) {
    S().sub_state = 1;
    return 1;
  }
  return Is(r, FT_EVT_LEAVE_BUILDING) || Is(r, FT_EVT_LEAVE_LOCATION);
}

// ------------------------------------------------------------ goal tests

int FTGoalCompare(const FTEventRecord* r) {
  // Opening the comparison moves from FTIdle to FTPartialSuccsess, and closing it early moves
  // back. Once the tip of a master was seen, closing it completes the step.
  FTState& s = S();
  if (Is(r, FT_EVT_COMPARE)) {
    if (r->phase == 0 && s.goal_state == FTIdle) return Move(FTPartialSuccsess), HANDLED;
    if (r->phase != 0 && s.goal_state == FTPartialSuccsess) return Move(FTIdle), HANDLED;
    if (r->phase != 0 && s.goal_state == FTBeginSuccsess) return Move(FTSuccsess), HANDLED;
  }
  // The tip counts only while the comparison is open, and only for a person of KIND_MASTER.
  if (Is(r, FT_EVT_PERSON_TIP) && s.goal_state == FTPartialSuccsess) {
    const PlayerRecord* p = static_cast<const PlayerRecord*>(r->object);
    if (p && p->Kind == KIND_MASTER) return Move(FTBeginSuccsess), HANDLED;
  }
  return NOT_HANDLED;
}

int FTGoalMapMarket(const FTEventRecord* r) {
  // Goes straight to FTSuccsess, without the wait and progress bar of FTBeginSuccsess.
  if (Is(r, FT_EVT_TOWN_MAP) && TypeOf(Building(r)) == TYPE_MARKET) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalMapTable(const FTEventRecord* r) {
  // Using the table starts the success wait; leaving it ends that wait at once.
  if (Is(r, FT_EVT_MAP_TABLE)) return Move(FTBeginSuccsess), HANDLED;
  if (Is(r, FT_EVT_MAP_TABLE_END)) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalEnter270(const FTEventRecord* r) {
  // Looks at the room alone, as RoomOf takes it from the value or, failing that, from the object.
  if (Is(r, FT_EVT_ENTER_ROOM) && RoomOf(r) == ROOM_HALL_270) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalEnter272(const FTEventRecord* r) {
  if (Is(r, FT_EVT_ENTER_ROOM) && RoomOf(r) == ROOM_HALL_272) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalLeave272(const FTEventRecord* r) {
  if (Is(r, FT_EVT_LEAVE_BUILDING) && RoomOf(r) == ROOM_HALL_272) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalMine(const FTEventRecord* r) {
  const int t = TypeOf(Building(r));
  if (Is(r, FT_EVT_ENTER_LOCATION) && t == TYPE_MINE && S().goal_state == FTIdle) return Move(FTBeginSuccsess), HANDLED;
  // A leave event without an object counts too, since it cannot name the mine.
  if (Is(r, FT_EVT_LEAVE_LOCATION) && (t == TYPE_MINE || !r->object)) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalResidenceRoom(const FTEventRecord* r) {
  // Only a first entry out of FTIdle starts the wait, so coming in again does not restart it.
  if (Is(r, FT_EVT_ENTER_ROOM) && RoomOf(r) == ROOM_RESIDENCE && S().goal_state == FTIdle)
    return Move(FTBeginSuccsess), HANDLED;
  if (Is(r, FT_EVT_LEAVE_BUILDING) && RoomOf(r) == ROOM_RESIDENCE) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

int FTGoalForgeRoom(const FTEventRecord* r) {
  if (Is(r, FT_EVT_ENTER_ROOM) && RoomOf(r) == ROOM_FORGE) return Move(FTSuccsess), HANDLED;
  return NOT_HANDLED;
}

// Shares GoalUpgrade with the two tests below; they differ in the building type, the event that
// opens the dialog and the accepted values. The values have to agree with those of the matching
// check, or the player could not reach the goal.
int FTGoalWorkshopOptions(const FTEventRecord* r) {
  return GoalUpgrade(r, TYPE_WORKSHOP, FT_EVT_OWN_BUILDING, {12, 479});
}
int FTGoalWorkshopUpgrade(const FTEventRecord* r) {
  return GoalUpgrade(r, TYPE_WORKSHOP, FT_EVT_UPGRADE_DIALOG, {120, 121, 122});
}
int FTGoalHomeUpgrade(const FTEventRecord* r) {
  return GoalUpgrade(r, TYPE_RESIDENCE, FT_EVT_OWN_BUILDING, {2, 5, 8, 13});
}

// ------------------------------------------------------------ start and end

void FTStartTownHall270(int phase) {
  if (phase != 0) return;
  GebaeudeInst* hall = gm_FindFirstGebaeude(1, GM_GK_TYPE, TYPE_TOWN_HALL);
  if (!hall) return;
  const ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(hall), 1, GM_OK_PROT, ROOM_HALL_270);
  if (room) hall->Hauptraum = (uint16_t)room->ObjID;
}

void FTEndEnterMarket(int phase) {
  // Runs at the end of the step, so the next one starts with the player in the market's main room.
  if (phase == 1) sv_EnterGebaeude(gm_FindFirstGebaeude(1, GM_GK_TYPE, TYPE_MARKET), -1, nullptr);
}

void FTStartGiveMoney(int phase) {
  if (phase == 0) GiveMoney(GIFT);
}

// Looks for the first person, in slot order, who works in a building of the current player, puts
// that person at the entrance and then has them walk on into the room. The move has to be
// requested before the walk, which starts from there.
void FTStartWalkToWork(int phase) {
  if (phase != 0) return;
  for (int slot = 0; slot < GM_PLAYERS; slot++) {
    PlayerRecord* p = gm_GetPlayerBySlot(slot);
    if (!p || !p->Arbeitsplatz) continue;
    GebaeudeInst* work = gm_GebFromHandle(p->Arbeitsplatz);
    if (!Own(work)) continue;
    int32_t geb = -1, room = -1;
    // Supplies the room for both requests; without a valid workplace neither is sent.
    if (he_CheckWorkplace(p, &geb, &room)) {
      cm_RequestChrMoveToUniverse(p->PlayerID, work->GebID, room, "dummy_EINGANG");
      cm_RequestChrWalkToDummy(p->PlayerID, work->GebID, room, "");
    }
    // Only the first worker found is used, even if the workplace check failed.
    return;
  }
}

void FTStartMarketGoods(int phase) {
  if (phase != 0) return;
  GiveMoney(GIFT);
  const ObjektInst* stand = gm_FindInMarket(GOODS_341);
  const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
  // The money is requested first and also comes when the market has nothing of 341 to offer.
  if (stand && p) cm_RequestSellObjekt(stand->ObjID, stand->ObjID, GOODS_341, 3, 0, 0);
}

void FTStartEnterForge(int phase) {
  // Being in a workshop already is enough, whichever room it is; the player is not moved within
  // it.
  if (phase != 0 || CurrentType() == TYPE_WORKSHOP) return;
  EnterRoom(gm_FindFirstGebaeude(1, GM_GK_TYPE, TYPE_WORKSHOP), ROOM_FORGE);
}

void FTStartEnterHome(int phase) {
  if (phase != 0 || CurrentType() == TYPE_RESIDENCE) return;
  const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
  // A home of 0 means none, and the player then stays where they are.
  if (p && p->Wohnung) EnterRoom(gm_GebFromHandle(p->Wohnung), ROOM_RESIDENCE);
}

void FTStartGrantRight(int phase) {
  if (phase != 0) return;
  const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
  if (!p) return;
  // The field is named by its offset in PlayerRecord, so it has to stay a plain member of that
  // record.
  cm_RequestSetFieldBits(p->PlayerID, offsetof(PlayerRecord, Flags456), 4, (int32_t)k_grant_bit, 0);
  GiveMoney(RIGHT_MONEY);
}

// Serves both ends of the step: phase 0 frees the office, and any other phase has the first master
// apply for the first office on the open list.
void FTStepOffice(int phase) {
  if (phase == 0) {
    amt_RequestVacateByType(OFFICE_TYPE_1);
    return;
  }
  for (int slot = 0; slot < GM_PLAYERS; slot++) {
    PlayerRecord* p = gm_GetPlayerBySlot(slot);
    if (!p || p->Kind != KIND_MASTER) continue;
    amt_OpenOffice open[8];
    // The limit of 8 is the size of the array above, and the two have to change together.
    if (amt_ListOpenOffices(p, 8, open) > 0) amt_Amtsbewerbung(p, open[0].type);
    return;
  }
}

// Builds a council cutscene that starts at the current game time, with the human players as
// participants. Without an agenda or without participants nothing is requested.
void FTStartCouncil(int phase) {
  if (phase != 0 || !amt_CheckSessionAgenda()) return;
  CutsceneEntry e{};
  e.id = -1;
  e.type = COUNCIL_CUTSCENE;
  e.flags = COUNCIL_FLAGS;
  e.target = -1;
  e.master = -1;
  memcpy(e.start, &gm_Now, sizeof e.start);
  for (int slot = 0; slot < GM_PLAYERS; slot++) {
    const PlayerRecord* p = gm_GetPlayerBySlot(slot);
    if (!p || (p->Kind != KIND_HUMAN && p->Kind != KIND_HUMAN2)) continue;
    // The first KIND_HUMAN becomes the master. A KIND_HUMAN2 takes part but cannot lead, so with
    // only such players master stays -1.
    if (p->Kind == KIND_HUMAN && e.master == -1) e.master = p->PlayerID;
    // Players beyond the sixteenth are left out, so the list is not overrun.
    if (e.count < 16) e.participants[e.count++] = p->PlayerID;
  }
  if (e.count > 0) cm_RequestAllocCutscene(&e);
}

// ------------------------------------------------------------ script and pointer

void FTScriptTurnPages() {
  BookMenu* book = buch_Open ? buch_Open->book : nullptr;
  if (!book) return;
  // part_index counts from 0, so the third part turns a page forward and the fourth turns it back.
  // The closing call counts as well: a script of three parts closes with index 3 and so also turns
  // back.
  if (S().part_index == 2) NextBookPage(book);
  else if (S().part_index == 3) PrevBookPage(book);
}

int FTPointerMarketRooms(int) {
  const int room = CurrentRoomProt();
  // The pointer helps only before the first progress and only inside the market rooms; -1 has
  // FTUpdatePointer remove it.
  if (S().sub_state != 0 || room < MARKET_ROOM_FIRST || room > MARKET_ROOM_LAST) return -1;
  return room == MARKET_ROOM_FIRST ? 0 : 1;
}

// The progress is the curve number itself, so the step's curves have to be listed in the order of
// its stages.
int FTPointerBySubState(int) { return S().sub_state; }

// Picks a curve by stage and room. At stage 1, room 149 gets curve 1 and the other market rooms
// curve 4; at stage 2 the room no longer matters. The step therefore needs five curves, as an
// index past the end is ignored.
int FTPointerTradeRound(int) {
  const int room = CurrentRoomProt();
  if (room < MARKET_ROOM_FIRST || room > MARKET_ROOM_LAST) return -1;
  switch (S().sub_state) {
    case 0: return room == MARKET_ROOM_FIRST ? 0 : 3;
    case 1: return room == 149 ? 1 : 4;
    case 2: return 2;
    default: return -1;
  }
}
