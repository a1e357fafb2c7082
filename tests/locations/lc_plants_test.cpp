// Tree plots: where a plant may stand, how a plot grows and which model it
// shows at each stage, harvesting and autumn, the full map, and the plots
// the planting command sets.
#include <string>
#include <vector>

#include "d3fl.h"
#include "lc_fixture.h"
#include "lc_plants.h"
#include "lc_scene.h"
#include "lc_session.h"

namespace {

enum { TANNE = 439, BUCHE = 440, EICHE = 441 };

class Plots : public LocationTest {
 protected:
  PlantRecord map[GM_PLANT_RECORDS];
  std::vector<uint8_t> heights;
  void SetUp() override {
    LocationTest::SetUp();
    for (PlantRecord& p : map) {
      memset(&p, 0, sizeof p);
      p.stage = PFL_EMPTY;
    }
    pfl_NextPlotId = 100;
  }
  // A flat 16 x 16 floor in the current universe (it goes with the universe).
  d3_Floor* Floor(uint8_t height = 64) {
    heights.assign(16 * 16, height);
    std::vector<uint8_t> tex(16 * 16, 0);
    d3_FloorDesc d = {};
    snprintf(d.Name, sizeof d.Name, "plots");
    d.HeightData = heights.data();
    d.TextureData = tex.data();
    d.MapSize = 16;
    d.Spacing = 2.0f;
    d.HeightScale = 0.5f;
    d3_Floor* f = d3fl_Load(&d);
    d3_CurFloor = f;
    return f;
  }
};

TEST_F(Plots, APlantKeepsItsSquareFreeOfOthers) {
  ASSERT_NE(pfl_SetPlot(map, 10, 10, TANNE, 0), nullptr);
  EXPECT_EQ(pfl_CanPlant(map, 10, 10, 1), 0) << "the plot itself";
  EXPECT_EQ(pfl_CanPlant(map, 11, 11, 1), 0) << "inside the fir's 3 x 3";
  EXPECT_EQ(pfl_CanPlant(map, 12, 10, 1), 1) << "just outside it";
  EXPECT_EQ(pfl_CanPlant(map, 13, 10, 5), 0) << "a beech at 13 reaches tile 11";
  EXPECT_EQ(pfl_CanPlant(map, 14, 10, 5), 1);
  EXPECT_EQ(pfl_FindPlotCovering(map, 9, 11), pfl_FindPlotAt(map, 10, 10));
  EXPECT_EQ(pfl_FindPlotCovering(map, 12, 10), nullptr);
  EXPECT_EQ(pfl_CanPlant(nullptr, 1, 1, 1), 0);
}

TEST_F(Plots, NewPlotsTakeRunningIdsAndAFullMapTakesNoMore) {
  for (int i = 0; i < GM_PLANT_RECORDS; ++i) {
    PlantRecord* p = pfl_SetPlot(map, i % 16, 2 * (i / 16), TANNE, 0);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->id, 100 + i);
    EXPECT_EQ(p->stage, 1);
    EXPECT_EQ(p->size, 3);
    EXPECT_EQ(p->v16, -1);
  }
  EXPECT_EQ(pfl_SetPlot(map, 20, 20, BUCHE, 0), nullptr) << "no empty plot left";
  EXPECT_EQ(pfl_CanPlant(map, 20, 20, 1), 0);
  EXPECT_EQ(pfl_NextPlotId, 164);
  // Setting an occupied place again keeps its plot and id.
  PlantRecord* again = pfl_SetPlot(map, 3, 0, BUCHE, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->id, 103);
  EXPECT_EQ(again->size, 5);
  EXPECT_EQ(pfl_FindPlotById(map, 103), again);
  EXPECT_EQ(pfl_FindPlotById(map, 999), nullptr);
}

// The model of each stage, read from the file name the loader asks for:
// without the files every load reports the name it looked for.
TEST_F(Plots, GrowthStepsThroughTheModelsOfEachType) {
  Mount();
  struct Case {
    int type;
    std::vector<int> models;   // after planting and after each growth step
    int last_stage;
  } cases[] = {
      {EICHE, {1, 1, 1, 2, 2, 3, 3, 4, 4}, 8},
      {TANNE, {1, 2, 3, 4, 4, 4}, 4},
  };
  for (const Case& c : cases) {
    PlantRecord* p = pfl_SetPlot(map, 4, 4, c.type, 0);
    ASSERT_NE(p, nullptr);
    const char* name = pfl_FindPlantType(c.type)->name;
    for (size_t step = 0; step < c.models.size(); ++step) {
      err_Message("");
      if (step == 0) {
        pfl_ShowPlots(map);
      } else {
        pfl_GrowPlots(map);
      }
      char want[96];
      snprintf(want, sizeof want, "'vegetation/*pfl_%s_0%i.ogr'", name, c.models[step]);
      EXPECT_NE(strstr(err_LastMessage(), want), nullptr) << name << " step " << step << ": " << err_LastMessage();
      EXPECT_NE(strstr(err_LastMessage(), "init_SetPflanzenMap(): Could not load"), nullptr);
      EXPECT_EQ(p->scene, 0u) << "no model is kept";
    }
    EXPECT_EQ(p->stage, c.last_stage);
    pfl_SetPlot(map, 4, 4, 0, 0);
  }
  // A plot whose type is unknown keeps its stage.
  PlantRecord* odd = pfl_SetPlot(map, 8, 8, 123, 0);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->size, 0);
  pfl_GrowPlots(map);
  EXPECT_EQ(odd->stage, 1);
}

