// The object and scene commands run from scripts: emitters and their
// settings as stored, the particle limit, handles that stay checked, rain
// started and stopped by script, and object lookups by name.
#include <cstring>

#include "d3_weather.h"
#include "d3p.h"
#include "d3t.h"
#include "d3ts.h"
#include "evt_fixture.h"

namespace evt_test {
namespace {

// Adds the object commands and a small texture set to the script fixture. Run plays a script to
// its end, and the tests then look at the scene objects it left behind, or at the numbers it put
// into g_out.
class EcmdObjects : public EvtTest {
 protected:
  void SetUp() override {
    EvtTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to look
    // for itself before it goes on.
    if (HasFatalFailure()) return;
    ASSERT_EQ(ecmd_ImportObjects(), 1);
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::filesystem::create_directories(root + "textures");
    std::filesystem::copy_file(std::string(data) + "/textures/Rauch.BMP", root + "textures/Rauch.BMP");
    // The texture was copied after the base class had mounted the folder, so the tree is mounted
    // again before textures are loaded from it.
    Remount();
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(64, 1), 1);
  }
  void TearDown() override {
    // Emitters hold pointers to textures, so they go before the textures do, and both go before
    // the base class resets the universes.
    d3p_DestroyAll();
    d3ts_Shutdown();
    EvtTest::TearDown();
  }
  // An ASSERT in here leaves only this helper. The calling test goes on, so it checks g_out before
  // it relies on what the script made.
  void Run(const std::string& name, const std::string& text) {
    evt_t* s = Load(name, text);
    ASSERT_NE(s, nullptr) << name;
    evt_StartScript(s);
    RunToEnd(s);
  }
  // The count is checked without stopping the test, so the result can be null when no system
  // exists; the caller has to test it.
  ParticleSystem* OnlySystem() {
    EXPECT_EQ(d3p_CountSystems(), 1);
    return static_cast<ParticleSystem*>(d3_FirstParticles);
  }
};

TEST_F(EcmdObjects, EmitterSettersStoreScaledValues) {
  // Scripts pass whole numbers, which the setters scale: percentages are divided by 100 and
  // accelerations by 1000. The differing arguments show when two fields get mixed up.
  Run("em.esc",
      "int e; void main() { e = CreateEmitter(1, 0, 20, 3, \"Rauch\", 127, 0); Out(e != 0);"
      " SetEmitterColor(e, 300, 20, 10, 7); SetEmitterFlags(e, 50, 5, 1, 1, 1, 1);"
      " SetEmitterAmplitude(e, 100, 200, 300, 50, 25); SetEmitterAcceleration(e, 1, -2, 3);"
      " SetEmitterTimeAndAlpha(e, 5, 60, 90, 128); SetEmitterPlane(e, 50, -80, 50, -4);"
      " SetParticlePos(e, 1, 2, 3); TriggerEmitter(e); }");
  ASSERT_EQ(g_out, std::vector<std::string>{"1"});
  ParticleSystem* s = OnlySystem();
  ASSERT_NE(s, nullptr);
  const d3p_Params& q = s->Params;
  EXPECT_EQ(q.Kind, 1);
  EXPECT_EQ(s->Count, 20);
  EXPECT_FLOAT_EQ(s->BaseSize, 3.0f);
  // The flag argument 127 is 0x7F in the low byte, and the last argument 0 leaves the third byte
  // at 2, which together make 0x2007F.
  EXPECT_EQ(s->Texture->LoadWord, 0x2007Fu) << "flag byte low, 2 + flag bit in the third byte";
  // 300 - 256 = 44. The colour is stored blue first, so the script's first value, red, is at index
  // 2.
  EXPECT_EQ(q.Colour[2], 44) << "red 300 keeps its low 8 bits";
  EXPECT_EQ(q.Colour[1], 20);
  EXPECT_EQ(q.Colour[0], 10);
  EXPECT_EQ(q.ColourRandom, 7);
  // The second argument of SetEmitterFlags, 50, is a percentage and arrives as 0.5.
  EXPECT_FLOAT_EQ(q.TriggerAmount, 0.5f);
  // The third argument, 5, is kept as it is, and the switches that follow it add their bits to the
  // same field.
  EXPECT_EQ(q.EmitterFlags, 5 | D3P_INITFILL | D3P_REBIRTHFILL | D3P_ISTRIGGER);
  EXPECT_EQ(q.TriggerFlags, D3P_TRIGGERONCE | D3P_TRIGGERED);
  EXPECT_FLOAT_EQ(q.Amplitude[2], 3.0f);
  EXPECT_FLOAT_EQ(q.SizeAmplitude, 0.5f);
  EXPECT_FLOAT_EQ(q.AlphaAmplitude, 0.25f);
  // The script's -2 becomes -0.002, so the sign has to survive the division by 1000.
  EXPECT_FLOAT_EQ(q.Acceleration[1], -0.002f);
  EXPECT_EQ(q.FadeIn, 5);
  EXPECT_EQ(q.FullUntil, 60);
  EXPECT_EQ(q.Lifetime, 90);
  EXPECT_FLOAT_EQ(q.Alpha, 128.0f);
  // -80 percent becomes -0.8, while the plane's last value, -4, is stored unscaled.
  EXPECT_FLOAT_EQ(q.PlaneBounce[1], -0.8f);
  EXPECT_FLOAT_EQ(q.Plane, -4.0f);
  // The defaults that no setter touched.
  EXPECT_FLOAT_EQ(q.Size[0], 10.0f);
  EXPECT_FLOAT_EQ(q.Size[1], 50.0f);
  EXPECT_FLOAT_EQ(q.Size[2], 30.0f);
  EXPECT_FLOAT_EQ(q.Direction[1], 1.0f);
  EXPECT_FLOAT_EQ(s->Transform.Position[0], 1.0f);
  EXPECT_FLOAT_EQ(s->Transform.Position[2], 3.0f);
}

TEST_F(EcmdObjects, EmitterLimitsAndStaleHandles) {
  // The first three calls are refused, for kind 3, for 4097 particles and for -5, while 4096 is
  // just accepted. The second KillEmitter and the setter then use a handle whose emitter is gone,
  // and 12345 was never handed out. Each must report an error and let the script run on.
  Run("lim.esc",
      "int e; void main() { Out(CreateEmitter(3, 0, 20, 3, \"Rauch\", 127, 0));"
      " Out(CreateEmitter(0, 0, 4097, 3, \"Rauch\", 127, 0)); Out(CreateEmitter(0, 0, -5, 3, \"Rauch\", 127, 0));"
      " e = CreateEmitter(0, 0, 4096, 3, \"Rauch\", 127, 0); Out(e != 0);"
      " KillEmitter(e); KillEmitter(e); SetEmitterAmplitude(e, 1, 1, 1, 1, 1); KillParticle(12345); }");
  EXPECT_EQ(g_out, (std::vector<std::string>{"0", "0", "0", "1"}));
  // The refused calls left no half-made system behind, and the one accepted emitter was destroyed.
  EXPECT_EQ(d3p_CountSystems(), 0);
  EXPECT_TRUE(RingHas("CreateEmitter: 4097 particles are outside 1 .. 4096"));
  EXPECT_TRUE(RingHas("KillEmitter: invalid handle..."));
  EXPECT_TRUE(RingHas("SetEmitterAmplitude: invalid handle..."));
  EXPECT_TRUE(RingHas("ecmd_KillParticle: invalid handle..."));
}

TEST_F(EcmdObjects, RainStartsAndStops) {
  Run("rain1.esc", "int r; void main() { r = CreateRain(300); Out(r != 0); }");
  ASSERT_EQ(g_out, std::vector<std::string>{"1"});
  // The rain outlives the script that made it, so it can still be fetched after Run has returned.
  d3t_RainInfo* r = d3t_CutsceneRain();
  ASSERT_NE(r, nullptr) << "the frame draws the script's rain";
  EXPECT_EQ(r->Count, 300);
  // The second DeleteRain gets a handle that has just become invalid and must do no harm. The rain
  // of the first script is still there when this one starts, and afterwards none may be left to
  // draw.
  Run("rain2.esc", "int r; void main() { r = CreateRain(50); DeleteRain(r); DeleteRain(r); }");
  EXPECT_EQ(d3t_CutsceneRain(), nullptr);
}

TEST_F(EcmdObjects, ObjectsByName) {
  std::vector<d3_Object*> trees;
  for (int i = 0; i < 40; i++) {
    char name[32];
    snprintf(name, sizeof name, "baum_%02d", i);
    // Two digits keep the names equally long, and the objects are linked in number order, which
    // the walk order checked below depends on.
    d3_Object* o = SpawnObject(D3_KIND_DUMMY, name);
    d3_LinkObject(o);
    trees.push_back(o);
  }
  // Asking twice for one name must give the same handle, or a == b would fail. A missing name
  // gives 0, and the handle stays good after RenameObject because it refers to the object and not
  // to its name.
  Run("names.esc",
      "int a; int b; void main() { a = GetObjectHandle(\"baum_07\"); b = GetObjectHandle(\"baum_07\");"
      " Out(a != 0); Out(a == b); Out(GetObjectHandle(\"eiche\")); SetBlocked(a, 1); SetTransient(a, 6);"
      " RenameObject(a, \"linde\"); Out(GetObjectHandle(\"linde\") == a); SetPos(a, 1.5, 2, 3); }");
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1", "0", "1"}));
  EXPECT_TRUE(RingHas("GetObjectHandle: Could not find object 'eiche'"));
  d3_Object* t = trees[7];
  EXPECT_STREQ(t->Name, "linde");
  // SetBlocked sets the bit 4, and SetTransient keeps the low two bits of its value: 6 & 3 = 2, so
  // the three bits read 6.
  EXPECT_EQ(t->Flags3 & 7, 4 | 2) << "blocked, transient 6 & 3";
  EXPECT_FLOAT_EQ(t->Position[0], 1.5f);

  // A random pick among more than 32 matches takes one of the first 32 in
  // walk order.
  int seen[40] = {};
  for (int round = 0; round < 40; round++) {
    g_out.clear();
    // Each round has its own fixed seed, so the picks differ between rounds but are the same on
    // every run of the test.
    LocalRandomSeed((uint32_t)round * 7919u);
    Run("rnd.esc", "void main() { Out(GetRndObjectHandle(\"baum\")); }");
    ASSERT_EQ(g_out.size(), 1u);
    // The script printed the handle as a number; it is turned back into the object through the
    // handle table.
    auto* o = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, std::stoi(g_out[0])));
    ASSERT_NE(o, nullptr);
    // baum_07 is now "linde": the first 32 matches run up to baum_32.
    ASSERT_EQ(strncmp(o->Name, "baum_", 5), 0) << o->Name;
    const int index = atoi(o->Name + 5);
    // baum_00 to baum_06 are 7 matches and baum_08 to baum_32 are 25, which makes 32.
    ASSERT_LE(index, 32) << o->Name;
    seen[index]++;
  }
  int distinct = 0;
  for (int n : seen) distinct += n > 0;
  // Forty draws must reach more than five different trees; a pick stuck on one match would leave
  // just one.
  EXPECT_GT(distinct, 5);
  // A script runs in this machine's frames: its draws leave the shared
  // generator where every machine has it.
  const uint32_t shared = RandomGetSeed();
  g_out.clear();
  Run("rnd2.esc", "void main() { Out(rnd(10) < 10); Out(GetRndObjectHandle(\"baum\") != 0); }");
  EXPECT_EQ(g_out, (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(RandomGetSeed(), shared);
}

// An object made at a dummy stands where the dummy stands in the world:
// the dummy's own place under its parent, carried through the parent's
// place, with the dummy's rotation.
TEST_F(EcmdObjects, AnObjectMadeAtADummyStandsAtTheDummysWorldPlace) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  std::filesystem::create_directories(root + "objects");
  std::filesystem::copy_file(std::string(data) + "/objects/Buch.bgf", root + "objects/Buch.bgf");
  Remount();
  d3_Object* house = SpawnObject(D3_KIND_DUMMY, "haus");
  d3_LinkObject(house);
  // The house is moved but not turned, so the world place is a plain sum: 10 + 2 = 12, 0 + 1 = 1
  // and 5 + 3 = 8.
  const float at[3] = {10, 0, 5}, place[3] = {2, 1, 3}, turn[3] = {0, 0.5f, 0};
  d3_SetObjectPosition(house, at);
  d3_Object* dummy = SpawnObject(D3_KIND_DUMMY, "dummy_ABLAGE");
  // Once it is attached, the dummy's position counts relative to the house.
  d3_AttachObject(house, dummy);
  d3_SetObjectPosition(dummy, place);
  d3_SetObjectRotation(dummy, turn);
  Run("at.esc", "int b; void main() { b = CreateObjectAtDummy(\"Buch\", GetObjectHandle(\"dummy_ABLAGE\")); Out(b); }");
  ASSERT_EQ(g_out.size(), 1u);
  auto* book = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, std::stoi(g_out[0])));
  ASSERT_NE(book, nullptr) << "the book was made";
  EXPECT_FLOAT_EQ(book->Position[0], 12);
  EXPECT_FLOAT_EQ(book->Position[1], 1);
  EXPECT_FLOAT_EQ(book->Position[2], 8);
  EXPECT_FLOAT_EQ(book->Rotation[1], 0.5f);
  // The fixture closes the textures before the universes go.
  d3_RemoveObject(book);
}

}  // namespace
}  // namespace evt_test
