// Placing a new building: the player moves a preview of the building over
// the town, it snaps onto free sites of its kind (pennants mark them), and a
// click on a site asks whether to buy. The chosen object group travels in
// the build request by its name only; every machine finds the file of that
// name in its own data tree.
//
// lc_GebaeudeAusrichten (lc_sites.h) runs the whole placement; its steps
// are public so that each can be driven on its own: lc_PlacementBegin sets
// up, lc_PlacementPass is one pass of the modal loop, lc_PlacementFinish
// clears up and hands over the result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lc_sites.h"

struct d3_Object;
struct HandlungRequest;

enum {
  LC_GROUP_NAME_SIZE = 64,      // a group name of at most 63 characters and its end
  LC_GROUP_CANDIDATES = 27,     // the plain group and the letters A to Z
};

// The object groups a building prototype may be built with.
struct lc_GroupCandidates {
  int Count;
  char Names[LC_GROUP_CANDIDATES][LC_GROUP_NAME_SIZE];
};

// The groups of a prototype in this data tree: "gb_" and the prototype's
// name in capitals when its file exists, then "<that>_A", "_B" ... as long
// as each lettered file exists (a missing plain file does not end the
// search). Their number, 0 for a prototype without a record.
int lc_FindGebaeudeGroups(int prot, lc_GroupCandidates* out);
// Whether a text is a bare group name: 1 to 63 letters, digits and '_',
// nothing that could name a folder or a pattern.
bool lc_IsGroupName(const char* name);
// This machine's file of a group name ("gebaeude/*<name>.ogr", found
// anywhere below the data tree's building folder) into out; 1 when the name
// is bare and the file exists, else 0 with out empty.
int lc_GebaeudeGroupFile(const char* name, char* out, size_t size);
// Writes the chosen site into a build request (HE_GEBAEUDE_BAUEN): the
// site's world position, its heading and the group name into the type
// data. 0, with the request unchanged, when the site is missing or the
// group is not a bare name.
int lc_SetBauRequestSite(HandlungRequest* req, d3_Object* site, const char* group);

// The offsets in a build request's type data.
enum { LC_BAU_POSITION = 40, LC_BAU_ROTATION = 56, LC_BAU_GROUP = 68 };

// One placement in progress.
struct lc_Placement {
  int Prot;
  char Group[LC_GROUP_NAME_SIZE];
  char Kind[LC_BK_NAME];
  lc_SiteList Sites;            // the free sites of the kind (null: taken)
  int SiteCount;                // entries of Sites, taken ones included
  d3_Object* Pennants[LC_MAX_SITES];   // the pennant on each free site
  d3_Object* Preview;
  d3_Object* Target;            // the site the preview was last put on
  int OnSite;                   // tint shown: 1 green, 0 red, -1 none yet
  int Prepared;                 // the preview's look was set once
  int MapDone;                  // the first frame's town map was shown
  int HaveCell;                 // LastCell holds the cell the preview follows
  int LastCell[2];
  d3_Object* Result;
};
// The placement running now (its sites are what the town map shows in its
// site mode); all empty while none runs.
extern lc_Placement lc_CurPlacement;

enum { LC_PLACE_GOING = 0, LC_PLACE_CHOSEN = 1, LC_PLACE_ENDED = -1 };

// The set-up before the loop: the residence question, the group, the free
// sites with their pennants and the preview on the last site. 1 when the
// loop is to run; 0 when the placement ends here (p is then cleared up).
int lc_PlacementBegin(lc_Placement* p, int prot);
// One pass of the loop: the town map on the first pass and on the M key or
// a town-map button, the preview following the pointer, the snap onto a
// site, the purchase question on a left click, the cancel input.
int lc_PlacementPass(lc_Placement* p);
// Moves the preview to a position and snaps it as a pass does.
void lc_PlacementMoveTo(lc_Placement* p, const float pos[3]);
// The snap: onto the nearest free site within reach when it is another
// than the current one, and the green or red look; whether on a site.
int lc_PlacementSnap(lc_Placement* p);
// Removes the pennants and the preview; the result, with the group name
// copied to group_out (empty when there is no result).
d3_Object* lc_PlacementFinish(lc_Placement* p, char* group_out, int group_size);
// The loop's function: its identity on the loop stack.
void lc_PlacementLoop();
