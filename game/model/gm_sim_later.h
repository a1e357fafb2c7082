// Town-simulation and market entry points that the person and building
// commands call; they come with the town simulation and the markets.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// The four values of a prototype's simulation row (housing places first);
// 1 when it has one.
int sim_GetHouseCapacity(int prot, uint16_t row[4]);
// A new person for a job: playermode, age 18, the profession and worker
// class, random sex, its figure at the home's entry when there is a home.
PlayerRecord* sim_GetWorker(int playermode, int beruf, int klasse, GebaeudeInst* home);
// Makes the building the person's residence; non-zero on success.
int sim_AssignResidence(PlayerRecord* p, GebaeudeInst* home);
// Enters a crime into the crime grid at a building with its law.
int sim_AddCrime(GebaeudeInst* place, int law);
// Takes a crime of a law out of the crime grid at a building (null: the
// place is not known).
// Applies the 58 bytes of shared simulation state; non-zero on success.
int sim_SetState(const void* state58);
// Applies a 40-byte catastrophe command; non-zero on success.
int sim_ApplyCatastropheCommand(const void* cmd40);
// Places the person's figure at the building's entrance, walking into the
// room (room ObjID, -1 the main room); non-zero on success.
int sim_SpawnFigureAtGebaeude(PlayerRecord* p, GebaeudeInst* g, int32_t room_id);
