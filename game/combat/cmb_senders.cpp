// Which machine may send a battle's commands. The deciding machine alone
// sends what happens (81, 82, 85); an order (80) comes from the deciding
// machine's order run or from the machine that leads the fighter's side:
// a human's own machine, or for a computer side the machine of the human
// it fights, which plans for it. A defeat notice comes from the deciding
// machine or from the machine of the side that gives up.
//
// A command posted here carries its request slot on this machine and -1
// on every other, so "mine" tells this machine's commands from the
// others'. In a battle of two machines both judge every command alike.
#include "cm_queue.h"
#include "cmb_battle.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "gm.h"

namespace {

enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7 };

// Whether the command comes from the machine of a human master; false for
// a computer master, who has no machine of his own.
bool from_machine_of(const PlayerRecord* p, bool mine) {
  if (!p) return false;
  if (p->Kind == KIND_LOCAL_HUMAN) return mine;
  if (p->Kind == KIND_REMOTE_HUMAN) return !mine;
  return false;
}

// The machine that leads a side: the human's own, or the machine of the
// human on the other side for a computer side.
bool from_leader_of(const PlayerRecord* side, bool mine) {
  if (!side) return false;
  if (side->Kind == KIND_LOCAL_HUMAN || side->Kind == KIND_REMOTE_HUMAN) return from_machine_of(side, mine);
  const PlayerRecord* other = side == cmb_Attacker ? cmb_Defender : side == cmb_Defender ? cmb_Attacker : nullptr;
  return from_machine_of(other, mine);
}

// Whether this machine decides the battle. A blow sent in the last frames
// of a battle may arrive after the machine closed the cutscene: the master
// of the last battle still judges it.
bool deciding_here() {
  if (!cut_IsNetworkGame()) return true;
  const int32_t me = cut_LocalCharacter();
  const int32_t master = cut_Current ? cut_Current->master : cmb_MasterId;
  return me != -1 && master == me;
}

}  // namespace

int cmb_FromDecider(const cm_Command* cmd) { return (cmd && cmd->Slot != -1) == deciding_here() ? 1 : 0; }

int cmb_OrderSenderAllowed(const cm_Command* cmd, const uint8_t* slot44) {
  if (!cmd || !slot44) return 0;
  if (cmb_FromDecider(cmd)) return 1;
  const bool mine = cmd->Slot != -1;
  const int32_t id = gm_GetI32(slot44, 0);
  if (slot44[4] == CMB_ORDER_DEFEAT) return from_machine_of(gm_GetPlayerById(id), mine) ? 1 : 0;
  const CombatFigure* f = cmb_FigureById(id);
  return f && from_leader_of(f->side, mine) ? 1 : 0;
}
