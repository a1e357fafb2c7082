// The books of a building: the personnel book of its workers and the
// mercenary book of its hired fighters, both four-page 3D books.
#pragma once

#include <cstdint>

struct BookMenu;
struct GebaeudeInst;
struct PlayerRecord;
struct HandlungRequest;

enum { BUCH_ROWS = 12, BUCH_PAGES = 4, BUCH_CARTS = 3 };

// One person row of a page: where it stands in its page window, the person
// shown and the row's objects (-1 none).
struct PersonalZeile {
  int32_t x, y;
  PlayerRecord* person;
  int32_t frame;
  int32_t slider;
  int32_t name;
  int32_t role;
  int32_t portrait;
  uint8_t state;   // 0 empty, 1 a person, 2 being hired
  uint8_t klasse;  // the person's worker class
  int32_t window;
};
enum { BUCH_ROW_EMPTY = 0, BUCH_ROW_PERSON = 1, BUCH_ROW_HIRING = 2 };

// The state of the open book, kept for the frame's look at it.
struct buch_Offen {
  BookMenu* book;
  GebaeudeInst* building;
  int mercenary;                 // 1 the mercenary book
  int row_count;
  PersonalZeile rows[BUCH_ROWS];
  PersonalZeile master;          // the master row (personnel book); window -1 when none
  int radio;                     // the rows' radio group
  int wage_slider, work_setting, bonus_button;
  int hire_button, dismiss_button, promote_button, hire_master_button, dismiss_master_button;
  int selected;                  // the clicked row, -1 none, BUCH_ROWS the master row
  int32_t wage_sent;             // the wage percent the patches so far add up to
  int wage_request;              // the request slot of the last wage patch, -1 none
  int cart_jump[BUCH_CARTS];     // jump buttons of the carts section
  int32_t cart_target[BUCH_CARTS];
  int32_t carts_shown[BUCH_CARTS * 2];  // each cart's id and goal when last drawn
  int carts_drawn;
};
// Null while no book is open.
extern buch_Offen* buch_Open;

// The personnel book of the building, opened at the contact of that name;
// returns when the book closes.
void buch_Personalbuch(GebaeudeInst* g, const char* contact);
// The mercenary book of the building.
void buch_Soeldnerbuch(GebaeudeInst* g, const char* contact);
// Asks for a bonus amount: the amount, 0 when cancelled or the player
// carries too little.
int buch_BonusDialog();

void buch_InitZeile(int x, int y, PersonalZeile* row);
void buch_FillZeile(PlayerRecord* person, PersonalZeile* row);
void buch_ClearZeile(PersonalZeile* row);
void buch_UpdateZeile(GebaeudeInst* g, PersonalZeile* row, int action_type, int index);
void buch_InitKarren(BookMenu* book, GebaeudeInst* g);
void buch_UpdateKarren(BookMenu* book, GebaeudeInst* g);

// Where row j (0-based) of a book stands: its page (1..3, the second to
// fourth) and its position in a page window of the given size.
void buch_RowPlace(int j, int window_w, int window_h, int* page, int* x, int* y);
// The shares of a bonus: each of `count` staff members receives the amount
// divided by the count and gains a third of that as opinion.
void buch_BonusShares(int32_t amount, int count, int32_t* share, int32_t* opinion);
// The hire request of a book's row (0-based): the worker class, 1 for the
// personnel book (0 the mercenary book), the row's flag and the room.
void buch_HireRequest(const GebaeudeInst* g, const PlayerRecord* player, int klasse, int mercenary, int row,
                      int32_t room, HandlungRequest* r);
// Posts a bonus as one group: each paid person receives the share and
// gains the opinion of the payer, who pays the total. The group's slot.
int buch_PayBonus(const PlayerRecord* payer, const PlayerRecord* const* paid, int count, int32_t share,
                  int32_t opinion, int32_t total, int town);
// What a bonus pays: the personnel book shares the amount among the staff
// and the player pays it once; the mercenary book pays every mercenary the
// whole amount and the player pays count x amount. The opinion is a third
// of the share.
void buch_BonusAmounts(int32_t amount, int count, int mercenary, int32_t* share, int32_t* opinion, int32_t* total);
// Whether a person with these job days may be promoted (the mercenary book
// knows no exception for the developers' mode).
int buch_MayPromote(int32_t job_days, int mercenary);
