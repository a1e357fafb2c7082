// Particle systems, rain and snow, and the effect presets on the headless
// device with the demo textures: emitter kinds and their limits, the fade
// and the pause of particles, texture frames, the point buffer's wrap, the
// weather commands and how the fields follow the camera, and the presets'
// timing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "d3_render_fixture.h"
#include "d3_weather.h"
#include "d3p.h"
#include "d3p_fixture.h"
#include "d3t.h"
#include "d3t_effects.h"
#include "d3ts.h"
#include "tb.h"
#include "vfs.h"

namespace {

// The time that d3_Clock reports during a test. It stands still until a test assigns it, so birth
// ticks do not depend on how fast the machine runs.
uint32_t g_tick;
uint32_t TestClock() { return g_tick; }

class D3Effects : public D3RenderTest {
 protected:
  void SetUp() override {
    D3RenderTest::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so a failed device set-up has to stop
    // this one here.
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(vfs_init(data, 0), 1);
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(256, 1), 1);
    // Two clocks start at 1000: g_tick, read through d3_Clock, and tb_Ticks, which the weather
    // tests move by hand.
    g_tick = 1000;
    d3_Clock = TestClock;
    tb_Ticks = 1000;
    LocalRandomSeed(7);
    ASSERT_EQ(d3t_Init(), 1);
  }
  // Particle systems go first because they refer to textures, then the textures, then the mount,
  // and the base class comes last.
  void TearDown() override {
    d3p_DestroyAll();
    d3t_Shutdown();
    d3ts_Shutdown();
    vfs_Close(0);
    D3RenderTest::TearDown();
  }
  d3p_Params Defaults(int kind) {
    d3p_Params p = d3ptest_Params(kind, 10, 50, 30, 255, 255);
    p.Direction[1] = 1;
    return p;
  }
  // Makes an ownerless system at (0, 0, 20) from p, or from Defaults when p is null. The kind
  // argument replaces the one in p, and the result is null when d3p_CreateEmitter refuses the
  // values.
  ParticleSystem* Emitter(int kind, int count, const d3p_Params* p = nullptr, const char* tex = "Rauch") {
    d3p_Params q = p ? *p : Defaults(kind);
    q.Kind = kind;
    const float at[3] = {0, 0, 20};
    return d3p_CreateEmitter(nullptr, at, count, tex, 0x2007F, 1.0f, &q);
  }
  // Adding the masked flags gives a count because D3P_ALIVE is the lowest bit, with the value 1.
  int Alive(const ParticleSystem* s) {
    int n = 0;
    for (int i = 0; i < s->Count; i++) n += s->Particles[i].Flags & D3P_ALIVE;
    return n;
  }
};

TEST_F(D3Effects, EmitterKindsAndLimits) {
  struct Case {
    int kind, count;
    bool made;
  } cases[] = {{0, 10, true}, {1, 10, true}, {2, 10, true}, {3, 10, false}, {-1, 10, false},
               {0, 0, false}, {0, D3P_BUFFER_POINTS, true}, {0, D3P_BUFFER_POINTS + 1, false}};
  for (const Case& c : cases) {
    ParticleSystem* s = Emitter(c.kind, c.count);
    EXPECT_EQ(s != nullptr, c.made) << "kind " << c.kind << " count " << c.count;
    if (s) {
      EXPECT_EQ(d3p_IsLive(s), 1);
      d3p_Destroy(s);
      // s now points to a destroyed system and serves only as a value to ask about; it must not be
      // dereferenced here.
      EXPECT_EQ(d3p_IsLive(s), 0);
    }
  }
  EXPECT_EQ(d3p_CountSystems(), 0);
  const float at[3] = {0, 0, 0};
  d3p_Params p = Defaults(0);
  EXPECT_EQ(d3p_CreateEmitter(nullptr, at, 10, "Rauch", 0x2007F, 0.0f, &p), nullptr) << "size 0";
}

