// A figure's whole visit, driven by scripts as the town's scripts drive it:
// it walks round a wall in the town by root motion, passes the door gate
// into the house's universe, walks to a chair, sits and stands, and its
// footsteps reach SDL's disk audio driver indoors and only there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3snd.h"
#include "ecmd.h"
#include "evt.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "sound_util.h"
#include "walk_fixture.h"

namespace {

ch_t* g_figure;
std::vector<std::string> g_said;
int32_t Sits(void* const*) {
  g_said.push_back(g_figure && (g_figure->Flags & CH_F_SITTING) ? "sits" : "stands");
  return 1;
}

constexpr int kHouse = 3;  // the interior universe
constexpr int32_t kBuilding = 17, kRoom = 2;

class Visit : public FigureWorld {
 protected:
  TestMap house{16, 50.0f};
  std::string sound_dir, out_file;
  bool sound = false;
  std::vector<d3_Object*> town_dummies, house_dummies;

  void SetUp() override {
    FigureWorld::SetUp();
    for (const char* m : {"sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_newnoise"}) {
      char file[160];
      ch_MotionFileName("T", m, file, sizeof file);
      Write(std::string("animations/") + file, asw_BAF(StepAnim(6, 0.0f)));
    }
    std::filesystem::create_directories(root + "scripts");
    // The house: a room of 16 x 16 cells with its walls.
    for (int i = 0; i < 16; i++) {
      house.Set(i, 0, 13);
      house.Set(i, 15, 13);
      house.Set(0, i, 13);
      house.Set(15, i, 13);
    }

    sound_dir = su_TempDir();
    out_file = sound_dir + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", out_file.c_str(), 1);
    pa_SetDriver("disk");
    if (sfx_Startup() != 0) GTEST_SKIP() << "SDL's disk audio driver is not available";
    sound = true;
    // The step sample the script picks; a constant signal so a step shows
    // as non-zero output.
    std::vector<sbf_Item> items;
    items.push_back(sbf_Item{"holz_s", 1, {sbf_Image{SBF_WAVE, su_DcWav(9000, 2205)}}});
    ASSERT_EQ(sbf_Write(sound_dir + "/steps.sbf", "Steps", items), 0);
    ASSERT_EQ(sb_Init(10000000, 16, 2, 16, 44100), 0);
    sb_SetDirectory(sound_dir.c_str());
    ch_StepSampleBank = sb_LoadSampleBank("steps.sbf", 1);
    ASSERT_NE(ch_StepSampleBank, nullptr);
    ASSERT_EQ(d3snd_Open(64), 1);

    ASSERT_EQ(evt_Open(), 1);
    ASSERT_EQ(ecmd_ImportBase(), 1);
    ASSERT_EQ(ecmd_ImportCharacter(), 1);
    evt_ImportCommand("Sits", Sits, EVT_VOID, 0);
    snprintf(evt_ScriptPath, sizeof(evt_ScriptPath), "%s", "scripts/");
    evt_CurLocation = -1;
    g_said.clear();
  }
  void TearDown() override {
    if (sound) {
      evt_Close();
      ch_SetStepSampleName("normal_s");
      d3snd_Close();
      sb_Close();
      ch_StepSampleBank = nullptr;
      sfx_Shutdown();
    }
    pa_SetDriver(nullptr);
    unlink((sound_dir + "/steps.sbf").c_str());
    unlink(out_file.c_str());
    rmdir(sound_dir.c_str());
    g_figure = nullptr;
    ch_ShownBuilding = -1, ch_ShownRoom = -1;
    // Figures go before the objects they stand on; the dummies leave from
    // the universe they were made in.
    ch_Close();
    d3_SelectUniverse(kHouse, 1);
    for (d3_Object* d : house_dummies) d3_RemoveObject(d);
    d3_SelectUniverse(0, 1);
    for (d3_Object* d : town_dummies) d3_RemoveObject(d);
    d3_Universes[kHouse].Supermap = nullptr;
    FigureWorld::TearDown();
  }
  d3_Object* Dummy(std::vector<d3_Object*>& list, TestMap& map, const char* name, int c, int r) {
    d3_Object* d = SpawnObject(D3_KIND_DUMMY, name);
    float p[3];
    d3sm_GetCellPosition(map.get(), c, r, p);
    d3_SetObjectPosition(d, p);
    d3_LinkObject(d);
    list.push_back(d);
    return d;
  }
  evt_t* Load(const std::string& name, const std::string& text) {
    Write("scripts/" + name, asw_Bytes(text.begin(), text.end()));
    vfs_Close(0);
    EXPECT_EQ(vfs_init(root.c_str(), 0), 1);
    return evt_LoadScriptFile(name.c_str());
  }
  // One program frame: the clock, the motion, the figures, the scripts.
  void Step(ch_t* f, float* moved) {
    const float before[3] = {f->Mesh->Position[0], f->Mesh->Position[1], f->Mesh->Position[2]};
    tb_Ticks = tb_Ticks + 1;
    d3_AnimateObject(f->Mesh, tb_Ticks);
    ch_Update();
    evt_Update();
    d3snd_Update();
    if (moved && f->Universe == &d3_Universes[0])
      *moved = std::max(*moved, std::hypot(f->Mesh->Position[0] - before[0], f->Mesh->Position[2] - before[2]));
  }
  std::vector<int16_t> Output() {
    std::vector<int16_t> pcm;
    FILE* in = fopen(out_file.c_str(), "rb");
    if (!in) return pcm;
    int16_t buf[4096];
    size_t n;
    while ((n = fread(buf, 2, 4096, in)) > 0) pcm.insert(pcm.end(), buf, buf + n);
    fclose(in);
    return pcm;
  }
  static bool Silent(const std::vector<int16_t>& pcm, size_t from) {
    for (size_t i = from; i < pcm.size(); i++)
      if (pcm[i] != 0) return false;
    return true;
  }
};

TEST_F(Visit, WalksThroughTheDoorSitsStandsAndStepsAreHeardIndoors) {
  // A wall across the town with one gap at rows 24..26: the way to the door
  // has to go round its end.
  for (int r = 1; r < 31; r++)
    if (r < 24 || r > 26) town.Set(10, r, 13);
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  g_figure = f;
  d3_Object* yard = Dummy(town_dummies, town, "dummy_HOF", 15, 6);
  Dummy(town_dummies, town, "dummy_TUER", 16, 5);
  // The camera stands by the way, well within a step's hearing.
  d3_SetObjectPosition(d3_ActiveCamera, yard->Position);

  // Indoors: where the gate puts the figure, and the chair.
  // Entered for the first time, the universe gets its camera and is
  // emptied: its map is laid in after that.
  d3_SelectUniverse(kHouse, 1);
  d3_Universes[kHouse].Supermap = house.get();
  d3_Universes[kHouse].SupermapSize = 16;
  d3_Object* entrance = Dummy(house_dummies, house, "dummy_EINGANG", 2, 2);
  d3_Object* chair = Dummy(house_dummies, house, "dummy_STUHL", 8, 7);
  float room_middle[3];
  d3sm_GetCellPosition(house.get(), 5, 5, room_middle);
  d3_SetObjectPosition(d3_ActiveCamera, room_middle);
  d3_SelectUniverse(0, 1);
  const std::string name = f->Mesh->Name;

  // The town: the script walks the figure to the yard by the door.
  evt_t* out = Load("out.esc", "int h; void main(int d) { #singlestep h = GetCharacterHandle(\"" + name +
                                   "\"); WalkToDummy(h, d); }");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(evt_RunScript(out, {evt_NewHandle(EVT_H_OBJECT, yard)}), 1);
  int frames = 0;
  float moved = 0;
  bool crossed_at_gap = false, crossed_elsewhere = false;
  int last_c = 3;
  for (; frames < 6000 && (out->Flags & EVT_RUNNING); frames++) {
    Step(f, &moved);
    int c, r;
    CellOf(f, &c, &r);
    if (last_c < 10 && c >= 10) (r >= 23 && r <= 27 ? crossed_at_gap : crossed_elsewhere) = true;
    last_c = c;
  }
  ASSERT_FALSE(out->Flags & EVT_RUNNING) << "the script waited for the walk and ended";
  EXPECT_EQ(f->Queue, nullptr);
  EXPECT_TRUE(crossed_at_gap) << "the found path goes round the wall";
  EXPECT_FALSE(crossed_elsewhere);
  EXPECT_LT(std::hypot(f->Mesh->Position[0] - yard->Position[0], f->Mesh->Position[2] - yard->Position[2]), 1.0f)
      << "on the dummy";
  // Root motion: small steps every frame, never a jump. The way round the
  // wall is some 40 cells of 50.
  EXPECT_GT(moved, 0.5f);
  EXPECT_LT(moved, 12.0f) << "the figure was carried, not put";
  EXPECT_GT(frames, (int)(40 * 50 / 12.0f));

  // The door: the gate walks the last cell, fades out, changes universe and
  // fades in. The house is the building the player is shown.
  ch_ShownBuilding = kBuilding, ch_ShownRoom = kRoom;
  ASSERT_NE(ch_UseGate(f, "dummy_EINGANG", "dummy_TUER", kHouse, kBuilding, kRoom), nullptr);
  for (int i = 0; i < 2000 && f->Queue; i++) Step(f, nullptr);
  ASSERT_EQ(f->Queue, nullptr);
  EXPECT_EQ(f->Universe, &d3_Universes[kHouse]);
  EXPECT_EQ(f->BuildingId, kBuilding);
  EXPECT_EQ(f->RoomId, kRoom);
  EXPECT_FALSE(f->Flags & (CH_F_HIDDEN | CH_F_FADING));
  EXPECT_LT(std::hypot(f->Mesh->Position[0] - entrance->Position[0], f->Mesh->Position[2] - entrance->Position[2]),
            1.0f)
      << "arrived at the entrance";
  // Footsteps are never heard in the town.
  usleep(100 * 1000);
  const std::vector<int16_t> town_out = Output();
  ASSERT_GT(town_out.size(), 0u) << "the driver is writing";
  EXPECT_TRUE(Silent(town_out, 0)) << "no footstep in the town";

  // Indoors, the player follows: the script picks the floorless step
  // sample, walks to the chair, sits and stands.
  d3_SelectUniverse(kHouse, 1);
  evt_t* in = Load("in.esc", "int h; void main(int d) { #singlestep h = GetCharacterHandle(\"" + name +
                                 "\"); SetCharacterStepSample(\"holz_s\"); WalkToDummy(h, d);"
                                 " SitDown(h, \"sitzend/hinsetzen\"); Sits(); GetUp(h, \"sitzend/aufstehen\"); Sits(); }");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(evt_RunScript(in, {evt_NewHandle(EVT_H_OBJECT, chair)}), 1);
  for (int i = 0; i < 6000 && (in->Flags & EVT_RUNNING); i++) Step(f, nullptr);
  ASSERT_FALSE(in->Flags & EVT_RUNNING);
  EXPECT_EQ(g_said, (std::vector<std::string>{"sits", "stands"}));
  EXPECT_EQ(f->SitMotion, nullptr);
  EXPECT_LT(std::hypot(f->Mesh->Position[0] - chair->Position[0], f->Mesh->Position[2] - chair->Position[2]), 1.0f)
      << "sat on the chair";

  // The steps reach the disk driver's file after the town's silence.
  bool heard = false;
  for (int i = 0; i < 100 && !heard; i++) {
    usleep(20 * 1000);
    heard = !Silent(Output(), town_out.size());
  }
  EXPECT_TRUE(heard) << "footsteps played indoors";
}

}  // namespace
