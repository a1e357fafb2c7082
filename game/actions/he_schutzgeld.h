// Whether protection money is paid for a building.
#pragma once

struct GebaeudeInst;

// 0 when a protection-money action runs for the building and is being paid
// (it keeps burglars, spies and raiders away), else 1 (also for none).
int he_CheckNoSchutzgeld(const GebaeudeInst* g);
