// Until the town simulation and the markets are written, each entry reports
// that it is not built yet and fails.
#include "gm_sim_later.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
int sim_GetHouseCapacity(int, uint16_t*) { return not_built("sim_GetHouseCapacity"); }
// NOT BUILT YET
PlayerRecord* sim_GetWorker(int, int, int, GebaeudeInst*) {
  not_built("sim_GetWorker");
  return nullptr;
}
// NOT BUILT YET
int sim_AssignResidence(PlayerRecord*, GebaeudeInst*) { return not_built("sim_AssignResidence"); }
// NOT BUILT YET
int sim_AddCrime(GebaeudeInst*, int) { return not_built("sim_AddCrime"); }
// NOT BUILT YET
int sim_RemoveCrime(GebaeudeInst*, int) { return not_built("sim_RemoveCrime"); }
// NOT BUILT YET
int sim_SetState(const void*) { return not_built("sim_SetState"); }
// NOT BUILT YET
int sim_ApplyCatastropheCommand(const void*) { return not_built("sim_ApplyCatastropheCommand"); }
// NOT BUILT YET
int sim_SpawnFigureAtGebaeude(PlayerRecord*, GebaeudeInst*, int32_t) { return not_built("sim_SpawnFigureAtGebaeude"); }
// NOT BUILT YET
int gm_MarkProducedMarketGoods(int) { return not_built("gm_MarkProducedMarketGoods"); }
