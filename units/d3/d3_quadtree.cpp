// The object quadtree over the ground plane: built over the flagged meshes,
// divided while a split separates them, and judged against the view so
// that every mesh of an area wholly outside it is stamped with the frame.
#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "mem.h"

// Sorts meshes into nested boxes so that a group out of view is rejected with one test.
// d3_BuildQuadtree lists the meshes in a root, then Divide shares them among up to four children
// per node. Judge walks the finished tree with the camera and writes the frame number into
// FrustumStamp, which d3_TestObject later compares with the current frame. Trees share two pools,
// and the live counts decide when their memory goes back.
d3_QuadNode* d3_SceneQuadtree;

namespace {

tp_m_pool s_nodes, s_entries;
// Raised on allocation and lowered on free. TrimPools relies on them reaching exactly zero, so
// nodes and entries must be taken and returned through the helpers below.
int s_live_nodes, s_live_entries;

d3_QuadNode* NewNode() {
  auto* n = static_cast<d3_QuadNode*>(pool_alloc(&s_nodes, sizeof(d3_QuadNode), 64));
  if (!n) return nullptr;
  memset(n, 0, sizeof *n);
  s_live_nodes++;
  return n;
}

d3_QuadEntry* NewEntry(d3_QuadNode* node, d3_Object* o) {
  auto* e = static_cast<d3_QuadEntry*>(pool_alloc(&s_entries, sizeof(d3_QuadEntry), 128));
  if (!e) return nullptr;
  memset(e, 0, sizeof *e);
  s_live_entries++;
  e->Object = o;
  if (node->Tail)
    node->Tail->Next = e;
  else
    node->Head = e;
  node->Tail = e;
  node->Count++;
  return e;
}

// The pools go back to the allocator once nothing is taken from them.
void TrimPools() {
  if (s_live_nodes == 0) pool_FreeAll(&s_nodes);
  if (s_live_entries == 0) pool_FreeAll(&s_entries);
}

void FreeEntry(d3_QuadEntry* e) {
  pool_free(&s_entries, e);
  s_live_entries--;
}

void FreeNode(d3_QuadNode* n) {
  if (!n) return;
  for (d3_QuadEntry* e = n->Head; e;) {
    d3_QuadEntry* next = e->Next;
    FreeEntry(e);
    e = next;
  }
  for (d3_QuadNode*& c : n->Children) {
    FreeNode(c);
    c = nullptr;
  }
  pool_free(&s_nodes, n);
  s_live_nodes--;
}

struct CollectArg {
  d3_QuadNode* node;
};
signed char CollectCb(d3_Object* o, void* a) {
  if (o->DrawData && o->Model && o->Model->Stock && (o->Flags4 & D3F4_QUADTREE))
    NewEntry(static_cast<CollectArg*>(a)->node, o);
  return 1;
}

void Collect(d3_QuadNode* node, d3_Object* start, uint32_t mask) {
  CollectArg a{node};
  if (start) {
    // The link to the following object is cut during the walk so that it stays within start and
    // its subtree, then put back.
    d3_Object* next = start->Next;
    start->Next = nullptr;
    d3_WalkObjects(nullptr, start, mask | D3_MASK_SUBTREE, CollectCb, &a);
    start->Next = next;
  } else {
    d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, CollectCb, &a);
  }
}

void ObjectBox(d3_QuadEntry* e) {
  d3_Object* o = e->Object;
  d3_ValidateWorldMatrix(o);
  for (int c = 0; c < 3; c++) e->Min[c] = 1e30f, e->Max[c] = -1e30f;
  d3_ModelSlot* slot = &o->DrawData->Models[0];
  if (!slot->Stock) slot = o->Model;
  if (!d3_GetTransformedBox(o, slot, o->DrawData->WorldMatrix)) {
    // A mesh without a box shrinks to the point of its world position, so it can still be sorted
    // into a quarter.
    for (int c = 0; c < 3; c++) e->Min[c] = e->Max[c] = o->DrawData->WorldMatrix[12 + c];
    return;
  }
  for (int k = 0; k < 8; k++)
    for (int c = 0; c < 3; c++) {
      e->Min[c] = fminf(e->Min[c], slot->Corners[k][c]);
      e->Max[c] = fmaxf(e->Max[c], slot->Corners[k][c]);
    }
}

