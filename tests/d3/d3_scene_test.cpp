// Scene files and object groups: what a scene file written by the
// independent writer of the tools loads into, at the current and at older
// versions, what the engine writes back, and the files it refuses.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bio.h"
#include "d3_asset_fixture.h"
#include "d3_scene.h"
#include "d3e.h"
#include "d3fl.h"
#include "d3sm.h"

namespace {

// Counts the root objects of the current universe; children are left out because they lack
// D3F_ISROOT. The working lists are stored first, since the walk takes its head from
// d3_CurUniversePtr. Tests compare this count before and after a load to show that nothing was
// added or lost.
int Roots() {
    int n = 0;
    d3_StoreWorkingLists();
    // The list can end in two ways: with null, as when the universe has no first object, or with
    // the shared d3_ListTail, which is an end mark and not an object to look at.
    for (d3_Object* o = d3_CurUniversePtr->FirstObject; o && o != &d3_ListTail; o = o->Next)
      if (o->Flags & D3F_ISROOT) n++;
    return n;
  }
// Gives the first root whose name matches exactly, case included, or null. A child is not found
// here even if its name fits, so the tests reach children through Child and Next or through
// d3_FindObject.
d3_Object* Root(const char* name) {
    d3_StoreWorkingLists();
    for (d3_Object* o = d3_CurUniversePtr->FirstObject; o && o != &d3_ListTail; o = o->Next)
      if ((o->Flags & D3F_ISROOT) && strcmp(o->Name, name) == 0) return o;
    return nullptr;
  }

// The fixture for the tests below: a temporary data tree with four box models that share one
// texture, already mounted when a test starts. Tests that add files of their own afterwards close
// the file system and mount the tree again before loading them.
class D3Scene : public D3Assets {
 protected:
  void SetUp() override {
    D3Assets::SetUp();
    Write("textures/WAND.bmp", Square(8));
    // The four names matter: "haus" is the geometry of the sample scene, while "turm_1",
    // "mauer_12" and "tor_a" end in one digit, two digits and a letter for the test of the level
    // ending.
    Write("objects/haus.bgf", asw_BGF(BoxModel({"WAND"})));
    Write("objects/turm_1.bgf", asw_BGF(BoxModel({"WAND"})));
    Write("objects/mauer_12.bgf", asw_BGF(BoxModel({"WAND"})));
    Write("objects/tor_a.bgf", asw_BGF(BoxModel({"WAND"})));
    // SaveToBytes writes its file into this directory.
    std::filesystem::create_directories(root + "scenes");
    Mount();
  }
  void TearDown() override {
    // The resolver is a global, so it goes back to the default here and does not carry over into
    // the next test.
    d3e_Resolver = d3e_DefaultResolver;
    // The objects go before the geometry and textures they refer to.
    d3_ResetUniverses();
    D3Assets::TearDown();
  }

