// The market place's contacts in the town and the counting room's map
// table with the neighbour towns' market information.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum { LC_MARKT_CONTACTS = 8, LC_MARKT_BOARD = -1, LC_MARKT_TRIBUNE = -2 };

// A contact of the market place: its dummy, its text and what a click
// opens (a stand's number, or the board or the tribune).
struct lc_MarktContact {
  const char* dummy;
  int text;
  int what;
};
const lc_MarktContact* lc_MarktContacts();
// What a click on the scene object of that name opens; 0 none.
int lc_MarktKlick(const char* name);
// The stand's trade panel: the market place's object of the stand's
// number, reported to the tutorial whether or not it exists.
void lc_OpenMarktstand(GebaeudeInst* markt, int n);
// The map table model to show: the German one only in German and when the
// scene holds it.
const char* lc_KartentischModel(bool german_language, bool scene_has_german);
void lc_ShowKartentisch();
void lc_ShowStadtinfo(GebaeudeInst* post);
void lc_DrawStadtinfoWare(int x, int y, int window, int prot, int town);
// The goods of a trading-post store that the partner town's market
// produces, in the store's order: up to max prototypes into out; how many.
int lc_StadtinfoWaren(const ObjektInst* store, int town, int32_t* out, int max);
