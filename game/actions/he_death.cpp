// The end of a life and the healing that puts it off: a stay with the doctor
// that heals step by step, a sudden death on the spot, and the full death in
// which the figure sinks to the ground and the estate passes on.
//
// The death states change on every machine, since each one shows its own
// figure sinking; a replica lets go after the figure lay down, and only the
// machine that drives the action releases the person and hands the estate
// on, by commands.
#include "he_death.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai_family.h"
#include "ch.h"
#include "ch_figure.h"
#include "cm.h"
#include "cut.h"
#include "cut_queue.h"
#include "err.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_later.h"
#include "he_msgbox.h"
#include "he_workplace.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"
#include "sv_control.h"

namespace {

enum {
  kHealPoints = 200, kStayMinutes = 400, kHealText = 5680, kHealIcon = 7, kCutDeath = 8, kCutDeathFlags = 160,
  kKillPlayer = 114,
};
const char kSink[] = "bewegung/zu_boden_sinken";

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool driving(const Handlung* h) { return he_Drives(h); }
bool human(const PlayerRecord* p) { return p->Kind == 6 || p->Kind == 7; }

uint32_t figure_of(const PlayerRecord* p) {
  char name[24];
  snprintf(name, sizeof name, "sp_%i", p->PlayerID);
  return ch_FigureByName(name);
}
bool runs_script(uint32_t fig) {
  const ch_t* c = fig ? ch_FromHandle(fig) : nullptr;
  return c && c->ScriptId != -1;
}
void unbind(const PlayerRecord* p) { sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr); }
// The workplace goes by a field patch from the driving machine.
void clear_workplace(const Handlung* h, PlayerRecord* p) {
  if (!driving(h) || !p->Arbeitsplatz) return;
  const gm_Handle none = 0;
  if (cm_BeginFieldPatch(p, p->PlayerID) &&
      !cm_AddFieldSet(4, 1, static_cast<int>(offsetof(PlayerRecord, Arbeitsplatz)), &none))
    cm_RequestSetFields();
}
void sink(uint32_t fig) {
  if (!fig) return;
  ch_StopActions(fig);
  ch_PlayAnimation(fig, kSink, 1);
}
void later(Handlung* h, int hours, int minutes) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, 0);
}
void after(Handlung* h, int hours, int minutes) { gm_AddTime(&h->Next, hours, minutes, 0); }

// The heir takes the estate; the person goes.
void pass_estate(Handlung* h, PlayerRecord* p, PlayerRecord* heir) {
  if (heir) {
    gm_ExecErbschaft(p, heir);
    if (p->Kind >= 5 && p->Kind <= 7 && heir->Stand < p->Stand) {
      const uint8_t title = p->Stand;
      if (cm_BeginFieldPatch(heir, heir->PlayerID) &&
          !cm_AddFieldSet(1, 1, static_cast<int>(offsetof(PlayerRecord, Stand)), &title))
        cm_RequestSetFields();
    }
  } else {
    PlayerRecord* town = gm_GetPlayerById(gm_StadtHerr);
    if (town) gm_ExecErbschaft(p, town);
    else err_Messagef("he_RunKillPlayer(): the town has no owner to take the estate of %i", p->PlayerID);
  }
  cm_RequestReleaseChr(p->PlayerID, gm_HasNoHumanRelatives(p) ? 1 : 0);
  he_Free(h);
}

int request_death_scene(const PlayerRecord* p) {
  return he_RequestFamilyScene(kCutDeath, kCutDeathFlags, &p->PlayerID, 1);
}

}  // namespace

// ------------------------------------------------------------------ healing
// Data: +0 patient, +4 healing points left, +8 end of the stay, +24 the
// object the patient uses; Target the place, Extra the last step.

void he_AllocHeilen(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 0));
  GebaeudeInst* place = gm_GetGebaeudeById(h->Target);
  if (p && place) {
    ObjektInst* at = i32(h, 24) != -1 ? gm_GetObjektById(i32(h, 24)) : nullptr;
    sv_ChangePlayerHE(place, at, p->Slot, h);
  }
  set_i32(h, 4, kHealPoints);
  GameTime end = gm_Now;
  gm_AddTime(&end, 0, kStayMinutes, 0);
  memcpy(h->Data + 8, &end, sizeof end);
  h->Start = h->Next = h->Extra = gm_Now;
}