TEST_F(Plots, ModelsStandOnTheFloorAndGoWithTheHarvest) {
  CopyDemo({"vegetation", "objects", "textures"});
  Mount();
  d3_Floor* f = Floor(70);
  ASSERT_NE(f, nullptr);
  PlantRecord* oak = pfl_SetPlot(map, 5, 6, EICHE, 0);
  ASSERT_NE(oak, nullptr);
  pfl_ShowPlots(map);
  d3_Object* model = init_SceneObject(oak->scene);
  ASSERT_NE(model, nullptr) << err_LastMessage();
  char name[64];
  snprintf(name, sizeof name, "pfl_EICHE_ID%i", oak->id);
  EXPECT_STREQ(model->Name, name);
  EXPECT_NE(model->PickMask, 0u) << "clickable for the harvest";
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(model->Position[k], f->Origin[k] + 5 * f->ColumnStep[k] + 6 * f->RowStep[k] + 70 * f->HeightStep[k],
                1e-3f);
  EXPECT_EQ(pfl_FindPlotByObject(map, model), oak);
  pfl_HidePlots(map);
  EXPECT_EQ(model->Kind, D3_KIND_HIDDEN);
  pfl_ShowPlots(map);
  EXPECT_NE(model->Kind, D3_KIND_HIDDEN);

  // Growing loads the next model in place of the old one.
  pfl_GrowPlots(map);
  pfl_GrowPlots(map);
  pfl_GrowPlots(map);
  EXPECT_EQ(oak->stage, 4);
  d3_Object* grown = init_SceneObject(oak->scene);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name), grown) << "one model per plot";

  // Autumn swaps the model for its autumn variant and keeps the stage.
  ASSERT_EQ(pfl_SetPlot(map, 5, 6, EICHE, 1), oak);
  EXPECT_EQ(oak->stage, 4);
  ASSERT_NE(init_SceneObject(oak->scene), nullptr);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name), init_SceneObject(oak->scene));

  // The harvest empties the plot and takes its model away.
  ASSERT_EQ(pfl_SetPlot(map, 5, 6, 0, 0), oak);
  EXPECT_EQ(oak->stage, PFL_EMPTY);
  EXPECT_EQ(oak->scene, 0u);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name), nullptr);
  EXPECT_EQ(pfl_FindPlotAt(map, 5, 6), nullptr);
  EXPECT_EQ(pfl_CanPlant(map, 5, 6, 5), 1);
}

TEST_F(Plots, ThePlantingCommandsPlotsStayOnTheFloor) {
  Mount();
  GebaeudeInst* forst = gm_CreateGebaeude(30, GM_NO_SLOT);
  ASSERT_NE(forst, nullptr);
  PlantRecord* pm = gm_GetPlantMap(forst);
  ASSERT_NE(pm, nullptr);
  for (int k = 0; k < GM_PLANT_RECORDS; ++k) pm[k].stage = PFL_EMPTY;
  EXPECT_EQ(pfl_SetPlot(forst, 256, 3, TANNE, 0), nullptr) << "off any floor";
  EXPECT_EQ(pfl_SetPlot(forst, -1, 3, TANNE, 0), nullptr);
  PlantRecord* p = pfl_SetPlot(forst, 7, 3, TANNE, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pfl_GetPlot(forst, 7, 3), p);
  EXPECT_EQ(pfl_PlotFree(forst, 8, 3, 1), 0);
  EXPECT_EQ(pfl_PlotFree(forst, 9, 3, 1), 1);
  // The round's growth of a forestry whose interior is not loaded moves the
  // stages on without models.
  EXPECT_EQ(pfl_GrowAllGardens(), 1);
  EXPECT_EQ(p->stage, 2);
  EXPECT_EQ(p->scene, 0u);
  // A harvester marking the tree keeps it as it grew.
  EXPECT_EQ(pfl_SetPlot(forst, 7, 3, TANNE, 1), p);
  EXPECT_EQ(p->stage, 2);
  EXPECT_EQ(pfl_SetPlantCounter(5000), 1);
  EXPECT_EQ(pfl_SetPlot(forst, 12, 3, TANNE, 0)->id, 5000);
}

}  // namespace
