// The jail's plan and the bribe of the jailer.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;
struct HandlungRequest;

enum { LC_BESTECHUNG_MIN = 150 };

// The slots of the persons in the town dungeon (not those the thieves
// hold), in table order: up to max into out; how many there are.
int lc_KerkerInsassen(int32_t* out, int max);
// 1 while the player's bribe of the jailer runs.
int lc_HatBestechung(const PlayerRecord* me);
void lc_KerkerBestechungRequest(const PlayerRecord* me, const PlayerRecord* jailer, int32_t amount, HandlungRequest* r);

void lc_ShowKerkerplan(GebaeudeInst* g);
void lc_KerkermeisterBestechen(GebaeudeInst* g);