void Divide(d3_QuadNode* n, int m, int depth, int max_depth) {
  if (n->Count == 0) return;
  // The box is fitted around the whole boxes of the entries, not around the quarter the node came
  // from. A mesh listed in two children therefore lies inside both boxes, and when either one is
  // wholly out of view, so is the mesh.
  for (int c = 0; c < 3; c++) n->Min[c] = 1e30f, n->Max[c] = -1e30f;
  for (d3_QuadEntry* e = n->Head; e; e = e->Next) {
    if (depth == 1) ObjectBox(e);
    for (int c = 0; c < 3; c++) n->Min[c] = fminf(n->Min[c], e->Min[c]), n->Max[c] = fmaxf(n->Max[c], e->Max[c]);
  }
  if (depth >= max_depth || n->Count <= m) return;
  const float mx = (n->Min[0] + n->Max[0]) / 2, mz = (n->Min[2] + n->Max[2]) / 2;
  int made = 0, first = -1;
  bool all_equal = true;
  for (int q = 0; q < 4; q++) {
    const float x0 = (q & 1) ? mx : n->Min[0], x1 = (q & 1) ? n->Max[0] : mx;
    const float z0 = (q & 2) ? mz : n->Min[2], z1 = (q & 2) ? n->Max[2] : mz;
    d3_QuadNode* child = nullptr;
    for (d3_QuadEntry* e = n->Head; e; e = e->Next) {
      // Strict comparisons put a mesh that touches the split on both sides: with x from 0 to 100
      // split at 50, one spanning 40 to 60 is listed in the low and the high half. Height plays no
      // part.
      if (e->Max[0] < x0 || e->Min[0] > x1 || e->Max[2] < z0 || e->Min[2] > z1) continue;
      if (!child && !(child = NewNode())) break;
      if (d3_QuadEntry* ce = NewEntry(child, e->Object)) {
        memcpy(ce->Min, e->Min, sizeof ce->Min);
        memcpy(ce->Max, e->Max, sizeof ce->Max);
      }
    }
    if (!child) continue;
    n->Children[q] = child;
    made++;
    if (first < 0)
      first = child->Count;
    else if (child->Count != first)
      all_equal = false;
  }
  if (made > 0 && all_equal) {
    // The split would not separate the objects.
    for (d3_QuadNode*& c : n->Children) {
      FreeNode(c);
      c = nullptr;
    }
    return;
  }
  for (d3_QuadNode* c : n->Children)
    if (c) {
      c->MinObjects = m;
      c->MaxDepth = max_depth;
      Divide(c, m, depth + 1, max_depth);
    }
}

void StampAll(d3_QuadNode* n, int32_t frame) {
  for (d3_QuadEntry* e = n->Head; e; e = e->Next)
    if (e->Object->DrawData) e->Object->DrawData->FrustumStamp = frame;
}

int Judge(d3_QuadNode* n, d3_Object* cam, int32_t frame) {
  float corners[8][3];
  float rot[16];
  memcpy(rot, cam->Matrix, sizeof rot);
  // The camera's place is subtracted from the corners below, so the matrix must only rotate them.
  rot[12] = rot[13] = rot[14] = 0;
  float cp[3];
  for (int c = 0; c < 3; c++) cp[c] = cam->Position[c] + cam->Offset[c];
  for (int k = 0; k < 8; k++) {
    float p[3] = {((k & 1) ? n->Max[0] : n->Min[0]) - cp[0], ((k & 2) ? n->Max[1] : n->Min[1]) - cp[1],
                  ((k & 4) ? n->Max[2] : n->Min[2]) - cp[2]};
    d3_TransformPoint(p, rot, corners[k]);
  }
  int judged = 1;
  uint32_t code = d3_ClipBox(corners, nullptr, nullptr);
  // 0x40 means the corners all lie beyond one common plane, so the node's meshes are stamped and
  // its children need no test. Other bits mean the box crosses the edge of the view and the
  // children decide; 0 means wholly inside, and nothing is stamped.
  if (code & 0x40) {
    StampAll(n, frame);
  } else if (code & 0x3F) {
    for (d3_QuadNode* c : n->Children)
      if (c) judged += Judge(c, cam, frame);
  }
  return judged;
}

