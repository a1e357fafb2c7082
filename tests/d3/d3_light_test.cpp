// Choosing the device lights of a mesh, setting them, and flicker.
#include <string>

#include "d3_render_fixture.h"

namespace {

struct LightSpec {
  const char* name;   // "p..." spawns a directional light
  float x, y, z;      // camera space (the camera sits at the origin)
  float range, intensity, falloff;
};

struct SelectCase {
  const char* what;
  std::vector<LightSpec> lights;
  float size;
  std::vector<std::string> chosen;   // device lights 0.. in order
};

class D3LightTest : public D3RenderTest {
 protected:
  std::vector<d3_Object*> made;
  // The nine points of a mesh: a 2-unit box around (0, 0, 20) and its centre.
  float points[9][3];
  void SetUp() override {
    D3RenderTest::SetUp();
    for (int k = 0; k < 8; k++) {
      points[k][0] = (k & 1) ? 1.0f : -1.0f;
      points[k][1] = (k & 2) ? 1.0f : -1.0f;
      points[k][2] = 20.0f + ((k & 4) ? 1.0f : -1.0f);
    }
    points[8][0] = points[8][1] = 0;
    points[8][2] = 20;
  }
  void Make(const std::vector<LightSpec>& specs) {
    for (const LightSpec& s : specs) {
      d3_Object* l = SpawnObject(D3_KIND_LIGHT, s.name);
      d3_LinkObject(l);
      d3_SetObjectPosition3f(l, s.x, s.y, s.z);
      if (l->Kind == D3_KIND_PLIGHT) d3_SetObjectRotation3f(l, 0, 0, 0);
      l->LightParams[0] = s.range;
      l->LightParams[1] = s.intensity;
      l->LightParams[2] = s.falloff;
      l->Colour[0] = l->Colour[1] = l->Colour[2] = 255;
      made.push_back(l);
    }
  }
  void Clear() {
    for (d3_Object* l : made) d3_RemoveObject(l);
    made.clear();
  }
  std::vector<std::string> Chosen() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < 8; i++) {
      int on = 0;
      d8_GetLightEnable(dev, i, &on);
      if (!on) continue;
      d8_Light l;
      d8_GetLight(dev, i, &l);
      // Which light it is: the one whose listed entry sits at that place.
      out.push_back(i < (uint32_t)d3l_ListCount ? d3l_List[i].Light->Name : "?");
    }
    return out;
  }
};

TEST_F(D3LightTest, SelectionRanksDirectionalFirstThenStrongestPoints) {
  std::vector<LightSpec> many = {{"pSunA", 0, 0, 0, 0, 100, 0}, {"pSunB", 0, 0, 0, 0, 50, 0}};
  for (int i = 1; i <= 10; i++) {
    static char names[10][8];
    snprintf(names[i - 1], sizeof names[0], "L%d", i);
    many.push_back({names[i - 1], 0, 0, 10, 100, (float)i, 1});
  }
  const SelectCase cases[] = {
      {"two suns and ten lamps: both suns, then the six strongest lamps", many, 0,
       {"pSunA", "pSunB", "L10", "L9", "L8", "L7", "L6", "L5"}},
      {"a lamp whose range reaches no corner and not the centre is left out",
       {{"Far", 0, 0, 60, 20, 5, 1}, {"Near", 0, 0, 30, 20, 1, 1}}, 0, {"Near"}},
      {"the centre counts half the mesh size nearer",
       {{"Edge", 0, 30, 20, 20, 1, 1}}, 30, {"Edge"}},
      {"without that size the same lamp is out of range", {{"Edge", 0, 30, 20, 20, 1, 1}}, 0, {}},
      {"a lamp of intensity 0 is never collected", {{"Dark", 0, 0, 10, 100, 0, 1}, {"Lit", 0, 0, 80, 100, 1, 1}}, 0,
       {"Lit"}},
      {"a sun switched off is never collected", {{"pOff", 0, 0, 0, 0, 0, 0}}, 0, {}},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.lights);
    d3l_CollectVisible(camera, 0);
    d3l_SelectLights(c.size, 1.0f, points, nullptr, nullptr);
    EXPECT_EQ(Chosen(), c.chosen);
    Clear();
  }
}

TEST_F(D3LightTest, PointWeightFollowsDistanceFalloffIntensityAndColour) {
  // One lamp 10 units from all nine points: each adds
  // (1 / (d * falloff)) * intensity * Sp * (r + g + b) / 765.
  for (int k = 0; k < 9; k++) points[k][0] = points[k][1] = points[k][2] = 0;
  Make({{"Lamp", 0, 0, 10, 100, 0.5f, 2}});
  made[0]->Colour[1] = made[0]->Colour[2] = 0;   // red only: a third of white
  d3l_CollectVisible(camera, 0);
  d3l_SelectLights(0, -2.0f, points, nullptr, nullptr);
  ASSERT_EQ(d3l_ListCount, 1);
  float expect = 9 * 2.0f * (1.0f / 20.0f) * 0.5f * d3l_PointScale * (255.0f / 765.0f);
  EXPECT_NEAR(d3l_List[0].Weight, expect, expect * 1e-5f);
  // Device light: f = scale * Sp * intensity, attenuation from the falloff.
  d8_Light l;
  ASSERT_EQ(d8_GetLight(dev, 0, &l), D8_OK);
  EXPECT_EQ(l.Type, D8LIGHT_POINT);
  EXPECT_NEAR(l.Diffuse.r, 2.0f * d3l_PointScale * 0.5f * 255, 1e-3f);
  EXPECT_FLOAT_EQ(l.Diffuse.g, 0.0f);
  EXPECT_FLOAT_EQ(l.Range, 100.0f);
  EXPECT_NEAR(l.Attenuation2, d3l_Fall2 * 2 + d3l_Att2, 1e-6f);
  EXPECT_NEAR(l.Position.z, 10.0f, 1e-5f);
}

