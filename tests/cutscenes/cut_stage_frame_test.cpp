// The developers' test stage loaded as a cutscene loads its stage and drawn
// on the headless device: the floor, its light and the two figures, seen
// through the stage's camera, compared with its golden image; closing the
// stage empties its universe and frees its walk map again; the stage's own sky
// comes and goes, and a pot's burst sinks the floor; a council chamber's
// fly-in brings the camera down to its own place; the ceremonies' scripts
// place their figures and take them off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ch.h"

#include "cmb_weapons.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "d3fl.h"
#include "d3sky.h"
#include "d3sm.h"
#include "ecmd.h"
#include "err.h"
#include "d3t.h"
#include "d2_ui.h"
#include "d8x.h"
#include "evt.h"
#include "tb.h"

namespace {

std::string GoldenPath(const char* name) { return std::string(CUT_GOLDEN_DIR) + "/" + name; }

class StageFrame : public D3DemoTreeTest {
 protected:
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    MountDemoTree("cutstage", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    cut_NoDisplay = 0;
  }
  void TearDown() override {
    d2_FreeAllFades();
    d3_SelectUniverse(0);
    UnmountDemoTree();
    D3RenderTest::TearDown();
  }
};

TEST_F(StageFrame, TheTestStageShowsItsFloorAndTwoFiguresAndMatchesGolden) {
  const int free_universe = d3_CountUniverses();
  ASSERT_EQ(cut_LoadScene("cutscene_jotu.ed3"), 1);
  EXPECT_EQ(cut_SceneDepth, 1);
  EXPECT_EQ(d3_CurUniverse, free_universe) << "the stage takes the first free universe";
  EXPECT_EQ(evt_CurLocation, -2);
  EXPECT_NE(d3_CurFloor, nullptr);
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "figur_links"), nullptr);
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "figur_rechts"), nullptr);

  // The frame lights the scene with its ambient colour, as the game's does.
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  EXPECT_GT(d3_GetPolysDrawn(), 20);
  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("CUT_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("test_stage.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("test_stage.png").c_str(), &golden), 1)
      << "missing golden; run with CUT_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);

  // The stage's own sky: one still layer fading in over the sky the
  // parameters describe, and gone again with cut_RestoreSky.
  cut_SetSky("BLACK");
  d3_Sky* sky = static_cast<d3_Sky*>(d3_CurSky);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(d3_CurUniversePtr->Sky, sky);
  EXPECT_FLOAT_EQ(sky->Horizon, -2.25f);
  ASSERT_NE(sky->Layers, nullptr) << err_LastMessage();
  EXPECT_EQ(sky->Layers->Next, nullptr);
  EXPECT_FLOAT_EQ(sky->Layers->Speed, 0.0f);
  EXPECT_EQ(sky->Layers->AlphaTo, 255);
  EXPECT_FLOAT_EQ(sky->Layers->UScale, 3.0f);
  cut_RestoreSky();
  EXPECT_EQ(d3_CurSky, nullptr);
  EXPECT_EQ(d3_CurUniversePtr->Sky, nullptr);

  // A pot's burst sinks the floor point it lands on by 5; ground at 0 stays.
  d3_Floor* floor = static_cast<d3_Floor*>(d3_CurFloor);
  const int column = floor->Size / 2, row = floor->Size / 2;
  const float at[3] = {floor->Origin[0] + column * floor->ColumnStep[0], 0.0f,
                       floor->Origin[2] + row * floor->RowStep[2]};
  uint8_t& height = floor->Heights[row * floor->Size + column];
  height = 12;
  EXPECT_EQ(cmb_PotCrater(at), 1);
  EXPECT_EQ(height, 7);
  height = 3;
  EXPECT_EQ(cmb_PotCrater(at), 1);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(cmb_PotCrater(at), 0);
  EXPECT_EQ(height, 0);

  // The stage's walk map goes with it (the leak check sees it freed).
  d3_CurUniversePtr->Supermap = d3sm_Create(d3_CurFloor, 16, 2);
  ASSERT_NE(d3_CurUniversePtr->Supermap, nullptr);
  cut_CloseScene();
  EXPECT_EQ(d3_CurUniversePtr->Supermap, nullptr);
  EXPECT_EQ(cut_SceneDepth, 0);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "figur_links"), nullptr);
}

