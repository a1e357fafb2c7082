// The master's certificate of a workshop.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

enum { OB_MB_CLOSED = 0, OB_MB_MASTER = 1, OB_MB_OWN = 2, OB_MB_HIRE = 3 };

// Which page the viewer sees: closed for buildings that take no master,
// the master page while one works there, the own-master page when the
// viewer's profession fits the building, else the hiring page.
int ob_MeisterbriefPage(const GebaeudeInst* g, const PlayerRecord* viewer);
// The pay field's range in the town's coins: 1000..9000.
int32_t ob_MeisterPayClamp(int32_t coins);
// Fills the master page: the four switches (the last three not for
// buildings of type 5) and the pay field.
void ob_MeisterOptionen(int form, const PlayerRecord* master, uint32_t bits, int32_t pay, int type, int* switches,
                        int* pay_field);
void ob_Meisterbrief(GebaeudeInst* g);