TEST_F(D3LightTest, SoftlyLitMeshesGetAmbientFromTheSun) {
  Make({{"pSun", 0, 0, 0, 0, 1000, 0}});
  d3l_CollectVisible(camera, 0);
  d3l_SelectLights(0, -1.0f, points, nullptr, nullptr);
  d8_Light l;
  ASSERT_EQ(d8_GetLight(dev, 0, &l), D8_OK);
  float f = d3l_DirScale * 1000;
  EXPECT_EQ(l.Type, D8LIGHT_DIRECTIONAL);
  EXPECT_NEAR(l.Ambient.r, f * 255 * 0.6f, 1e-4f);
  EXPECT_NEAR(l.Diffuse.r, f * 0.4f * 255, 1e-4f);
  EXPECT_NEAR(l.Direction.z, 1.0f, 1e-5f);
  // A full-scale mesh gets the plain sun.
  d3l_SelectLights(0, 1.0f, points, nullptr, nullptr);
  d8_GetLight(dev, 0, &l);
  EXPECT_FLOAT_EQ(l.Ambient.r, 0.0f);
  EXPECT_NEAR(l.Diffuse.r, f * 255, 1e-4f);
}

TEST_F(D3LightTest, LightingOffKeepsThePreviousLights) {
  Make({{"A", 0, 0, 10, 100, 1, 1}, {"B", 0, 0, 12, 100, 1, 1}});
  d3l_CollectVisible(camera, 0);
  d3l_SelectLights(0, 1.0f, points, nullptr, nullptr);
  std::vector<std::string> first = Chosen();
  ASSERT_EQ(first.size(), 2u);
  Clear();
  d3l_LightingOn = 0;
  d3l_CollectVisible(camera, 0);
  d3l_SelectLights(0, 1.0f, points, nullptr, nullptr);
  int on0 = 0, on1 = 0;
  d8_GetLightEnable(dev, 0, &on0);
  d8_GetLightEnable(dev, 1, &on1);
  d3l_LightingOn = 1;
  EXPECT_TRUE(on0 && on1);
  // With lighting on again and no lights, both go off.
  d3l_SelectLights(0, 1.0f, points, nullptr, nullptr);
  d8_GetLightEnable(dev, 0, &on0);
  EXPECT_FALSE(on0);
}

uint32_t g_now;
uint32_t Now() { return g_now; }

TEST_F(D3LightTest, FlickerReachesItsNextLevelAfterOnePeriod) {
  d3_Clock = Now;
  d3_Object* l = SpawnObject(D3_KIND_LIGHT, "rTorch");
  ASSERT_EQ(l->Kind, D3_KIND_FLICKER);
  d3_LinkObject(l);
  made.push_back(l);
  l->Colour[1] = 200;
  ASSERT_EQ(l->LightInfo->FlickerPeriod, 15);
  g_now = 1000;
  d3l_Flicker(l);
  float prev = l->Radius, next = l->FlickerNext;
  EXPECT_FLOAT_EQ(l->LightInfo->FlickerFactor, prev);
  // Levels lie in [1 - A, 1 + A] with A = depth * green / max(green, phase intensities).
  for (float v : {prev, next}) {
    EXPECT_GE(v, 0.7f - 1e-6f);
    EXPECT_LE(v, 1.3f + 1e-6f);
  }
  g_now = 1014;
  d3l_Flicker(l);
  EXPECT_NEAR(l->LightInfo->FlickerFactor, prev / 15 + next * 14 / 15, 1e-5f);
  g_now = 1015;
  d3l_Flicker(l);
  EXPECT_FLOAT_EQ(l->Radius, next);
  EXPECT_FLOAT_EQ(l->LightInfo->FlickerFactor, next);
  EXPECT_EQ(l->LightInfo->FlickerTick, 1015u);
}

TEST_F(D3LightTest, FlickerSwitchTurnsLightsNamedRIntoFlickeringOnes) {
  Make({{"rFire", 0, 0, 10, 100, 1, 1}, {"Lamp", 0, 0, 10, 100, 1, 1}});
  // "rFire" spawned as a flickering light already; switch it off and on.
  d3_SetFlickerLights(0);
  EXPECT_EQ(made[0]->Kind, D3_KIND_LIGHT);
  d3_SetFlickerLights(1);
  EXPECT_EQ(made[0]->Kind, D3_KIND_FLICKER);
  EXPECT_EQ(made[1]->Kind, D3_KIND_LIGHT);
}

}  // namespace