void Unlist(d3_QuadNode* n, d3_Object* o) {
  d3_QuadEntry* prev = nullptr;
  for (d3_QuadEntry* e = n->Head; e;) {
    d3_QuadEntry* next = e->Next;
    if (e->Object == o) {
      if (prev)
        prev->Next = next;
      else
        n->Head = next;
      if (n->Tail == e) n->Tail = prev;
      n->Count--;
      FreeEntry(e);
    } else {
      prev = e;
    }
    e = next;
  }
  for (d3_QuadNode*& c : n->Children)
    if (c) {
      Unlist(c, o);
      // Emptied children are freed at once. The boxes of the remaining nodes are not refitted; one
      // that is too large only costs missed rejections.
      if (c->Count == 0) {
        FreeNode(c);
        c = nullptr;
      }
    }
}

bool Listed(const d3_QuadNode* n, const d3_Object* o) {
  for (const d3_QuadEntry* e = n->Head; e; e = e->Next)
    if (e->Object == o) return true;
  return false;
}

struct RemoveArg {
  d3_QuadNode* tree;
};
signed char RemoveCb(d3_Object* o, void* a) {
  d3_QuadNode* tree = static_cast<RemoveArg*>(a)->tree;
  // The root lists each mesh found in its children, so looking there is enough.
  if (Listed(tree, o)) {
    Unlist(tree, o);
    o->Flags4 &= (uint8_t)~D3F4_QUADTREE;
  }
  return 1;
}

}  // namespace

d3_QuadNode* d3_BuildQuadtree(d3_Object* start, uint32_t mask, int min_objects, int max_depth) {
  d3_QuadNode* root = NewNode();
  if (!root) return nullptr;
  root->Mask = mask;
  root->MinObjects = min_objects;
  root->MaxDepth = max_depth;
  Collect(root, start, mask);
  if (root->Count == 0) {
    FreeNode(root);
    TrimPools();
    return nullptr;
  }
  Divide(root, min_objects, 1, max_depth);
  // Frames count up from 0, so -1 keeps the meshes of a new tree from looking already rejected.
  for (d3_QuadEntry* e = root->Head; e; e = e->Next) e->Object->DrawData->FrustumStamp = -1;
  return root;
}

void d3_RebuildQuadtree(d3_Object* start, d3_QuadNode* tree) {
  if (!tree) return;
  for (d3_QuadNode*& c : tree->Children) {
    FreeNode(c);
    c = nullptr;
  }
  if (start) Collect(tree, start, tree->Mask);
  // Depth 1 makes Divide measure the meshes again, which is how those that moved get new boxes.
  Divide(tree, tree->MinObjects, 1, tree->MaxDepth);
}

int d3_RemoveFromQuadtree(d3_Object* o, d3_QuadNode* tree) {
  if (!o || !tree) return 0;
  RemoveArg a{tree};
  d3_Object* next = o->Next;
  o->Next = nullptr;
  int r = d3_WalkObjects(nullptr, o, tree->Mask | D3_MASK_HIDDEN | D3_MASK_SUBTREE, RemoveCb, &a);
  o->Next = next;
  return r;
}

int d3_MarkQuadtreeVisible(d3_QuadNode* tree, d3_Object* camera, int32_t frame) {
  if (!tree || !camera || tree->Count == 0) return 0;
  return Judge(tree, camera, frame);
}

void d3_MarkQuadtreeVisible() {
  // Uses the counter d3_TestObject compares with, so the stamps count only if this runs after the
  // frame number advances and before the objects are tested.
  if (d3_SceneQuadtree && d3_ActiveCamera) d3_MarkQuadtreeVisible(d3_SceneQuadtree, d3_ActiveCamera, d3_Stats.Frame);
}

void d3_FreeQuadtree(d3_QuadNode* tree) {
  if (!tree) return;
  if (tree == d3_SceneQuadtree) d3_SceneQuadtree = nullptr;
  FreeNode(tree);
  TrimPools();
}
