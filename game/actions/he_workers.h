// The working people's day: to work in the morning by the season's hours,
// home or to a tavern in the evening.
#pragma once

#include <cstdint>

struct Handlung;
struct PlayerRecord;
struct GebaeudeInst;

// The season's working hours (spring, summer, autumn, winter).
int he_WorkStartHour(int season);
int he_WorkEndHour(int season);

// Bits of the routine in the person's word at +456.
enum : uint32_t { HE_ROUTINE_AT_WORK = 0x1000, HE_ROUTINE_HOME = 0x0800 };

// The tavern with the best score for the person: its attraction (class 9
// slot value) and its nearness to the person's home. The GebID and the id of
// its taproom (-1 none); 1 when the chosen tavern has a 3D object.
int he_ChooseWirtshaus(const PlayerRecord* p, int count, GebaeudeInst* const* taverns, int32_t* geb_id,
                       int32_t* room_id);

void he_AllocSimPersonal(Handlung* h);
void he_RunSimPersonal(Handlung* h);

// The day's standing actions of the town people.
void he_AllocSim(Handlung* h);
void he_RunSimUnfall(Handlung* h);
void he_RunSimKrankheiten(Handlung* h);
void he_AllocSimWirtshaus(Handlung* h);
void he_RunSimWirtshaus(Handlung* h);
void he_AllocSimEinwanderung(Handlung* h);
void he_RunSimEinwanderung(Handlung* h);

// Who the walks treat: the candidates of the accident, illness and tavern
// walks.
bool he_SimUnfallCandidate(const PlayerRecord* p);
bool he_SimKrankheitCandidate(const PlayerRecord* p);
// The chance in percent below which the illness walk's draw makes the
// person ill: 25 less up to 10 by the draw (0..1), less the home's comfort.
float he_SimKrankheitThreshold(const PlayerRecord* p, float draw);
GebaeudeInst* he_SimWirtshausGuest(const PlayerRecord* p, int count, GebaeudeInst* const* taverns);

// The outcome of an accident: the employer is told, an injured person is
// sent home, a dead one let go. quiet keeps the employer's box away.
int he_UnfallResult(Handlung* h, PlayerRecord* person, PlayerRecord* employer, GebaeudeInst* workplace,
                    float vitality, int quiet);