// A filled emitter starts as if it had run for a whole life: its first
// puffs are spread over all ages from 0 to their lifetime, and a cone's puff
// of age a has flown a / lifetime of the cone's height along its way. Only
// rebirth fill pre-ages a box.
TEST_F(D3Effects, AFilledEmitterSpreadsItsFirstParticlesOverTheirWholeLife) {
  struct Case {
    int kind;
    uint8_t flags;
    bool aged;
  } cases[] = {{D3P_CONE, D3P_INITFILL, true},  {D3P_CONE, D3P_REBIRTHFILL, true}, {D3P_CONE, 0, false},
               {D3P_SPHERE, D3P_INITFILL, true}, {D3P_BOX, D3P_INITFILL, false},    {D3P_BOX, D3P_REBIRTHFILL, true}};
  for (const Case& c : cases) {
    d3p_Params p = Defaults(c.kind);
    p.Size[2] = 300;
    p.Direction[1] = 0;
    p.Direction[2] = 2;
    p.EmitterFlags = c.flags;
    ParticleSystem* s = Emitter(c.kind, 2000, &p);
    ASSERT_NE(s, nullptr);
    const uint32_t t = 1001;
    ASSERT_TRUE(s->Update(s, t));
    ASSERT_EQ(Alive(s), 2000);
    double sum = 0;
    int oldest = 0, youngest = p.Lifetime;
    for (int i = 0; i < s->Count; i++) {
      const d3p_Particle& q = s->Particles[i];
      const int age = (int)(t - q.BirthTick);
      sum += age;
      oldest = std::max(oldest, age);
      youngest = std::min(youngest, age);
      if (c.kind == D3P_CONE && c.aged) {
        // Its flight direction's height share, from the velocity.
        const float share = q.Velocity[2] / 2.0f;
        // Position counts from the emitter, so the emitter's own z of 20 is not subtracted.
        // Dividing the height by the share gives the path length: at half its lifetime a puff has
        // flown about 150 of the 300.
        const float flown = (q.Position[2]) / share;
        EXPECT_NEAR(flown, 300.0f * (float)age / (float)p.Lifetime, 2.0f) << "particle " << i;
      }
    }
    const double mean = sum / s->Count;
    // With a lifetime of 180 the bounds are 171 for the oldest, 9 for the youngest and 90 plus or
    // minus 9 for the mean. The mean of 2000 evenly spread random ages strays by little more than
    // 1, so the margin is wide.
    if (c.aged) {
      EXPECT_GE(oldest, p.Lifetime * 95 / 100) << "kind " << c.kind << " flags " << int{c.flags};
      EXPECT_LE(youngest, p.Lifetime * 5 / 100);
      EXPECT_NEAR(mean, p.Lifetime / 2.0, p.Lifetime * 0.05);
    } else {
      EXPECT_EQ(oldest, 0) << "kind " << c.kind << " flags " << int{c.flags};
    }
    d3p_Destroy(s);
  }
}

TEST_F(D3Effects, OneShotTriggerEmitsAllThenEnds) {
  d3p_Params p = Defaults(0);
  p.EmitterFlags = D3P_ISTRIGGER;
  p.TriggerFlags = D3P_TRIGGERONCE;
  ParticleSystem* s = Emitter(0, 50, &p);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Update(s, 1001));
  EXPECT_EQ(Alive(s), 50);
  EXPECT_TRUE(s->Update(s, 1100));
  EXPECT_EQ(Alive(s), 50) << "no second burst without a trigger";
  // Born at 1001 with a lifetime of 180, the burst is gone at 1181, and Update returns false to
  // report the end.
  EXPECT_FALSE(s->Update(s, 1181)) << "ends once all 50 have died";
  EXPECT_EQ(Alive(s), 0);
}

