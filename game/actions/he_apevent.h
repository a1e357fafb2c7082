// Short-lived modifiers of one player's round (ApEvents: action points at
// the next round start, money at the round information screen, with the
// reason) and the table of round report lines that the round transition ages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_records.h"

enum { HE_APEVENTS = 256, HE_RUNDENBERICHT = 256, HE_APEVENT_TEXT = 64, HE_BERICHT_TEXT = 128 };

#pragma pack(push, 1)
struct ApEvent {
  int8_t rounds;        // rounds left, 2 at creation
  int32_t slot;         // player slot it applies to
  int32_t ap_delta;     // action points at the round start
  int32_t money_delta;  // paid (+) or taken (-) at the round information screen
  char text[HE_APEVENT_TEXT];
};
// One round report line; record is the HandlungId of the line's action
// (0 = free line: ids are handed out from 1 on in a running game, and the
// savegame reader maps its stored ids back the same way).
struct RundenBerichtEintrag {
  int32_t record;
  uint8_t rounds;
  int32_t has_amount;
  int32_t player_id;
  int32_t amount;
  GameTime time;
  char text[HE_BERICHT_TEXT];
  uint8_t pad[5];
};
#pragma pack(pop)
static_assert(sizeof(ApEvent) == 77);
static_assert(sizeof(RundenBerichtEintrag) == 164);
static_assert(offsetof(RundenBerichtEintrag, time) == 17);

extern ApEvent he_ApEvents[HE_APEVENTS];
extern RundenBerichtEintrag he_RundenBericht[HE_RUNDENBERICHT];

void he_ClearApEvents();
void he_ClearRundenBericht();
ApEvent* he_RegisterApEvent(int32_t slot, const char* text, int32_t ap_delta, int32_t money_delta);
void he_TickApEvents();
int32_t he_GetApDelta(int32_t slot);
int32_t he_GetApGeldDelta(int32_t slot);
void he_TickRundenBericht();
