// Tooltips: a long press of the right button over an interface object or a
// contact point of the scene opens a small form that explains the building,
// good, upgrade, contact or person under the pointer.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct ObjektInst;

// The per-frame step of the frame loop.
void tt_UpdateToolTip();
// 1 while a tooltip is up (the info text beside the pointer is not drawn then).
int tt_IsShown();

// What the pointer shows in this frame, as the pointer step and the scene
// hover leave it.
struct tt_PointerState {
  int right_hold_id;          // id under the pointer when a right long press began, -1 none
  int long_press;             // the right long press is on
  int tooltip_object_id;      // bank entry of the object under the pointer, -1 none
  const void* record;         // the game record that object was made for, null none
  const char* contact;        // contact point of the scene under the pointer, null none
  const ObjektInst* contact_object;  // object record attached to that contact, null none
  int x, y;                   // pointer position
};
void tt_Step(const tt_PointerState& in);
// The tooltip's form, -1 none; the id or contact it shows.
int tt_ShownForm();

// The builders: each loads its form, fills its windows and returns the form
// handle, or -1 when the subject has no tooltip.
int tt_ToolTipGebaeude(int prot);
int tt_ToolTipObjekt(int prot);
int tt_ToolTipUpgrade(int prot);
int tt_ToolTipContact(const char* name);
int tt_ToolTipPerson(const PlayerRecord* p);
// The person card as a modal screen, until a right click.
void tt_ToolTipPersonAt(const PlayerRecord* p);

// The slot of this machine's current player (-1 none); the shell sets it.
extern int (*tt_CurrentPlayer)();
// The game record an interface object was made for (null none); the panels
// that create objects for persons, buildings and goods set it. Unset, only
// the icon ids name a subject.
extern const void* (*tt_ObjectRecord)(int object);
// The contact point the scene hover of this frame names (null none) and the
// object record attached to it; the in-game interface sets it. Unset, no
// contact is under the pointer.
extern const char* (*tt_HoverContact)(const ObjektInst** object);