  // Loads bytes through a memory file (the way a savegame hands its file).
  bool LoadBytes(std::vector<uint8_t> bytes, uint32_t* after = nullptr) {
    // The vector is taken by value, so the marker can be appended without touching the caller's
    // bytes. None of the four letters is zero, so they cannot end a string that a cut file left
    // open.
    bytes.insert(bytes.end(), {'T', 'A', 'I', 'L'});
    t_vfs_file* f = vfs_OpenMemory(bytes.data(), (uint32_t)bytes.size(), "RN");
    EXPECT_NE(f, nullptr);
    // The file is handed over already open and without a name. The loader leaves it open at the
    // place where it stopped, which is why the read below can look at what follows and the close
    // is done here.
    bool ok = d3_LoadScene(nullptr, f, nullptr);
    uint32_t tail = 0;
    // Fewer than four bytes left counts as no marker and gives 0. A loader that reads one byte too
    // many or too few therefore shows up in the value the caller gets.
    if (bio_rd_int(f, &tail) != 4) tail = 0;
    if (after) *after = tail;
    vfs_fclose(f);
    return ok;
  }

};

// Sets kind, name and place and leaves the other fields at the writer's defaults. The kind is the
// number stored in the file: 0 comes back as D3_KIND_POINT, 4 as D3_KIND_MESH and 7 as
// D3_KIND_PLIGHT.
asw_SceneObject Obj(int kind, const std::string& name, asw_Vec pos = {0, 0, 0}) {
  asw_SceneObject o;
  o.kind = kind;
  o.name = name;
  o.pos = pos;
  return o;
}

// A scene that uses every kind of record.
asw_Scene Sample() {
  asw_Scene s;
  // The scene refers to its camera by name; the first root below carries it and becomes d3_Camera
  // after loading.
  s.camera = "Kamera";
  s.ambient = {40, 50, 60};
  s.second = {1, 2, 3};
  s.clear = 0x00406080;
  s.fog_start = 100, s.fog_end = 900;
  // The values are built from the indices, so a phase or fog entry read from the wrong place is
  // noticed: phase 3 has the ambient value 30, and its fog entry 5 starts at 50 and ends at 103.
  for (int i = 0; i < 7; i++) {
    s.phases[i].ambient = {10.0f * i, 1, 2};
    s.phases[i].second = {3, 4, 5.0f + i};
    for (int f = 0; f < 6; f++) s.phases[i].fog[f] = {(uint8_t)i, (uint8_t)f, 9, 0, 10.0f * f, 100.0f + i};
  }
  asw_SceneObject cam = Obj(3, "Kamera", {0, 50, -200});
  cam.rot = {0.3f, 0, 0};
  // With a second place set, the loaded camera stands at that place, (5, 60, -180), and not at the
  // first one.
  cam.second = true;
  cam.second_pos = {5, 60, -180};
  cam.second_rot = {0.2f, 0.1f, 0};
  s.roots.push_back(cam);

  asw_SceneObject house = Obj(4, "gb_RATHAUS", {10, 0, 20});
  house.rot = {0, 1.5f, 0};
  house.stock = {"haus"};
  house.casts_shadow = true;
  house.transient = 1;
  house.blocked = 1;
  house.group = 3;
  house.game_record = 77;
  house.keys[2][1][0] = 4.5f;
  house.events = {{"ZOOM_IN_OBJECT", "zoom.esc"}};
  asw_SceneObject door = Obj(2, "dummy_TUER", {0, 0, -3});
  asw_SceneObject mark = Obj(0, "punkt", {1, 2, 3});
  mark.radius = 7;
  mark.second = true;
  house.children = {door, mark};
  s.roots.push_back(house);

  // The hidden flag is stored apart from the name. On loading it puts a "!" in front, giving
  // "!versteckt", and moves the mesh kind to SavedKind. The next root is the reverse case: a "!"
  // stored in the name itself is taken off, so "!bang" becomes "bang".
  asw_SceneObject hidden = Obj(4, "versteckt", {1, 0, 1});
  hidden.hidden = true;
  s.roots.push_back(hidden);
  s.roots.push_back(Obj(2, "!bang", {2, 0, 2}));

  asw_SceneObject lamp = Obj(7, "pLampe", {0, 80, 0});
  lamp.params[0] = 300, lamp.params[1] = 0.8f, lamp.params[2] = 2;
  lamp.colour = {250, 240, 200};
  lamp.flicker_depth = 0.5f, lamp.flicker_period = 20;
  // One key for each of the seven day phases, again with values taken from the index, so that the
  // test of older versions can tell which stored key a repeated one was copied from.
  for (int i = 0; i < 7; i++) {
    asw_LightKey k;
    k.range = 100.0f + i, k.intensity = 0.1f * i, k.range2 = 1.0f + i;
    k.colour = {(float)i, 2, 3}, k.pos = {(float)i, 80, 0}, k.rot = {0, 0.1f * i, 0};
    k.spare = 0.5f, k.spare_int = 30 + i;
    lamp.light_keys.push_back(k);
  }
  s.roots.push_back(lamp);

  asw_SceneObject lost;   // placeholder of nothing: dropped
  lost.stored = false;
  s.roots.push_back(lost);
  asw_SceneObject holder;   // placeholder that holds a child: kept
  holder.stored = false;
  holder.children = {Obj(2, "dummy_EINGANG", {4, 0, 4})};
  s.roots.push_back(holder);
  // The two exit names differ only in case. The exit slot must end up with "second.esc", the text
  // of the last pair.
  s.events = {{"SCENE_ENTER", "scene_enter.esc"}, {"scene_exit", "first.esc"}, {"SCENE_EXIT", "second.esc"}};
  return s;
}

// Checks a loaded Sample() field by field. It expects the current universe to hold nothing else,
// because it counts the roots. The ASSERT macros return from this function alone, so it has to be
// void, and a calling test runs on after a fatal failure in here.
void ExpectSample(D3Scene* t, uint32_t v) {
  (void)t;
  ASSERT_NE(d3_Camera, nullptr);
  EXPECT_STREQ(d3_Camera->Name, "Kamera");
  EXPECT_EQ(d3_ActiveCamera, d3_Camera);
  // The camera moved to its second place.
  ExpectVec(d3_Camera->Position, 5, 60, -180);
  ExpectVec(d3_Camera->Rotation, 0.2f, 0.1f, 0);
  ExpectVec(d3_Ambient, 40, 50, 60);

  d3_Object* house = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "gb_RATHAUS");
  ASSERT_NE(house, nullptr);
  ExpectVec(house->Position, 10, 0, 20);
  ExpectVec(house->Rotation, 0, 1.5f, 0);
  ASSERT_NE(house->DrawData, nullptr);
  ASSERT_NE(house->Model, nullptr);
  EXPECT_STREQ(static_cast<d3_StockObject*>(house->DrawData->Models[0].Stock)->Name, "haus");
  EXPECT_TRUE(house->Flags2 & D3F2_CASTSSHADOW);
  EXPECT_TRUE(house->Flags & D3F_PERSISTENT);
  EXPECT_EQ(house->PickMask, 0xFFFFFFFFu);   // group 3
  ASSERT_NE(house->Events, nullptr);
  EXPECT_STREQ(static_cast<d3e_EventTable*>(house->Events)->Slots[D3E_ZOOM_IN_OBJECT].Text, "zoom.esc");
  // The field is stored from this version on; the test of older versions expects 0 before it.
  if (v >= 0x3A6C00B2) {
    EXPECT_EQ((uintptr_t)house->GameRecord, 77u);
  }
  // Children in file order.
  ASSERT_NE(house->Child, nullptr);
  EXPECT_STREQ(house->Child->Name, "dummy_TUER");
  ASSERT_NE(house->Child->Next, nullptr);
  d3_Object* mark = house->Child->Next;
  EXPECT_STREQ(mark->Name, "punkt");
  EXPECT_EQ(mark->Kind, D3_KIND_POINT);
  EXPECT_FLOAT_EQ(mark->Radius, 7);
  EXPECT_EQ(mark->PickMask, 0xFFFFFFFFu);
  // Being a child is visible in the flags too: without D3F_ISROOT it is not counted by Roots().
  EXPECT_FALSE(house->Child->Flags & D3F_ISROOT);

  d3_Object* hidden = Root("!versteckt");
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Kind, D3_KIND_HIDDEN);
  EXPECT_EQ(hidden->SavedKind, D3_KIND_MESH);
  EXPECT_NE(Root("bang"), nullptr);

  d3_Object* lamp = Root("pLampe");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->Kind, D3_KIND_PLIGHT);
  EXPECT_FLOAT_EQ(lamp->LightParams[0], 300);
  EXPECT_FLOAT_EQ(lamp->LightInfo->FlickerDepth, 0.5f);
  EXPECT_EQ(lamp->LightInfo->FlickerPeriod, 20);
  for (int i = 0; i < 7; i++) {
    const d3_LightKey& k = lamp->LightInfo->Keys[i];
    EXPECT_FLOAT_EQ(k.Range, 100.0f + i) << i;
    EXPECT_FLOAT_EQ(k.Intensity, 0.1f * i) << i;
    EXPECT_FLOAT_EQ(k.Rotation[1], 0.1f * i) << i;
    EXPECT_EQ(k.SpareInt, 30 + i) << i;
  }
  // The kept placeholder and its child; the empty one is gone.
  d3_Object* holder = Root("STRANGEFUCK");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->Kind, D3_KIND_HIDDEN);
  // A placeholder has no stored name, so the kept one goes by a fixed name. It must stay without
  // the persistent flag: the writer then stores it as a placeholder again, and the saved bytes
  // stay the same from one round to the next.
  EXPECT_FALSE(holder->Flags & D3F_PERSISTENT);
  ASSERT_NE(holder->Child, nullptr);
  EXPECT_STREQ(holder->Child->Name, "dummy_EINGANG");
  // Camera, house, hidden, bang, lamp, holder.
  EXPECT_EQ(Roots(), 6);

  d3e_EventTable* ev = static_cast<d3e_EventTable*>(d3_CurUniversePtr->Events);
  ASSERT_NE(ev, nullptr);
  EXPECT_STREQ(ev->Slots[D3E_SCENE_ENTER].Text, "scene_enter.esc");
  EXPECT_STREQ(ev->Slots[D3E_SCENE_EXIT].Text, "second.esc");   // the later pair wins
  for (int i = 0; i < 7; i++) {
    EXPECT_FLOAT_EQ(d3_DayPhases[i].Ambient[0], 10.0f * i) << i;
    EXPECT_FLOAT_EQ(d3_DayPhases[i].Fog[5].End, 100.0f + i) << i;
  }
  EXPECT_EQ(d3_ClearColour, 0x00406080u);
  EXPECT_FLOAT_EQ(d3_FogEnd, 900);
  EXPECT_EQ(d3_CurUniversePtr->SupermapSize, 64);   // none stored, no floor
}

