// Scene files (".ed3") and object groups (".ogr"): the universe's lighting,
// fog and day phases, the object tree with its stock geometry, the floor
// block and the scene events, read into the current universe and written
// from it; and the scene's memory estimate for the developer view.
#pragma once

#include <cstdint>

#include "d3.h"

struct t_vfs_file;

// Version stamps: the upper 16 bits mark the engine's files; every optional
// field is gated on the full stamp.
enum : uint32_t {
  D3_SCENE_STAMP = 0x3A6C0000u,
  D3_SCENE_VERSION = 0x3A6C00BBu,   // what the writer writes
  D3_SCENE_OLDEST = 0x3A6C000Bu,    // older scenes are refused (with a message)
};

// Limits of what a file may declare; more is a damaged file.
enum {
  D3_SCENE_MAX_OBJECTS = 65536,   // records of one file
  D3_SCENE_MAX_DEPTH = 64,        // nesting of children
  D3_SCENE_MAX_STRING = 65536,    // bytes of one string before its end
};

typedef void (*d3_ProgressFn)(int phase, int index, int count);

// 0, 4, 6 or 7 day phases stored at a version.
int d3_DayPhaseCount(uint32_t version);

// Loads a scene into the current universe, from the open file at its
// position (left open) or from the path. False when the file cannot be
// opened, is not a scene file or is damaged; the universe is then as it was.
bool d3_LoadScene(const char* path, t_vfs_file* file, d3_ProgressFn progress);
// Writes the current universe at the current version, to the open file at
// its position or to the path (replaced only when the whole scene was
// written). 1 on success.
int d3_SaveScene(const char* path, t_vfs_file* file);

// One object record with its child and sibling subtrees and its events.
// Null for a dropped placeholder, an old version, or a damaged record (then
// with a message and nothing created).
d3_Object* rd_object(t_vfs_file* file, d3_Object* parent, uint32_t version, int upload_textures);
int wr_object(t_vfs_file* file, d3_Object* object);

// Loads an object group under the parent (or into the current universe);
// the first object read, null when nothing was read (a damaged group
// creates nothing).
d3_Object* d3_LoadObjectGroup(const char* path, t_vfs_file* file, d3_Object* parent);

// ---------------------------------------------------------- memory estimate

enum {
  D3MEM_OBJECTS = 0x1, D3MEM_GEOMETRY = 0x2, D3MEM_KEEP_GEOMETRY = 0x4, D3MEM_STREAMS = 0x8,
  D3MEM_KEEP_STREAMS = 0x10, D3MEM_KEYFRAMES = 0x20, D3MEM_EVENTS = 0x40, D3MEM_TEXTURES = 0x80,
  D3MEM_KEEP_TEXTURES = 0x100, D3MEM_FLOOR = 0x200, D3MEM_SUPERMAP = 0x400,
};
uint32_t d3_UniverseSize(uint32_t kind_mask, uint32_t flags, int keep_marks);
bool d3_ObjectSize(d3_Object* object, uint32_t flags, uint32_t* out);
uint32_t d3_FloorSize(void* floor, int clear_texture_marks);
struct d3_Supermap;
uint32_t d3_SupermapSize(const d3_Supermap* map);
void d3mem_ClearMarks(uint32_t flags);

// ---------------------------------------------------------- object quadtree
// Divides the ground plane over the meshes flagged for it (Flags4 bit 0), so
// that each frame whole areas outside the view are stamped at once.

enum { D3F4_QUADTREE = 0x01 };

struct d3_QuadEntry {
  d3_Object* Object;
  d3_QuadEntry* Next;
  float Min[3], Max[3];   // the object's world box, taken at the first split
};
struct d3_QuadNode {
  d3_QuadNode* Children[4];
  float Min[3], Max[3];
  int32_t Count;
  int32_t MinObjects, MaxDepth;
  d3_QuadEntry *Head, *Tail;
  uint32_t Mask;
};

d3_QuadNode* d3_BuildQuadtree(d3_Object* start, uint32_t mask, int min_objects, int max_depth);
void d3_RebuildQuadtree(d3_Object* start, d3_QuadNode* tree);
int d3_RemoveFromQuadtree(d3_Object* object, d3_QuadNode* tree);
// Stamps the objects of every area wholly outside the camera's view with
// the frame number; returns the number of boxes judged.
int d3_MarkQuadtreeVisible(d3_QuadNode* tree, d3_Object* camera, int32_t frame);
void d3_FreeQuadtree(d3_QuadNode* tree);
// The town scene's tree, judged every frame by d3_MarkQuadtreeVisible().
extern d3_QuadNode* d3_SceneQuadtree;
