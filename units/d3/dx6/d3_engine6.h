// The polygon pipeline of game_ddraw's software 3D path: the camera-space
// point and polygon records, the frustum plane sets and outcodes, the
// frame's polygon list with its sort keys and byte-wise radix sort, and the
// clipping of polygons against plane sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3ts6.h"
#include "rs.h"

enum {
  D3_CLIP_SCRATCH = 128,    // points that clipping may create, and the pointer buffers
  D3_MAX_CLIP_PLANES = 32,  // planes of one set (the frustum has six)
  D3_KEY_TRANSPARENT = 0x4000,
};

// Point flags: bit 7 visible this frame; bits 0-5 outcodes.
enum { D3_PT_VISIBLE = 0x80, D3_PT_CODES = 0x3F };
// Polygon flags: bit 7 visible; bit 6 facing tested after clipping; bits 0-5 OR of the codes.
enum { D3_POLY_VISIBLE = 0x80, D3_POLY_LATE_FACING = 0x40 };
// Polygon flags 2.
// On ground: a shadow drawn without the device's bias for transparent surfaces.
enum { D3_POLY_HIDDEN = 2, D3_POLY_DOUBLE_SIDED = 4, D3_POLY_POINT_UV = 8, D3_POLY_ON_GROUND = 16 };
// Outcode bits of the frustum planes.
enum { D3_PLANE_LEFT = 1, D3_PLANE_RIGHT = 2, D3_PLANE_LOWER = 4, D3_PLANE_UPPER = 8, D3_PLANE_NEAR = 16,
       D3_PLANE_FAR = 32 };

struct d3_Point {
  float x, y, z;        // camera space, z away from the viewer
  float clip_u;
  float sx, sy;         // screen
  float rhw;
  float normal[3];      // or the point's own u, v when point_uv is 1
  float clip_v;
  float light[3];
  uint32_t colour;      // bytes B, G, R, A: the diffuse colour handed on
  uint32_t lit;         // the lighting's result
  const void* source;   // the model vertex
  uint8_t flags;        // these four bytes are the vertex's specular colour:
  uint8_t point_uv;     // only the fog byte (its alpha) has an effect
  uint8_t spare;
  uint8_t fog;          // 255 no fog .. 0 full fog
};
static_assert(offsetof(d3_Point, colour) == 56 && offsetof(d3_Point, source) == 64);
static_assert(offsetof(d3_Point, flags) == 72 && offsetof(d3_Point, fog) == 75);

struct d3_ClipPlane {
  float nx, ny, nz, d;   // inside when nx x + ny y + nz z >= d
};

struct d3_ClipPlaneSet {
  int32_t count;
  uint8_t extra;         // 1: every polygon using the set goes through the clipper (mirrors)
  d3_ClipPlane planes[D3_MAX_CLIP_PLANES];
};

struct d3_Poly {
  d3_Point* p0;
  d3_Point* p1;
  d3_Point* p2;
  const d3_ClipPlaneSet* planes;
  const float* uv;       // u, v of the three corners
  d3_Texture* texture;   // or null
  float depth_bias;
  float u_offset, v_offset;
  uint8_t flags;
  uint8_t flags2;
};

struct d3_PolyEntry {
  uint32_t key;
  d3_Poly* poly;
};

// Two arrays of the capacity given at open; after sorting the result is in
// the first.
struct d3_PolyList {
  d3_PolyEntry* first;
  d3_PolyEntry* second;
  int32_t capacity;
  int32_t write;
  int32_t count;
};

extern d3_PolyList d3_Polys;
extern d3_ClipPlaneSet d3_FrustumPlanes;
extern d3_ClipPlaneSet d3_PlaneSubsets[64];
extern float d3_NearZ, d3_FarZ;
// The clip scratch: the points clipping creates, the two pointer buffers
// (the input goes into the first) and the point counts in and out.
extern d3_Point d3_ClipPoints[D3_CLIP_SCRATCH];
extern d3_Point* d3_ClipBuffer[2][D3_CLIP_SCRATCH];
extern int d3_ClipInCount, d3_ClipOutCount;

// The two arrays of the list, capacity entries each; 0 with a message when
// they cannot be had. d3_ClosePolyList frees them.
int d3_OpenPolyList(int capacity);
void d3_ClosePolyList();
// Appends one entry; 0 when the list is full (the polygon is dropped).
int d3_AppendPoly(d3_Poly* poly, uint32_t key);

// The frustum of a viewport: its planes in outcode order and the 64 subsets.
void d3_BuildFrustum(float width, float height, float focal, float near_z, float far_z);

