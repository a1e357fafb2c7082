// Quarrels between persons: trials, threats, defamations, extortions,
// insults and duel challenges, journeymen and intimidation.
#pragma once

struct Handlung;

void he_AllocProzess(Handlung* h);
void he_RunProzess(Handlung* h);
void he_AllocDrohen(Handlung* h);
void he_RunDrohen(Handlung* h);
void he_RunAnschwaerzenMsg(Handlung* h);
void he_AllocErpressung(Handlung* h);
void he_RunErpressung(Handlung* h);
void he_AllocBeleidigungMsg(Handlung* h);
void he_RunBeleidigungMsg(Handlung* h);
// The insulted player's answer to the insult action: a duel challenge, or
// letting it pass.
void he_BeleidigungAccept(Handlung* insult);
void he_BeleidigungDecline(Handlung* insult);
void he_AllocBeleidigung(Handlung* h);
void he_RunBeleidigung(Handlung* h);
void he_AllocRandomGeselle(Handlung* h);
void he_RunRandomGeselle(Handlung* h);
void he_AllocFurchtEinfloessen(Handlung* h);
void he_RunFurchtEinfloessen(Handlung* h);
