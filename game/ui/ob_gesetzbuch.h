// The law books of the town hall's chancellery.
#pragma once

#include <cstdint>

struct Gesetz;

enum { OB_GESETZBUCH_FIRST = 273, OB_GESETZBUCH_LAST = 275, OB_GESETZBUCH_LINES = 10 };

// One volume: the book object of the room, its laws, how many of them
// stand on the left page and its title text.
struct ob_GesetzbuchBand {
  const char* object;
  int first, last, left_lines, title;
};
// 273 penal law, 274 taxes, 275 the constitution; 0 for any other value.
int ob_GesetzbuchVolume(int volume, ob_GesetzbuchBand* out);
// The text that names a law's value by its display kind, -1 for kind 0
// (the number itself).
int ob_GesetzValueText(const Gesetz* g);

// The panel of a law book: 273 penal law, 274 taxes, 275 the constitution;
// any other value returns at once.
void ob_Gesetzbuch(int book);
// A law's explanation: its name text and its value as shown, the number
// itself or the text that names it.
void ob_GesetzbuchInfo(int name, intptr_t value);