// Saves the current universe through the engine's own writer and gives back the file's bytes, or
// an empty vector if the file cannot be opened. Each call uses the same file name, so a test that
// compares two saves keeps the first one in memory.
std::vector<uint8_t> SaveToBytes(D3Scene* t) {
  (void)t;
  EXPECT_EQ(d3_SaveScene("scenes/out.ed3", nullptr), 1);
  std::vector<uint8_t> out;
  t_vfs_file* f = vfs_Tfopen("scenes/out.ed3", "rbn", vfs_root);
  EXPECT_NE(f, nullptr);
  if (!f) return out;
  uint8_t buf[4096];
  // Reads blocks of up to 4096 bytes; 0 or a negative count ends the loop.
  for (int n; (n = vfs_fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  vfs_fclose(f);
  return out;
}

// A scene can sit in the middle of a larger file, so the loader may not read past its last event.
// The marker proves it: the bytes 54 41 49 4C read as a little-endian integer give 0x4C494154.
TEST_F(D3Scene, LoadsEveryRecordAndStopsAfterTheEvents) {
  uint32_t tail = 0;
  ASSERT_TRUE(LoadBytes(asw_ED3(Sample()), &tail));
  EXPECT_EQ(tail, 0x4C494154u);   // "TAIL": the caller's own data follows
  ExpectSample(this, ASW_SCENE_VERSION);
  EXPECT_TRUE(d3_CurUniversePtr->InUse);
}

TEST_F(D3Scene, WrittenSceneReadsBackTheSame) {
  ASSERT_TRUE(LoadBytes(asw_ED3(Sample())));
  std::vector<uint8_t> first = SaveToBytes(this);
  // Without this check two empty saves would compare equal at the end and the test would pass with
  // nothing written.
  ASSERT_GT(first.size(), 100u);
  // Into a fresh universe and out again: the same bytes.
  d3_ClearUniverse();
  ASSERT_TRUE(LoadBytes(first));
  ExpectSample(this, ASW_SCENE_VERSION);
  std::vector<uint8_t> second = SaveToBytes(this);
  EXPECT_EQ(first, second);
}

// The demo town with its floor: read, written and read again gives the same
// floor and the same bytes.
TEST_F(D3Scene, DemoTownReadsBackWithItsFloor) {
  // The demo data lies outside the fixture's tree, and its directory comes from the environment.
  // If the variable is not set, the test fails; it is not skipped.
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  // The mounted tree and the texture store are shut down before the files beneath them are
  // replaced. The copy goes over the tree that SetUp already filled, hence the overwrite option.
  vfs_Close(0);
  d3ts_Shutdown();
  std::filesystem::copy(data, root, std::filesystem::copy_options::recursive |
                                        std::filesystem::copy_options::overwrite_existing);
  Mount(256);
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  const d3_Floor* f = static_cast<const d3_Floor*>(d3_CurFloor);
  ASSERT_NE(f, nullptr);
  const int n = f->Size;
  ASSERT_EQ(n, 256);
  // A metre apart, its height byte 64 at height 0 (-64 x 0.1 m), in the
  // world's centimetres.
  EXPECT_FLOAT_EQ(f->ColumnStep[0], 100.0f);
  EXPECT_FLOAT_EQ(f->HeightStep[1], 10.0f);
  EXPECT_FLOAT_EQ(f->Origin[1], -640.0f);
  EXPECT_STREQ(f->TextureNames[2], "WASSER");
  ASSERT_EQ(f->WaterRegionCount, 1);
  ASSERT_NE(f->Water, nullptr);
  // The maps are copied because the floor goes away with d3_ClearUniverse() below, and f would
  // then point to freed memory.
  std::vector<uint8_t> heights(f->Heights, f->Heights + n * n), tex(f->TextureIndex, f->TextureIndex + n * n),
      water(f->Water, f->Water + n * n);
  // The town ground is flat at height 0 where the buildings stand.
  EXPECT_EQ(heights[(size_t)128 * n + 128], 64);
  const int objects = Roots();
  std::vector<uint8_t> first = SaveToBytes(this);
  d3_ClearUniverse();
  ASSERT_EQ(d3_CurFloor, nullptr);
  ASSERT_TRUE(LoadBytes(first));
  f = static_cast<const d3_Floor*>(d3_CurFloor);
  ASSERT_NE(f, nullptr);
  // This has to hold before the comparisons below, which read n x n bytes from the new floor's
  // maps.
  ASSERT_EQ(f->Size, n);
  EXPECT_TRUE(std::equal(heights.begin(), heights.end(), f->Heights));
  EXPECT_TRUE(std::equal(tex.begin(), tex.end(), f->TextureIndex));
  ASSERT_NE(f->Water, nullptr);
  EXPECT_TRUE(std::equal(water.begin(), water.end(), f->Water));
  // Half the width of the map: 128 of its 256 columns, 100 apart, make 12800.
  EXPECT_FLOAT_EQ(f->Origin[2], 12800.0f);
  EXPECT_EQ(Roots(), objects);
  EXPECT_EQ(SaveToBytes(this), first);
}

// A floor block at an older version: no stored maps (the bitmaps are read),
// six texture names, and the water region's defaults for the later fields.
TEST_F(D3Scene, OldFloorBlockReadsWithItsDefaults) {
  // A flat 16 x 16 height map of value 64, and a texture map that is 0 except for row 5, which is
  // 1. That one row shows below whether the rows come in the right order: entry 5 x 16 + 3 = 83
  // must be 1.
  std::vector<uint8_t> pal(768), h(16 * 16, 64), t(16 * 16, 0);
  for (int i = 0; i < 256; i++) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = (uint8_t)i;
  for (int i = 0; i < 16; i++) t[5 * 16 + i] = 1;
  Write("objects/boden/feld.bmp", asw_BMP8(16, 16, h, pal));
  Write("objects/boden/feld_tex.bmp", asw_BMP8(16, 16, t, pal));
  Write("textures/ERDE_high.bmp", Square(8));
  Write("textures/WASSER_high.bmp", Square(8));
  Write("textures/flut.bmp", Square(8));
  // The bitmaps were written after SetUp had mounted the tree, so it is mounted anew before a
  // scene asks for them.
  vfs_Close(0);
  d3ts_Shutdown();
  Mount();
  asw_Scene s;
  s.camera = "Kamera";
  s.has_floor = true;
  // The block holds bare names. The height map is found as objects/boden/feld.bmp, and a texture
  // named "ERDE" belongs to the file ERDE_high.bmp written above.
  s.floor.name = "feld";
  s.floor.texture_info = "feld_tex";
  s.floor.textures[0] = "ERDE";
  s.floor.textures[1] = "WASSER";
  s.floor.spacing = 3;
  s.floor.height_scale = 0.25f;
  s.floor.origin = {-24, -16, 24};
  asw_WaterRegion r;
  r.texture = "flut";
  r.view_alpha = 20;
  r.sound_kind = 2;
  r.phase_speed[0] = 0.5f;
  s.floor.water.push_back(r);
  // What the water region must hold after loading at each version. The view alpha of 20 is still
  // in the file at 0x3A6C00B6, but at 0x3A6C00B0 the default 63 takes its place. The sound kind is
  // read at 0x3A6C00BB and is 0 at the three older versions.
  struct Case {
    uint32_t version;
    float view_alpha;
    int sound_kind;
  } cases[] = {{0x3A6C00BB, 20, 2}, {0x3A6C00B6, 20, 0}, {0x3A6C00B0, 63, 0}, {0x3A6C00AB, 63, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    d3_ClearUniverse();
    ASSERT_TRUE(LoadBytes(asw_ED3(s, c.version)));
    const d3_Floor* f = static_cast<const d3_Floor*>(d3_CurFloor);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size, 16);
    EXPECT_FLOAT_EQ(f->ColumnStep[0], 3);
    EXPECT_FLOAT_EQ(f->Origin[1], -16);
    EXPECT_EQ(f->TextureIndex[5 * 16 + 3], 1);
    ASSERT_EQ(f->WaterRegionCount, 1);
    EXPECT_FLOAT_EQ(f->WaterRegions[0].ViewAlpha, c.view_alpha);
    EXPECT_EQ(f->WaterRegions[0].SoundKind, c.sound_kind);
    // The loader has to undo the old scale: 0.5 stands as 1.5 in such a file and must come back as
    // 0.5. Dividing by three may round, so the comparison allows a small difference.
    EXPECT_NEAR(f->WaterRegions[0].PhaseSpeed[0], 0.5f, 1e-5f) << "older files kept it three times larger";
  }
}

// A floor block read to its end that gives no floor (its bitmaps are
// missing) leaves the scene without a floor; the objects and the scene
// events after it still come in.
TEST_F(D3Scene, AFloorThatCannotBeMadeLeavesTheSceneWithoutOne) {
  asw_Scene s = Sample();
  s.has_floor = true;
  // No bitmap of this name exists in the tree, so the block itself is well formed and only the
  // making of the floor fails. The loader must still have consumed the whole block, or the events
  // after it would be read from the wrong place.
  s.floor.name = "fehlt";
  s.floor.texture_info = "fehlt_tex";
  uint32_t tail = 0;
  ASSERT_TRUE(LoadBytes(asw_ED3(s), &tail));
  EXPECT_EQ(d3_CurFloor, nullptr);
  EXPECT_EQ(tail, 0x4C494154u) << "read exactly to the end of the scene";
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "Kamera"), nullptr);
  // A block cut inside the floor is broken: that scene is refused whole.
  std::vector<uint8_t> b = asw_ED3(s);
  d3_ClearUniverse();
  b.resize(b.size() - 30);
  // Opened directly and not through LoadBytes, so no marker follows the cut and the loader meets
  // the real end of the file.
  t_vfs_file* f = vfs_OpenMemory(b.data(), (uint32_t)b.size(), "RN");
  EXPECT_FALSE(d3_LoadScene(nullptr, f, nullptr));
  vfs_fclose(f);
}

