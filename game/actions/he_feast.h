// Pamphlets: a slander that spreads over the town for a day.
#pragma once

#include <cstdint>

struct Handlung;

void he_AllocPamphlet(Handlung* h);
void he_RunPamphlet(Handlung* h);

enum { HE_PAMPHLET_SLOTS = 768, HE_PAMPHLET_PER_RUN = 16, HE_PAMPHLET_MAX = 4 };
// The walk's strides over the person slots: none shares a factor with 768,
// so every walk visits each slot once.
extern const int32_t he_PamphletStrides[16];

// Feasts: a host invites up to four guests to the evening after next; each
// guest answers an invitation, and on the evening the guests judge it.
struct GameTime;
enum { HE_FEST_MSG = 54, HE_FEST = 55, HE_FEAST_TABLE = 23 };
void he_AllocFest(Handlung* h);
void he_RunFest(Handlung* h);
void he_AllocFestMsg(Handlung* h);
void he_RunFestMsg(Handlung* h);
// When a feast asked for now takes place: the next day at 20:00.
GameTime he_FeastTime(const GameTime& now);
// The text of a guest's verdict: by his standing -2..2 one of three.
int he_FeastVerdictText(int standing, int pick);
