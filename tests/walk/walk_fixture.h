// A data tree with a walking figure model ("figur_T" with its walking and
// standing motions, the walk carrying the root forward), a supermap laid
// into the town universe, and the figures opened.
#pragma once

#include "ch.h"
#include "ch_walk.h"
#include "d3_asset_fixture.h"
#include "path_map.h"
#include "tb.h"

// Frames of an animated box whose root moves `step` forward (local +z) per
// frame.
inline asw_Anim StepAnim(int frames, float step) {
  asw_Model m = BoxModel({"X"}, true);
  asw_Anim a;
  for (int f = 0; f < frames; f++) {
    asw_AnimFrame fr;
    fr.time = f * 2;
    for (const asw_Vec& p : m.meshes[0].points) fr.points.push_back({p[0], p[1], p[2] + step * (float)f});
    fr.root_pos = {0, 0, step * (float)f};
    a.frames.push_back(fr);
  }
  return a;
}

class FigureWorld : public D3Assets {
 protected:
  TestMap town{32, 50.0f};
  void SetUp() override {
    D3Assets::SetUp();
    WriteFigure("figur_T");
    Mount();
    // Border ring as the supermap builder makes it.
    for (int i = 0; i < 32; i++) {
      town.Set(i, 0, 13);
      town.Set(i, 31, 13);
      town.Set(0, i, 13);
      town.Set(31, i, 13);
    }
    d3_Universes[0].Supermap = town.get();
    d3_Universes[0].SupermapSize = 32;
    ASSERT_EQ(ch_Open(), 1);
    tb_Ticks = 1000;
  }
  void TearDown() override {
    ch_Close();
    // The map belongs to the test, not to the universe.
    d3_Universes[0].Supermap = nullptr;
    D3Assets::TearDown();
  }
  void WriteFigure(const std::string& model) {
    const std::string set = model.substr(model.rfind('_') + 1);
    Write("objects/" + model + ".bgf", asw_BGF(BoxModel({"X"}, true)));
    const asw_Bytes walk = asw_BAF(StepAnim(16, 6.0f));
    const asw_Bytes stand = asw_BAF(StepAnim(8, 0.0f));
    Write("animations/character/" + set + "/bewegung/gehen_" + set + ".baf", walk);
    Write("animations/character/" + set + "/stehen/stehen_newnoise_" + set + ".baf", stand);
  }
  // One frame: the clock, the figures' motions, the figure update.
  void Frame(ch_t* f) {
    tb_Ticks = tb_Ticks + 1;
    if (f && f->Mesh) d3_AnimateObject(f->Mesh, tb_Ticks);
    ch_Update();
  }
  void CellOf(ch_t* f, int* c, int* r) { ASSERT_TRUE(d3sm_3D2SuperMap(town.get(), f->Mesh->Position, c, r, nullptr)); }
  void CellCentre(int c, int r, float out[3]) {
    d3sm_GetCellPosition(town.get(), c, r, out);
    out[0] += 25;  // the middle of the cell
    out[2] -= 25;
  }
};
