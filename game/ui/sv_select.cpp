// The rubber-band selection of the player's workers (and of the own combat
// units in a fight): while the rectangle is open, every room character
// whose figure's middle lies inside it on the screen is selected.
#include <cstdint>
#include <cstring>

#include "ch.h"
#include "cmb.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "tt.h"

namespace {

// The middle of a figure's box on the screen and its depth between the
// near (0) and the far plane (1); false when it has no model here.
bool ProjectFigure(const PlayerRecord* p, float* sx, float* sy, float* depth) {
  ch_t* f = ch_FromHandle(p->Figur);
  if (!f || !d3_CurUniversePtr || f->Universe != d3_CurUniversePtr) return false;
  d3_Object* o = f->Mesh;
  if (!o || !o->Model || !o->DrawData) return false;
  d3_ModelSlot* slot = o->Model;
  if (!slot->Stock || slot->PointCount <= 0) return false;
  d3_UpdateObjectMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : d3_ActiveCamera, 1);
  if (!d3_GetTransformedBox(o, slot, o->DrawData->CameraMatrix)) return false;
  float c[3] = {0, 0, 0};
  for (int k = 0; k < 8; k++)
    for (int a = 0; a < 3; a++) c[a] += slot->Corners[k][a] / 8.0f;
  if (!(c[2] > 0)) return false;
  const float range = d3_View.Far - d3_View.Near;
  *depth = range > 0 ? (c[2] - d3_View.Near) / range : -1.0f;
  *sx = d3_View.Focal * c[0] / c[2] + d3_View.CentreX;
  *sy = d3_View.VFocal * c[1] / c[2] + d3_View.CentreY;
  return true;
}

// own: whether the player may select that character; mark: sets or clears
// its selection (the worker's flag, or the fighter's in a battle).
void Update(bool (*own)(PlayerRecord* me, PlayerRecord* p), void (*mark)(PlayerRecord* p, int on)) {
  sv_SelectionRectState& r = sv_SelectionRect;
  if (!r.active) return;
  int x = d2_PointerX, y = d2_PointerY;
  sv_ClampToView(&x, &y);
  r.x1 = x;
  r.y1 = y;
  const int l = r.x0 < r.x1 ? r.x0 : r.x1, rr = r.x0 < r.x1 ? r.x1 : r.x0;
  const int t = r.y0 < r.y1 ? r.y0 : r.y1, b = r.y0 < r.y1 ? r.y1 : r.y0;
  PlayerRecord* me = tt_CurrentPlayer ? gm_GetPlayerBySlot(tt_CurrentPlayer()) : nullptr;
  for (PlayerRecord* p : sv_CommandList) {
    if (!p) break;   // the list ends at its first empty slot
    if (!p->Alive || p->Slot >= 768) continue;
    mark(p, 0);
    if (!me || !own(me, p)) continue;
    float sx, sy, depth;
    if (!ProjectFigure(p, &sx, &sy, &depth) || depth < 0 || depth > 1) continue;
    if (sx >= l && sx <= rr && sy >= t && sy <= b) mark(p, 1);
  }
}

GebaeudeInst* Place() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }

}  // namespace

void sv_UpdateSelectionRect() {
  Update([](PlayerRecord* me, PlayerRecord* p) {
    return (gm_GetGebaeudeAccessFlags(me->Slot, Place(), lc_CurRaum, p) & 0x800) != 0;
  },
         [](PlayerRecord* p, int on) { sv_CharacterSelection[p->Slot] = static_cast<uint8_t>(on); });
}

// In a battle the room's characters are the fighters' own records; the
// rectangle chooses fighters, not workers.
void sv_UpdateCombatSelectionRect() {
  Update([](PlayerRecord*, PlayerRecord* p) { return cmb_IsOwnUnit(p) != 0; },
         [](PlayerRecord* p, int on) { cmb_MarkSelected(p, on); });
}

// ------------------------------------------------------------ what the frame keeps

// An interface object that shows its help on the info line keeps that text
// while it is under the pointer; everything else lets the frame clear it.
int sv_KeepInfoText() {
  const int o = d2_HoverObject;
  return o >= 0 && o < D2_MAX_OBJECTS && d2_Objects[o].in_use && (d2_Objects[o].options & D2_OPT_INFO_LINE) ? 1 : 0;
}

void sv_ForgetSelectedPerson() { sv_SelectedWorker = nullptr; }

void sv_CountQualifiedWorkers(Handlung* h) {
  if (!h) return;
  int32_t counts[2] = {0, 0};
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    const int32_t id = h->Participants[i];
    if (id == -1) continue;
    const PlayerRecord* p = gm_GetPlayerById(id);
    const GebaeudeInst* work = p ? gm_GetWorkplace(p) : nullptr;
    const GebaeudeProt* prot = work ? gm_GebProt(work->Prot) : nullptr;
    if (!prot) continue;
    if (p->ArbeiterKlasse == prot->ArbeiterKlasse[0]) ++counts[0];
    else if (p->ArbeiterKlasse == prot->ArbeiterKlasse[1]) ++counts[1];
  }
  memcpy(h->Param, counts, sizeof counts);
}