TEST_F(D3Effects, DefaultFadeAndPause) {
  d3p_Params p = Defaults(0);
  ParticleSystem* s = Emitter(0, 1, &p);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Update(s, 1000 + 1));
  d3p_Particle* q = &s->Particles[0];
  ASSERT_TRUE(q->Flags & D3P_ALIVE);
  const uint32_t born = q->BirthTick;
  struct Step {
    int age, alpha;
  } steps[] = {{10, 127}, {20, 255}, {100, 255}, {160, 255}, {170, 127}};
  // The alpha climbs to 255 over the first 20 ticks and falls over the last 20 of 180: age 170 has
  // 10 of 20 left, so 255 * 10 / 20 = 127. The steps lie at most 80 ticks apart, which does not
  // yet count as a pause.
  for (const Step& st : steps) {
    s->Update(s, born + (uint32_t)st.age);
    EXPECT_NEAR(q->Colour[3], st.alpha, 1) << "age " << st.age;
  }
  // Not drawn for 200 ticks: the particle does not age over the gap.
  s->Update(s, born + 170 + 200);
  EXPECT_TRUE(q->Flags & D3P_ALIVE);
  // The gap of 200 ticks was added to BirthTick, so the age is still the 170 of the update before
  // it.
  EXPECT_EQ((int)(born + 370 - q->BirthTick), 170);
  s->Update(s, born + 370 + 9);
  EXPECT_EQ(s->DeadCount(), 0);
  s->Update(s, born + 370 + 10);
  // 170 + 10 reaches the lifetime of 180. DeadCount reports the death although the same slot
  // already holds the next particle.
  EXPECT_EQ(s->DeadCount(), 1) << "dies at age 180";
  EXPECT_EQ(q->BirthTick, born + 380) << "and is born again at once";
}

TEST_F(D3Effects, TextureModeStepsFrames) {
  d3p_Params p = Defaults(0);
  p.EmitterFlags = 5;  // 5 ticks per frame
  ParticleSystem* s = Emitter(0, 1, &p, "FEUER_A0");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Texture->FrameCount, 3);
  s->Update(s, 1001);
  d3p_Particle* q = &s->Particles[0];
  const uint32_t born = q->BirthTick;
  for (int age : {1, 5, 9, 10, 14, 15, 22, 31}) {
    s->Update(s, born + (uint32_t)age);
    // Age 14 is still in frame 14 / 5 = 2; age 15 would be frame 3 and wraps to 0, and age 22
    // gives 4 % 3 = 1.
    EXPECT_EQ(q->Frame, (age / 5) % 3) << "age " << age;
  }
}

TEST_F(D3Effects, BufferWrapsPastItsPoints) {
  d3p_Params p = Defaults(2);
  p.EmitterFlags = D3P_REBIRTHFILL;
  // Each system fits the point buffer alone, but the two together do not, which forces a restart
  // between them.
  ParticleSystem* a = Emitter(2, 3000, &p);
  ParticleSystem* b = Emitter(2, 3000, &p);
  ASSERT_TRUE(a && b);
  a->Update(a, 1001);
  b->Update(b, 1001);
  g_tick = 1002;
  d3d_BeginScene(0, 0, 1);
  d3p_DrawAll();
  d3d_EndScene();
  // A box particle born in this update stays undrawn until the next one.
  int shown = 0;
  for (ParticleSystem* s : {a, b})
    for (int i = 0; i < s->Count; i++) shown += (s->Particles[i].Flags & D3P_ALIVE) && s->Particles[i].Colour[3];
  EXPECT_GT(shown, 5000);
  EXPECT_EQ(d3p_LastDrawn, shown) << "every shown particle of both systems drawn";
  EXPECT_EQ(d3p_LastBatchStart, 0) << "the second system starts the buffer again";
}