void he_RunHeilen(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 0));
  if (h->State < 0) {
    if (p) unbind(p);
    he_Free(h);
    return;
  }
  if (!p) {
    he_Free(h);
    return;
  }
  if (h->State == 0) {
    const float g = 0.5f * static_cast<float>(gm_TimeDiffMinutes(&h->Extra, &gm_Now));
    const float r = 100.0f * sim_GetVitalityRatio(p);
    const int32_t left = i32(h, 4);
    if (left > 0 && r + g < 100.0f) {
      if (driving(h)) sim_ChangeVitality(p->Slot, static_cast<int32_t>(g));
      // The points stop at 0: the stay ends with them.
      const int32_t rest = static_cast<int32_t>(static_cast<float>(left) - g);
      set_i32(h, 4, rest > 0 ? rest : 0);
      later(h, 0, 10);
    } else {
      h->State = 1;
    }
    h->Extra = gm_Now;
    return;
  }
  if (h->State == 1) {
    GebaeudeInst* place = gm_GetGebaeudeById(h->Target);
    if (place) {
      sv_ChangePlayerHE(place, nullptr, p->Slot, nullptr);
      if (driving(h) && h->OwnerId != -1) {
        io_TextToBuffer(he_MsgBuffer, (int)kHealText, (const void*)place, (int)p->Slot);
        he_MessageBoxQuickjump(h->OwnerId, -1, he_MsgBuffer, 0, he_MessageIcon + kHealIcon, place->GebID, -1, nullptr,
                               "_NACHRICHTEN_HS_80");
      }
    }
  }
  he_Free(h);
}

// --------------------------------------------------------- business start
// Data: +0 the request slot of the new person, +8 the building, +16 the
// price paid to the former owner (0: no sale). The request and what follows
// come from the machine that drives it.

void he_AllocInitBetrieb(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 8));
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) {
    he_Free(h);
    return;
  }
  h->Next = gm_Now;
  if (!driving(h)) return;
  if (gm_GebTyp(g) == 2) {
    const int level = 1 + sim_DriverRandom(12);
    const int age = 22 + sim_DriverRandom(5);
    set_i32(h, 0, cm_RequestCreateChr(2, -1, -1, age, -1, gm_GetRankCode(level, 1), 0, 2));
    return;
  }
  int beruf = 0;
  for (uint8_t b : gp->Berufe)
    if (b) beruf = b;
  set_i32(h, 0, cm_RequestEmployChr(g->GebID, 1, gp->ArbeiterKlasse[1], beruf));
}

void he_RunInitBetrieb(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, 8));
  if (h->State < 0 || !g) {
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  if (!driving(h)) return;
  const int req = i32(h, 0);
  const int st = req < 0 ? CM_FAILED : cm_GetRequestState(req);
  if (st == CM_PENDING) return;
  PlayerRecord* fresh = st == CM_DONE ? gm_GetPlayerById(cm_GetRequestResult(req)) : nullptr;
  if (!fresh) {
    err_Messagef("he_RunInitBetrieb(): no new person for building %i", g->GebID);
    he_Free(h);
    return;
  }
  PlayerRecord* former = gm_GetPlayerBySlot(g->Owner);
  cm_RequestSetGebOwner(g->GebID, former ? former->PlayerID : fresh->PlayerID, fresh->PlayerID);
  cm_RequestMoveWare(fresh->PlayerID, -1, gm_CurrentTown, gm_ToTownCurrency(3000, gm_CurrentTown));
  const int32_t price = i32(h, 16);
  if (price) {
    if (former && human(former)) {
      io_TextToBuffer(he_MsgBuffer, 5122, (const void*)g, (int)fresh->Slot, price);
      he_MessageBoxQuickjump(former->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                             "_NACHRICHTEN_HS_30");
    }
    if (former) cm_RequestMoveWare(former->PlayerID, -1, gm_CurrentTown, price);
    cm_RequestSetGebOwner(g->GebID, fresh->PlayerID, fresh->PlayerID);
  }
  int32_t work = -1, room = -1;
  if (he_CheckWorkplace(fresh, &work, &room))
    cm_RequestChrGotoBuilding(fresh->PlayerID, work, room, nullptr, 0, "InitBetrieb");
  he_Free(h);
}

