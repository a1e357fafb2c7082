// Records behind the device handles, shared by the device's source files.
#pragma once

#include "d8.h"
#include "pd.h"

enum { D8_STAGES = 8, D8_MAX_ADAPTERS = 4, D8_MAX_MODES = 256, D8_UP_BUFFER = 1 << 20 };

struct d8_AdapterData {
  d8_AdapterIdentifier id;
  d8_Caps caps;
  d8_DisplayMode desktop;
  d8_DisplayMode modes[D8_MAX_MODES];
  uint32_t mode_count;
};

struct d8_Direct3D {
  d8_AdapterData adapters[D8_MAX_ADAPTERS];
  uint32_t adapter_count;
};

struct d8_Surface {
  d8_Device* dev;
  d8_Texture* tex;     // null for the back buffer
  uint32_t level, w, h;
  int is_back;
};

struct d8_Texture {
  d8_Device* dev;
  uint32_t w, h, levels, usage;
  int format, pool;
  int pd_tex, pd_target;
  uint8_t* data[16];   // system copy of each level
  uint32_t pitch[16];
  uint32_t locked;     // bit per level
  d8_Surface surfaces[16];
};

struct d8_VertexBuffer {
  d8_Device* dev;
  uint32_t size, usage, fvf;
  int pd_buf;
  uint8_t* data;
  int locked;
  uint32_t lock_offset, lock_size, lock_flags;
};

struct d8_IndexBuffer {
  d8_Device* dev;
  uint32_t size, usage;
  int format;
  int pd_buf;
  uint8_t* data;
  int locked;
  uint32_t lock_offset, lock_size, lock_flags;
  uint32_t max_index;   // largest index written so far (checked before draws)
};

struct d8_Device {
  int in_use;
  d8_Direct3D* d3d;
  uint32_t adapter, behaviour;
  d8_PresentParameters pp;
  void* window;
  int in_scene;
  int lost;            // surfaces lost; only a reset gives them back
  uint32_t rs[D8RS_COUNT];
  uint32_t tss[D8_STAGES][D8TSS_COUNT];
  d8_Matrix world, view, proj, texm;
  d8_Viewport viewport;
  d8_Material material;
  d8_Light lights[D8_MAX_LIGHT_INDEX];
  int light_on[D8_MAX_LIGHT_INDEX];
  d8_Texture* textures[D8_STAGES];
  uint32_t fvf;
  d8_VertexBuffer* stream;
  uint32_t stride;
  d8_IndexBuffer* indices;
  uint32_t base_vertex;
  d8_GammaRamp gamma;
  d8_Surface backbuffer;
  d8_Surface* target;
  int up_vb, up_ib;
  uint32_t up_used, up_iused;
  int dirty, built_rhw;
  pd_VertexState vs;
  pd_PixelState ps;
  pd_RasterState raster;
  d8_Stats stats;
  // Live resources, so a device release frees what the caller forgot.
  d8_Texture* tex_list[4096];
  d8_VertexBuffer* vb_list[1024];
  d8_IndexBuffer* ib_list[1024];
};

// Fills the adapter table from the display backend.
void d8_ScanAdapters(d8_Direct3D* d3d);
void d8_ReleaseAllResources(d8_Device* dev);
d8_Device* d8_CurrentDevice();
// Converts 0xAARRGGBB words to a texel layout and back.
void d8_PackPixels(int format, const uint32_t* argb, uint32_t count, void* out);
void d8_UnpackPixels(int format, const void* in, uint32_t count, uint32_t* argb);
int d8_TexelBytes(int format);

#define D8_TRACE(call, a, b) \
  do {                         \
    if (d8_Trace) d8_Trace(call, a, b); \
  } while (0)

// The mode chooser of the device creation in progress (null: none).
typedef int (*dd_ModeChooserFn)(int count, const struct dd_ModeInfo* modes);
dd_ModeChooserFn dd_ActiveChooser();
