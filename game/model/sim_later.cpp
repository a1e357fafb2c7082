// The town simulation's clock-step passes come with the simulation; until
// then each reports that it is not built yet.
#include "sim.h"

#include "err.h"

// NOT BUILT YET
void sim_UpdatePopulation() { err_Message("sim_UpdatePopulation(): not built yet"); }
// NOT BUILT YET
void sim_CountBuildings() { err_Message("sim_CountBuildings(): not built yet"); }
// NOT BUILT YET
void sim_CountAgeBuckets() { err_Message("sim_CountAgeBuckets(): not built yet"); }
