// Presenting and drawing: the window's GL 3.3 core context (or a headless
// one on SDL's offscreen driver), the back buffer, and a small drawing
// backend that the Direct3D-style device above drives; it builds a shader
// program for each combination of fixed-function states it meets. Nothing outside this folder includes an SDL or GL header.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ video system

struct pd_Mode {
  int width, height, bpp, refresh;
};

// Starts SDL's video part; headless (offscreen driver) when ORVEK_HEADLESS=1
// or when neither DISPLAY nor WAYLAND_DISPLAY is set. 1 on success.
int pd_Init();
// Closes the context and window and stops the video part.
void pd_Shutdown();
int pd_IsHeadless();
// Text of the last failure of a pd_ call.
const char* pd_GetError();

int pd_GetAdapterCount();
const char* pd_GetAdapterName(int adapter);
// Name of the video driver in use ("offscreen", "x11", ...).
const char* pd_GetDriverName();
int pd_GetDesktopMode(int adapter, pd_Mode* out);
// Lists the adapter's modes (duplicates and refresh variants included);
// returns the number stored, at most max.
int pd_GetModes(int adapter, pd_Mode* out, int max);

// -------------------------------------------------------------- window

// Creates a window (hidden when headless) and its context with a back buffer
// of width x height. 1 on success.
int pd_Open(int width, int height, int fullscreen, const char* title);
// Takes over an SDL_Window made elsewhere (it must have been created with
// SDL_WINDOW_OPENGL); the window stays the caller's.
int pd_AttachWindow(void* sdl_window);
// Closes the context, and the window when pd_Open made it.
void pd_Close();
int pd_IsOpen();
void* pd_GetWindow();
// New back-buffer size (and full-screen state of a window pd_Open made).
int pd_SetMode(int width, int height, int fullscreen);
void pd_GetSize(int* width, int* height);
int pd_IsMinimized();
const char* pd_GetRendererName();
// Shows the back buffer in the window (scaled to it) and swaps.
void pd_Present();
// Shows a picture (width x height 0xAARRGGBB words, `pitch` bytes per row,
// top row first) scaled into the rectangle x, y, w, h of the window's client
// area, clears the rest of the back buffer to `border` (0xAARRGGBB) and
// presents it like pd_Present. The current target and every drawing state
// stay as they were. 1 on success.
int pd_PresentImage(const void* pixels, int width, int height, int pitch, int x, int y, int w, int h,
                    uint32_t border);
// 256 steps per channel; 0 when the window system refuses (headless).
int pd_SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);

// ------------------------------------------------------------- resources

// Texel layouts as they lie in memory (little-endian words).
enum pd_Format {
  PD_BGRA8 = 1,    // 0xAARRGGBB words
  PD_BGRX8,        // 0xXXRRGGBB, alpha reads as 1
  PD_RGB565,       // 0bRRRRRGGGGGGBBBBB
  PD_BGRA5551,     // 0bARRRRRGGGGGBBBBB
  PD_BGRX5551,     // alpha reads as 1
  PD_BGRA4444,     // 0xARGB
};
// Texture handles are > 0; 0 means none.
int pd_TexCreate(int width, int height, int levels);
int pd_TexUpload(int tex, int level, int width, int height, int format, const void* data);
void pd_TexDestroy(int tex);
// A render target drawing into level 0 of the texture, with its own depth
// buffer. Target 0 is the back buffer.
int pd_TargetCreate(int tex, int width, int height);
void pd_TargetDestroy(int target);
int pd_SetTarget(int target);
int pd_GetTarget();

enum { PD_BUF_VERTEX = 1, PD_BUF_INDEX = 2 };
int pd_BufCreate(uint32_t size, int kind, int dynamic);
// discard: the old contents may go (a fresh store is taken).
int pd_BufWrite(int buf, uint32_t offset, uint32_t size, const void* data, int discard);
void pd_BufDestroy(int buf);

// ------------------------------------------------------------------ drawing

enum { PD_CLEAR_COLOR = 1, PD_CLEAR_DEPTH = 2, PD_CLEAR_STENCIL = 4 };
// Clears a rectangle of the current target (top-left origin).
void pd_Clear(int flags, uint32_t argb, float z, int stencil, int x, int y, int w, int h);
// Reads a rectangle of the current target as 0xAARRGGBB words, top row first.
int pd_ReadPixels(int x, int y, int w, int h, uint32_t* out);

