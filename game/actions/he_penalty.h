// Penalties by the day, a couple's children, an apprenticeship, a course at
// the university and the training of a talent.
#pragma once

struct Handlung;
struct PlayerRecord;

void he_AllocEskorteVerhindern(Handlung* h);
void he_RunEskorteVerhindern(Handlung* h);
void he_AllocStrafe(Handlung* h);
void he_RunGeldstrafe(Handlung* h);
void he_RunPranger(Handlung* h);
void he_AllocNachwuchs(Handlung* h);
void he_RunNachwuchs(Handlung* h);
// The chance factor of a couple: ((5 - children) x 0.2) squared.
float he_NachwuchsChance(const PlayerRecord* p);
void he_AllocBerufsausbildung(Handlung* h);
void he_RunBerufsausbildung(Handlung* h);
void he_AllocUni(Handlung* h);
void he_RunUni(Handlung* h);
void he_AllocTalentSpieler(Handlung* h);
void he_RunTalentSpieler(Handlung* h);
