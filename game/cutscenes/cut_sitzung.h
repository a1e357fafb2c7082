// The council session: in each chamber the motions to depose a holder are
// voted on, then the open offices with applicants are filled by election.
// Every machine that plays it stages the same votes; the master's machine
// alone posts the seat and opinion changes that result.
#pragma once

#include <cstddef>
#include <cstdint>

struct CutsceneEntry;
struct CutInfo;
struct PlayerRecord;

#pragma pack(push, 1)
// What one decision round of the session decides: a motion (kind 1) with
// ids {holder, mover}, or an election (kind 2) with up to four candidates
// (-1 an empty place).
struct SessionVote {
  int32_t kind;
  int32_t slot;
  int32_t type;
  int32_t ids[4];
};
// The session's decision fields of a CutInfo (from offset 148).
struct SessionDecision {
  int32_t vote;      // motion: 0 yes, 1 no, 2 abstain; election: the candidate's id; -1 none
  int32_t remark;    // 1 or 2: the spoken reason of a computer's motion vote, 0 none
  int32_t no_vote;   // 1: sits in the session but does not vote
};
#pragma pack(pop)
static_assert(sizeof(SessionVote) == 28);
static_assert(offsetof(SessionVote, ids) == 12);
static_assert(sizeof(SessionDecision) == 12);

// The time bar of a vote: a passive horizontal colour bar without knob.
enum { CUT_SESSION_BAR_FLAGS = 0x2 | 0x400 | 0x48 };
enum { CUT_SESSION_DEPOSE = 1, CUT_SESSION_ELECT = 2, CUT_SESSION_CHAMBERS = 6, CUT_SESSION_SEATS = 6 };

// The decision fields of a record.
SessionDecision cut_GetSessionDecision(const CutInfo* info);
void cut_SetSessionDecision(CutInfo* info, const SessionDecision& d);

// The office group of chamber i (0..5, in session order), 0 outside.
int cut_SessionChamberGroup(int i);

// A motion passes when the no votes are fewer than the yes votes.
int cut_SessionDeposes(int yes, int no);
// The winner's place among n candidates by their counts: the first with
// the highest count; on a tie a start place cut_rnd(n) is drawn and the
// first tied candidate from there on (wrapping) wins. *tie tells whether
// one was drawn. -1 for no candidate.
int cut_SessionWinner(const int* counts, int n, int* tie);

// The human's choices: a motion (0 yes, 1 no, 2 abstain) and an election
// (the chosen candidate's id, -1 when nothing can be chosen). Each shows
// its form with a time bar and gives the computer's choice when it runs out.
int cut_VoteDeposition(const PlayerRecord* voter, const PlayerRecord* holder, const PlayerRecord* mover);
int32_t cut_VoteElection(int slot, const PlayerRecord* voter, const int32_t candidates[4]);

// The tally rows of a motion: with start the window is emptied and the row
// labels written; otherwise one marker goes into the row of the vote.
void cut_VoteCounters(int window, int start, int vote);
// A marker above a candidate's card (its window); the card counts it.
void cut_CandidateMarker(int window, int* count);
// Portrait cards of the session in window 0 of a form, spread evenly
// across the screen width, their frame objects in frames; and one card in
// window n of a form (its frame, -1 none).
void cut_ShowSessionCards(int form, const PlayerRecord* const* people, int n, int* frames);
int cut_ShowSessionCard(int form, int n, const PlayerRecord* p);
// The tally of the motion markers (yes, no, abstain).
extern int cut_SessionTally[3];

// The trial: the decision of the record at a place in the round's phase,
// kept within the phase's choices (anything else is the phase's default);
// and the verdict of the three votes (1 not guilty each): 0 acquitted when
// two or more say not guilty, else 1 guilty.
struct TrialState;
int cut_ProzessDecision(const TrialState* t, int place);
int cut_ProzessVerdict(int judge, int assessor1, int assessor2);
