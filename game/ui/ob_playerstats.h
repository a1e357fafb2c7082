// The player statistics: the money, buildings and masters tabs about the
// current player, a building's detail page, and the masters' pay.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

enum { OB_STATS_TABS = 3, OB_BUILDING_ROWS = 128, OB_MASTER_ROWS = 64, OB_PAY_MIN = 1000, OB_PAY_MAX = 9000 };

// The tab shown last (0 money, 1 buildings, 2 masters).
extern int ob_StatsTab;

int ob_GeldInfo();
int ob_GebaeudeListe();
// -1 when the player has no building run by another master.
int ob_MeisterListe();
void ob_GebaeudeDetail(GebaeudeInst* g);

// A master row: the building, its pay field, the field's last value (coins)
// and the pay this panel posted last (credits).
struct ob_MasterRow {
  int32_t icon, text, pay_text, field;
  int32_t last;
  int32_t posted;
  GebaeudeInst* building;
};
extern ob_MasterRow ob_MasterRows[OB_MASTER_ROWS];
extern int ob_MasterRowCount;
// Posts the pay of every row whose field changed: the building's master
// pay and the master's pay, both as additions of the change against the
// pay posted last, in one command group. The number of rows posted.
int ob_ApplyMasterPay();
// Posts one row's new pay (coins, kept within 1000..9000); 1 when posted.
int ob_PostMasterPay(ob_MasterRow* row, int32_t coins);
// The detail page's lines of a building: text id and value, the condition
// always, the others when not 0. The number written (at most 12).
int ob_GebaeudeDetailLines(GebaeudeInst* g, const PlayerRecord* p, int* texts, int32_t* values);
