// The bard's 51 poems and the helpers that pick one, choose its
// announcement, price a commission and apply its effect.
#pragma once

#include <cstdint>

struct PlayerRecord;

enum { BARDE_GEDICHTE = 51, BARDE_COMMISSIONED = 0x20000, BARDE_FLAG_OFFSET = 456 };

struct Gedicht {
  int32_t Category;  // 0 talent, 1 profession, 2 other
  int32_t Group;     // talent index, profession group or 0
  int32_t Announce;  // which set of announcement texts
  int16_t TitleText; // title; the two following ids hold its further texts
  char Name[34];     // base name of the poem's music files
};

extern const Gedicht barde_Gedichte[BARDE_GEDICHTE];

int barde_GetGedichtCount();
const Gedicht* barde_GetGedicht(int index);
// The draws come from the shared generator unless a draw function is given
// (the driving machine's own, for work only it does).
int barde_RandomGedicht(int except, int (*draw)(int) = nullptr);
int barde_RandomAnsage(int poem, int (*draw)(int) = nullptr);
int barde_GetAnsageText(int poem, int variant);
int32_t barde_GetGedichtPreis(PlayerRecord* p);
void barde_GedichtWirkung(PlayerRecord* p, int32_t price, int poem);
