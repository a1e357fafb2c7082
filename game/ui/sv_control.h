// What the person and building commands ask of the in-game interface:
// the controlled character, hover, chimney smoke, unwinding and missions.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// Changes the character this machine's player controls (geb_id -1 and
// value 0 release the person in the slot); non-zero on success.
int sv_ChangePlayerHE(int32_t geb_id, int32_t value, int slot);
// Takes the two worker counts of an action again from its participants
// (Param 0 and 1): a worker counts for the first worker class of its
// workplace's prototype when its class is that one, else for the second
// when it is that; a person that is gone or has no workplace counts for
// neither.
struct Handlung;
void sv_CountQualifiedWorkers(Handlung* h);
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