enum { PD_LIGHT_POINT = 1, PD_LIGHT_SPOT = 2, PD_LIGHT_DIRECTIONAL = 3 };
enum { PD_MAX_LIGHTS = 8 };

// One light in camera space.
struct pd_Light {
  int type;
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];  // direction: where the light shines to
  float range, falloff, att0, att1, att2, theta, phi;
};

// Vertex transform and lighting.
struct pd_VertexState {
  float world_view[16];   // row-vector matrices as the device keeps them
  float proj[16];
  float normal[16];       // inverse transpose of world_view (upper 3x3 used)
  float tex_matrix[16];
  float viewport[6];      // x, y, width, height, min z, max z
  int lighting, color_vertex, specular_enable, light_count, normalize;
  int diffuse_source, ambient_source, specular_source, emissive_source;  // 0 material, 1 colour 1, 2 colour 2
  float mat_diffuse[4], mat_ambient[4], mat_specular[4], mat_emissive[4];
  float mat_power;
  float global_ambient[4];
  pd_Light lights[PD_MAX_LIGHTS];
  int fog_mode;           // 0 none, 1 by vertex, 2 from specular alpha, 3 per pixel
  int fog_func;           // modes 1 and 3: 0 linear, 1 exp(-density d), 2 exp(-(density d)^2)
  int range_fog;
  float fog_start, fog_end, fog_density;
  int tex_gen;            // 0 coordinates, 1 camera normal, 2 camera position, 3 camera reflection
  int tex_transform;      // 0 off, else the number of coordinates kept
  float point_size, point_min, point_max;
  int point_scale;
  float point_a, point_b, point_c;
};

// Texture stage, alpha test, fog colour.
struct pd_PixelState {
  int tex;                // 0 none (reads as opaque white)
  int color_op, color_arg1, color_arg2, alpha_op, alpha_arg1, alpha_arg2;  // Direct3D codes
  float tfactor[4];
  int alpha_func;         // compare code 1..8 (8 always)
  float alpha_ref;        // 0..1
  float fog_color[4];
  int point_sprite;
  int mag_filter, min_filter, mip_filter, max_aniso;  // 0 none, 1 point, 2 linear, 3 anisotropic
  int address_u, address_v;   // 1 wrap, 2 mirror, 3 clamp, 4 border
  float border[4];
};

// Fixed raster operations.
struct pd_RasterState {
  int blend, src_blend, dst_blend;   // Direct3D blend codes
  int z_enable, z_write, z_func;     // compare code 1..8
  int z_bias;                        // 0..16, larger is nearer
  int cull;                          // 1 none, 2 clockwise, 3 counter-clockwise (screen y down)
  int fill;                          // 1 point, 2 wire, 3 solid
  int color_write;                   // bit 0 red, 1 green, 2 blue, 3 alpha
};

// Where each attribute lies in a vertex; -1 when absent.
struct pd_Layout {
  int stride;
  int position, position_size;   // 3 (x, y, z) or 4 (x, y, z, rhw: pre-transformed)
  int normal, diffuse, specular, tex;
  int psize;                     // one float of point size per vertex, -1 when absent
};

enum { PD_POINTS = 1, PD_LINES, PD_LINESTRIP, PD_TRIANGLES, PD_TRISTRIP, PD_TRIFAN };

// Draws count vertices (index == 0) or count indices. first: first vertex
// or first index; base: added to every index.
int pd_Draw(const pd_VertexState* vs, const pd_PixelState* ps, const pd_RasterState* rs,
            const pd_Layout* layout, int vbuf, uint32_t vb_offset, int ibuf, int index32,
            int prim, uint32_t first, uint32_t count, int32_t base);

// Forgets what the drawing backend believes the GL holds and binds its own
// objects again: for use after GL calls that other code made on the same
// context (a benchmark's reference drawing, a foreign renderer).
void pd_ForgetState();

// Counters since the start (for tests and statistics).
struct pd_Stats {
  uint32_t draws, uniform_uploads, state_changes;
};
void pd_GetStats(pd_Stats* out);
