// The town simulation as the clock step calls it: the population update,
// the weighted count of the town's buildings and the age statistics of the
// population.
#pragma once

void sim_UpdatePopulation();
void sim_CountBuildings();
void sim_CountAgeBuckets();
