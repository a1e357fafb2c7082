// The 3D book: a stock model that stands in for a room's book object while a
// panel shows its page forms on the model's page sheets, two pages at a time.
#pragma once

#include <cstdint>

struct d3_Object;

enum { BOOK_MAX_PAGES = 16, BOOK_SHEETS = 4 };

struct BookMenu {
  d3_Object* shown;      // the object that shows the book
  d3_Object* replaced;   // the room's object the model hides, null when none
  int32_t pages[BOOK_MAX_PAGES];  // page form handles in page order
  int32_t next_arrow, prev_arrow; // 2D objects, -1 none
  int8_t current;        // left page of the open spread, always even
  int8_t page_count;
  uint8_t wbuffer;       // the W-buffer was on and is off while the book is open
};

// Opens the book in place of the named object of the scene; `model` is a
// stock model name or null (the room's object shows the pages itself).
// Null when the object is missing, a form cannot be loaded or the page count
// is outside 1..16.
BookMenu* OpenBook(const char* object, const char* model, int page_count, ...);
void CloseBook(BookMenu* book);
void UpdateBook(BookMenu* book);
int NextBookPage(BookMenu* book);
int PrevBookPage(BookMenu* book);
void BookHandleInput(BookMenu* book);

// The texture names of a page sheet (1..4).
void book_SheetTextures(int sheet, char upper[64], char lower[64]);