TEST_F(D3Effects, OwnerTakesItsSystemsAlong) {
  d3_Object* owner = SpawnObject(D3_KIND_DUMMY, "owner");
  d3_LinkObject(owner);
  const float at[3] = {0, 0, 0};
  d3p_Params p = Defaults(1);
  ASSERT_NE(d3p_CreateEmitter(owner, at, 8, "Rauch", 0x2007F, 1.0f, &p), nullptr);
  ASSERT_NE(d3p_CreateEmitter(nullptr, at, 8, "Rauch", 0x2007F, 1.0f, &p), nullptr);
  EXPECT_EQ(d3p_CountSystems(), 2);
  d3_RemoveObject(owner);
  // The system without an owner is left, and d3p_DestroyAll in TearDown frees it.
  EXPECT_EQ(d3p_CountSystems(), 1);
}

// ------------------------------------------------------------- weather

TEST_F(D3Effects, RainCommandsSwitchCountAndWind) {
  // d3t_SetRainDrops takes the number of commands, then for each its command word and that word's
  // own arguments. Changes over time run on tb_Ticks and take effect in d3t_StepRainTime.
  d3t_RainInfo* r = d3t_CreateRain(100);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Capacity, 100);
  // 1: fade to 500 over 100 ticks; halfway there are 300.
  EXPECT_EQ(d3t_SetRainDrops(r, 1, 1, 500, 100), 0);
  EXPECT_EQ(r->Capacity, 600) << "grown to the count + 100";
  tb_Ticks = 1050;
  d3t_StepRainTime(r);
  // Halfway through the fade: 100 + (500 - 100) * 50 / 100 = 300.
  EXPECT_EQ(r->Count, 300);
  tb_Ticks = 1200;
  d3t_StepRainTime(r);
  EXPECT_EQ(r->Count, 500);
  // 0: at once; 2: wind change in thousandths from the last draw; an
  // unknown command word is passed over.
  EXPECT_EQ(d3t_SetRainDrops(r, 3, 0, 40, 9, 2, -500, 250, 100), 0);
  // The unknown 9 takes no arguments along, so the 2 after it is read as the next command.
  EXPECT_EQ(r->Count, 40);
  tb_Ticks = 1250;
  d3t_StepRainTime(r);
  // The wind starts at (1, 0) and heads for (-0.5, 0.25); halfway that is (1 - 0.5) / 2 = 0.25 and
  // 0.25 / 2 = 0.125.
  EXPECT_FLOAT_EQ(r->Wind[0], 0.25f);
  EXPECT_FLOAT_EQ(r->Wind[1], 0.125f);
  tb_Ticks = 1300;
  d3t_StepRainTime(r);
  EXPECT_FLOAT_EQ(r->Wind[0], -0.5f);
  EXPECT_FLOAT_EQ(r->Wind[1], 0.25f);
  d3t_DestroyRain(r);

  d3t_RainInfo* g = d3t_CreateRain(200);
  d3t_SetRainDrops(g, 1, 0, 250);
  EXPECT_EQ(g->Capacity, 350);
  EXPECT_EQ(g->Count, 250);
  // Counts from scripts are bounded: a huge one changes nothing.
  EXPECT_EQ(d3t_SetRainDrops(g, 1, 1, 2000000000, 100), -1);
  EXPECT_EQ(g->Capacity, 350);
  EXPECT_EQ(g->Count, 250);
  EXPECT_EQ(d3t_CreateRain(2000000000), nullptr);
  d3t_DestroyRain(g);
  // The colour for 1000 has half the red, green and blue of the one for 0, while the top byte
  // stays 0x80.
  EXPECT_EQ(d3t_RainColour(1000), 0x80304040u);
  EXPECT_EQ(d3t_RainColour(0), 0x80608080u);

  d3t_SnowInfo* s = d3t_CreateSnow(10);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->Texture, nullptr) << "the flake texture";
  d3t_SetSnowFlakes(s, 2, 3, 2, 3, 1);
  // Two commands of word 3 arrive, with the arguments 2 and then 1; the second does not lower the
  // gust.
  EXPECT_FLOAT_EQ(s->Gust, 5000.0f) << "the larger gust stays";
  d3t_SetSnowFlakes(s, 1, 0, 0);
  EXPECT_EQ(s->Count, 0);
  d3t_DestroySnow(s);
}