// Writes the same sample at versions on both sides of each format change and checks that a field
// is either read or given its default. When a field is added to the format, it needs a case just
// below and a case at its first version.
TEST_F(D3Scene, OlderVersionsReadWithTheDefaultsOfEachGate) {
  struct Case {
    uint32_t v;
    int phases;   // stored day phases
  } cases[] = {{0x3A6C000B, 0}, {0x3A6C000D, 0}, {0x3A6C00A0, 0}, {0x3A6C00A1, 0}, {0x3A6C00A2, 4},
               {0x3A6C00A3, 4}, {0x3A6C00A4, 4}, {0x3A6C00A5, 6}, {0x3A6C00A6, 6}, {0x3A6C00A8, 6},
               {0x3A6C00AB, 6}, {0x3A6C00AC, 6}, {0x3A6C00AF, 6}, {0x3A6C00B2, 6}, {0x3A6C00B3, 6},
               {0x3A6C00B5, 6}, {0x3A6C00B7, 6}, {0x3A6C00B9, 6}, {0x3A6C00BA, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.v);
    d3_ClearUniverse();
    asw_Scene s = Sample();
    // Different from the default of 64, so that a size read from the file can be told from one
    // filled in.
    s.supermap = 256;
    ASSERT_TRUE(LoadBytes(asw_ED3(s, c.v)));
    const uint32_t v = c.v;
    // At 0x3A6C00A1 the two numbers part: the scene stores no day phases yet, but lights already
    // have four keys, so the count is 4 while c.phases is 0. Before that version there are
    // neither.
    ASSERT_EQ(d3_DayPhaseCount(v), v < 0x3A6C00A1 ? 0 : c.phases == 0 ? 4 : c.phases);
    // Day phases past the stored ones take the ambient colour, no second colour.
    for (int i = 0; i < 7; i++) {
      if (i < c.phases) {
        EXPECT_FLOAT_EQ(d3_DayPhases[i].Ambient[0], 10.0f * i) << i;
      } else {
        ExpectVec(d3_DayPhases[i].Ambient, 40, 50, 60);
        ExpectVec(d3_DayPhases[i].SecondColour, 0, 0, 0);
      }
    }
    if (v >= 0x3A6C00B5)
      ExpectVec(d3_SecondColour, 1, 2, 3);
    else
      ExpectVec(d3_SecondColour, 0, 0, 0);
    EXPECT_EQ(d3_CurUniversePtr->SupermapSize, v >= 0x3A6C00B7 ? 256 : 64);

    d3_Object* house = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "gb_RATHAUS");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ((uintptr_t)house->GameRecord, v >= 0x3A6C00B2 ? 77u : 0u);
    EXPECT_EQ(house->Group, v >= 0x3A6C00AB ? 3 : 0);
    EXPECT_EQ((house->Flags2 & D3F2_CASTSSHADOW) != 0, v >= 0x3A6C000D);
    // Flag bits 0 and 1 are one value; old files set bit 1 with bit 0.
    uint8_t f3 = house->Flags3 & 0x1F;
    // The mask keeps the lowest five bits. 0x07 is 0x05 with bit 1 added, which is how files from
    // 0x3A6C00A6 to 0x3A6C00B8 come in.
    EXPECT_EQ(f3, v < 0x3A6C00A6 ? 0 : v <= 0x3A6C00B8 ? 0x07 : 0x05);
    EXPECT_FLOAT_EQ(house->Keys[2][1][0], v >= 0x3A6C00AF ? 4.5f : 0.0f);
    ASSERT_NE(house->DrawData, nullptr);
    // The geometry must be found at each version, whatever else the record lacks.
    EXPECT_NE(house->DrawData->Models[0].Stock, nullptr);
    // Events from 0x3A6C00A7 on.
    EXPECT_EQ(house->Events != nullptr, v >= 0x3A6C00A7);
    EXPECT_EQ(d3_CurUniversePtr->Events != nullptr, v >= 0x3A6C00A7);
    // Hidden flag and "!" names from 0x3A6C00A6 on.
    EXPECT_EQ(Root("!versteckt") != nullptr, v >= 0x3A6C00A6);
    EXPECT_EQ(Root("bang") != nullptr, v >= 0x3A6C00A6);
    EXPECT_EQ(Root("!bang") != nullptr, v < 0x3A6C00A6);

    d3_Object* lamp = Root("pLampe");
    ASSERT_NE(lamp, nullptr);
    const d3_LightKey* k = lamp->LightInfo->Keys;
    EXPECT_FLOAT_EQ(lamp->LightParams[2], v >= 0x3A6C000C ? 2.0f : 1.0f);
    // No keys are stored yet, so all seven are filled from the light's own range of 300 and its
    // position.
    if (v < 0x3A6C00A1) {
      // Every key is the light itself, without rotation.
      for (int i = 0; i < 7; i++) {
        EXPECT_FLOAT_EQ(k[i].Range, 300) << i;
        ExpectVec(k[i].Position, 0, 80, 0);
        ExpectVec(k[i].Rotation, 0, 0, 0);
      }
    } else {
      const int n = d3_DayPhaseCount(v);
      for (int i = 0; i < 7; i++) {
        // Keys past the stored ones repeat the last stored key. With n = 4, key 5 is taken from
        // key 3 and has the range 103 and the x position 3; with n = 6, key 6 is taken from key 5.
        int from = i < n ? i : n - 1;
        EXPECT_FLOAT_EQ(k[i].Range, 100.0f + from) << i;
        EXPECT_FLOAT_EQ(k[i].Position[0], (float)from) << i;
      }
      // The repeated keys keep their own rotation (none stored before 0x3A6C00A8).
      EXPECT_FLOAT_EQ(k[6].Rotation[1], v >= 0x3A6C00BA ? 0.6f : 0.0f);
      EXPECT_EQ(k[0].SpareInt, v >= 0x3A6C00AC ? 30 : 15);
    }
    EXPECT_FLOAT_EQ(lamp->LightInfo->FlickerDepth, v >= 0x3A6C00AC ? 0.5f : 0.3f);
  }
}