// The court's stage, as the trial loads it: the judge's bench and the
// floor seen through its camera, compared with its golden image.
TEST_F(StageFrame, TheCourtShowsItsBenchAndMatchesGolden) {
  ASSERT_EQ(cut_LoadScene("Gericht.ed3"), 1) << err_LastMessage();
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "richtertisch"), nullptr);
  for (const char* place : {"richter", "beisitzer_1", "beisitzer_2", "klaeger", "angeklagter"})
    EXPECT_NE(d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, place), nullptr) << place;
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("CUT_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("court_stage.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("court_stage.png").c_str(), &golden), 1)
      << "missing golden; run with CUT_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);
  cut_CloseScene();
  EXPECT_EQ(cut_SceneDepth, 0);
}

// The stages of the duel, the execution, the wedding and the lease auction
// as their cutscenes load them: the places the figures go to, and the
// frame through the stage's camera compared with its golden image. The
// duellists stand at their marks with the pistol between them.
TEST_F(StageFrame, TheCeremonyStagesMatchTheirGoldens) {
  struct Case {
    const char* stage;
    const char* golden;
    std::vector<const char*> dummies;
    std::vector<const char*> figures;  // at the first dummies
  } cases[] = {
      {"duell.ed3", "duel_stage.png",
       {"dummy_DUELL_SCHUSS_A", "dummy_DUELL_SCHUSS_B", "dummy_DUELLANT_A_ENTRY", "dummy_DUELLANT_B_ENTRY",
        "dummy_DUELL_START_A", "dummy_DUELL_START_B", "dummy_DUELL_BETRUG_A", "dummy_DUELL_BETRUG_B"},
       {"figur_mann", "arbeiter_MANN"}},
      {"Richtplatz.ed3", "execution_stage.png", {"dummy_VERURTEILTER", "dummy_HENKER"}, {"figur_mann", "arbeiter_MANN"}},
      {"KIRCHE_HOCHZEIT.ed3", "wedding_stage.png", {"dummy_BRAEUTIGAM", "dummy_BRAUT", "dummy_PFARRER"},
       {"figur_mann", "magd_FRAU", "moench_KUTTE"}},
      {"Versteigerung.ed3", "auction_stage.png",
       {"dummy_AUKTIONATOR", "dummy_RP_00", "dummy_RP_01", "dummy_RP_02", "dummy_RP_03", "dummy_RP_04", "dummy_RP_05",
        "dummy_RP_06", "dummy_RP_07"},
       {"wirt_DICKER", "figur_mann", "arbeiter_MANN", "bauer_MANN2"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(cut_LoadScene(c.stage), 1) << c.stage << ": " << err_LastMessage();
    std::vector<ch_t*> figures;
    for (size_t i = 0; i < c.dummies.size(); ++i) {
      d3_Object* d = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, c.dummies[i]);
      ASSERT_NE(d, nullptr) << c.stage << " " << c.dummies[i];
      if (i < c.figures.size()) {
        ch_t* f = cut_LoadCharacter(c.figures[i], d->Position);
        EXPECT_NE(f, nullptr) << c.figures[i];
        // Held at the first frame of its standing motion, whatever the clock.
        if (f) ch_PauseAnimation(f, 1);
        if (f) figures.push_back(f);
      }
    }
    for (int c3 = 0; c3 < 3; c3++) d3d_SceneAmbient[c3] = d3_Ambient[c3] / 2;
    d3_RefreshFloorLight(0);
    d3_RenderFrame(0);
    for (int c3 = 0; c3 < 3; c3++) d3d_SceneAmbient[c3] = 0;
    std::vector<uint32_t> px = Grab();
    d8_Surface* bb = nullptr;
    d8_GetBackBuffer(dev, 0, &bb);
    if (getenv("CUT_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath(c.golden).c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
    }
    d8x_Image golden;
    ASSERT_EQ(d8x_ReadImageFile(GoldenPath(c.golden).c_str(), &golden), 1)
        << "missing golden " << c.golden << "; run with CUT_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, (uint32_t)W);
    int bad = 0;
    for (int i = 0; i < W * H; i++)
      if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
    d8x_FreeImage(&golden);
    EXPECT_LE(bad, W * H / 200) << c.golden;
    for (ch_t* f : figures) cut_KillCharacter(f);
    cut_CloseScene();
    EXPECT_EQ(cut_SceneDepth, 0);
  }
}

// Runs a staging script to its end with the clock, the camera's flight
// and the scripts stepping together; the highest the camera went.
float RunCameraScript(const char* path, const char* args) {
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  const int id = cut_RunScriptArg(path, args);
  EXPECT_NE(id, 0) << path << ": " << err_LastMessage();
  float highest = cam ? cam->Position[1] : 0.0f;
  bool flew = false;
  for (int i = 0; cam && i < 400; ++i) {
    tb_Ticks += 17;
    evt_Update();
    d3t_Update();
    d3_AnimateObject(cam, tb_Ticks);
    highest = std::max(highest, cam->Position[1]);
    flew = flew || d3t_CameraFlight != nullptr;
  }
  EXPECT_TRUE(flew) << path;
  EXPECT_EQ(d3t_CameraFlight, nullptr) << path << ": the flight is over";
  return highest;
}

void ExpectCameraAt(const char* place) {
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  d3_Object* d = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, place);
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(d, nullptr) << place;
  ASSERT_TRUE(d->Flags & D3F_SECONDTRANSFORM) << place << " is a camera place";
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(cam->Position[k], d->Colour[k], 1.0f) << place << " " << k;
    EXPECT_NEAR(cam->Rotation[k], d->LightParams[k], 1e-3f) << place << " " << k;
  }
}

