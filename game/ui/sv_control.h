// What the person and building commands ask of the in-game interface:
// the controlled character, hover, chimney smoke, unwinding and missions.
#pragma once

#include <cstdint>

#include "gm_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct Handlung;

// Moves the person in the slot from its current action to `action` (null:
// none). A null building is the person's workplace; a room sends the figure
// there (during working hours, or at any hour for the building types 4 and
// 19); a null room moves nobody. Leaving an action ends or recounts it by
// its type, and the new activity type reaches every machine as a field
// patch. 1 when the person changed its action, 0 when nothing was to do.
int sv_ChangePlayerHE(GebaeudeInst* geb, ObjektInst* room, int slot, Handlung* action);
// The participants of an action: added once into the first free slot,
// removed from the slot that holds the id, counted.
int sv_AddHEParticipant(int slot, Handlung* h);
int sv_RemoveHEParticipant(int slot, Handlung* h);
int sv_CountHEParticipants(const Handlung* h);
// Takes the two worker counts of an action again from its participants
// (Param 0 and 1): a worker counts for the first worker class of its
// workplace's prototype when its class is that one, else for the second
// when it is that; a person that is gone or has no workplace counts for
// neither.
void sv_CountQualifiedWorkers(Handlung* h);
// Whether a person's figure, or a cart's, stands at the building's door
// (its "dummy_TUER", else the building); 1 or 0.
int sv_IsChrAtDoor(const PlayerRecord* p, const GebaeudeInst* g);
int sv_IsKarrenAtDoor(const ObjektInst* cart, const GebaeudeInst* g);
// The graphics-bank icons of what the person does now (at most 3); the
// number written.
enum { SV_ACTIVITY_ICONS = 3 };
int sv_GetActivityText(const PlayerRecord* p, int icons[SV_ACTIVITY_ICONS]);
// The season's working hours: start <= hour < end.
int sv_IsWorkingHour(const GameTime* t);
// Clears the hover when it is on the building.
int sv_ResetGebHover(int32_t geb_id);
// Sets the chimney smoke of a building's scene object.
int sv_UpdateSchornsteinRauch(GebaeudeInst* g);
// Unwinds the modal loops down to the town loop.
int sv_UnwindToTown();
// Counts a mission event for a person.
int auf_CountAuftragEvent(const PlayerRecord* p, int event);

// The upgrade tree dialog's drawing. The form is opened and made current
// with its title; its area's size comes back in w, h; the form's handle, or
// -1 when it cannot be opened.
struct gm_TechNode;
int sv_OpenTechTreeForm(const char* form, const char* title, int* w, int* h);
void sv_CloseTechTreeForm();
// A line in the colour (r, g, b) between two points of the form.
int sv_DrawTechTreeLine(int x0, int y0, int x1, int y1, int r, int g, int b);
// Replaces the node's dialog objects for a state (the box, frame, icon and in
// progress the progress icon and bar); fills node->objects.
int sv_SetTechTreeNode(gm_TechNode* node, int state, float progress);
// Whether another dialog drew an icon object dark.
int sv_IsObjectDark(int32_t object);
