// Until the building sites are written, each reports that it is not built
// yet and fails.
#include "err.h"
#include "lc_sites_need_pop.h"

// NOT BUILT YET
int lc_GetBKName(int, char* out) {
  if (out) out[0] = 0;
  err_Message("lc_GetBKName(): not built yet");
  return 0;
}
// NOT BUILT YET
int lc_CollectBauplaetze(const char*, lc_SiteList*) {
  err_Message("lc_CollectBauplaetze(): not built yet");
  return 0;
}
// NOT BUILT YET
void lc_UpdateBauplaetze() { err_Message("lc_UpdateBauplaetze(): not built yet"); }
// NOT BUILT YET
void lc_GetGebaeudeGroesse(float rot[3], d3_Object*) {
  if (rot) rot[0] = rot[1] = rot[2] = 0;
  err_Message("lc_GetGebaeudeGroesse(): not built yet");
}
