// Object sounds through the sample layer on SDL's disk audio driver:
// volume by the camera's distance and pan by the direction, one sound per
// object, voices given back after long silence, and the mixed output
// louder on the side the object stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3_fixture.h"
#include "d3snd.h"
#include "pa.h"
#include "sb.h"
#include "sfx.h"
#include "sound_util.h"
#include "tb.h"

namespace {

class ObjectSound : public D3Test {
 protected:
  std::string dir, out_file;
  bool started = false;
  d3_Object* cam = nullptr;
  void SetUp() override {
    D3Test::SetUp();
    dir = su_TempDir();
    out_file = dir + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", out_file.c_str(), 1);
    pa_SetDriver("disk");
    if (sfx_Startup() != 0) GTEST_SKIP() << "SDL's disk audio driver is not available";
    started = true;
    // A long constant signal (so its side can be read off the mix) and a short one.
    std::vector<sbf_Item> items;
    items.push_back(sbf_Item{"Brunnen_l", 1, {sbf_Image{SBF_WAVE, su_DcWav(12000, 44100)}}});
    items.push_back(sbf_Item{"Klack_s", 1, {sbf_Image{SBF_WAVE, su_DcWav(8000, 441)}}});
    ASSERT_EQ(sbf_Write(dir + "/test.sbf", "Test", items), 0);
    ASSERT_EQ(sb_Init(10000000, 16, 2, 16, 44100), 0);
    sb_SetDirectory(dir.c_str());
    ASSERT_NE(sb_LoadSampleBank("test.sbf", 1), nullptr);
    ASSERT_EQ(d3snd_Open(64), 1);
    EXPECT_EQ(d3snd_Open(64), 0) << "the slots exist already";
    cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    d3_SetObjectPosition3f(cam, 0, 0, 0);
    d3_SetObjectRotation3f(cam, 0, 0, 0);
  }
  void TearDown() override {
    if (started) {
      d3snd_Close();
      sb_Close();
      sfx_Shutdown();
    }
    pa_SetDriver(nullptr);
    unlink((dir + "/test.sbf").c_str());
    unlink(out_file.c_str());
    rmdir(dir.c_str());
    D3Test::TearDown();
  }
  d3_Object* Point(const char* name, float x, float y, float z) {
    d3_Object* o = SpawnObject(D3_KIND_POINT, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x, y, z);
    return o;
  }
};

// Range 1000 scene units = 25.4 m, maximum volume 100.
TEST_F(ObjectSound, VolumeAndPanFollowDistanceAndDirection) {
  struct Case {
    const char* what;
    float x, z;
    int volume, pan;
  } cases[] = {
      {"at the camera: full volume, centred", 0, 0, 100, 63},
      {"ahead at half the range: (75 + 50) / 2", 0, 500, 62, 63},
      {"to the right at half the range", 500, 0, 62, 126},
      {"to the left", -500, 0, 62, 0},
      {"behind", 0, -500, 62, 63},
      {"right ahead at 45 degrees: sin 45 x 63.5 + 63", 353.55f, 353.55f, 62, 107},
      {"at a quarter of the range: (93 + 75) / 2 (93.75 and 75 cut)", 0, 250, 84, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = Point("brunnen", c.x, 0, c.z);
    sb_Voice* v = sb_OpenSample(nullptr, "Brunnen_l");
    ASSERT_NE(v, nullptr);
    sb_SetLoopCount(v, 0);
    d3snd_Slot* s = d3snd_Attach(v, o, 100, 1000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d3snd_Attach(v, o, 100, 1000), nullptr) << "one sound per object";
    d3snd_Update();
    ASSERT_EQ(d3snd_Voice(s), v);
    EXPECT_EQ(v->volume, c.volume);
    EXPECT_EQ(v->pan, c.pan);
    EXPECT_TRUE(sb_SamplePlaying(v)) << "an endless sound in range is started by its update";
    EXPECT_EQ(d3snd_FreeSlot(s), o);
    EXPECT_EQ(o->Sound, nullptr);
    d3_DisposeObject(o);
  }

  // Out of range: silent, and its voice goes back to the sample layer.
  d3_Object* far = Point("fern", 0, 0, 1100);
  sb_Voice* v = sb_OpenSample(nullptr, "Brunnen_l");
  d3snd_Slot* s = d3snd_Attach(v, far, 100, 1000);
  ASSERT_NE(s, nullptr);
  d3snd_Update();
  EXPECT_EQ(d3snd_Voice(s), nullptr);
  // Coming into range opens the sample again.
  d3_SetObjectPosition3f(far, 0, 0, 333);
  d3snd_Update();
  ASSERT_NE(d3snd_Voice(s), nullptr);
  EXPECT_EQ(d3snd_Voice(s)->volume, 77);   // 8.46 m of 25.4: (88.9 + 66.7) / 2, each cut
  d3snd_FreeSlot(s);
  d3_DisposeObject(far);
}

TEST_F(ObjectSound, MixedOutputIsLouderOnTheObjectsSide) {
  d3_Object* o = Point("brunnen", 500, 0, 0);
  sb_Voice* v = sb_OpenSample(nullptr, "Brunnen_l");
  sb_SetLoopCount(v, 0);
  d3snd_Slot* s = d3snd_Attach(v, o, 127, 1000);
  ASSERT_NE(s, nullptr);
  d3snd_SetActive(s, 1);
  for (int i = 0; i < 30; i++) {
    d3snd_Update();
    usleep(10 * 1000);
  }
  EXPECT_TRUE(d3snd_IsPlaying(s));
  d3snd_FreeSlot(s);
  d3_DisposeObject(o);
  usleep(50 * 1000);
  d3snd_Close();
  sb_Close();
  sfx_Shutdown();
  started = false;
  FILE* f = fopen(out_file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> pcm;
  int16_t buf[4096];
  size_t n;
  while ((n = fread(buf, 2, 4096, f)) > 0) pcm.insert(pcm.end(), buf, buf + n);
  fclose(f);
  ASSERT_GT(pcm.size(), 2u * 4410);
  double left = su_Rms(pcm, 2, 0), right = su_Rms(pcm, 2, 1);
  EXPECT_GT(right, 100.0) << "the sound reached the disk driver's file";
  EXPECT_GT(right, 2 * left) << "from the right";
}

TEST_F(ObjectSound, LongSilenceFreesCountedSoundsAndReleasesEndlessOnes) {
  d3_Object* a = Point("klack", 0, 0, 100);
  d3_Object* b = Point("brunnen", 0, 0, 100);
  // Each voice is locked by its attach before the next is opened.
  sb_Voice* va = sb_OpenSample(nullptr, "Klack_s");
  d3snd_Slot* sa = d3snd_Attach(va, a, 100, 1000);
  sb_Voice* vb = sb_OpenSample(nullptr, "Brunnen_l");
  d3snd_Slot* sb = d3snd_Attach(vb, b, 100, 1000);
  ASSERT_NE(va, vb);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  ASSERT_EQ(d3snd_Play(sa, 0, 3, 0), 1);
  ASSERT_EQ(d3snd_Play(sb, 0, 0, 0), 1);
  // Both end at once: the endless one because it is stopped by hand.
  d3snd_Stop(sb, 0);
  for (int i = 0; i < 50 && d3snd_IsPlaying(sa); i++) usleep(10 * 1000);
  ASSERT_FALSE(d3snd_IsPlaying(sa));
  for (int i = 0; i < 500; i++) d3snd_Update();
  EXPECT_EQ(a->Sound, sa) << "500 silent updates are not yet too many";
  d3snd_Update();
  EXPECT_EQ(a->Sound, nullptr) << "a counted sound is detached after 501";
  EXPECT_EQ(d3snd_Object(sa), nullptr);
  // The endless one is restarted by its updates while in range, so it never
  // falls silent; out of range it loses its voice and keeps its object.
  d3_SetObjectPosition3f(b, 0, 0, 5000);
  d3snd_Update();
  EXPECT_EQ(d3snd_Voice(sb), nullptr);
  EXPECT_EQ(b->Sound, sb);
  d3_SetObjectPosition3f(b, 0, 0, 100);
  d3snd_Update();
  EXPECT_NE(d3snd_Voice(sb), nullptr) << "heard again: the sample is opened anew";
  d3snd_StopAll();
  EXPECT_EQ(b->Sound, nullptr);
  d3_DisposeObject(a);
  d3_DisposeObject(b);
}

TEST_F(ObjectSound, OneShotAtAnObjectPlaysOnlyInRange) {
  d3_Object* near = Point("nah", -300, 0, 0);
  d3_Object* far = Point("fern", 0, 0, 3000);
  sb_Voice* v = sb_OpenSample(nullptr, "Klack_s");
  EXPECT_EQ(d3snd_PlayAtObject(v, near, 100, 1000), 1);
  EXPECT_EQ(v->pan, 0) << "from the left";
  EXPECT_EQ(v->loop_count, 1);
  EXPECT_EQ(near->Sound, nullptr) << "a one-shot does not stay with the object";
  sb_Voice* w = sb_OpenSample(nullptr, "Klack_s");
  EXPECT_EQ(d3snd_PlayAtObject(w, far, 100, 1000), 0);
  EXPECT_EQ(d3snd_PlayAtObject(nullptr, near, 100, 1000), 0);
  d3_DisposeObject(near);
  d3_DisposeObject(far);
}

}  // namespace
