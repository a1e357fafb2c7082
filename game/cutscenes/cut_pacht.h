// The lease auction's state and rules, for the type callbacks and tests.
#pragma once

#include <cstdint>

struct CutsceneEntry;
struct CutInfo;
struct GebaeudeInst;
struct sb_Bank;

enum { CUT_BIDDERS = 8 };

// The round argument of the auction's decision rounds.
struct cut_AuctionState {
  int32_t bids[CUT_BIDDERS];  // last bid, 0 before the first round, -1 missing or dropped out
  int32_t price;              // the lowest bid the next round takes
  int32_t ids[CUT_BIDDERS];   // the bidders, -1 empty
  int32_t building;           // the leasehold
  int32_t count;
  int32_t countdown;          // 10 at the first round, one less each round
  int32_t leader;             // slot of the highest bid so far, -1 none
  int32_t leading_bid;
  int32_t rounds;             // rounds played
};
extern cut_AuctionState cut_Auction;

// A multiple of 32 at or above v (0 for v <= 0).
int32_t cut_RoundUp32(int64_t v);
// A computer's bid at a price and countdown with its cash: 1 and the
// amount when it bids (draws the cutscene generator).
int cut_AuctionAiBid(int32_t price, int countdown, int32_t cash, int32_t* amount);
// Takes the round's records into the state: the number of valid bids; the
// first highest becomes the leader and the price. cash (per slot, may be
// null) caps what a bid may be.
int cut_AuctionCollect(cut_AuctionState* s, const CutInfo* infos, const int32_t* cash);
// The payment of a winning bid: all to the treasury, or nine tenths and one
// tenth to the town's treasurer (who pays himself nothing).
void cut_AuctionSplit(int32_t bid, bool has_treasurer, bool winner_is_treasurer, int32_t* to_treasury,
                      int32_t* to_treasurer);
void cut_AuctionInit(cut_AuctionState* s, const CutsceneEntry* e);
// The bidding rounds; the number played.
int cut_AuctionRounds(CutsceneEntry* e, cut_AuctionState* s, sb_Bank* bids, sb_Bank* comments, int form,
                      const char* word, int voice);
// Shows a building's room as the stage; 0 when it cannot.
int cut_ShowRoom(GebaeudeInst* g, int prot);
