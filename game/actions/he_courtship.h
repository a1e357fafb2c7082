// Courtship: a person courts one of the other sex for a number of days; the
// engagement leads to the wedding.
#pragma once

#include <cstdint>

struct GameTime;
struct Handlung;
struct PlayerRecord;

void he_AllocWerbung(Handlung* h);
void he_RunWerbung(Handlung* h);
// Fills the three gift offers of a courting day: grades and prices.
void he_WerbungGifts(Handlung* h, const PlayerRecord* suitor, const PlayerRecord* courted);
// The start of a wedding asked for at the time given: two hours on at the
// full hour, moved to 11:00 of the next day when that is past 22:00 and to
// 11:00 of the same day when it is before 07:00.
GameTime he_WeddingStart(const GameTime& asked);
