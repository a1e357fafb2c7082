// The lease of a town building: announced to every human player, and a day
// later auctioned among the persons who can pay the minimum bid. The
// driving machine runs it; the others follow its states.
#include "he_pacht.h"

#include <cstring>

#include "cm.h"
#include "cut.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"

namespace {

// kGebAt and kMinimumAt are byte offsets in the action's type data: the building's id and the
// minimum bid.
enum {
  kGebAt = 0, kMinimumAt = 4, kAnnounceText = 3617, kAuction = 10, kAuctionFlags = 34, kCutMinutes = 30,
};

bool driver(const Handlung* h) { return he_Drives(h); }
bool human(const PlayerRecord& p) { return p.Kind == 6 || p.Kind == 7; }
bool living(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && p.Alive != 0 && p.Kind != 15; }
void end(Handlung* h) { he_SendState(h, -1); }

// Next round's clock at the hour and minute.
void next_round_at(Handlung* h, int hour, int minute) {
  // Going a full day ahead and then replacing the time of day gives a time on the next day: from
  // 17:20 today, hour 9 means 09:00 tomorrow.
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 24, 0, 0);
  gm_SetTimeOfDay(&h->Next, hour, minute, 0);
}

}  // namespace

// Writes at most HE_PACHT_BIDDERS ids to out and leaves the places behind the returned count
// untouched.
int he_PachtBidders(int32_t minimum, int32_t out[HE_PACHT_BIDDERS]) {
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    if (n >= HE_PACHT_BIDDERS) break;
    if (living(p) && human(p) && p.Kerker == 0 && gm_GetPlayerCash(&p) >= minimum) out[n++] = p.PlayerID;
  }
  // The richest computer persons fill the places left, at equal cash the
  // earlier slot first.
  struct Rich {
    int32_t id, cash;
  } list[HE_PACHT_BIDDERS];
  // A short list kept sorted by falling cash. The strict comparison puts a newcomer behind those
  // with equal cash: into 900 and 500, a 700 goes to place 1 and another 500 to the end.
  int m = 0;
  for (PlayerRecord& p : gm_Players) {
    if (!living(p) || p.Kind < 3 || p.Kind > 5 || p.Kerker != 0) continue;
    const int32_t cash = gm_GetPlayerCash(&p);
    if (cash < minimum) continue;
    int at = m;
    while (at > 0 && list[at - 1].cash < cash) --at;
    if (at >= HE_PACHT_BIDDERS) continue;
    // When the list is full the shift starts at its last place, so the poorest entry drops out and
    // nothing is written past the array.
    const int last = m < HE_PACHT_BIDDERS ? m : HE_PACHT_BIDDERS - 1;
    for (int k = last; k > at; --k) list[k] = list[k - 1];
    list[at] = Rich{p.PlayerID, cash};
    if (m < HE_PACHT_BIDDERS) ++m;
  }
  for (int k = 0; k < m && n < HE_PACHT_BIDDERS; ++k) out[n++] = list[k].id;
  return n;
}

void he_AllocPacht(Handlung* h) {
  if (!driver(h)) return;
  next_round_at(h, 9, 0);
  he_SendState(h, 0);
}

void he_RunPacht(Handlung* h) {
  // Stands before the driver test so that the following machines free their copy too.
  if (h->State == -1 || h->State == -2) {
    he_Free(h);
    return;
  }
  if (!driver(h)) return;
  GebaeudeInst* g = gm_GetGebaeudeById(he_GetI32(h->Data, kGebAt));
  const int32_t minimum = he_GetI32(h->Data, kMinimumAt);
  if (!g) {
    end(h);
    return;
  }
  if (h->State == 0) {
    io_TextToBuffer(he_MsgBuffer, static_cast<int>(kAnnounceText), (const void*)g, minimum);
    for (const PlayerRecord& p : gm_Players)
      if (living(p) && human(p)) he_MessageBox(p.PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    // The auction round comes the next day at 13:30; the cutscene it requests starts kCutMinutes
    // later, at 14:00 if the round runs on time.
    next_round_at(h, 13, 30);
    he_SendState(h, 1);
    return;
  }
  if (h->State != 1) {
    end(h);
    return;
  }
  int32_t bidders[HE_PACHT_BIDDERS];
  const int n = he_PachtBidders(minimum, bidders);
  // With nobody able to pay, the action ends without an auction.
  if (n > 0) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = kAuction;
    const PlayerRecord* me = he_CurrentPlayer();
    e.master = me ? me->PlayerID : -1;
    e.target = -1;
    GameTime start = gm_Now;
    gm_AddTime(&start, 0, kCutMinutes, 0);
    memcpy(e.start, &start, sizeof e.start);
    e.flags = kAuctionFlags;
    e.count = static_cast<uint8_t>(n);
    // After the memset the free places hold 0, so they are set to -1, the mark for no person,
    // before the bidders are filled in.
    for (int32_t& p : e.participants) p = -1;
    for (int k = 0; k < n; ++k) e.participants[k] = bidders[k];
    const int32_t geb = g->GebID, zero = 0;
    memcpy(e.type_data + 0, &geb, 4);
    memcpy(e.type_data + 4, &minimum, 4);
    memcpy(e.type_data + 8, &zero, 4);
    cm_RequestAllocCutscene(&e);
  }
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 24, 0, 0);
  end(h);
}
