// A data tree with figure models and their motions made by the asset
// writers, the figure module open on it, and a frame driver that animates
// the meshes and runs the figure update as the frame step does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ch.h"
#include "ch_session.h"
#include "d3_asset_fixture.h"
#include "err.h"
#include "tb.h"

// Frames of a 24-point box model: frame f shifts every point by f x 0.1
// and the root by root_step x f along z.
inline asw_Anim BoxMotion(int frames, float root_step = 0.0f, float turn = 0.0f) {
  asw_Model m = BoxModel({"X"}, true);
  asw_Anim a;
  a.named_names = {"d3_RightHand"};
  for (int f = 0; f < frames; f++) {
    asw_AnimFrame fr;
    fr.time = f * 2;
    for (const asw_Vec& p : m.meshes[0].points) fr.points.push_back({p[0] + 0.1f * f, p[1], p[2] + root_step * f});
    fr.root_pos = {0, 0, root_step * f};
    fr.root_rot = {0, turn * (float)f / (float)(frames - 1), 0};
    fr.named[0] = {0.5f, 1, 0, 0, 0, 0};
    a.frames.push_back(fr);
  }
  return a;
}

class ChTest : public D3Assets {
 protected:
  void SetUp() override {
    D3Assets::SetUp();
    for (const char* model : {"mann_MANN", "pferd_PFERD", "hund_HUND", "ratte_RATTE", "karren", "kiste", "solo"})
      Write(std::string("objects/") + model + ".bgf", asw_BGF(BoxModel({"X"}, true)));
    for (const char* set : {"MANN", "PFERD"}) {
      WriteMotion(set, "bewegung/gehen", BoxMotion(9, 2.0f));
      WriteMotion(set, "stehen/stehen_newnoise", BoxMotion(5));
    }
    WriteMotion("MANN", "bewegung/dreh_90_links", BoxMotion(20));
    WriteMotion("MANN", "bewegung/dreh_90_rechts", BoxMotion(20));
    WriteMotion("MANN", "sitzend/hinsetzen", BoxMotion(6));
    WriteMotion("MANN", "sitzend/aufstehen", BoxMotion(6));
    WriteMotion("MANN", "sitzend/sitz_newnoise", BoxMotion(4));
    WriteMotion("MANN", "nehmen/nehmen", BoxMotion(12));
    WriteMotion("MANN", "winken", BoxMotion(6));
    WriteMotion("MANN", "nicken", BoxMotion(8));
    Mount();
    tb_Ticks = 1000;
    ASSERT_EQ(ch_Open(), 1);
  }
  void TearDown() override {
    ch_Close();
    ch_ResetLocation();
    D3Assets::TearDown();
  }
  void WriteMotion(const char* set, const char* motion, const asw_Anim& a) {
    char file[160];
    ch_MotionFileName(set, motion, file, sizeof file);
    Write(std::string("animations/") + file, asw_BAF(a));
  }
  ch_t* Man(float x = 0, float z = 0) {
    const float p[3] = {x, 0, z};
    ch_t* f = ch_Load("mann_MANN", p);
    EXPECT_NE(f, nullptr);
    return f;
  }
  // One frame of the program: the meshes animate, then the figures update.
  void Frame(int ticks = 3) {
    tb_Ticks += (uint32_t)ticks;
    for (ch_t* f : ch_Characters)
      if (f && f->Mesh) d3_AnimateObject(f->Mesh, tb_Ticks);
    ch_FoldPivotOffsets();
    ch_Update();
    ch_ApplyPivotOffsets();
  }
  // Frames until the figure's queue is empty; the number of frames run, or
  // -1 when it did not empty within the limit.
  int RunUntilIdle(ch_t* f, int limit = 400) {
    for (int i = 1; i <= limit; i++) {
      Frame();
      if (!f->Queue) return i;
    }
    return -1;
  }
  static float Dist(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
};
