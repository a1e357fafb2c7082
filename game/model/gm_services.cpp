// The default answers of the service table: the neighbouring modules.
#include "auf.h"
#include "ch_game.h"
#include "gm.h"
#include "gm_later.h"
#include "he.h"
#include "ob.h"

static void person_taken_over(int32_t player_id) {
  // Credits name their partners by id and other actions their owner; both
  // are brought up to date for the person whose record moves.
  he_OnKreditPartner(player_id);
  he_CheckOwnersOfPlayer(player_id);
}

static gm_Services defaults() {
  return {he_FirstOfType, he_NextOfType, ch_GetSceneObjectPos, ob_IsItemActive,
          auf_ResetAuftragZeit, person_taken_over, sim_FindAppearanceRow};
}

gm_Services gm_Svc = defaults();

void gm_ResetServices() { gm_Svc = defaults(); }
