// The rooms of the town's own houses and of the hideout and guard house:
// what their handlers share (the contact loop, the dialog frame, the
// persons selected in the room) and the rules of their dialogs that are
// plain arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io.h"
#include "sv_box.h"

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct HandlungRequest;
struct d3_Object;

// ------------------------------------------------------------ rules

// The share of his capped wealth a captive's ransom asks, by how long he
// has been held (his absence counter): 4 and more a tenth, 3 0.06, 2 0.04,
// 1 0.02, 0 nothing.
double lc_LoesegeldFaktor(int absence);
// The ransom of a captive of the wealth, held that long; r and r2 are the
// draws in [0, 1] of the cap and of the wealth that replaces a larger one.
int32_t lc_Loesegeld(int32_t wealth, int absence, double r, double r2);
// 1 while a hideout or guard house of the level may spy once more, with
// that many reports on other buildings and spyings under way.
int lc_SpionageFrei(int reports, int running, int level);
// The indulgence price of open crimes of the summed severity for a person
// of the wealth: the priest himself pays by 1.5, another by his sympathy
// (0..100) for the priest; 0 without crimes, else 3200..320000.
int32_t lc_AblassPreis(int32_t severity, int32_t wealth, bool priest, int sympathy);
// The priest's share of an indulgence: price / log10(price), 0 for a
// price below 2.
int32_t lc_AblassAnteil(int32_t price);
// The opinion a donation buys: amount x 255 / w, w the two parties'
// summed wealth (at least 2).
int32_t lc_SpendeMeinung(int32_t amount, int64_t w);
// The crimes confessed away with that many action points.
inline int lc_BeichteErlass(int points) { return points / 2; }
// The price of the Zunft's level-2 privilege for a player of the wealth:
// a hundredth of it, at least 160.
int32_t lc_ZunftLevel2Preis(int32_t wealth);

// ------------------------------------------------------------ the room

// The current player, null when there is none.
PlayerRecord* lc_Me();
// The persons of the room the player has selected, in the room's order:
// up to max of them into out (PlayerIDs, the rest -1); how many are
// selected in all.
int lc_SelectedPersons(int32_t* out, int max);
// A contact of a room: its dummy, text and style, when it is shown (null
// always) and what a click opens.
struct lc_RoomContact {
  const char* dummy;
  int text;
  int style;
  bool (*shown)(GebaeudeInst* g);
  void (*open)(GebaeudeInst* g, ObjektInst* room);
};
// The room loop of the pattern every handler follows: the texts bound each
// pass, a click opening its contact; each is a modal loop of self. The
// step (may be null) runs once a pass before the contacts.
void lc_RunRoom(GebaeudeInst* g, ObjektInst* room, void (*self)(GebaeudeInst*, ObjektInst*),
                const lc_RoomContact* contacts, int n, void (*step)(GebaeudeInst*, ObjektInst*) = nullptr,
                uint32_t flags = 0);
// The shown building's rights of the current player.
int32_t lc_Access();

// ------------------------------------------------------------ dialogs

// Opens a form centred with the cursor cleared; -1 (and the reason told)
// when it cannot be loaded.
int lc_OpenForm(const char* name, const char* caller);
// Runs a form's frames until a button or a right click: k for the k-th of
// the buttons a text made in the window from its object `first` on (the
// confirm control counts as the first), 0 for cancel or a right click. The
// form is closed at the end.
int lc_AskForm(int form, void (*self)(), int window = 1, int first = -1, int buttons = 1);
// A message box of a text id with its arguments, for this player now.
template <class... A>
int lc_Message(int text, A... a) {
  char buf[1024];
  io_TextToBuffer(buf, text, a...);
  return sv_MessageBox(io_Literal(buf), 1);
}
// Runs frames until the request's slot is settled; its state. A slot of -1
// (never posted) fails at once.
int lc_Await(int slot);
// A request cleared and headed: type, owner, target, start now, flags.
void lc_Request(HandlungRequest* r, int type, int32_t owner, int32_t target, int flags);
// The participants of a request from the selected persons (at most cap):
// how many are in.
int lc_FillParticipants(HandlungRequest* r, int cap);
