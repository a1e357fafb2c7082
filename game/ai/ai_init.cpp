// Start-up of the computer players: the clock record, the method table and
// the weapon lists.
#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "amt.h"
#include "av.h"

int ai_Init() {
  ai_ResetClock();
  ai_SeedRandom(1);
  amt_InitAemter();
  av_ResetAvatars();
  if (!am_LoadMethods()) return 0;
  return 1;
}

// ------------------------------------------------------------ desire ranges

namespace {
// The gains a new person draws for its desires, per profession group 0..13:
// the same span as the computer personalities' gains (2.0..3.0, inertia
// 19.8..22.0), with the church leaning to righteousness and the thieves
// to meanness.
struct DesireRange {
  float min, max;
};
constexpr int kGroups = 14;
constexpr DesireRange kBase{2.0f, 3.0f}, kInertia{19.8f, 22.0f}, kHigh{2.6f, 3.0f}, kLow{2.0f, 2.3f};
constexpr int kChurch = 7, kThieves = 11;

DesireRange range_of(int group, int desire) {
  if (desire == AI_TRAEGHEIT) return kInertia;
  if (group == kChurch && desire == AI_RECHTSCHAFFENHEIT) return kHigh;
  if (group == kChurch && desire == AI_GEMEINHEIT) return kLow;
  if (group == kThieves && desire == AI_GEMEINHEIT) return kHigh;
  if (group == kThieves && desire == AI_RECHTSCHAFFENHEIT) return kLow;
  return kBase;
}
}  // namespace

int ai_GetDesireRange(int group, int desire, float* min, float* max) {
  if (min) *min = 0.0f;
  if (max) *max = 0.0f;
  if (group < 0 || group >= kGroups || desire < 0 || desire >= AI_DESIRES || !min || !max) return 0;
  const DesireRange r = range_of(group, desire);
  *min = r.min;
  *max = r.max;
  return 1;
}
