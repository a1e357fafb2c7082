// What the town view and the rooms read of the interface's pointer work:
// the building under the pointer and the one the camera went to, the
// camera moves to a building, the pending jump into a building's room, the
// scene object clicked in this frame, the room camera's stored view and
// the chooser forms that the town phase opens.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct d3_Object;

// The building under the pointer (the hover step sets it, and the door
// cursor 11 over an enterable door), null when none.
extern GebaeudeInst* sv_HoveredGebaeude;
// The building the camera last flew or jumped to, null when none.
extern GebaeudeInst* sv_FocusGebaeude;
// The interface object of the build button on the building-site info
// panel, -1 while the panel is not open.
extern int sv_BauButton;
// The two town-map buttons of the status panel, -1 when not shown.
extern int sv_LandkarteButtons[2];

enum { SV_CONTACT_NAME = 64 };
// A pending jump into a building, its room object (null: only the camera
// goes there) and the contact dummy to activate once the room is shown.
struct sv_QuickJump {
  int Active;
  GebaeudeInst* Gebaeude;
  ObjektInst* Raum;
  char ContactName[SV_CONTACT_NAME];
};
extern sv_QuickJump QuickJump;

// The scene object clicked in this frame (null none) and the access flags
// of the shown building and room for the current player.
extern d3_Object* sv_ClickedObject;
extern int32_t sv_CurAccessFlags;
// The room behind the door or gate clicked in this frame (null none).
extern ObjektInst* sv_ClickedRaumObjekt;
// The selection of the view: the worker the player picked (null none) and
// the object record selected with the focused building (a cart is one of
// object kind 29).
struct PlayerRecord;
extern PlayerRecord* sv_SelectedWorker;
extern ObjektInst* sv_SelectedObjekt;

// The stored view of the room camera, the room camera's pan state.
struct sv_CameraPose {
  float Position[3];
  float Rotation[3];
};
extern sv_CameraPose sv_StoredCameraPose;
extern float sv_RoomPan[2];

// What is under the pointer this frame and what was clicked: the scene
// object, its game record by kind with the access flags the current person
// has on it, the room a gate leads to; the click state holds for one frame.
struct sv_HoverState {
  d3_Object* object;
  ObjektInst* objekt;
  GebaeudeInst* gebaeude;
  PlayerRecord* person;
  ObjektInst* gate;
  int32_t access, objekt_access, gebaeude_access, person_access;
  d3_Object* clicked;
  GebaeudeInst* clicked_gebaeude;
  ObjektInst* clicked_objekt;
  PlayerRecord* clicked_person;
  int selected_count;
  uint32_t selected_figure;
  int cart_mode;
  int focus_depth;
  char error[160];  // why a quick jump clicked nothing (formatted, never shown)
};
extern sv_HoverState sv_Hover;
// Hover of the town view: updated once a pass of the town loop, reset when
// a place is entered or left.
void sv_UpdateHover();
void sv_ResetHover();
// Camera moves to a building: a flight, or placed in front of it at once.
// Both make it the focus building.
void sv_FlyToGebaeude(GebaeudeInst* g);
void sv_JumpToGebaeude(GebaeudeInst* g);
// Requests a jump into a building: room is the room's ObjID, -1 for the
// building's current room, 253 for the outside view; the contact may be
// empty. Fills QuickJump and unwinds the loops down to the town loop.
int sv_EnterGebaeude(GebaeudeInst* g, int32_t room, const char* contact);
// Forgets the person the player selected in the view.
void sv_ForgetSelectedPerson();

// The coat-of-arms chooser; the chosen arms, or -1 when none was chosen.
int ob_ChooseWappen();
// The town-map chooser in a mode (1 buildings, 2 a person of a building, 4
// ambush places, 8 building sites, 0x10 the title area in front) with a
// filter record (PersonFilter, null: none), a title and a callback that gets
// each chosen building while the chooser stays open. It returns the choice
// or null: a building in mode 1, the PlayerRecord in mode 2, the scene object
// of the ambush place or building site in modes 4 and 8, behind this one
// pointer type; ob_LandkarteChoice (ob_landkarte.h) has them typed.
typedef void (*ob_LandkarteFn)(GebaeudeInst* chosen);
GebaeudeInst* ob_ChooseOnLandkarte(int mode, const void* filter, intptr_t prompt, ob_LandkarteFn callback,
                                   int flags);