// Sort keys: the Direct3D path's texture grouping (0 untextured, then 1 +
// index for opaque, D3_KEY_TRANSPARENT + index for transparent ones), and
// the path without a device: the largest corner z scaled by the far
// distance to 3 x 2^24, rounded.
uint32_t d3_PolyKeyD3D(const d3_Poly* poly, int texture_index, int transparent);
uint32_t d3_PolyKeySoft(const d3_Poly* poly, float far_z);

// Stable radix sort of the list's count entries by key, ascending: two byte
// passes for short keys, four otherwise.
void d3_SortPolys(int count, int short_keys);

// Outcodes of the points for the planes in the mask, then which polygons
// are visible: a polygon whose corners share no outside plane gets the
// visible bit and the OR of their codes, and its corners the visible bit.
void d3_ClipCodes(int mask, d3_Point* points, int point_count, d3_Poly* polys, int poly_count);

// Clips the d3_ClipInCount points of d3_ClipBuffer[0] against the set's
// planes in order; returns the output points (d3_ClipOutCount of them).
// New points come from the scratch and are not projected. A set without
// planes, or a polygon that would need more scratch points than there are,
// gives nothing.
d3_Point** d3_ClipPolygon(const d3_ClipPlaneSet* set);

// ================================================ the engine of game_ddraw

struct d3_Object;
struct d3_ModelSlot;

// The parameter block handed to d3_Open and kept by the engine.
struct d3_OpenParams {
  int32_t screen_width, screen_height;
  int32_t depth;
  int32_t display_type;       // 1 window, 3 full screen
  int32_t want_3d;            // cleared for display types 0, 2 and 4
  int32_t display_option;     // handed to dd_OpenDisplay
  int32_t poly_capacity;      // entries of each polygon list
  int32_t texture_count;      // entries of the texture stock
  int32_t counter;            // set to 0 by d3_Open
  int32_t texture_option;     // the stock's mipmap argument
  int32_t z_depth;
  uint32_t texture_fourcc;
  int32_t floor_option_a, floor_size_shift, floor_option_b;
  int32_t texture_quality;
  int32_t shadow_size;
  float view_width, view_height, view_left, view_top;
  float near_z, far_z;
  float focal;
};
static_assert(sizeof(d3_OpenParams) == 96);
static_assert(offsetof(d3_OpenParams, texture_fourcc) == 44 && offsetof(d3_OpenParams, view_width) == 68 &&
              offsetof(d3_OpenParams, focal) == 92);

extern d3_OpenParams d3_Params;
extern int d3_EngineOpen, d3_DeviceCreated, d3_D3DPath, d3_RelightAll;
extern int d3_TextureQuality;
// 256 x 256 random bytes for the floor tiles, drawn from the renderer's own
// generator (the program-wide one must be drawn alike on every machine).
extern uint8_t d3_NoiseTable[256 * 256];
extern uint32_t d3_RenderSeed;
// The frame's depth range from the drawn objects' boxes.
extern float d3_FrameNearest, d3_FrameFarthest;
// Triangle writers of the path without a 3D device: slot 4 opaque, slot 3
// transparent. All six draw nothing.
typedef void (*d3_TriangleWriter)(const d3_Poly* poly);
extern d3_TriangleWriter d3_TriangleWriters[6];
// Counters of the last frame (tests and benchmarks).
extern int d3_PolysListed, d3_TrianglesDrawn;

// 1 on success; the display and, when one exists, the 3D device are open.
int d3_Open(const d3_OpenParams* params, void* window, void* instance);
void d3_SelectDrawPath(int want_d3d);
void d3_InvalidateCaches(int matrices);
void d3_BeginFrame(int advance);

// Object geometry: the point and polygon arrays of a detail level.
void d3_AllocObjectGeometry(d3_ModelSlot* slot);
void d3_FreeSoftGeometry(d3_ModelSlot* slot);
void InflateObject(d3_Object* object);
void d3_DeflateObject(d3_Object* object);
void ChangeObjectTransparency(d3_Object* object, d3_ModelSlot* slot, uint32_t word);
void d3_TransformAllMeshes();

// Model point transform: object-to-camera points (morph slots blended),
// their normals, the eight box points.
void d3_BlendMorphSlots(d3_Object* object, d3_ModelSlot* slot, const float m[16]);
void d3_RotateNormals(d3_Object* object, d3_ModelSlot* slot);
// The u, v of the points of reflecting textures, from the camera-frame
// positions and the rotated normals (their first two fields hold them).
void d3_EnvironmentMapCoords(d3_Object* object, d3_ModelSlot* slot);
d3_Point* d3_TransformBoxPoints(d3_Object* object, d3_ModelSlot* slot, const float m[16]);
// The shadow mask writer into a size x size byte map (mode <= 8) or 16-bit
// map (mode > 8); 0 when nothing was written.
extern uint8_t* d3_ShadowMask;
extern uint16_t* d3_ShadowMask16;
int d3_ScanTriangleMask(const d3_Poly* poly, int mode, int size);

