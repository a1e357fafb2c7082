// The town scene made ready once after a new game or a load: building
// objects flagged, torch lights taken out of their torches, chimney smoke
// where people work, vegetation on the free building sites, the supermap
// and the quadtree for picking.
#pragma once

struct d3_Object;

enum { INIT_TORCHES = 32 };

// Takes the lights ("rLicht" in the name) out of the torch objects
// ("ub_FACKEL_") in the object's subtree, at most 32 torches, keeping the
// lights where they are in the world, and removes the torches. The number
// of torches handled.
int init_AttachFackelLichter(d3_Object* object);
// The same for every mesh and hidden object of the current universe; the
// quadtree (when there is one) and the floor shading are made again.
void init_AttachAlleFackeln();