TEST_F(D3Effects, RainWrapsAndFollowsTheCamera) {
  d3t_RainInfo* r = d3t_CreateRain(1);
  ASSERT_NE(r, nullptr);
  d3t_Drop& d = r->Drops[0];
  d.X = 0.99f;
  d.Y = 0;
  d.Z = 0;
  d.Wind = 0.25f;
  d.Fall = 0.25f;
  // Wind (1, 0) with the camera looking along +z: the drop drifts 0.25 per
  // step in x and falls 0.1875.
  d3t_UpdateRainDrops(r, 0.2f);
  // 0.99 + 0.25 * 0.2 = 1.04 passes the edge at 1 and comes back in at the other side, 1.04 - 2 =
  // -0.96. The fall is 0.1875 * 0.2 = 0.0375.
  EXPECT_NEAR(d.X, -0.96f, 1e-5f);
  EXPECT_NEAR(d.Y, -0.0375f, 1e-5f);
  EXPECT_NEAR(d.Z, 0.0f, 1e-6f);

  // The camera moves 100 forward: the field comes towards it by twice the
  // side factor.
  r->Wind[0] = 0;
  d.X = d.Y = d.Z = 0;
  d.Fall = 0;
  d3_SetObjectPosition3f(camera, 0, 0, 100);
  // With no time elapsed, wind and fall add nothing and only the camera's move shows.
  d3t_UpdateRainDrops(r, 0.0f);
  EXPECT_NEAR(d.Z, -0.5f, 1e-5f);
  EXPECT_NEAR(d.X, 0.0f, 1e-5f);
  // The camera keeps z at 100, so just the 40 to the side are new: 40 * 0.0025 = 0.1, against 100
  // * 0.005 = 0.5 for the move forward.
  d3_SetObjectPosition3f(camera, 40, 0, 100);
  d3t_UpdateRainDrops(r, 0.0f);
  EXPECT_NEAR(d.X, -0.1f, 1e-5f) << "a side step moves the field the other way";
  // A turn moves the drops sideways by the point (0, 0, 2.5) turned.
  d.X = 0;
  d3_SetObjectRotation3f(camera, 0, 0.1f, 0);
  d3t_UpdateRainDrops(r, 0.0f);
  EXPECT_NEAR(std::fabs(d.X), 2.5f * std::sin(0.1f), 1e-3f);
  d3t_DestroyRain(r);
}

TEST_F(D3Effects, RainAndSnowDrawTheirCounts) {
  d3t_RainInfo* r = d3t_CreateRain(300);
  d3t_SnowInfo* s = d3t_CreateSnow(200);
  ASSERT_TRUE(r && s);
  // The lambda captures nothing, so it needs variables of static storage to count into; these keep
  // their values between runs and are zeroed by hand.
  static int lines, tris;
  lines = tris = 0;
  d8_Trace = [](const char* call, uint32_t a, uint32_t b) {
    if (strcmp(call, "DrawPrimitive") != 0) return;
    if (a == D8PT_LINELIST) lines += (int)b;
    if (a == D8PT_TRIANGLELIST) tris += (int)b;
  };
  tb_Ticks = 1010;
  d3t_DrawRain(r);
  d3t_DrawSnow(s);
  d8_Trace = nullptr;
  EXPECT_EQ(lines, 300);
  EXPECT_EQ(tris, 200);
  d3t_DestroyRain(r);
  d3t_DestroySnow(s);
}

// ------------------------------------------------------------- presets

