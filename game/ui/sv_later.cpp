// The in-game interface's shared state: hover, focus, the current building,
// location and room, the quick jump, the selections and the command list
// that the views, panels and dialogs read and set.

#include "auf.h"
#include "auf_need_pop.h"
#include "cmb.h"
#include "err.h"
#include "ft.h"
#include "hst.h"
#include "lc_later.h"
#include "menu.h"
#include "ob.h"
#include "ob_handel.h"
#include "ob_need_map.h"
#include "sv_control.h"
#include "sv_game.h"
#include "sv_hover.h"
#include "sv_session.h"
#include "sv_view.h"
#include "ui_fio.h"

GebaeudeInst* sv_HoveredGebaeude;
GebaeudeInst* sv_FocusGebaeude;
int sv_BauButton = -1;
int sv_LandkarteButtons[2] = {-1, -1};
sv_QuickJump QuickJump;
d3_Object* sv_ClickedObject;
int32_t sv_CurAccessFlags;
ObjektInst* sv_ClickedRaumObjekt;
PlayerRecord* sv_SelectedWorker;
ObjektInst* sv_SelectedObjekt;
sv_CameraPose sv_StoredCameraPose;
float sv_RoomPan[2];

int32_t sv_CurGebaeude = -1;
int32_t sv_CurLocation = -1;
int32_t sv_CurRaum = -1;
int sv_LocationChangePending;
int sv_HoverTargetHeld;
int sv_SelectionRectOpen;
int sv_CursorItemsSuppressed;

const int32_t* sv_RainParticles;
uint8_t sv_CharacterSelection[768];
PlayerRecord* sv_CommandList[32];