TEST_F(D3Scene, TooOldSceneLoadsNothingButSucceeds) {
  // The version is the first four bytes, lowest byte first. Changing byte 0 from 0x0B to 0x0A
  // makes it one older than the oldest version that is read.
  std::vector<uint8_t> b = asw_ED3(Sample(), 0x3A6C000B);
  b[0] = 0x0A;   // 0x3A6C000A
  int before = Roots();
  // Success here does not mean that objects were loaded. A caller that needs them has to look at
  // the universe and not at the result.
  EXPECT_TRUE(LoadBytes(b));
  EXPECT_EQ(Roots(), before);
  EXPECT_TRUE(d3_CurUniversePtr->InUse);
}

TEST_F(D3Scene, ObjectWithoutPersistentFlagIsAPlaceholderAndLevelEndingIsCut) {
  d3_Object* a = SpawnObject(D3_KIND_MESH, "a");
  d3_LinkObject(a);
  // "turm" has not been preloaded at this point, so nothing is checked yet. The attach after its
  // preload further down is the one whose result counts.
  d3_AttachStockLods(a, nullptr, "turm");
  d3_Object* b = SpawnObject(D3_KIND_MESH, "b");
  d3_LinkObject(b);
  ASSERT_NE(d3_PreloadStockObject("mauer_12", "mauer_12"), nullptr);
  d3_AttachStockLods(b, nullptr, "mauer_12");
  d3_Object* c = SpawnObject(D3_KIND_MESH, "c");
  d3_LinkObject(c);
  ASSERT_NE(d3_PreloadStockObject("tor_a", "tor_a"), nullptr);
  d3_AttachStockLods(c, nullptr, "tor_a");
  ASSERT_NE(d3_PreloadStockObject("turm", "turm"), nullptr);
  d3_AttachStockLods(a, nullptr, "turm");
  ASSERT_NE(a->DrawData, nullptr);
  // The object asked for "turm" and got the geometry of the file turm_1.bgf, whose stock name
  // carries the level ending.
  EXPECT_STREQ(static_cast<d3_StockObject*>(a->DrawData->Models[0].Stock)->Name, "turm_1");
  d3_Object* fig = SpawnObject(D3_KIND_DUMMY, "sp_1");
  d3_LinkObject(fig);
  // Without this flag the writer stores a bare placeholder, so the name "sp_1" may not turn up in
  // the file.
  fig->Flags &= (uint8_t)~D3F_PERSISTENT;
  std::vector<uint8_t> out = SaveToBytes(this);
  std::string s(out.begin(), out.end());
  // The length is given so that the closing zero byte is part of the search: "turm" must stand as
  // a complete string. "_1" is cut, while the two digits of "mauer_12" and the letter of "tor_a"
  // are kept as parts of the name.
  EXPECT_NE(s.find(std::string("turm\0", 5)), std::string::npos);
  EXPECT_EQ(s.find("turm_1"), std::string::npos);
  EXPECT_NE(s.find(std::string("mauer_12\0", 9)), std::string::npos);
  EXPECT_NE(s.find(std::string("tor_a\0", 6)), std::string::npos);
  EXPECT_EQ(s.find("sp_1"), std::string::npos);
  // Loaded again: the figure's placeholder has no subtree and is gone, the
  // meshes find their geometry under the written names.
  d3_ClearUniverse();
  ASSERT_TRUE(LoadBytes(out));
  EXPECT_EQ(Root("sp_1"), nullptr);
  EXPECT_EQ(Root("STRANGEFUCK"), nullptr);
  ASSERT_NE(Root("a"), nullptr);
  ASSERT_NE(Root("a")->Model, nullptr);
  ASSERT_NE(Root("b")->Model, nullptr);
  ASSERT_NE(Root("c")->Model, nullptr);
}