// ------------------------------------------------------------ sudden death

void he_AllocDiePlayer(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 0));
  if (!p) {
    err_Message("he_AllocDiePlayer: player not found!");
    he_Free(h);
    return;
  }
  // Every machine runs this alloc with the command: the mark is alike.
  p->Alive = 0;
  h->Next = gm_Now;
}

void he_RunDiePlayer(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 0));
  if (!p || h->State < 0 || h->State > 3) {
    he_Free(h);
    return;
  }
  const uint32_t fig = figure_of(p);
  switch (h->State) {
    case 0:
      if (fig) ch_StopScript(fig);
      unbind(p);
      h->State = 1;
      return;
    case 1:
      if (!runs_script(fig)) h->State = 2;
      return;
    case 2:
      p->Alive = 0;
      unbind(p);
      clear_workplace(h, p);
      sink(fig);
      later(h, 1, 0);
      h->State = 3;
      return;
    default:
      if (driving(h)) cm_RequestReleaseChr(p->PlayerID, 1);
      he_Free(h);
      return;
  }
}

// ------------------------------------------------------------------- death
// Data: +0 the dying person, +4 the death scene's id, +8 its request slot.

void he_AllocKillPlayer(Handlung* h) {
  const int32_t id = i32(h, 0);
  if (!gm_GetPlayerById(id)) {
    err_Message("he_AllocKillPlayer: player not found!");
    he_Free(h);
    return;
  }
  for (const Handlung& o : Handlungen) {
    if (&o != h && o.Typ == kKillPlayer && he_GetI32(o.Data, 0) == id) {
      he_Free(h);
      return;
    }
  }
  set_i32(h, 4, -1);
  set_i32(h, 8, -1);
  h->PendingRequest = -1;
  h->Next = h->Start;
}

void he_RunKillPlayer(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 0));
  if (!p || h->State < 0) {
    he_Free(h);
    return;
  }
  if (p->v520 != -1 && h->State != 6) {
    later(h, 0, 5);
    return;
  }
  const uint32_t fig = figure_of(p);
  switch (h->State) {
    case 0:
      if (fig) {
        ch_StopScript(fig);
        unbind(p);
        clear_workplace(h, p);
        h->State = 1;
      } else if (driving(h)) {
        h->State = 3;
      } else {
        he_Free(h);
      }
      return;
    case 1:
      if (!runs_script(fig)) h->State = 2;
      return;
    case 2:
      sink(fig);
      later(h, 0, 30);
      h->State = 3;
      if (!driving(h)) he_Free(h);
      return;
    case 3:
      if (human(p)) {
        set_i32(h, 8, request_death_scene(p));
        after(h, 0, 1);
        h->State = 6;
      } else {
        after(h, 0, 2);
        h->State = 4;
      }
      return;
    case 4: {
      PlayerRecord* heir = ai_ChooseFamilyHelper(p);
      if (heir) pass_estate(h, p, heir);
      else h->State = 5;
      return;
    }
    case 5: pass_estate(h, p, nullptr); return;
    case 6: {
      const int slot = i32(h, 8);
      const int st = slot < 0 ? CM_FAILED : cm_GetRequestState(slot);
      if (st == CM_PENDING) return;
      if (st == CM_DONE) {
        set_i32(h, 4, cm_GetRequestResult(slot));
        after(h, 2, 0);
        h->State = 7;
      } else {
        h->Next = gm_Now;
        h->State = 4;
      }
      return;
    }
    case 7:
      if (p->Alive) {
        he_Free(h);
        return;
      }
      if (cut_FindCutscene(i32(h, 4))) {
        after(h, 2, 0);
        return;
      }
      set_i32(h, 4, -1);
      set_i32(h, 8, -1);
      h->Next = gm_Now;
      h->State = 4;
      return;
    default: he_Free(h); return;
  }
}
