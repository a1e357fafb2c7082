// The lover. The driving machine keeps the affair: it marks the lover, moves
// the opinions and counts the days; the other machines' copies only follow
// its states.
#include "he_lover.h"

#include <cstddef>

#include "cm.h"
#include "gm.h"
#include "he_apevent.h"
#include "he_pool.h"
#include "io.h"

namespace {

// Byte offsets of int32 values in the action's type data. kPerson is the one who keeps the lover
// and pays for the affair.
enum { kPerson = 0, kLover = 4, kDays = 8, kApCost = 12, kUnused = 16 };
constexpr int kFlagsOffset = offsetof(PlayerRecord, Flags456);

bool driver(const Handlung* h) { return he_Drives(h); }
void later(Handlung* h, int hours, int minutes) { gm_AddTime(&h->Next, hours, minutes, 0); }
// Only sends the state; the action is freed when a later run finds -1, so callers must return
// right after.
void end(Handlung* h) { he_SendState(h, -1); }
// The last two arguments are the bits to set and the bits to clear; other flags in the field stay
// untouched.
void clear_bit(const PlayerRecord* lover) {
  if (lover) cm_RequestSetFieldBits(lover->PlayerID, kFlagsOffset, 4, 0, static_cast<int32_t>(HE_LOVER_BIT));
}

}  // namespace

// Five per day, plus 10 for an ordinary end or 40 for a disappearance: 12 days cost 70 or 100.
// Sums are made in 64 bits and capped, so callers can negate the result without overflow.
int32_t he_LoverEndCost(int32_t days, bool disappeared) {
  if (days < 0) days = 0;
  const int64_t cost = 5 * static_cast<int64_t>(days) + (disappeared ? 40 : 10);
  return static_cast<int32_t>(cost > INT32_MAX ? INT32_MAX : cost);
}

void he_AllocGeliebte(Handlung* h) {
  if (!driver(h)) return;
  h->Next = gm_Now;
  later(h, 0, 1);
  const PlayerRecord* lover = gm_GetPlayerById(he_GetI32(h->Data, kLover));
  const PlayerRecord* person = gm_GetPlayerById(he_GetI32(h->Data, kPerson));
  // Somebody's lover already is nobody else's.
  if (!lover || !person || lover == person || (lover->Flags456 & HE_LOVER_BIT)) {
    end(h);
    return;
  }
  cm_RequestGroupBegin("Alloc_Geliebte");
  cm_RequestSetFieldBits(lover->PlayerID, kFlagsOffset, 4, static_cast<int32_t>(HE_LOVER_BIT), 0);
  const int slot = cm_RequestChangeOpinion(person->PlayerID, lover->PlayerID, 50, 1);
  cm_RequestGroupEnd("Alloc_Geliebte AI");
  he_SetI32(h->Data, kDays, 0);
  he_SetI32(h->Data, kApCost, 1);
  he_SetI32(h->Data, kUnused, -1);
  h->State = 2;
  he_SendState(h, 2);
  // State 2 waits for this opinion request before the affair begins.
  h->PendingRequest = slot;
}

// State 2 waits for the opening request, 0 counts a day, 1 ends the affair, 3 resumes it at once.
// State -1 frees every copy; -2 settles the affair on the driving machine first.
void he_RunGeliebte(Handlung* h) {
  const PlayerRecord* lover = gm_GetPlayerById(he_GetI32(h->Data, kLover));
  const PlayerRecord* person = gm_GetPlayerById(he_GetI32(h->Data, kPerson));
  if (h->State == -1) {
    he_Free(h);
    return;
  }
  if (h->State == -2) {
    // The affair ends with its owner.
    if (driver(h) && lover) {
      clear_bit(lover);
      if (person)
        cm_RequestChangeOpinion(person->PlayerID, lover->PlayerID, -he_LoverEndCost(he_GetI32(h->Data, kDays), true), 1);
    }
    he_Free(h);
    return;
  }
  if (!driver(h)) return;
  if (!lover) {
    later(h, 0, 2);
    end(h);
    return;
  }
  if (h->State == 2) {
    if (h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
    // No request at all counts as success; a finished one that is not CM_DONE ends the affair.
    const bool failed = h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) != CM_DONE;
    h->PendingRequest = -1;
    later(h, 0, 2);
    if (failed) end(h);
    else he_SendState(h, 0);
    return;
  }
  // With the person gone or dead the lover becomes free again, and no opinion is changed.
  if (!person || !person->Alive) {
    clear_bit(lover);
    later(h, 0, 2);
    end(h);
    return;
  }
  switch (h->State) {
    case 0: {
      char text[HE_APEVENT_TEXT];
      io_TextToBuffer(text, static_cast<int>(lover->Sex == 1 ? HE_TXT_LOVER_FEMALE : HE_TXT_LOVER_MALE),
                      static_cast<int>(lover->Slot));
      he_RegisterApEvent(person->Slot, text, -he_GetI32(h->Data, kApCost), 0);
      he_SetI32(h->Data, kDays, he_GetI32(h->Data, kDays) + 1);
      // The day is added to the old Next, not to the present time, so the daily rhythm does not
      // drift.
      later(h, 24, 0);
      he_SendState(h, 0);
      return;
    }
    case 1:
      clear_bit(lover);
      cm_RequestChangeOpinion(person->PlayerID, lover->PlayerID, -he_LoverEndCost(he_GetI32(h->Data, kDays), false), 1);
      later(h, 0, 2);
      end(h);
      return;
    case 3:
      h->Next = gm_Now;
      he_SendState(h, 0);
      return;
    default:
      end(h);
      return;
  }
}
