// Dismissal, promotion, quitting and stealing staff, the banquet and the
// jailer's bribe.
#pragma once

#include <cstdint>

struct Handlung;

void he_RunEntlassen(Handlung* h);
void he_AllocBefoerdern(Handlung* h);
void he_RunBefoerdern(Handlung* h);
void he_RunPersonalKuendigen(Handlung* h);
void he_RunPersonalStehlen(Handlung* h);
void he_AllocGelage(Handlung* h);
void he_RunGelage(Handlung* h);
void he_RunKerkerMeisterBestechen(Handlung* h);
// The opinion a banquet of the money buys with each of the staff: 20 for
// every whole 1000 of money in the town's currency.
int32_t he_BanquetOpinion(int32_t money, int town);
