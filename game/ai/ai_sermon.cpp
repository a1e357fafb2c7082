// A computer priest's sermon: against a fellow office holder he likes
// little, against a chosen victim when he is mean, or about nothing in
// particular. Only the machine that drives the church service decides, so
// the draws come from that machine's decision generator.
#include "ai_sermon.h"

#include <cstring>

#include "ai.h"
#include "am.h"
#include "amt.h"
#include "cm.h"
#include "gm.h"

namespace {

enum { SERMON_TOPIC1 = 28, SERMON_TOPIC2 = 29, SERMON_TARGET = 30, SERMON_READY = 34, kMeanConditions = 0xC00 };

// The office holder of the priest's group who is liked least, from a
// random seat on: the first whose sympathy lies below the limit.
const PlayerRecord* office_target(PlayerRecord* priest) {
  amt_OfficeType type{};
  OfficeSlot seat{};
  if (!priest->Amt || !amt_GetOfficeOf(priest, &type, &seat)) return nullptr;
  OfficeSlot seats[AMT_SEATS];
  const int n = amt_ListSlotsByGroup(amt_GetOfficeGroup(seat.type), AMT_SEATS, seats);
  if (n <= 0) return nullptr;
  const int start = ai_Random(n);
  for (int i = 0; i < n; ++i) {
    const OfficeSlot& s = seats[(start + i) % n];
    const PlayerRecord* holder = s.holder == -1 ? nullptr : gm_GetPlayerById(s.holder);
    if (!holder || holder == priest) continue;
    if (gm_Opinion[priest->Slot][holder->Slot] < ai_Random(30) + 40) return holder;
  }
  return nullptr;
}

int post(const ObjektInst* sermon, int32_t target, uint8_t t1, uint8_t t2) {
  const uint8_t ready = 1;
  if (!cm_BeginFieldPatch(const_cast<ObjektInst*>(sermon), sermon->ObjID)) return 0;
  if (cm_AddFieldSet(4, 1, SERMON_TARGET, &target) || cm_AddFieldSet(1, 1, SERMON_READY, &ready) ||
      cm_AddFieldSet(1, 1, SERMON_TOPIC1, &t1) || cm_AddFieldSet(1, 1, SERMON_TOPIC2, &t2))
    return 0;
  return cm_RequestSetFields() >= 0 ? 1 : 0;
}

}  // namespace

int ai_ChooseSermonTarget(PlayerRecord* priest, ObjektInst* sermon) {
  const int first = ai_Random(3);
  if (!priest || !sermon) return 0;
  const int desire = ai_MainDesire(priest);
  if (desire == AI_NO_DESIRE || priest->APLeft <= 1) return 0;
  const PlayerRecord* target = nullptr;
  if (desire == AI_AMT) {
    target = office_target(priest);
  } else if (desire == AI_GEMEINHEIT) {
    const uint32_t conditions = kMeanConditions;
    int16_t slots[1] = {-1};
    if (amt_FindTargets(priest, 1, &conditions, 0.0f, (float)(ai_Random(30) + 40), slots) > 0 && slots[0] >= 0)
      target = gm_GetPlayerBySlot(slots[0]);
  }
  if (target) {
    // Drawn one by one: the order of a call's arguments is each compiler's own.
    const uint8_t t2 = (uint8_t)ai_Random(8);
    const uint8_t t1 = (uint8_t)ai_Random(8);
    return post(sermon, target->PlayerID, t1, t2);
  }
  if (desire != AI_GELD && desire != AI_BERUF && first == 0) return 0;
  return post(sermon, -1, 255, 255);
}
