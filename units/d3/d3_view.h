// The 3D view as both programs' engines keep it: its rectangle, planes,
// focal values and fog, read by the shared scene code and the interface.
#pragma once

#include <cstdint>

struct d3_ViewState {
  float Width, Height, Left, Top, CentreX, CentreY;
  float Near, Far, Focal;
  float ScreenWidth, ScreenHeight;
  float UnfoggedFar;     // the far plane while fog shortens it
  float InvFar;
  float Aspect;          // (screen height * 4) / (screen width * 3)
  float VFocal;          // -focal * aspect
  float HalfH, HalfV;    // half angles of the view
  float Planes[6][4];    // left, right, bottom, top, near, far: normal, offset
  float SkyCorners[4][3];  // lower right, lower left, upper right, upper left
  float FogStart, FogEnd, FogSlope, FogStart2;
  int FogOn;
  uint32_t ClearColour;
};
extern d3_ViewState d3_View;
