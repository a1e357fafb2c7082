// The direct paths of the deposition and law privileges, the two a computer
// office holder uses at once: each checks the request, posts its commands
// and answers with result bits (16 done, 32 refused for lack of points or
// target, 96 a request that does not fit). A human player's path is a dialog
// that is not built yet.
#include <cstddef>

#include "amt.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "ob_priv.h"

namespace {
enum { KIND_HUMAN = 6, LAW_POINTS = 2, DONE = 16, REFUSED = 32, NOT_FITTING = 96 };
constexpr int k_flags = offsetof(PlayerRecord, Flags456);
// The office holder whose privilege is used: the blackmailed person in
// mode 4, else the user.
PlayerRecord* office_holder(PlayerRecord* p, const PrivRequest* r) {
  return r->mode == PRV_USE_VICTIM && r->victim ? r->victim : p;
}
}  // namespace

int ob_PrivAbsetzungBeantragen(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r) return NOT_FITTING;
  PlayerRecord* holder = office_holder(p, r);
  amt_OfficeType own;
  if (!amt_GetOfficeTypeInfo(holder->Amt, &own) || own.id == 0) return NOT_FITTING;
  if (p->Kind == KIND_HUMAN) {
    err_Message("ob_PrivAbsetzungBeantragen(): the player's dialog is not built yet");
    return REFUSED;
  }
  PlayerRecord* target = r->target == -1 ? nullptr : gm_GetPlayerById(r->target);
  if (!target || target->Slot == GM_NO_SLOT || !target->Alive) return REFUSED;
  if (target->Amt == 0 || amt_GetOfficeGroup(target->Amt) != own.group) return NOT_FITTING;
  cm_RequestGroupBegin("absetzen");
  amt_RequestResign(target, p);
  cm_RequestSetFieldBits(holder->PlayerID, k_flags, 4, static_cast<int32_t>(PRV_F_DEPOSITION_USED), 0);
  cm_RequestChangeOpinion(target->PlayerID, p->PlayerID, -40, GM_OPINION_REMEMBER);
  cm_RequestGroupEnd("absetzen");
  return DONE;
}

int ob_PrivGesetz(PlayerRecord* p, PrivRequest* r) {
  if (!p || !r || (r->law_number != 1 && r->law_number != 2)) return NOT_FITTING;
  if (p->Kind == KIND_HUMAN) {
    err_Message("ob_PrivGesetz(): the player's dialog is not built yet");
    return REFUSED;
  }
  if (p->APLeft < LAW_POINTS) return REFUSED;
  Gesetz law;
  if (!gs_GetGesetz(r->param1, &law)) return NOT_FITTING;
  if (r->param2 < law.min || r->param2 > law.max || r->param2 == law.value) return NOT_FITTING;
  if (gs_RequestSetGesetz(p, r->param1, r->param2) < 0) return REFUSED;
  cm_RequestAddActionPoints(p->PlayerID, -LAW_POINTS);
  const uint32_t used = r->law_number == 1 ? PRV_F_LAW1_USED : PRV_F_LAW2_USED;
  cm_RequestSetFieldBits(office_holder(p, r)->PlayerID, k_flags, 4, static_cast<int32_t>(used), 0);
  return 0;
}
