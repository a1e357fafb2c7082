// Computer decisions asked for by events and cutscenes: a trial's plea,
// torture, votes and punishment, the fees of a trial, a party's guests, an
// invitation, charm and whether a beaten person hits back. Each reads the
// model and returns its choice; only the party changes anything itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

#pragma pack(push, 1)
// The state of a trial, the argument of every trial decision round.
struct TrialState {
  int32_t phase;          // 0 plea, 1 torture demand, 2 instrument, 3 hand, 4 verdict, 5 punishment
  float weight;           // of the charges
  int32_t guilty_plea;    // 1 pleaded guilty
  float vitality;         // 1000 at the start; the accused's after the plea
  uint8_t ten;            // 10
  uint8_t crimes;         // crimes dealt with
  int32_t people[6];      // plaintiff, accused, judge, assessors, torturer
  int32_t court_fee;
  int32_t torture_fee;
  int32_t instrument;     // 0..6
  int32_t severity;
  int32_t hand;           // 0 hard, 1 merciful
  int32_t judge_bias;
  int32_t confessed;
  float vitality_change;  // 0 or negative
};
#pragma pack(pop)
static_assert(sizeof(TrialState) == 74);
static_assert(offsetof(TrialState, ten) == 16);
static_assert(offsetof(TrialState, people) == 18);
static_assert(offsetof(TrialState, court_fee) == 42);
static_assert(offsetof(TrialState, confessed) == 66);
static_assert(offsetof(TrialState, vitality_change) == 70);

enum { TRIAL_PLAINTIFF = 0, TRIAL_ACCUSED = 1, TRIAL_JUDGE = 2, TRIAL_TORTURER = 5 };

struct TortureRow {
  int32_t instrument;
  int32_t second;
  float base;
  float spread;
};
// The row of an instrument 0..6, null outside.
const TortureRow* ai_GetTortureEntry(int instrument);

int ai_TrialVerdict(const TrialState* t);         // 1 guilty, 0 not guilty
int ai_TrialCoinFlip(const TrialState* t);        // 1 the plaintiff demands torture
int ai_TrialRandomChoice(const TrialState* t);    // instrument 0..6
int ai_TrialVoteByFavour(const TrialState* t);    // 1 merciful, 0 hard
int ai_TrialSeverity(const TrialState* t);        // 2..6
// Every machine runs it alike: it draws from the cutscene generator. Writes
// confessed and the vitality change; confessed.
int ai_TrialTortureResult(TrialState* t);
int ai_TrialJudgeDecides(const PlayerRecord* voter, const TrialState* t);  // 1 not guilty, 0 guilty
int ai_TrialPunishmentFromEvidence(const TrialState* t);                   // class 0..7
int ai_TrialChoosePunishment(const PlayerRecord* judge, const TrialState* t);  // 0..9
// The class of a charge weight (n = w rounded half up, minus 1).
int ai_PunishmentClass(float weight);

int32_t ai_CalcFineAmount(const PlayerRecord* a, const PlayerRecord* b);
int32_t ai_CalcSmallFineAmount(const PlayerRecord* a, const PlayerRecord* b);

int ai_AcceptInvitation(const PlayerRecord* host, const PlayerRecord* invitee);

struct PartyGuest {
  PlayerRecord* person;
  int32_t standing;
};
struct PartyRecord {
  PlayerRecord* host;
  PartyGuest guests[4];
  int32_t x, y;   // the settings 0..5
  int32_t cost;   // out
  uint8_t count;  // 1..4
};
// 0, or -1 to -6 for a bad record (then nothing changes).
int ai_RankPartyGuests(PartyRecord* party, int apply);

int ai_CalcCharmValue(const PlayerRecord* a, const PlayerRecord* b, int value);
// 1 when the victim hits back; the privilege it would use (13, 10 or 47).
int ai_ReactToBeating(const PlayerRecord* attacker, PlayerRecord* victim, int* privilege);
