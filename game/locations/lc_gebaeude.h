// Entering a building and showing its rooms one after the other: the entry
// check with the opening hours, the room loop, moving between rooms, the
// handlers chosen by room type, the room without contacts and the purchase
// contact that workshops show to visitors.
#pragma once

#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// The master-stack depth of the shown place's handler loop: the room loop
// sets it to its own depth + 1, the town loop to its depth.
extern int lc_RaumMasterDepth;

// Opening hours of a building type (open while opens <= hour < closes);
// the table ends with a row of type 0, a type without a row is always open.
struct lc_Oeffnungszeit {
  int32_t Typ;
  uint8_t Auf;
  uint8_t Zu;
};
enum { LC_OEFFNUNGSZEITEN = 16 };
extern const lc_Oeffnungszeit lc_Oeffnungszeiten[LC_OEFFNUNGSZEITEN];

// A room handler: the modal loop of one room.
typedef void (*lc_RaumHandler)(GebaeudeInst* g, ObjektInst* room);
// The handler of a room type; lc_HandleRaumDefault for a type without one.
lc_RaumHandler lc_GetRaumHandler(int raum_typ);

// The room loop of a building, starting in the room of the type (0 none).
void lc_HandleGebaeude(GebaeudeInst* g, int raum_typ);
// 1 when the current player may enter; 0 refused (a closed building has
// shown its message).
int lc_CheckZutritt(GebaeudeInst* g);
// 1 open (or a type without hours), 0 closed; the hours are written only
// when the type has a row.
int lc_IsGeoeffnet(const GebaeudeInst* g, int* auf, int* zu);
// The message of a closed building at the hour: the title is text 7224.
void lc_GeschlossenText(GebaeudeInst* g, int hour, char* out, size_t size);
// Moves to another room of the shown building: n = -1 the room type given,
// otherwise the n-th room (1-based; n <= 1 the first). Nothing happens when
// the building has fewer rooms.
void lc_PlayRaumWechselSound(int n, int raum_typ);
// A room without contacts: runs frames until its loop is ended.
void lc_HandleRaumDefault(GebaeudeInst* g, ObjektInst* room);
// The purchase contact of a room for visitors; once a frame.
void lc_HandleEinkaufContact(GebaeudeInst* g);
// The room camera of a universe to the pose it had when its scene was
// loaded (the pose each showing starts from), and to the visitors' pose
// the scene may give it (nothing changes when it gives none).
void lc_CameraToStart(int universe);
void lc_CameraToVisitorPose();
// Leaves the shown place as the back step does in a main room: no
// building, no location, no room; the room loop then ends itself.
void lc_LeavePlace();
