// The money messenger. The action exists on every machine; the driving
// machine alone tells the owner and puts the coins into the building, so
// that the money arrives once.
#include "he_messenger.h"

#include "cm.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "lc_stadt.h"

namespace {
enum { kBuilding = 0, kTown = 4, kAmount = 8 };
}

void he_AllocGeldbote(Handlung* h) {
  if (!gm_GetGebaeudeById(he_GetI32(h->Data, kBuilding))) {
    he_Free(h);
    return;
  }
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 24, 0, 0);
  h->Next.minute = 0;
  h->State = 0;
}

void he_RunGeldbote(Handlung* h) {
  if (h->State != 0 || !he_Drives(h)) {
    // A replica ends with the driver's state; it never pays itself.
    if (h->State != 0) he_Free(h);
    return;
  }
  const GebaeudeInst* g = gm_GetGebaeudeById(he_GetI32(h->Data, kBuilding));
  const int town = h->Data[kTown];
  const int32_t amount = he_GetI32(h->Data, kAmount);
  // A town index or an amount from a peer or a savegame that cannot be
  // is not paid.
  if (g && town < LC_TOWNS && init_StadtRecords[town].Name[0] && amount > 0) {
    const PlayerRecord* owner = gm_GetPlayerById(h->OwnerId);
    if (owner) {
      io_TextToBuffer(he_MsgBuffer, static_cast<int>(HE_TXT_MESSENGER), init_StadtRecords[town].Name, amount);
      he_MessageBox(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
    }
    cm_RequestSellObjekt(g->GebID, -1, gm_GetTownCoin(town), amount, gm_CurrentTown, 0);
  }
  he_SendState(h, -1);
}
