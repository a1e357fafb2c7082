// Town events the chronicle starts: robber knights on the roads, town
// gossip, the town feast, the call for donations, the stake in a venture
// and the mercenaries who plunder or maraud.
#pragma once

#include <cstdint>

struct Handlung;

enum {
  HE_EVT_RAUBRITTER = 81, HE_EVT_KOMMENTARE = 82, HE_EVT_STADTFEST = 83, HE_EVT_SPENDE = 84,
  HE_EVT_BETEILIGUNG_MSG = 85, HE_EVT_BETEILIGUNG = 86, HE_EVT_SOELDNER_PLUENDERN = 87,
  HE_EVT_SOELDNER_MARODIEREN = 88,
};

void he_AllocEvtRaubritter(Handlung* h);
void he_RunEvtRaubritter(Handlung* h);
void he_AllocEvtKommentare(Handlung* h);
void he_RunEvtKommentare(Handlung* h);
void he_AllocEvtStadtfest(Handlung* h);
void he_RunEvtStadtfest(Handlung* h);
void he_RunEvtSpende(Handlung* h);
void he_AllocEvtBeteiligungMsg(Handlung* h);
void he_RunEvtBeteiligungMsg(Handlung* h);
void he_RunEvtBeteiligung(Handlung* h);
void he_AllocEvtSoeldner(Handlung* h);
void he_RunEvtSoeldnerPluendern(Handlung* h);
void he_RunEvtSoeldnerMarodieren(Handlung* h);

// Whether a stake doubles at a draw r of 0..255 for an owner of talent t:
// 0.5 t + 64 > r.
bool he_StakeDoubles(int talent, int r);
// The payout of a stake: twice the stake when it doubled, else half of it.
int32_t he_StakePayout(int32_t stake, bool doubled);
// The share of a container's goods plundering mercenaries take: a quarter,
// at least one unit.
int32_t he_PlunderShare(int32_t usable);
