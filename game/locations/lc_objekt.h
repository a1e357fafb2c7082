// Object locations: the places without rooms (outside sites, the robbers'
// camp, the trading post), their location loop, the contact scenes shown
// from them and the handlers of both.
#pragma once

#include <cstdint>

#include "lc_later.h"

struct d3_Object;
struct GebaeudeInst;
struct ObjektInst;

// The access bits that open a place's contacts: work (production and
// the camp's deeds) and management (storage, feast, transport).
enum { LC_ACCESS_WORK = 0x200, LC_ACCESS_MANAGE = 0x400, LC_MAX_CONTACTS = 16 };

// The outside view of a location: its object of prototype 253, else its
// first room; null when it holds neither.
ObjektInst* lc_OutsideView(GebaeudeInst* g);
// Binds this frame's status texts of a location (by the building's
// prototype) or of a contact scene (by the contact's prototype) for the
// access bits given: out[i] is the scene object of the i-th contact of the
// place's table, null when it was not registered. The table's length.
int lc_RegisterLocationContacts(GebaeudeInst* g, int prot, int32_t access, d3_Object* out[LC_MAX_CONTACTS]);

// Shows one contact scene of the shown location and runs its handler;
// returns to the location.
void lc_HandleObjektContacts(ObjektInst* contact);
// The per-frame step of a location: contact scenes clicked or jumped to,
// the visitors' purchase contact of the sites.
void lc_UpdateObjektLocation();

void lc_HandleForst(GebaeudeInst* g);
void lc_HandleSteinbruch(GebaeudeInst* g);
void lc_HandleBergwerk(GebaeudeInst* g);
void lc_HandleRaeuberlager(GebaeudeInst* g);
void lc_HandleKontor(GebaeudeInst* g);

void lc_HandleUpgradeContact(GebaeudeInst* g);
void lc_HandlePersonalContact(GebaeudeInst* g);
void lc_HandleSoeldnerContact(GebaeudeInst* g);
void lc_HandleErzContact(GebaeudeInst* g);
void lc_HandleInformationContact(GebaeudeInst* g);
