// Helpers of the panels opened on persons, buildings and objects: text
// placers, the amount clamp, the crime header of the criminal actions'
// parchments, the portrait cards with their layouts, a player's building
// list and a person's credit boxes.
#pragma once

#include <cstdint>

#include "ob_filter.h"

struct GebaeudeInst;
struct Handlung;
struct PlayerRecord;

// One person shown as a card; the callers keep arrays of them.
struct PortraitCard {
  const PlayerRecord* person;  // none: an empty seat
  int32_t frame;               // the frame object; clicking it selects the person
  int32_t slider;              // the sympathy slider, -1 when none was made
  int32_t seat_type;           // the office type named on an empty seat
  int32_t x, y;
  int32_t portrait;            // the portrait object
  int32_t faith;               // bank entries of the four symbols (0 none)
  int32_t lover;
  int32_t evidence;
  int32_t state;
  int32_t sort;                // set by the collecting code
  int32_t clickable;
  int32_t extra;
};
// A cleared card: no person, no objects.
void ob_ClearPortraitCard(PortraitCard* card);

struct CrimeHeader {
  int32_t form;          // -1: draw nothing
  int32_t severity_window, talent_window, bar_window;
  uint8_t talent;        // above 4: no talent line
  uint8_t law;           // 0..25
};

enum {
  OB_CARD_W = 202, OB_CARD_H = 128, OB_CARDS_MAX = 8,
  OB_SHAPE_EMPTY_SEAT = 1190, OB_SHAPE_SEVERITY = 1227, OB_SHAPE_TALENT_BAR = 1162,
  OB_SHAPE_BUILDING = 1010, OB_SHAPE_SLIDER = 1090,
  OB_CREDITS_MAX = 9,
};
// The "_SPIELERINFOS" entries from the bank's first.
enum {
  OB_SI_FAITH = 1, OB_SI_NO_FAITH = 2, OB_SI_BLACKMAIL = 3, OB_SI_LOVER = 4, OB_SI_EVIDENCE = 5,
  OB_SI_SPYING = 6, OB_SI_HEALTH_GOOD = 7, OB_SI_HEALTH_FAIR = 8, OB_SI_HEALTH_POOR = 9,
  OB_SI_HEALTH_BAD = 10, OB_SI_ENEMY = 11,
};

// 0 (out untouched) when minimum or units is below 1; else out becomes the
// larger of minimum and the smaller of wanted and minimum + units x 10000
// (computed in 64 bits, kept within the int32 range), and 1 is returned.
int ob_ClampAmount(int32_t minimum, int32_t wanted, int32_t units, int32_t* out);

// Text objects in the current window: centred on cx, right-aligned to rx,
// or from x; width and font set. The handle, -1 when none was made.
int ob_TextCentered(const char* text, int cx, int y, int width, int font);
int ob_TextRight(const char* text, int rx, int y, int width, int font);
int ob_TextLeft(const char* text, int x, int y, int width, int font);

void ob_DrawCrimeHeader(const CrimeHeader* h);

// The card's four symbols for the current player; 0 when it has no person.
int ob_FillPortraitCard(PortraitCard* card);
// The card's objects in the current window: with the name lines, or the
// compact card without them.
int ob_DrawPortraitCard(int x, int y, int font, PortraitCard* card, int show_title);
int ob_DrawPortraitCardSmall(int x, int y, PortraitCard* card);

// Where card i of count (1..8) stands in the grid; 0 outside.
int ob_GridPosition(int count, int i, int* x, int* y);
// Where seat i of an office group stands in its pyramid; 0 outside.
int ob_SeatPosition(int group, int i, int* x, int* y);
// The cards of an office panel as a grid or as the seat pyramid; a card is
// clickable unless the filter refuses its person for the current player.
void ob_LayoutPortraitGrid(int group, const PersonFilter* filter, int count, PortraitCard* cards,
                           const PlayerRecord* viewer);
void ob_LayoutSeatPyramid(int group, const PersonFilter* filter, int count, PortraitCard* cards,
                          const PlayerRecord* viewer);

// The player's buildings in the current window, 64 pixels a row; the first
// `capacity` icons become clickable and go into list. The number of all
// listed buildings, also those past the capacity.
int ob_DrawBuildingList(const PlayerRecord* p, int capacity, int* list);

// One credit box: the box object, its text window and the credit action.
struct ob_CreditSlot {
  int32_t box, window;
  const Handlung* credit;
};
// The person's running credits (at most 9 and at most maximum) as boxes
// 128 apart in the window; the number drawn.
int ob_DrawPortraitRow(const PlayerRecord* p, int maximum, ob_CreditSlot* slots, int form, int window);

// The relations chooser for an item's target: the viewer's own children,
// in buildings run by others.
PlayerRecord* ob_ChooseItemTarget(intptr_t title, int argument);
