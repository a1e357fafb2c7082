// Sabotage, espionage of a rival and beating (action types 24 to 26).
#pragma once

struct Handlung;
struct PlayerRecord;

void he_AllocSpionage(Handlung* h);
void he_RunSpionage(Handlung* h);
void he_AllocSabotage(Handlung* h);
void he_RunSabotage(Handlung* h);
void he_AllocPruegel(Handlung* h);
void he_RunPruegel(Handlung* h);

// How the victim of a beating takes it: 1 the beating succeeds, 0 he fends
// it off. The computer players' reaction by default; a test may put its
// own answer here.
extern int (*he_ReactToBeating)(const PlayerRecord* attacker, PlayerRecord* victim);
