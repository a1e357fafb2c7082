// ApEvents and round report lines: fixed tables that the round transition
// ages; nothing of them is sent.
#include "he_apevent.h"

#include <cstring>

#include "err.h"
#include "gs.h"
#include "he_session.h"
#include "io.h"

// Keeps two fixed tables: modifiers of a player's action points and money, and report lines. An
// event is registered in the first free entry, summed per player slot while it lives, and emptied
// by the tick that brings its rounds to zero. Report lines age the same way but are read one by
// one by index.
ApEvent he_ApEvents[HE_APEVENTS];
RundenBerichtEintrag he_RundenBericht[HE_RUNDENBERICHT];

namespace {
// An entry has no used flag: one registered with two zero deltas and no text still counts as free
// and is overwritten by the next registration.
bool is_free(const ApEvent& e) { return e.ap_delta == 0 && e.money_delta == 0 && e.text[0] == 0; }
}  // namespace

void he_ClearApEvents() { memset(he_ApEvents, 0, sizeof he_ApEvents); }
void he_ClearRundenBericht() { memset(he_RundenBericht, 0, sizeof he_RundenBericht); }

ApEvent* he_RegisterApEvent(int32_t slot, const char* text, int32_t ap_delta, int32_t money_delta) {
  for (ApEvent& e : he_ApEvents) {
    if (!is_free(e)) continue;
    // Survives one tick (2 to 1) and is emptied by the second (1 to 0).
    e.rounds = 2;
    e.slot = slot;
    e.ap_delta = ap_delta;
    e.money_delta = money_delta;
    memset(e.text, 0, sizeof e.text);
    // At most 63 characters are copied, so the zero from the memset ends a longer text.
    if (text) strncpy(e.text, text, sizeof e.text - 1);
    return &e;
  }
  err_Message("he_RegisterApEvent(): Too many ApEvents...");
  return nullptr;
}

void he_TickApEvents() {
  for (ApEvent& e : he_ApEvents) {
    // Free entries are counted down too; the floor keeps the int8_t from wrapping round to a
    // positive count.
    if (e.rounds > -128) --e.rounds;
    if (e.rounds <= 0) {
      e.ap_delta = e.money_delta = 0;
      e.text[0] = 0;
    }
  }
}

int32_t he_GetApDelta(int32_t slot) {
  int64_t sum = 0;
  for (const ApEvent& e : he_ApEvents)
    if (e.slot == slot && e.ap_delta) sum += e.ap_delta;
  // Summed in 64 bits and clamped, so large deltas saturate instead of changing sign.
  return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

int32_t he_GetApGeldDelta(int32_t slot) {
  int64_t sum = 0;
  for (const ApEvent& e : he_ApEvents)
    if (e.slot == slot && e.money_delta) sum += e.money_delta;
  return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

void he_TickRundenBericht() {
  for (RundenBerichtEintrag& l : he_RundenBericht) {
    if (l.rounds > 0) --l.rounds;
    // Only the record is cleared; the old text and amount stay behind, so test the record first.
    if (l.rounds == 0) l.record = 0;
  }
}

bool he_GetReportLine(int i, he_ReportLine* out) {
  if (i < 0 || i >= HE_RUNDENBERICHT || !out) return false;
  const RundenBerichtEintrag& l = he_RundenBericht[i];
  out->record = l.record;
  out->slot = l.player_id;
  out->has_amount = l.has_amount;
  out->amount = l.amount;
  memcpy(out->time, &l.time, sizeof out->time);
  // Points into the table, not a copy: the text changes when the line is reused.
  out->text = l.text;
  return true;
}

// ------------------------------------------------ as the round start uses them

int he_RegisterApEvent(int slot, int text, int ap_delta, int money_delta, const char* arg) {
  char reason[HE_APEVENT_TEXT] = "";
  io_TextToBuffer(reason, text, arg ? arg : "");
  return he_RegisterApEvent(slot, reason, ap_delta, money_delta) ? 1 : 0;
}

int he_AgeNewApEvents(int slot) {
  // Those the round start has just made count for this round only.
  for (ApEvent& e : he_ApEvents)
    if (!is_free(e) && e.slot == slot && e.rounds == 2) e.rounds = 1;
  return 1;
}

int he_GetApDelta(int slot, int* out) {
  if (!out) return 0;
  *out = he_GetApDelta(static_cast<int32_t>(slot));
  return 1;
}

int he_GetApGeldDelta(int slot, int* out) {
  if (!out) return 0;
  *out = he_GetApGeldDelta(static_cast<int32_t>(slot));
  return 1;
}
