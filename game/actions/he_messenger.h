// The money messenger: money from another town reaches a building a day
// after it was sent.
#pragma once

struct Handlung;

enum { HE_GELDBOTE = 39, HE_TXT_MESSENGER = 5411 };

void he_AllocGeldbote(Handlung* h);
void he_RunGeldbote(Handlung* h);
