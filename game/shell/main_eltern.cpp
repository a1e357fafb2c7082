// The descent dialog of a new game: nine figures stand in the descent scene,
// one for each talent kind and sex; the player picks his father among the
// men and his mother among the women, then spends his talent points and
// chooses his profession and figure.
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_figure.h"
#include "cut_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "main_dialog.h"
#include "main_later.h"
#include "main_menu.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "txt.h"

const int main_DescentTexts[MAIN_DESCENT_TEXTS] = {5890, 5891, 5892, 5893, 5894, 5895, 5896, 5897, 5898, 5899};

const main_ElternFigur main_ElternFiguren[MAIN_ELTERN_FIGURES] = {
    {"dummy_NACHT_UND_NEBEL_MANN", "dieb_MANN2", 2, 0, 0},
    {"dummy_NACHT_UND_NEBEL_FRAU", "zigeunerin_FRAU", 2, 1, 8},
    {"dummy_HANDWERKSKUNST_MANN", "handwerker_MANN", 1, 0, 1},
    {"dummy_HANDWERKSKUNST_FRAU", "handwerkerin2_FRAU", 1, 1, 7},
    {"dummy_KAMPF_MANN", "offizier_SOLDAT", 3, 0, 4},
    {"dummy_VERHANDELN_MANN", "buerger3_DICKER", 0, 0, 3},
    {"dummy_VERHANDELN_FRAU", "buergerin2_FRAU", 0, 1, 5},
    {"dummy_RHETORIK_MANN", "priester_KUTTE", 4, 0, 2},
    {"dummy_RHETORIK_FRAU", "buergerin_FRAU", 4, 1, 6},
};

namespace {

enum {
  DESCENT_UNIVERSE = 1, PICK_MASK = D3_MASK_MESH | D3_MASK_POINT, TXT_CHOOSE = 5884, TXT_PARENT = 5888,
  DESCENT_DAY_PHASE = 4, END_FADE_TICKS = 90,
};
enum : uint32_t { FADE_FRAME_FLAGS = 0x24086 };
const char* const kParentDummy[2] = {"dummy_VATER", "dummy_MUTTER"};

volatile int g_sink;
void eltern_loop() { g_sink = 9; }

void Leave() {
  if (sv_MasterLeave == 0) sv_MasterLeave = 1;
}

// The figure of the scene under the pointer, -1 none.
int PickedFigure(ch_t* const figures[MAIN_ELTERN_FIGURES]) {
  d3_Object* o = d3_PickObject(di_Frame.x, di_Frame.y, PICK_MASK, 0);
  ch_t* f = o ? ch_GetCharacterByObject(o) : nullptr;
  for (int i = 0; f && i < MAIN_ELTERN_FIGURES; i++)
    if (figures[i] == f) return i;
  return -1;
}

// The scene's own camera (its first, beside the universe's).
signed char FindSceneCamera(d3_Object* o, void* arg) {
  if (o->Kind != D3_KIND_CAMERA || o == d3_Camera) return 1;
  *static_cast<d3_Object**>(arg) = o;
  return 0;
}

void FadeToBlack() {
  d2_FadeInfo* fade = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", END_FADE_TICKS, D2_FADE_DARKEN);
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(nullptr, FADE_FRAME_FLAGS);
  d2_KillFade(fade);
}

}  // namespace

void main_ViewThroughSceneCamera() {
  d3_Object* cam = nullptr;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_CAMERA, FindSceneCamera, &cam);
  if (!cam || !d3_Camera) return;
  d3_SetObjectPosition(d3_Camera, cam->Position);
  d3_SetObjectRotation(d3_Camera, cam->Rotation);
  d3_SetViewCamera(d3_Camera);
}

int main_ElternPick(int step, int figure, const int chosen[2]) {
  if (step < 0 || step > 1 || figure < 0 || figure >= MAIN_ELTERN_FIGURES) return 0;
  if (main_ElternFiguren[figure].sex != step) return 0;
  return chosen[1 - step] != figure;
}