TEST_F(D3Scene, CameraNameWithoutCameraLeavesNoSceneCamera) {
  asw_Scene s;
  s.camera = "Nirgends";
  // There is a camera, but under another name, and there is an object of the wanted name, but of
  // another kind. Neither may be taken as the scene's camera.
  s.roots = {Obj(3, "Kamera"), Obj(2, "Nirgends")};
  ASSERT_TRUE(LoadBytes(asw_ED3(s)));
  EXPECT_EQ(d3_Camera, nullptr);
  std::vector<uint8_t> out = SaveToBytes(this);
  ASSERT_GT(out.size(), 5u);
  EXPECT_EQ(out[4], 0);   // empty camera name after the version
}

// Damaged files: each is refused with a message and the universe keeps
// what it had.
TEST_F(D3Scene, BrokenFilesAreRefusedAndChangeNothing) {
  // A loaded scene is the starting point, so that a refused file has something it could damage.
  // The number of allocated blocks is compared as well, which shows whether a half-read scene was
  // freed completely.
  ASSERT_TRUE(LoadBytes(asw_ED3(Sample())));
  const int roots = Roots();
  d3_Object* camera = d3_Camera;
  const float ambient = d3_Ambient[0];
  m_Stats before;
  m_GetTotals(&before);

  auto refused = [&](const std::vector<uint8_t>& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(LoadBytes(b));
    EXPECT_EQ(Roots(), roots);
    EXPECT_EQ(d3_Camera, camera);
    EXPECT_FLOAT_EQ(d3_Ambient[0], ambient);
    m_Stats now;
    m_GetTotals(&now);
    EXPECT_EQ(now.cur_blocks, before.cur_blocks);
  };
  const std::vector<uint8_t> good = asw_ED3(Sample());
  // Every cut of the file ends early somewhere.
  for (size_t n = 0; n + 1 < good.size(); n += 13) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    refused(cut, "cut");
  }
  auto with_root = [&](asw_SceneObject o) {
    asw_Scene s;
    s.roots = {o};
    return asw_ED3(s);
  };
  {
    asw_Scene s;
    s.supermap = 100;
    refused(asw_ED3(s), "supermap size no power of two");
  }
  {
    std::vector<uint8_t> b = with_root(Obj(2, "x"));
    // The root count follows 4 + 7 + 4 + 12 + 12 + 16 + 7 x 96 bytes.
    const size_t at = 4 + 1 + 4 + 12 + 12 + 16 + 7 * 96;
    // The sum gives 721: 4 for the version, 1 for an empty camera name, 44 for the fields after it
    // and 672 for the day phases. That offset is odd, so the count is put in with memcpy and not
    // through an int pointer.
    int32_t n = 0x7FFFFFFF;
    memcpy(&b[at], &n, 4);
    refused(b, "root count");
    n = -1;
    memcpy(&b[at], &n, 4);
    refused(b, "negative root count");
  }
  {
    asw_SceneObject o = Obj(2, "x");
    o.kind = 12;
    refused(with_root(o), "unknown kind");
  }
  {
    asw_SceneObject o = Obj(4, "x");
    o.stock = {"haus"};
    std::vector<uint8_t> b = with_root(o);
    // geometry count: find the stock name and patch the count before it
    std::string s(b.begin(), b.end());
    // The count is the integer right before the first geometry name, so stepping back four bytes
    // from "haus" reaches it. The file holds one name, and 7 is refused.
    size_t at = s.find(std::string("haus\0", 5)) - 4;
    int32_t n = 7;
    memcpy(&b[at], &n, 4);
    refused(b, "geometry count");
  }
  {
    asw_SceneObject deep = Obj(2, "d");
    // Each round wraps the tree so far in a new parent. The innermost object and
    // D3_SCENE_MAX_DEPTH + 2 parents make D3_SCENE_MAX_DEPTH + 3 levels.
    for (int i = 0; i < D3_SCENE_MAX_DEPTH + 2; i++) {
      asw_SceneObject up = Obj(2, "d");
      up.children = {deep};
      deep = up;
    }
    refused(with_root(deep), "nested too deep");
  }
  {
    std::vector<uint8_t> b = with_root(Obj(2, "name"));
    std::string s(b.begin(), b.end());
    size_t at = s.find(std::string("name\0", 5));
    // Keeps the four letters and drops the closing zero. The 70000 letters that follow contain no
    // zero either, so the name never ends.
    b.resize(at + 4);
    b.insert(b.end(), 70000, 'x');
    refused(b, "string without end");
  }
  {
    std::vector<uint8_t> b = with_root(Obj(2, "x"));
    // The scene has no events, so its last four bytes are the event count 0 and the byte before
    // them is the floor flag. Setting it makes the loader expect a floor block where just those
    // four bytes and the marker follow.
    b[b.size() - 5] = 1;   // the floor flag before the scene's event count
    refused(b, "floor block the floor module cannot read");
  }
  {
    std::vector<uint8_t> b = good;
    int32_t n = 1000000;
    // The scene's event count: last field group; make it huge.
    std::string s(b.begin(), b.end());
    // SCENE_ENTER is the first event of the sample, so the four bytes before its name are the
    // event count.
    size_t at = s.rfind(std::string("SCENE_ENTER\0", 12)) - 4;
    memcpy(&b[at], &n, 4);
    refused(b, "event count");
  }
  std::vector<uint8_t> stamp = good;
  // Byte 3 is the highest byte of the version and turns 0x3A into 0x3B.
  stamp[3] = 0x3B;
  refused(stamp, "stamp");
}