TEST_F(D3Effects, PresetTiming) {
  const float at[3] = {0, 0, 30};
  ParticleSystem* e = d3t_CreateExplosion(nullptr, at, 30, 5, 4, 2, 2.0f, 100);
  ASSERT_NE(e, nullptr);
  const uint32_t born = e->Particles[0].BirthTick;
  ASSERT_TRUE(e->Update(e, born + 50));
  // Halfway through the duration of 100 the ease-out is sin(pi / 2 * 50 / 100), about 0.707. It
  // scales the offsets, and the alpha falls as 1 - d: 0.293 * 255, cut to 74.
  const float d = std::sin(3.14159265f / 4);
  const d3p_Particle& p = e->Particles[7];
  EXPECT_NEAR(p.Drawn[0], d * p.Phase[0], 1e-4f);
  EXPECT_NEAR(p.Drawn[1], d * (p.Phase[1] + 2), 1e-4f);
  EXPECT_EQ(p.Colour[3], (uint8_t)((1 - d) * 255));
  EXPECT_TRUE(e->Update(e, born + 99));
  EXPECT_FALSE(e->Update(e, born + 100)) << "ends at its duration";

  // Smoke with f0 = 0.5 (rise 20, fade height 10) and peak alpha 200.
  const float target[3] = {0, 0, 0};
  ParticleSystem* m = d3t_CreateSmoke(nullptr, at, 1, 3.0f, 10, 20, 200, 0, target, 100, 0, 0x00808080);
  ASSERT_NE(m, nullptr);
  const uint32_t start = m->Particles[0].BirthTick;
  EXPECT_FLOAT_EQ(m->Particles[0].Phase[3], 0.5f);
  // With f0 at 0.5 the alpha rises over the first half of the 100 ticks and falls over the second:
  // 200 * 25 / 50 = 100, and the same again at 75.
  for (int age : {25, 75}) {
    ASSERT_TRUE(m->Update(m, start + (uint32_t)age));
    EXPECT_NEAR(m->Particles[0].Colour[3], 100, 1) << "age " << age;
  }
  EXPECT_FALSE(m->Update(m, start + 101)) << "no particle left alive";

  // Earth clods: a landing at -1.0 bounces up with 0.34; one at -0.5 rests.
  ParticleSystem* c = d3t_CreateEarthChunks(nullptr, at, 2, 1.0f, 0, 0, 0, 0, 1, 1, 0, 0x00406080);
  ASSERT_NE(c, nullptr);
  for (float vy : {-1.0f, -0.5f}) {
    // The slot is overwritten by hand before each landing, so neither its start values nor the
    // first landing affect the result.
    d3p_Particle& q = c->Particles[0];
    q.Flags = D3P_ALIVE;
    q.Alpha = 200;
    q.Drawn[0] = q.Drawn[1] = q.Drawn[2] = 0;
    q.Velocity[0] = 1;
    q.Velocity[1] = vy;
    q.Velocity[2] = 0;
    q.BirthTick = 0;
    d3t_StepEarthChunk(c, &q, 3);
    if (vy == -1.0f) {
      EXPECT_NEAR(q.Velocity[1], 0.34f, 1e-5f);
      EXPECT_NEAR(q.Velocity[0], 0.71f, 1e-5f);
    } else {
      EXPECT_EQ(q.Velocity[1], 0.0f);
      EXPECT_EQ(q.Velocity[0], 0.0f) << "comes to rest";
    }
    EXPECT_EQ(q.Drawn[1], 0.0f) << "put on the ground";
  }
}

TEST_F(D3Effects, SunbeamStrengths) {
  EXPECT_EQ(d3t_SmoothStep(1, 2, 0.5f), 0.0f);
  // Below the edge 1 and above the edge 2 the result is held at 0 and 1.
  EXPECT_EQ(d3t_SmoothStep(1, 2, 2.5f), 1.0f);
  EXPECT_FLOAT_EQ(d3t_SmoothStep(1, 2, 1.5f), 0.5f);
  EXPECT_EQ(d3t_CreateSunbeams(), nullptr) << "no light \"pLicht\" in this scene";
}

}  // namespace
