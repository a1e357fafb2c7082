// A fighter's figure over the real figure module: on a shown stage the
// fighter stands at the entry dummy as his own figure, holding his weapon,
// walking at its pace and named after him; a machine that computes the
// battle hidden makes no figure.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "cmb_weapons.h"
#include "cut_exec.h"
#include "scene_fixture.h"
#include "sim.h"
#include "vfs.h"

namespace {

class CmbUnitsFigure : public SceneFigures {
 protected:
  void TearDown() override {
    cut_NoDisplay = 0;
    cut_SceneDepth = 0;
    cmb_ResetFigures();
    SceneFigures::TearDown();
  }
  // The person's figure model and the weapon's hand model as boxes, and the
  // tree mounted again so that it finds them.
  void WriteModels(int slot, int weapon) {
    hand = "ob_";
    for (const char* c = gm_ObjProt(weapon)->Name; *c; ++c) hand += static_cast<char>(toupper(*c));
    for (const std::string& model : {std::string(sim_GetAppearanceRow(slot)->model), hand})
      Write("objects/" + model + ".bgf", asw_BGF(BoxModel({"X"}, true)));
    vfs_Close(0);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  }
  std::string hand;
};

TEST_F(CmbUnitsFigure, AShownFighterStandsAtTheEntryWithHisWeaponAndItsPace) {
  PlayerRecord* p = Person(3, 7003);
  p->Alive = CMB_STATE_UP;
  p->VitMax = 100.0f;
  ASSERT_NE(gm_CreateObjekt(p->PlayerID, 344, 1), nullptr);
  WriteModels(3, 344);
  if (HasFatalFailure()) return;
  d3_Object* entry = SpawnObject(D3_KIND_DUMMY, "dummy_OFFENSE_ENTRY");
  ASSERT_NE(entry, nullptr);
  d3_LinkObject(entry);
  const float at[3] = {120.0f, 0.0f, -40.0f};
  d3_SetObjectPosition(entry, at);

  // Without a stage nobody stands anywhere.
  cut_NoDisplay = 0;
  CombatFigure* none = cmb_CreateFigure(p->PlayerID, "dummy_OFFENSE_ENTRY");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->figure, nullptr);
  cmb_ResetFigures();
  // The town universe stands in for a loaded stage.
  cut_SceneDepth = 1;
  CombatFigure* f = cmb_CreateFigure(p->PlayerID, "dummy_OFFENSE_ENTRY");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->figure, nullptr) << err_LastMessage();
  ch_t* fig = f->figure;
  EXPECT_EQ(f->rec.Figur, ch_Handle(fig)) << "the copy holds the figure";
  EXPECT_EQ(p->Figur, 0u) << "the person himself keeps none";
  EXPECT_STREQ(fig->Mesh->Name, "cmb_7003");
  EXPECT_NEAR(fig->Mesh->Position[0], 120.0f, 0.01f);
  EXPECT_NEAR(fig->Mesh->Position[2], -40.0f, 0.01f);
  EXPECT_EQ(fig->PathProfile, 4);
  EXPECT_NE(fig->Flags & CH_F_NOSTEPASIDE, 0) << "fighters do not step aside";
  // The long sword's speed of 4, times 2/7.
  EXPECT_FLOAT_EQ(fig->SpeedFactor, 4 * 2.0f / 7.0f);
  ASSERT_NE(fig->RightHand, nullptr);
  EXPECT_EQ(std::string(fig->RightHandName), hand);
  ch_Kill(fig);
  f->figure = nullptr;

  // Computed without display: the fighter takes part without a figure.
  cut_NoDisplay = 1;
  PlayerRecord* q = Person(4, 7004);
  q->Alive = CMB_STATE_UP;
  q->VitMax = 100.0f;
  CombatFigure* hidden = cmb_CreateFigure(q->PlayerID, "dummy_OFFENSE_ENTRY");
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->figure, nullptr);
  EXPECT_EQ(hidden->rec.Figur, 0u);
}

}  // namespace