// ------------------------------------------------------------ groups

TEST_F(D3Scene, GroupsLoadUnderTheirParentOrIntoTheUniverse) {
  asw_SceneObject lost;
  lost.stored = false;
  asw_SceneObject mast = Obj(4, "mast", {0, 1, 0});
  mast.stock = {"haus"};
  asw_SceneObject flag = Obj(2, "wimpel", {0, 5, 0});
  Write("gebaeude/gb_TEST.ogr", asw_OGR({lost, mast, flag}));
  Write("gebaeude/gb_LEER.ogr", asw_OGR({}));
  // At this version the file carries no record count, so the loader takes one record, "alt", and
  // "zweit" must not appear.
  Write("gebaeude/gb_ALT.ogr", asw_OGR({Obj(2, "alt"), Obj(2, "zweit")}, 0x3A6C00AD));
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.c_str(), 0), 1);

  d3_Object* site = SpawnObject(D3_KIND_DUMMY, "bk_HANDWERK");
  d3_LinkObject(site);
  d3_Object* h1 = d3_LoadObjectGroup("gebaeude/*gb_TEST.ogr", nullptr, site);
  // The same group is loaded twice on purpose: each call has to make objects of its own and add
  // them behind the children that are already there.
  d3_Object* h2 = d3_LoadObjectGroup("gebaeude/*gb_TEST.ogr", nullptr, site);
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(h2, nullptr);
  EXPECT_NE(h1, h2);
  // The dropped placeholder gives way to the second record.
  EXPECT_STREQ(h1->Name, "mast");
  EXPECT_EQ(h1->Parent, site);
  EXPECT_EQ(h2->Parent, site);
  // site: mast, wimpel, mast, wimpel
  std::vector<std::string> names;
  for (d3_Object* c = site->Child; c; c = c->Next) names.push_back(c->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"mast", "wimpel", "mast", "wimpel"}));
  ASSERT_NE(h1->Model, nullptr);

  int roots = Roots();
  // Null stands for an empty group here as well as for a missing file further down, so the result
  // alone does not tell the two apart.
  EXPECT_EQ(d3_LoadObjectGroup("gebaeude/*gb_LEER.ogr", nullptr, nullptr), nullptr);
  EXPECT_EQ(Roots(), roots);
  // Before record counts a group is one record.
  d3_Object* old = d3_LoadObjectGroup("gebaeude/*gb_ALT.ogr", nullptr, nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_STREQ(old->Name, "alt");
  EXPECT_EQ(Roots(), roots + 1);
  EXPECT_EQ(d3_LoadObjectGroup("gebaeude/*gb_FEHLT.ogr", nullptr, nullptr), nullptr);
}

TEST_F(D3Scene, BrokenGroupsCreateNothing) {
  std::vector<uint8_t> good = asw_OGR({Obj(2, "a"), Obj(2, "b")});
  d3_Object* site = SpawnObject(D3_KIND_DUMMY, "site");
  d3_LinkObject(site);
  // Taken after the parent object was made, so its own blocks are part of the starting value.
  m_Stats before;
  m_GetTotals(&before);
  auto refused = [&](std::vector<uint8_t> b, const char* what) {
    SCOPED_TRACE(what);
    t_vfs_file* f = vfs_OpenMemory(b.data(), (uint32_t)b.size(), "RN");
    ASSERT_NE(f, nullptr);
    // The loader gets the bytes without a marker behind them. It must create nothing at all: with
    // record "a" complete and "b" cut, "a" has to be taken away from the parent again.
    EXPECT_EQ(d3_LoadObjectGroup(nullptr, f, site), nullptr);
    vfs_fclose(f);
    EXPECT_EQ(site->Child, nullptr);
    m_Stats now;
    m_GetTotals(&now);
    EXPECT_EQ(now.cur_blocks, before.cur_blocks);
  };
  for (size_t n = 4; n + 1 < good.size(); n++)
    refused(std::vector<uint8_t>(good.begin(), good.begin() + (long)n), "cut");
  std::vector<uint8_t> b = good;
  // The record count follows the four bytes of the version. A count this large has to be refused
  // without leaving memory allocated.
  int32_t n = 1 << 30;
  memcpy(&b[4], &n, 4);
  refused(b, "record count");
  n = -3;
  memcpy(&b[4], &n, 4);
  refused(b, "negative record count");
  b = good;
  b[3] = 0x12;
  refused(b, "stamp");
}

}  // namespace

