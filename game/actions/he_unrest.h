// Unrest in the town: an uprising or a riot that turns the people against
// the office holders group by group, and a siege in which a person may help
// defend the town after confirming it in a dialog.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_EVT_AUFSTAND = 125, HE_BESTAETIGUNG_MSG = 126, HE_EVT_BELAGERUNG = 127 };
enum {
  HE_TXT_SIEGE_QUESTION = 3356, HE_TXT_SIEGE_REWARD = 3357, HE_TXT_SIEGE_DECLINED = 3358,
  HE_TXT_RIOT = 3359, HE_TXT_RIOT_HOLDER = 3360, HE_TXT_UPRISING = 3361, HE_TXT_UPRISING_HOLDER = 3362,
};
enum { HE_UNREST_START_STATE = 12, HE_UNREST_GROUPS = 6 };

void he_AllocEvtAufstand(Handlung* h);
void he_RunEvtAufstand(Handlung* h);
void he_AllocBestaetigungMsg(Handlung* h);
void he_RunBestaetigungMsg(Handlung* h);
void he_AllocEvtBelagerung(Handlung* h);
void he_RunEvtBelagerung(Handlung* h);

// What a siege costs and brings a helper of the talent (0..1; below 0.1
// counts as 0.1): the vitality lost and the reward of his wealth.
int32_t he_SiegeVitalityLoss(float vitality, float talent);
int32_t he_SiegeReward(int64_t wealth, float talent);
