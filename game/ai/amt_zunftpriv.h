// The Zunft masters' privileges (price manipulation, unrest in a workshop,
// the level-3 moves against a council member or an office group) and the
// Zunft goods' price survey, as the computer Zunft masters call them.
#pragma once

#include <cstdint>

struct PlayerRecord;

#pragma pack(push, 1)
struct ZunftLevel1Request {
  uint8_t mode;  // 3
  int32_t group;
  int32_t direction;
  int32_t first_good, second_good;
};
struct ZunftLevel2Request {
  uint8_t mode;  // 2
  int32_t building;
  int32_t money;
};
#pragma pack(pop)
struct ZunftLevel3Request {
  int32_t mode;    // 1 office 30, 4 offices 31..33
  int32_t target;  // a person's id or an office group 1..6
};
// 1 when the level may be used now; 0 not granted, -1 used this round, -2
// too few action points.
int amt_CheckZunftLevel1(PlayerRecord* p);
int amt_CheckZunftLevel2(PlayerRecord* p);
int amt_CheckZunftLevel3(PlayerRecord* p);
int amt_ExecZunftLevel1(PlayerRecord* p, ZunftLevel1Request* r);
int amt_ExecZunftLevel2(PlayerRecord* p, ZunftLevel2Request* r);
int amt_ExecZunftLevel3(PlayerRecord* p, ZunftLevel3Request* r);

// The market against base prices of a workshop prototype's Zunft goods.
struct ZunftPriceSurvey {
  int32_t key;
  int32_t count;
  int32_t goods[10];
  int32_t base[10];
  int32_t market[10];
  float ratio[10];
  float average;
  int32_t highest, lowest;
};
static_assert(sizeof(ZunftPriceSurvey) == 180);
// Fills the survey for the prototype in its key; 0 when it has no goods.
int am_CalcOrvekPrices(ZunftPriceSurvey* survey);
