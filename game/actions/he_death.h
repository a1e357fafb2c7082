// Healing, sudden death and the full death of a person with its estate.
#pragma once

struct Handlung;

void he_AllocHeilen(Handlung* h);
void he_RunHeilen(Handlung* h);
void he_AllocInitBetrieb(Handlung* h);
void he_RunInitBetrieb(Handlung* h);
void he_AllocDiePlayer(Handlung* h);
void he_RunDiePlayer(Handlung* h);
void he_AllocKillPlayer(Handlung* h);
void he_RunKillPlayer(Handlung* h);
