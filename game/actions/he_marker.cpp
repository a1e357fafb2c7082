// The one-day marker: the driving machine dates its one run a day ahead;
// that run ends it. The talent reckoning reads the markers as long as they
// exist, so nothing else is to do.
#include "he_marker.h"

#include "gm.h"
#include "he_pool.h"

void he_AllocMarker(Handlung* h) {
  if (h->Flags & HE_FLAG_REPLICA) return;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 24, 0, 0);
  he_SendState(h, 0);
}

void he_RunMarker(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  h->Next = gm_Now;
  he_SendState(h, -1);
}
