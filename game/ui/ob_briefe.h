// The evidence book, bribery, the threat letter, denouncing, the pamphlet
// and its board, and the bard.
#pragma once

#include <cstdint>

struct HandlungRequest;
struct PlayerRecord;

// The bribe's smallest amount: 1/1275 of the two persons' joint wealth.
int32_t ob_BestechungMinimum(int32_t wealth, int32_t victim_wealth);
// The opinion a bribe buys: amount x 1275 / joint wealth (at least 1).
int32_t ob_BestechungOpinion(int32_t amount, int32_t wealth, int32_t victim_wealth);
// 0 when the player may write a pamphlet against the victim, else the
// text that refuses it (a second against the same person, a fifth).
int ob_PamphletRefusal(const PlayerRecord* p, const PlayerRecord* victim);

void ob_DrohbriefRequest(const PlayerRecord* p, const PlayerRecord* victim, HandlungRequest* r);
void ob_AnschwaerzenRequest(const PlayerRecord* p, const PlayerRecord* denounced, const PlayerRecord* told,
                            HandlungRequest* r);
void ob_PamphletRequest(const PlayerRecord* p, const PlayerRecord* victim, int variant, HandlungRequest* r);

void ob_BeweiseSichten();
void ob_BeweiseDetails(PlayerRecord* viewer, PlayerRecord* offender);
void ob_ChoosePersonForMessage(PlayerRecord* room_person);
int ob_Bestechung(PlayerRecord* person);
void ob_Drohbrief(PlayerRecord* room_person);
int ob_DrohbriefSenden(PlayerRecord* person);
// Posts a threat letter's points and, when it works, its action as one
// group. The group's slot.
int ob_DrohbriefPost(const PlayerRecord* p, const PlayerRecord* person, bool works);
void ob_Anschwaerzen(PlayerRecord* room_person);
void ob_Pamphlet(PlayerRecord* room_person);
bool ob_PamphletSchreiben(PlayerRecord* person);
void ob_PamphletBrett();
void ob_Barde();
