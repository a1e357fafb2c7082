// Usable items of the persons' inventories, as the game model asks for them.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Whether the person holds the item and its effect is running.
bool ob_IsItemActive(const PlayerRecord* p, int obj_prot);
// Ends the item effects whose time is over (every clock step).
void ob_UpdateItemEffects();

// The portrait cards and the other panel helpers.
#include "ob_card.h"

// The family tree of a person and the panels opened from it.
#include "ob_stammbaum.h"

// The panels the HUD buttons open for the current person (slot).
void ob_PlayerCompare(int person);
void ob_StatistikStadt();
void ob_Inventar(int person);
void ob_PlayerStats(int person);
void ob_Privilegien(int person);
// The effects of a building's upgrades, opened from its upgrade tree.
struct GebaeudeInst;
void ob_TechtreeAuswirkungen(GebaeudeInst* building);
// The options panel of a building, and the reduced one of a town or craft
// hall building the player runs.
void ob_GebaeudeOptionen(GebaeudeInst* building);
void ob_GebaeudeOptionenKurz(GebaeudeInst* building);
