// Offices and computer persons as the session and the round transition use
// them: the council's round-end business, the computer members' votes, the
// computer candidates for open offices and the salary sum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai.h"
#include "amt.h"

// Each returns 1 when done (a query its answer), its failure value else.
// The agenda: 1 when a council session with human players is needed this
// round end; the computer-only business of the groups visited before the
// first with humans is decided on the way.
int amt_CheckSessionAgenda();
// Every council seat held (state 1) or open (state 3); applications cleared.
int amt_ValidateAemter();
// The Zunft masters' round update: masters who no longer qualify leave, the
// richest qualified occupant of each trade takes its seat, a missing Zunft
// house is built by the town's owner.
int amt_UpdateZuenfte();
// The contest of one Zunft-house trade (types 30..33); 1 when a seat moved.
int amt_calc_zuenfte(int type);
// The contests of the thieves' and robbers' seats (28, 29) and of seat 34.
int amt_CalcZunftMasters();
int amt_CalcZunftMasters2();
// Posts the offices the person in the slot could apply for as a message box
// (persons of title level 2 and above, when there are any).
int amt_ShowOfficeList(int slot);

// Decides the motions, then the elections, of the listed seats of a group
// with the computer members' votes and posts the results, each awaited.
int amt_CountVotes(int group, int n, const OfficeSlot* seats);
// 1 when the group has valid business and a free human player takes part.
int amt_HasSessionBusiness(int group);
// 1 when the seat carries a motion that is still valid: accuser alive, free
// and on one of the group's seats, holder alive.
int amt_IsElectionValid(int group, const OfficeSlot* seat);

// A council member's vote on a motion (first the holder, second the
// accuser): 1 for the first, 0 for the second, 2 abstention.
int amt_CalcVoteForCandidate(const PlayerRecord* voter, const PlayerRecord* first, const PlayerRecord* second,
                             int* margin);
// A council member's choice among up to four candidates (-1 empty places)
// for the seat: the PlayerID, or -1.
int32_t amt_CalcVoteAmongCandidates(int seat, const PlayerRecord* voter, const int32_t candidates[4], float* best);

// Computer candidates for open offices.
struct amt_CandidateProfile {
  uint16_t min_age, max_age;
  int32_t min_money, max_money;
  uint8_t min_title, max_title;
  int32_t min_level, max_level;
};
static_assert(sizeof(amt_CandidateProfile) == 24);
static_assert(offsetof(amt_CandidateProfile, min_money) == 4);
static_assert(offsetof(amt_CandidateProfile, min_title) == 12);
static_assert(offsetof(amt_CandidateProfile, min_level) == 16);
// The highest office type up to the argument (at most 27) whose first seat
// is open with at most one applicant; 0 none.
int amt_FindOpenOffice(int highest);
int amt_GetCandidateProfile(int type, amt_CandidateProfile* out);
// Posts the creation of a candidate (kind 19); the request slot, -1 none.
int amt_CreateCandidate(int type);
// Equips a created candidate and makes him apply; 0 when he is no fresh
// candidate or the type has no profile.
int amt_SetupCandidate(PlayerRecord* candidate, int type);
// The sex the next candidate gets (2: not drawn yet in this program run).
int amt_CandidateSex();
void amt_ResetCandidateSex();

// The salary sum of all held seats at the current salary law.
int32_t amt_CalcSalaries();