// The frame.
uint8_t d3_CullObject(d3_Object* object, d3_ModelSlot* slot, d3_Object* camera);
void d3_ProjectPoints(d3_Object* object);
signed char d3_CollectObjectPolys(d3_Object* object, void* arg);
void d3_RenderPass(uint32_t mask, int refresh_lights);
// Row-major 4 x 4 matrices, points as row vectors. out = a x b for affine
// matrices (fourth column 0, 0, 0, 1); the inverse by cofactors, the
// transpose standing in for a singular matrix (|det| below 1e-7).
void d3m_IdentityMatrix(float m[16]);
void d3m_TransposeMatrix(const float src[16], float dst[16]);
void d3m_TransformVector(const float a[16], const float b[16], float out[16]);
void d3m_InvertMatrix(const float src[16], float dst[16]);
// Raised while a render pass or a screen quad draws: neither nests.
extern int d3_RenderNesting;
// A texture over the screen for the 2D interface (translucent windows,
// fades): centred on cx, cy, turned by angle, the texture's size times the
// width and height factors, lit white at alpha (0..1). 0 when nothing was
// drawn: no live texture, no 3D device or path, or inside a render pass.
int d3_DrawQuad(d3_Texture* texture, float cx, float cy, float angle, float width_factor, float height_factor,
                float alpha);
// Its four corners as the device gets them (a fan).
void d3_QuadVertices(const d3_Texture* texture, float cx, float cy, float angle, float width_factor,
                     float height_factor, float alpha, rs_Vertex out[4]);
void d3_FlushPolys();
void d3_DrawPolysD3D();
void d3_DrawPolysSoft();

// ============================================================ light cache

// A mesh whose lit colours were set by hand (a tint or highlight): the light
// cache leaves them until the tint is cleared.
enum { D3F2_TINTED = 0x80 };
// A mesh that keeps its polygons' two-sided bits as they are, and one whose
// colour mode is its detail level's transparency word rather than each
// material's (Flags4).
enum { D3F4_KEEPPOLYFLAGS = 0x10, D3F4_MODELCOLOUR = 0x20 };
// The object group whose meshes are lit by the sun as upright cylinders.
enum { D3_CLASS_CYLINDER = 1 };
// Bit of a colour mode word: the corners become one grey level.
enum : uint32_t { D3L_MODE_GREY = 1u << 16 };

extern float d3l_AngleTable[1024];
extern int32_t d3l_LightStamp;
extern uint8_t d3l_ForceRelight;
extern int d3l_RelightBudget, d3l_HiddenRelightBudget, d3l_RelightCount, d3l_HiddenRelightCount;
extern int d3l_ColouredLight;
extern int d3_BusyCount;

int d3l_Init(int visible_budget, int hidden_budget);
void d3l_Close();
// Lights one mesh now; 0 without geometry or with lighting off.
int d3l_RefreshLightCache(d3_Object* mesh);
void d3l_RefreshLightCacheTree(d3_Object* object);
// The material colour modes over the mesh's lit points (their light sums
// still hold the lighting); nothing for a mesh with lighting off.
void d3l_ApplyMaterialModes(d3_Object* mesh, d3_ModelSlot* slot);
// Lights a morphing mesh with the normals of the morph frame it shows (none:
// its stock normals), the flickering lights counted as steady ones; no
// material modes and no flicker shares. 0 as d3l_RefreshLightCache.
struct d3_MorphFrame;
int d3l_BuildLightCache(d3_Object* mesh, const d3_MorphFrame* frame);
extern float d3l_RadiusMargin;   // the frame's radius growth while it lights
// Flickering lights: drop a light's node of a mesh (either may be null for
// all), count the nodes, and the per-frame step that resets the listed
// points and adds each light's share by its flicker factor.
void d3l_DetachLight(d3_Object* light, d3_Object* mesh);
int d3l_FlickerNodes(const d3_Object* light, const d3_Object* mesh);
void d3l_UpdateFlicker(uint32_t now);

// ================================ parts the render pass calls every frame
// Floor tiles (d3_floor_dx6.cpp), the shadow module's light scan
// (d3_shadow_dx6.cpp), the particle systems (d3p_dx6.cpp).
void d3fl_DrawTiles(int refresh_lights);

// ================================================================ shadows
// The frame's shadow lights: the first four shadow lights of the current
// universe that carry the casts-shadows flag, collected anew every frame.
enum { D3S_MAX_LIGHTS = 4 };
extern d3_Object* d3s_Lights[D3S_MAX_LIGHTS];
extern int d3s_LightCount;
void d3s_ScanShadowLights();