ch_t* main_CreateElternFigur(const char* dummy_name, const char* model, int text_index) {
  d3_Object* dummy = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, dummy_name);
  if (!dummy) {
    err_Messagef("main_CreateElternFigur(): the descent scene has no place \"%s\"", dummy_name);
    return nullptr;
  }
  const float origin[3] = {0, 0, 0};
  ch_t* f = ch_Load(model, origin);
  if (!f) {
    err_Messagef("main_CreateElternFigur(): the figure \"%s\" cannot be made", model);
    return nullptr;
  }
  ch_SetToDummy(f, dummy);
  ch_SnapToFloor(f, 1);
  ch_PreloadAnimations(f, 1, "bewegung/gehen");
  f->SpeedFactor = 0.7f;
  // Each figure has a model of its own, so its mesh's name finds it.
  if (f->Mesh && text_index >= 0 && text_index < MAIN_DESCENT_TEXTS)
    RegisterStatusText(f->Mesh->Name, main_DescentTexts[text_index], 0);
  return f;
}

int main_ChooseEltern() {
  int32_t* e = main_Eltern;
  for (int i = 0; i < 6; i++) e[i] = -1;
  for (int i = 6; i < 11; i++) e[i] = 0;
  sv_ClearStatusTexts();
  int previous = d3_CurUniverse;
  if (!d3_SelectUniverse(DESCENT_UNIVERSE)) {
    sv_CloseWaitBox();
    err_Message("main_ChooseEltern(): the descent scene cannot be selected");
    return 0;
  }
  main_ViewThroughSceneCamera();
  int ambience = snd_AmbienceOn;
  snd_AmbienceOn = 0;
  ch_t* figures[MAIN_ELTERN_FIGURES] = {};
  int made = 1;
  for (int i = 0; i < MAIN_ELTERN_FIGURES && made; i++) {
    const main_ElternFigur& d = main_ElternFiguren[i];
    figures[i] = main_CreateElternFigur(d.dummy, d.model, d.text_index);
    made = figures[i] != nullptr;
  }
  sv_CloseWaitBox();
  // The headline stays at the top, over the figures.
  int header = made ? d2_LoadForm(0, 0, "Menu\\CHOOSECITY_HEADER") : 0;
  if (header < 0) header = 0;
  if (header) d2_AlignForm(header, 1);
  if (made) {
    cut_SetSky("Sky_Mittel_02");
    d3_SetDayPhase(DESCENT_DAY_PHASE, 0.0f, 1.0f, 1);
  }
  int chosen[2] = {-1, -1};
  int result = 0;
  while (made && !result && !main_QuitProgram) {
    // The father, then the mother; a step whose choice is kept from an
    // earlier pass can be confirmed as it is.
    int step = 0, cancelled = 0;
    if (header) d2_ShowForm(header, 1);
    while (step < 2 && !cancelled) {
      if (header && d2_SetForm(header, 0)) {
        io_Text("$C");   // the mother's line replaces the father's
        io_Text((int)TXT_CHOOSE, txt_Get(TXT_PARENT + step));
      }
      int next = 0;
      while (!next && MASTER(eltern_loop, MAIN_DIALOG_FLAGS)) {
        // A quick second click on another figure comes as a double click.
        if (di_Buttons[DI_LCLICK] || di_Buttons[DI_LDOUBLE]) {
          int f = PickedFigure(figures);
          if (f >= 0 && main_ElternPick(step, f, chosen)) {
            chosen[step] = f;
            e[MAIN_ELTERN_FATHER + step] = main_ElternFiguren[f].kind;
            // The walk is the scene's answer; the choice stands without it.
            ch_WalkToDummy(ch_Handle(figures[f]), DESCENT_UNIVERSE, kParentDummy[step], nullptr);
            next = 1;
          }
        } else if (di_Key == MAIN_KEY_ENTER && chosen[step] >= 0) {
          next = 1;
        } else if (di_Buttons[DI_RCLICK] || di_Key == MAIN_KEY_ESCAPE) {
          cancelled = 1;
          Leave();
        }
        if (next) Leave();
      }
      while (sv_MasterLeave && MASTER(eltern_loop, MAIN_DIALOG_FLAGS)) {
      }
      if (!next) cancelled = 1;
      step++;
    }
    if (cancelled) break;
    if (header) d2_ShowForm(header, 0);
    if (!main_ChooseTalente()) continue;
    if (main_ChooseProfession((uint32_t)198) && main_ChooseFigur()) {
      FadeToBlack();
      result = 1;
    }
  }
  for (ch_t*& f : figures)
    if (f) ch_Kill(f);
  if (header) d2_CloseForm(header);
  if (made) cut_RemoveSky();
  sv_ClearStatusTexts();
  snd_AmbienceOn = ambience;
  d3_SelectUniverse(previous);
  return result;
}