void OpenScripts() {
  ASSERT_EQ(evt_Open(), 1);
  ASSERT_EQ(ecmd_ImportBase(), 1);
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
}

// A council chamber's fly-in: the camera jumps to the first camera place
// high over the door and flies through the middle one down to its own
// place before the table, where it stays for the session.
TEST_F(StageFrame, AChambersFlyInEndsAtTheCamerasOwnPlace) {
  ASSERT_EQ(cut_LoadScene("Sitzung_Rat.ed3"), 1) << err_LastMessage();
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  ASSERT_NE(cam, nullptr);
  float home[3], home_rot[3];
  memcpy(home, cam->Position, sizeof home);
  memcpy(home_rot, cam->Rotation, sizeof home_rot);
  for (const char* place : {"flug_start", "flug_mitte", "flug_ende"}) {
    d3_Object* d = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, place);
    ASSERT_NE(d, nullptr) << place;
    EXPECT_TRUE(d->Flags & D3F_SECONDTRANSFORM) << place << " is a camera place";
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(d->Colour[k], d->Position[k]) << place;
  }
  ASSERT_NO_FATAL_FAILURE(OpenScripts());
  EXPECT_GT(RunCameraScript("cutscenes\\sitzungen\\sitzungen_flug_rat.esc", nullptr), home[1] + 300.0f)
      << "it began high over the door";
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(cam->Position[k], home[k], 1.0f) << k;
    EXPECT_NEAR(cam->Rotation[k], home_rot[k], 1e-3f) << k;
  }
  evt_Close();
  cut_CloseScene();
}

// The court: the intro flies down to the view of the whole court, a party
// who speaks has the camera before him, the vote brings it back.
TEST_F(StageFrame, TheCourtsCameraFollowsTheSpeakers) {
  ASSERT_EQ(cut_LoadScene("Gericht.ed3"), 1) << err_LastMessage();
  ASSERT_NO_FATAL_FAILURE(OpenScripts());
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  ASSERT_NE(cam, nullptr);
  const float home_y = cam->Position[1];
  EXPECT_GT(RunCameraScript("cutscenes\\prozess\\prozess-intro.esc", nullptr), home_y + 300.0f);
  ExpectCameraAt("kamera_gericht");
  EXPECT_NEAR(cam->Position[1], home_y, 1.0f) << "the court's view is the camera's own place";
  RunCameraScript("cutscenes\\prozess\\prozess-klaeger.esc", "1");
  ExpectCameraAt("kamera_klaeger");
  RunCameraScript("cutscenes\\prozess\\prozess-richter.esc", "1");
  ExpectCameraAt("kamera_richter");
  RunCameraScript("cutscenes\\prozess\\prozess-abstimmen-1.esc", nullptr);
  ExpectCameraAt("kamera_gericht");
  evt_Close();
  cut_CloseScene();
}

