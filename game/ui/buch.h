// The books of a building: the personnel book of its workers.
#pragma once

struct GebaeudeInst;

// The personnel book of the building, opened at the contact of that name.
void buch_Personalbuch(GebaeudeInst* g, const char* contact);
// The mercenary book of a robbers' camp, opened at the contact of that name.
void buch_Soeldnerbuch(GebaeudeInst* g, const char* contact);
