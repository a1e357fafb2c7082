// Courting: the candidates a suitor may court, the steps a courting needs,
// the partner check the courting action asks, and the player's courting
// dialog with its gift step.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct PrivRequest;

enum { OB_WERBUNG_CANDIDATES = 9, OB_WERBUNG_MIN_STEPS = 2, OB_WERBUNG_MAX_STEPS = 15 };

// The courting action's type data as the dialog reads and changes it.
enum {
  OB_WB_SUITOR = 0, OB_WB_COURTED = 4, OB_WB_DONE = 12, OB_WB_NEEDED = 13, OB_WB_GIFT_PENDING = 14,
  OB_WB_ANSWERED = 15, OB_WB_GIFT_KIND = 16, OB_WB_GIFT_PRICE = 20,
};

// What the step count is made of: the suitor's wealth, the largest of the
// target's wealth and half of each parent's (W), the target's sympathy for
// the suitor (0..100), the target's age, its five talents and whether the
// suitor holds the privilege that halves the count.
struct ob_WerbungTerms {
  int32_t suitor_wealth, W;
  float sympathy, age;
  uint8_t talents[5];
  int privilege;
};
float ob_WerbungWealthTerm(int32_t suitor_wealth, int32_t W);
float ob_WerbungSympathyTerm(float sympathy);
float ob_WerbungAgeTerm(float age);
// The sum before the limits (halved with the privilege).
float ob_WerbungSum(const ob_WerbungTerms* t);
// The sum cut into 2..15.
int ob_WerbungSteps(float sum);

// Steps a courting of the target by the suitor needs, 2..15; 0 when one of
// them is missing.
int ob_WerbungChance(int32_t suitor_id, int32_t target_id);
// 1 when the two may court; 0 when their office levels lie 5 or more apart;
// -1024 a missing, -1025 a dead, -1026 b dead, -1027 b promised to another,
// -1028 a promised to another.
int ob_CheckWerbungPartners(int32_t a, int32_t b);
// Up to 9 candidate ids for the suitor; their number.
int ob_WerbungKandidaten(PlayerRecord* suitor, int32_t* list);
// The steps a gift of that kind gains with a partner of that title level.
int ob_WerbungGiftSteps(int gift_kind, int title_level);

// The privilege's handler: 2 on the player's path, 16 (posted) or 32
// (refused) on the direct path.
int ob_PrivWerbung(PlayerRecord* user, PrivRequest* request);
// The candidates panel: 146 when a courting was started, 2 otherwise.
int ob_WerbungListe(PlayerRecord* user);
// The confirmation: 1 when the courting was posted.
int ob_WerbungStart(PlayerRecord* user, PlayerRecord* candidate);