// The start menu's map: the city choice's script lets the camera sink from
// high above onto the camera's own view of the whole map, where the towns'
// markers are picked; the script before the player's own data leans it
// nearer over the land; going back to the city choice sinks it again.
TEST_F(StageFrame, TheStartMenuScriptsFlyOverTheMapOfTheCityChoice) {
  ASSERT_EQ(cut_LoadScene("ChooseCity.ed3"), 1) << err_LastMessage();
  ASSERT_NO_FATAL_FAILURE(OpenScripts());
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  ASSERT_NE(cam, nullptr);
  float home[3], home_rot[3];
  memcpy(home, cam->Position, sizeof home);
  memcpy(home_rot, cam->Rotation, sizeof home_rot);
  EXPECT_GT(RunCameraScript("Startmenu/A_Stadtwahl.esc", nullptr), home[1] + 1000.0f) << "it began high above";
  ExpectCameraAt("kamera_karte");
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(cam->Position[k], home[k], 1.0f) << "the map's view is the camera's own place " << k;
    EXPECT_NEAR(cam->Rotation[k], home_rot[k], 1e-3f) << k;
  }
  RunCameraScript("Startmenu/B_Persoenliches.esc", nullptr);
  ExpectCameraAt("kamera_persoenlich");
  EXPECT_LT(cam->Position[1], home[1]) << "nearer over the land";
  RunCameraScript("Startmenu/A_Stadtwahl.esc", nullptr);
  ExpectCameraAt("kamera_karte");
  evt_Close();
  cut_CloseScene();
}

