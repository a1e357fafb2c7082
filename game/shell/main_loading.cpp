// The loading screen of a session: the loading picture, a form with the
// progress bar that the world building and the scene loader move, and the
// fade to black that ends it.
#include "d2.h"
#include "d3_render.h"
#include "gfx.h"
#include "main.h"
#include "main_later.h"
#include "nt.h"
#include "sv_master.h"

int32_t main_LoadingForm = -1;

namespace {

// The bar counts in pixels of its length: a percentage p is p x 582 / 100.
enum { kBarLength = 582, kBarEntry = 114, kBarFlags = 0x42, kBottomGap = 48 };
enum : uint32_t { kLoadingCentreFlags = 0x24087, kFadeFrameFlags = 0x24086 };
enum { kGuiLoadingPic = 45, kFadeTicks = 30 };

// The last percentage shown for the scene loader's second phase; it is
// never reset, so a second load with the same figures shows nothing new.
int s_LastScenePercent;

int LoadingPicture() {
  int e = main_GuiShapes[kGuiLoadingPic];
  // Before the named shapes are looked up the bank still knows the name.
  return e >= 0 ? e : d2_FindBank("_LOADING_PIC");
}

}  // namespace

void main_ShowLoading() {
  sv_SkipDraw = 1;
  d2_ClearScreen();
  sv_SetScreenCentre(kLoadingCentreFlags);
  d2_SetBackground(LoadingPicture());
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  d3_SetViewport((float)d2_ScreenWidth, (float)d2_ScreenHeight, 0, 0, d3_ViewProjection[0], d3_ViewProjection[1],
                 d3_ViewProjection[2], (float)d2_ScreenWidth, (float)d2_ScreenHeight);
  main_LoadingForm = d2_LoadForm(0, 0, (GameModeFlags & MAIN_MODE_NETWORK) ? "Misc\\Loading_net" : "Misc\\Loading_game");
  if (main_LoadingForm >= 0) {
    int w0 = d2_GetFormWindow(main_LoadingForm, 0);
    if (w0 >= 0) {
      d2_SetObjectPos(0, d2_ScreenHeight - d2_Windows[w0].height - kBottomGap, d2_Windows[w0].object);
      d2_AlignWindow(w0, 1);
    }
    if (d2_SetForm(main_LoadingForm, 1))
      d2_OpenSlider(0, 0, kBarLength, 0, kBarLength, kBarEntry, kBarFlags, d2_CurrentWindow);
  }
  d2_ShowScreen();
}

void main_SetLoadingProgress(const char*, int percent) {
  if (main_LoadingForm == -1) return;
  d2_SetForm(main_LoadingForm, 0);
  d2_SetForm(main_LoadingForm, 1);
  int bar = d2_GetWindowObject(main_LoadingForm, 1, 0);
  // Not limited: the callers keep to 0..100.
  if (bar >= 0) d2_SetValue(bar, 0, kBarLength, (int)((int64_t)percent * kBarLength / 100));
  d2_ShowScreen();
}

void main_LoadingProgressCb(int phase, int done, int total) {
  // A loader that reports no total has nothing to divide by: it shows the
  // phase's start.
  int v = total > 0 ? (int)((int64_t)done * 70 / (2 * (int64_t)total)) : 0;
  if (phase == 0) {
    main_SetLoadingProgress(nullptr, 10 + v);
  } else if (phase == 1) {
    int p = 45 + v;
    if (p == s_LastScenePercent) return;
    s_LastScenePercent = p;
    main_SetLoadingProgress(nullptr, p);
  }
}

void main_EndLoading() {
  d2_FadeInfo* fade = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", kFadeTicks, D2_FADE_DARKEN);
  const uint32_t flags = kFadeFrameFlags | (nt_Socket >= 0 ? (uint32_t)MF_GAMETIME : 0u);
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(nullptr, flags);
  if (main_LoadingForm >= 0) d2_CloseForm(main_LoadingForm);
  main_LoadingForm = -1;
  d2_ReleaseBackground();
  if (d2_ScreenSurface) gfx_ClearSurface(d2_ScreenSurface);
  sv_SkipDraw = 0;
  d2_KillFade(fade);
}