// The frame's shadow receiver geometry: world points, triangles over them
// and one set of six texture coordinates per triangle, with room for
// 2 x e x e triangles and e x e / 16 x 25 points (e the grid size).
struct d3s_Point {
  float x, y, z;
  uint32_t colour;        // ARGB: the light's colour, alpha half its intensity
};
struct d3s_Triangle {
  int32_t Corner[3];      // indices into the points
  d3_Texture* Texture;
  float DepthBias;        // -1: in front of the floor's triangles (16)
  uint8_t Flags2;         // D3_POLY_HIDDEN over a wall-like height step
};
struct d3s_Geometry {
  int32_t Grid;
  d3s_Point* Points;
  d3s_Triangle* Triangles;
  float (*UV)[6];
  int32_t PointCount, TriangleCount, PointRoom, TriangleRoom;
  // The shadow container's draw buffers: the points in camera space and
  // the polygons the frame's list takes.
  d3_Point* CameraPoints;
  d3_Poly* Polys;
};
extern d3s_Geometry d3s_Geo;
struct d3s_Slot;
struct d3_Floor;
// d3_Open's shadow set-up: texture size (at most the maximum), cache
// entries and parameter, mode, grid size e; 0 with a message when the
// buffers cannot be had. d3s_Close frees them.
int d3s_Init(int size, int max, int cache, int age, int mode, int grid, int value);
void d3s_Close();
// Empties the frame's receiver geometry (the render pass, every frame).
void d3s_ResetFrame();
// Releases a slot's texture and its cache link.
void d3s_FreeSlot(d3s_Slot* slot);
// Projects points onto the plane y = y0 from a sun (along dir) or from a
// point light at light_pos; box gets min x, max x, min z, max z. 0 when a
// ray runs parallel to the plane or a box value or extent leaves +-16384.
int d3s_ProjectShadow(const float (*points)[3], int count, int sun, const float dir[3], const float light_pos[3],
                      float y0, float (*out)[3], float box[4]);
// The floor cell range under the slot's box (Ground), clamped to the map and
// widened to multiples of the coarsest step among the tiles it covers
// (steps: 8 x 8 tile steps by row, or null for step 1); the slot takes the
// floor's height map, sizes and origin and the box becomes the range in
// world coordinates. 0 when the range misses the map.
int d3s_FloorCellRange(const d3_Floor* floor, const uint8_t* steps, d3s_Slot* slot);
// The receiver colour of a light's shadows.
uint32_t d3s_ShadowColour(const d3_Object* light);
// The grid builder: one point per height-map point of the slot's cell range
// (lifted 2 over the ground with a depth buffer, else 1), two triangles per
// cell, hidden where a corner height step exceeds 25. 0 when nothing was
// added (range off the map or empty, budgets reached).
int d3s_BuildGridShadow(const d3s_Slot* slot);
// The tile builder: per tile of the slot's range, points every s cells (s
// the tile's step in steps[], 8 x 8 by row) lifted 1 over the ground, two
// triangles per quad split along the diagonal of the divide map for s
// (null: bit 7 set everywhere), so that the shadow lies on the floor's own
// triangles. 0 when nothing was added.
int d3s_BuildTileShadow(const d3s_Slot* slot, const d3_Floor* floor, const uint8_t* steps,
                        const uint8_t* const divide[3]);
// The quad at ground height over the slot's box; 0 past the budget.
int d3s_BuildQuadShadow(const d3s_Slot* slot);
// Projects the caster's shadow geometry along the light onto the ground
// under it, finds the slot's box and floor cell range, and fills the
// slot's mask texture; 0 when there is no shadow this frame.
int d3s_RasterShadow(d3_Object* object, d3s_Slot* slot, d3_Object* light, const d3_Floor* floor);
// The slot's receiver polygons: over the floor cells when the slot has
// them, else the quad at ground height. 1 when geometry was added.
int d3s_BuildShadowGeometry(d3s_Slot* slot, const d3_Floor* floor);
// One caster's shadows from every collected light: slots made, masks
// rendered again when the caster moved or the light turned, geometry
// added. The number of lights that cast.
int d3s_CastShadows(d3_Object* object);
// The frame's shadow geometry into camera space and onto the polygon list.
void d3s_CollectShadowPolys();
// One particle system's live particles as camera-facing squares, two
// triangles each, appended to the frame's polygon list after the scene's
// objects; a system whose update ends is destroyed instead.
struct ParticleSystem;
void d3par_DrawSystems(ParticleSystem* system);
// Destroys every particle system of the current universe.
void d3par_CloseSystems();
// The fog byte of a camera-space point, as the projection gives it.
uint8_t d3_FogByte(const d3_Point* point);