namespace {

// ------------------------------------------------------------ memory estimate

TEST_F(D3Scene, SharedGeometryAndTexturesCountOnce) {
  d3_Object* a = SpawnObject(D3_KIND_MESH, "a");
  d3_Object* b = SpawnObject(D3_KIND_MESH, "b");
  d3_LinkObject(a);
  d3_LinkObject(b);
  ASSERT_NE(d3_PreloadStockObject("haus", "haus"), nullptr);
  d3_AttachStockLods(a, nullptr, "haus");
  d3_AttachStockLods(b, nullptr, "haus");
  ASSERT_NE(a->Model, nullptr);
  // Both objects must point to the same stock object, otherwise the sums below would rightly count
  // the geometry twice.
  d3_StockObject* so = static_cast<d3_StockObject*>(a->Model->Stock);
  ASSERT_EQ(so, b->Model->Stock);
  ASSERT_EQ(so->MaterialCount, 1);
  // Objects: 552 each, 5696 for the draw data, 4 per material of a slot with textures.
  const uint32_t object = 552 + 5696 + 4;
  // Repeats the estimate from the stock object's own counts. With 10 expanded entries, for
  // example, the middle term is 868 + 24 x 10 = 1108; without any it is 676. The face term is
  // added when there is a face material table.
  const uint32_t geometry = (uint32_t)(so->SetCount * so->MaterialCount) +
                            (so->ExpandedCount > 0 ? 868u + 24u * (uint32_t)so->ExpandedCount : 676u) +
                            (so->FaceMaterials ? 56u * (uint32_t)so->FaceCount : 0u);
  EXPECT_EQ(d3_UniverseSize(D3_MASK_MESH, D3MEM_OBJECTS, 0), 2 * object);
  // The objects count twice, 2 x 6252 = 12504, and the geometry they share is added once.
  EXPECT_EQ(d3_UniverseSize(D3_MASK_MESH, D3MEM_OBJECTS | D3MEM_GEOMETRY, 0), 2 * object + geometry);
  EXPECT_EQ(d3_UniverseSize(D3_MASK_MESH, 0, 0), 0u);
  // One texture entry, and a variant copy of it that counts as its base.
  d3_Texture* base = static_cast<d3_Texture*>(a->Model->Textures[0]);
  ASSERT_NE(base, nullptr);
  d3_Texture* copy = d3ts_MakeVariant(base, 0x80, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, base);
  // Now the two models use different entries, but the copy counts as its base, so the size stays
  // at one entry of 112. The base is put back before the copy is released, or the model would be
  // left with a released texture.
  b->Model->Textures[0] = copy;
  EXPECT_EQ(d3_UniverseSize(D3_MASK_MESH, D3MEM_TEXTURES, 0), 112u);
  b->Model->Textures[0] = base;
  d3ts_Release(copy);
  // A light and the event block.
  d3_Object* lamp = SpawnObject(D3_KIND_LIGHT, "lampe");
  d3_LinkObject(lamp);
  // Registering an event gives the lamp its event block, which is the 924 in the sum of 1904
  // below.
  RegisterEvent(lamp, D3E_TEST, d3e_DummyHandler, "x");
  uint32_t n = 0;
  ASSERT_TRUE(d3_ObjectSize(lamp, D3MEM_OBJECTS | D3MEM_EVENTS, &n));
  EXPECT_EQ(n, 980u + 924u);
  EXPECT_FALSE(d3_ObjectSize(nullptr, D3MEM_OBJECTS, &n));
  // The supermap: 52 + n² heights + 28 n² cells.
  d3_Supermap* m = d3sm_Create(nullptr, 16, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d3_SupermapSize(m), 52u + 256u + 28u * 256u);
  // Hung into the universe just for this measurement and taken out before d3sm_Destroy, so that
  // the reset in TearDown does not meet a destroyed map. For 16 x 16 cells the size is 52 + 256 +
  // 7168 = 7476.
  d3_CurUniversePtr->Supermap = m;
  EXPECT_EQ(d3_UniverseSize(D3_MASK_MESH, D3MEM_SUPERMAP, 0), 52u + 256u + 28u * 256u);
  d3_CurUniversePtr->Supermap = nullptr;
  d3sm_Destroy(m);
  EXPECT_EQ(d3_SupermapSize(nullptr), 0u);
  EXPECT_EQ(d3_FloorSize(nullptr, 1), 0u);
}

}  // namespace

#include "scene_fio.h"

namespace {

// ------------------------------------------------------------ the savegame's town scene

TEST_F(D3Scene, SavegameStagesTheTownUntilItsCommit) {
  // Follows a savegame's town through its two steps: scn_LoadTownScene reads it into the last
  // universe, and scn_CommitTownScene then puts it in place of the running town in universe 0.
  // Until the commit, the running town has to stay as it is.
  ASSERT_TRUE(LoadBytes(asw_ED3(Sample())));
  std::vector<uint8_t> buf(1 << 16);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(scn_SaveTownScene(w), 1);
  // Closing a memory file opened for writing gives the number of bytes written. The buffer is cut
  // to that length, so that reading it later ends where the data ends.
  const int written = vfs_fclose(w);
  ASSERT_GT(written, 100);
  buf.resize((size_t)written);

  // The running town changes after the save.
  d3_ClearUniverse();
  // Marks the running town: while this object is found, the saved scene has not been taken over.
  d3_Object* later = SpawnObject(D3_KIND_DUMMY, "spaeter");
  d3_LinkObject(later);

  // A damaged section stages nothing and leaves the town.
  std::vector<uint8_t> cut(buf.begin(), buf.begin() + (long)buf.size() / 2);
  t_vfs_file* r = vfs_OpenMemory(cut.data(), (uint32_t)cut.size(), "RN");
  EXPECT_EQ(scn_LoadTownScene(r), 0);
  vfs_fclose(r);
  EXPECT_EQ(Root("spaeter"), later);
  EXPECT_EQ(d3_Universes[D3_UNIVERSES - 1].FirstObject, nullptr);

  r = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "RN");
  ASSERT_EQ(scn_LoadTownScene(r), 1);
  vfs_fclose(r);
  EXPECT_EQ(Root("spaeter"), later) << "read, not yet taken over";
  scn_CommitTownScene();
  EXPECT_EQ(d3_CurrentUniverse(), 0);
  EXPECT_EQ(Root("spaeter"), nullptr);
  ExpectSample(this, ASW_SCENE_VERSION);
  d3_Object* house = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "gb_RATHAUS");
  ASSERT_NE(house, nullptr);
  // The objects were created in the staging universe, so the commit must also correct the universe
  // pointer in each of them, children included. Otherwise they would still refer to the staging
  // universe, which is empty afterwards.
  EXPECT_EQ(house->Universe, &d3_Universes[0]);
  EXPECT_EQ(house->Child->Universe, &d3_Universes[0]);
  EXPECT_EQ(d3_Universes[D3_UNIVERSES - 1].FirstObject, nullptr);
}

}  // namespace
