// The score broadcast of the leading families (an hourly UDP message on the
// local network for a score display outside the game) and the town's
// politicians, who call at buildings and taverns during the day.
#pragma once

#include <cstdint>

struct Handlung;
struct ScoreRecord;

enum {
  HE_GEWINNPUNKTE = 121, HE_SIM_POLITIKER = 122,
  HE_SCORE_HEADER_SIZE = 207, HE_SCORE_PERSON_SIZE = 185,
  HE_POLITIKER_SLOTS = 10, HE_POLITIKER_SLOT_SIZE = 16,
};

// ------------------------------------------------------ score broadcast
// The broadcast tells the network the families' names and wealth without
// being asked: it is sent only while this machine's setting (game.ini,
// Game "score_broadcast") is on; off by default.
extern int he_ScoreBroadcast;
// Where the packets go; the network's broadcast by default, a test's
// recorder in the tests.
extern int (*he_ScoreSend)(const void* data, int length);
// The header packet for a broadcast of that many persons.
void he_FillScoreHeader(uint8_t out[HE_SCORE_HEADER_SIZE], int persons);
// The packet of one score entry in a broadcast of that many persons.
void he_FillScorePerson(uint8_t out[HE_SCORE_PERSON_SIZE], const ScoreRecord& r, int persons);
// One broadcast of the current scores: the header and a packet per entry;
// the number of person packets.
int he_BroadcastScores();
void he_AllocGewinnpunkte(Handlung* h);
void he_RunGewinnpunkte(Handlung* h);
// Creates the broadcast once for the game when the setting is on; 1 when
// it was posted or exists.
int he_SpawnGewinnpunkte();

// ---------------------------------------------------------- politicians
// The flags of a politician's slot (byte +9).
enum : uint8_t {
  HE_POL_ACTIVE = 1, HE_POL_DONE = 4, HE_POL_ARRIVED = 8, HE_POL_GESTURED = 0x10, HE_POL_MARKED = 0x20,
  HE_POL_IN_ROOM = 0x40,
};
// The person bits at +456 that the politicians set.
enum : uint32_t { HE_POL_ON_THE_WAY = 0x40000000u, HE_POL_LEFT_ROOM = 0x1000u };
// How many more politicians the weather allows (rain counts 4, snow 1):
// whether one more may come when active are out already.
bool he_PolitikerWeatherAllows(int active, bool rain, bool snow);
// The number of stops a politician makes at most: L = 2 + draw(0..5) +
// (snow 1) + (rain 2).
int he_PolitikerVisitLimit(int draw, bool rain, bool snow);
void he_AllocSimPolitiker(Handlung* h);
void he_RunSimPolitiker(Handlung* h);
// The steps of one slot: 0 done (or cleared), 2 still walking home.
int he_PolitikerEnde(Handlung* h, int slot);
// 1 when the slot took a new politician.
int he_PolitikerNeu(Handlung* h, int slot, int active);
void he_PolitikerGesten(int32_t player_id, int draw);
void he_PolitikerSchritt(Handlung* h, int slot);