// The execution's and the wedding's create scripts, run with the models
// their cutscenes pass, put a figure on every place of the stage; the exit
// scripts take them off again before the stage closes.
TEST_F(StageFrame, TheCeremonyScriptsPlaceTheirFiguresAndTakeThemOff) {
  ASSERT_EQ(evt_Open(), 1);
  ASSERT_EQ(ecmd_ImportBase(), 1);
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  ASSERT_EQ(ecmd_ImportCharacter(), 1);
  snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
  auto run = [](const char* path, const char* args) {
    const int id = cut_RunScriptArg(path, args);
    EXPECT_GT(id, 0) << path << ": " << err_LastMessage();
    for (int i = 0; i < 100000 && id > 0 && evt_GetScript(id); ++i) {
      tb_Ticks = tb_Ticks + 1;
      ch_Update();
      evt_Update();
    }
    EXPECT_TRUE(id <= 0 || !evt_GetScript(id)) << path << " never ends";
  };
  struct Case {
    const char* stage;
    const char* create;
    const char* args;
    const char* exit;
    std::vector<const char*> places;
  } cases[] = {
      {"Richtplatz.ed3", "cutscenes\\hinrichtung\\hinrichtung-create.esc", "arbeiter_MANN figur_mann bauer_MANN2 magd_FRAU",
       "cutscenes\\hinrichtung\\hinrichtung-exit.esc",
       {"dummy_HENKER", "dummy_VERURTEILTER", "dummy_ZUSCHAUER_1", "dummy_ZUSCHAUER_2"}},
      {"KIRCHE_HOCHZEIT.ed3", "cutscenes\\hochzeit\\hochzeit-create.esc", "figur_mann magd_FRAU 1",
       "cutscenes\\hochzeit\\hochzeit-exit.esc", {"dummy_BRAEUTIGAM", "dummy_BRAUT", "dummy_PFARRER"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(cut_LoadScene(c.stage), 1) << c.stage << ": " << err_LastMessage();
    run(c.create, c.args);
    EXPECT_EQ(ch_CountCharacters(d3_CurUniverse, 1), int(c.places.size())) << c.stage;
    for (const char* place : c.places) {
      d3_Object* d = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, place);
      ASSERT_NE(d, nullptr) << place;
      // On the ground below the place: a floor lifts a figure to its height.
      int at = 0;
      for (ch_t* f : ch_Characters)
        if (f && f->Mesh && std::fabs(f->Mesh->Position[0] - d->Position[0]) < 0.25f &&
            std::fabs(f->Mesh->Position[2] - d->Position[2]) < 0.25f)
          ++at;
      EXPECT_EQ(at, 1) << c.stage << " " << place;
    }
    run(c.exit, nullptr);
    EXPECT_EQ(ch_CountCharacters(d3_CurUniverse, 1), 0) << c.stage;
    cut_CloseScene();
  }
  evt_Close();
}

// Every script, speech bank and track the duel, the ceremonies and the
// lease auction name lies in the demo tree, and every script reads.
TEST_F(StageFrame, TheCeremoniesFindTheirScriptsBanksAndTracks) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  const std::string root = data;
  const char* files[] = {
      "sfx/sprache_german/duell_sfx.sbf", "sfx/sprache_german/duell.sbf", "sfx/sprache_german/GEBURT.sbf",
      "sfx/sprache_german/tod.sbf", "sfx/sprache_german/pleite.sbf", "sfx/sprache_german/VERSTEIGERUNG_INTRO.sbf",
      "sfx/sprache_german/VERSTEIGERUNG_GEBOTE.sbf", "sfx/sprache_german/VERSTEIGERUNG_KOMMENTARE.sbf",
      "msx/cd2/DerSeuchenzug.mp3", "msx/cd2/AmKuehlenGrabe.mp3", "msx/cd2/satisfaktion.mp3",
      "msx/cd2/ArmerDelinquent.mp3", "msx/cd2/Hochzeit.mp3", "msx/cd2/Geburt.mp3"};
  for (const char* f : files) {
    FILE* in = fopen((root + "/" + f).c_str(), "rb");
    EXPECT_NE(in, nullptr) << f;
    if (in) fclose(in);
  }
  ASSERT_EQ(evt_Open(), 1);
  ASSERT_EQ(ecmd_ImportBase(), 1);
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  ASSERT_EQ(ecmd_ImportCharacter(), 1);
  snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
  const char* scripts[] = {
      "cutscenes\\duell\\enter_DUELL.esc",
      "cutscenes\\hinrichtung\\hinrichtung-create.esc",
      "cutscenes\\hinrichtung\\hinrichtung-intro.esc",
      "cutscenes\\hinrichtung\\hinrichtung-kopf.esc",
      "cutscenes\\hinrichtung\\hinrichtung-galgen.esc",
      "cutscenes\\hinrichtung\\hinrichtung-shaufen.esc",
      "cutscenes\\hinrichtung\\hinrichtung-kanone.esc",
      "cutscenes\\hinrichtung\\hinrichtung-exit.esc",
      "cutscenes\\hochzeit\\hochzeit-create.esc",
      "cutscenes\\hochzeit\\hochzeit-intro.esc",
      "cutscenes\\hochzeit\\hochzeit-reden1.esc",
      "cutscenes\\hochzeit\\hochzeit-reden2.esc",
      "cutscenes\\hochzeit\\hochzeit-reden3.esc",
      "cutscenes\\hochzeit\\hochzeit-reden4.esc",
      "cutscenes\\hochzeit\\hochzeit-exit.esc",
      "cutscenes\\geburt\\enter_Geburt.esc",
      "cutscenes\\tod\\enter_TOD.esc",
      "cutscenes\\pleite\\enter_Pleite.esc",
      "cutscenes\\auktion\\behavior_auktionator.esc",
      "cutscenes\\auktion\\Enterfly_auktion.esc",
      "cutscenes\\auktion\\Auktion_Outro.esc"};
  for (const char* s : scripts) {
    evt_t* e = evt_LoadScriptFile(s);
    EXPECT_NE(e, nullptr) << s << ": " << err_LastMessage();
    if (e) evt_FreeScript(e);
  }
  // The scenes' enter scripts run until their cutscene stops them, and
  // then end, so that the cutscene's wait for them ends too.
  for (const char* s : {"cutscenes\\duell\\enter_DUELL.esc", "cutscenes\\geburt\\enter_Geburt.esc",
                        "cutscenes\\tod\\enter_TOD.esc", "cutscenes\\auktion\\behavior_auktionator.esc"}) {
    const int id = cut_RunScriptArg(s, nullptr);
    ASSERT_GT(id, 0) << s << ": " << err_LastMessage();
    for (int i = 0; i < 200; ++i) {
      tb_Ticks = tb_Ticks + 1;
      evt_Update();
    }
    EXPECT_NE(evt_GetScript(id), nullptr) << s << " runs until stopped";
    cut_StopScript(id);
    for (int i = 0; i < 100 && evt_GetScript(id); ++i) {
      tb_Ticks = tb_Ticks + 1;
      evt_Update();
    }
    EXPECT_EQ(evt_GetScript(id), nullptr) << s << " ends once stopped";
  }
  const int ruin = cut_RunScriptArg("cutscenes\\pleite\\enter_Pleite.esc", "3");
  EXPECT_GT(ruin, 0) << err_LastMessage();
  cut_StopScript(ruin);
  for (int i = 0; i < 100 && evt_GetScript(ruin); ++i) evt_Update();
  EXPECT_EQ(evt_GetScript(ruin), nullptr);
  evt_Close();
}

}  // namespace
