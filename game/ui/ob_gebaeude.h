// The dialogs a building's options open, and the values they show.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

enum { OB_MAX_ROOMS = 32 };

void ob_GebaeudeVerkaufen(GebaeudeInst* building);
void ob_GebaeudeVerkaufZurueck(GebaeudeInst* building);
void ob_GebaeudeKaufangebot(GebaeudeInst* building);
void ob_GebaeudeRenovieren(GebaeudeInst* building);
void ob_RaumErweitern(GebaeudeInst* building);
void ob_GebaeudeUpgrade(GebaeudeInst* building);
void ob_BrandLoeschen(GebaeudeInst* building);

// k of the condition text pair (5069 + k, 5079 + k): in the full panel the
// integer part of 9.5 - condition / 10, in the reduced one 9 minus the
// integer part of condition / 10.
int ob_ConditionTextIndex(int condition, bool full_panel);
// What one point of renovation costs: half a percent of the building's
// value at full condition, at least 128 credits.
int32_t ob_RenovationPricePerPoint(GebaeudeInst* building);
// The points a renovation choice (0 a quarter, 1 a half, 2 the whole) mends.
int ob_RenovationPoints(int missing, int choice);
// Posts a paid renovation as one group: the price moved from the payer (or
// from the town's upgrade treasury, when given), the family's renovation
// total raised with a player's own money, and the renovation of the points.
// The renovation request's slot, -1 when nothing was posted.
int ob_RenovierenPosten(PlayerRecord* p, GebaeudeInst* building, int32_t price, int points, ObjektInst* treasury);
// The rooms a building's prototype can take (kinds 2 and 6 without the
// outer room), at most OB_MAX_ROOMS; their number.
int ob_RoomPrototypes(const GebaeudeInst* building, int out[OB_MAX_ROOMS]);
// The fill of a room under construction: the part of its action's time
// from the start to the next run that has passed at now, 0..1 (1 when the
// two times coincide).
struct GameTime;
float ob_RoomBuildFill(const GameTime& start, const GameTime& next, const GameTime& now);
// The upgrade's price: 0.3 of the next prototype's base value.
int32_t ob_UpgradePrice(int next_prot);

struct PlayerRecord;
// Collects a debt for the creditor (-1 nobody): the debtor's cash first,
// then goods of his stores at half their market price, the rest moved
// unchecked when no goods could be taken. The goods' worth is appended to
// the report (text 5379). The amount collected from cash and goods.
int32_t ob_SeizeGoodsForDebt(int32_t creditor, PlayerRecord* debtor, int32_t amount, char* report, int report_size);

// True, with a box saying so, when the action that a dialog would post (and
// pay for) has no handlers yet: nothing is posted or charged then.
bool ob_ActionNotBuilt(int type, const char* fn);
