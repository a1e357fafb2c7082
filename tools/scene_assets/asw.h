// Writers of the scene engine's asset formats: bitmaps (8 bits plain or
// run-length, 24 bits, either row order), geometry streams (".bgf"),
// texture sets (".TXS"), morph animations (".baf") and keyframe animations
// (".oam"). Geometry is given in engine coordinates (y up); the writer
// stores it in the file's axes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using asw_Bytes = std::vector<uint8_t>;
using asw_Vec = std::array<float, 3>;

// rgb: 3 bytes per pixel, top row first.
asw_Bytes asw_BMP24(int w, int h, const std::vector<uint8_t>& rgb, bool top_down = false);
// indices: 1 byte per pixel, top row first; palette: RGB triplets (colours x 3).
asw_Bytes asw_BMP8(int w, int h, const std::vector<uint8_t>& indices, const std::vector<uint8_t>& palette,
                   bool rle = false, bool top_down = false);

struct asw_Material {
  std::string base, bump, env;   // map names (an extension is cut by the reader)
  uint8_t alpha_type = 0, alpha_value = 255;
  uint8_t colorkey_byte = 0;     // bit 0 colour key, bit 1 two-sided, bits 2..5 animation speed, bit 6 mirror
  uint8_t nomip_byte = 0;        // bit 0 no mipmap, bits 1..7 tint
  uint8_t scroll_x = 0, scroll_y = 0;
  float u_tile = 1, v_tile = 1, u_offset = 0, v_offset = 0, rotate = 0;
};
struct asw_Face {
  int p[3];
  float u[3], v[3];
  int material;                  // -1 none
};
struct asw_Mesh {
  std::vector<asw_Vec> points;   // engine coordinates
  std::vector<asw_Face> faces;
};
struct asw_NamedPoint {
  std::string name;
  asw_Vec first, second;
};
struct asw_Model {
  bool animated = false;
  std::vector<asw_Material> materials;
  std::vector<asw_Mesh> meshes;
  std::vector<asw_NamedPoint> named;
};
// The file's coordinates of an engine point (the reader turns (x, y, z)
// into (-x, z, -y)).
asw_Vec asw_ToFile(const asw_Vec& engine);
asw_Bytes asw_BGF(const asw_Model& model);

// sets[s][m]: texture name of material m in set s.
asw_Bytes asw_TXS(const std::vector<std::vector<std::string>>& sets);

struct asw_AnimFrame {
  int time = 0;                  // in frames (the reader multiplies durations by 3)
  std::vector<asw_Vec> points;   // the stock object's own (engine) coordinates
  asw_Vec root_pos{}, root_rot{};
  std::array<std::array<float, 6>, 4> named{};
};
struct asw_Anim {
  uint32_t version = 1;
  std::vector<std::string> named_names;
  std::vector<asw_AnimFrame> frames;
  int first = -1, last = -1;     // -1: not written
};
asw_Bytes asw_BAF(const asw_Anim& anim);

struct asw_Key {
  int duration;                  // frames
  asw_Vec pos, rot;
};
asw_Bytes asw_OAM(uint32_t mode, const std::vector<asw_Key>& keys);

// Primitive builders (engine coordinates, y up) used by the demo set.
void asw_AddBox(asw_Mesh& m, asw_Vec lo, asw_Vec hi, int material, float uv_scale = 1.0f);
void asw_AddPrismRoof(asw_Mesh& m, asw_Vec lo, asw_Vec hi, float height, int material);
void asw_AddColumn(asw_Mesh& m, asw_Vec base, float radius, float height, int sides, int material, float top_radius = -1);

int asw_WriteFile(const std::string& path, const asw_Bytes& bytes);

// ------------------------------------------------------------ scene files
// Scene files (".ed3") and object groups (".ogr") of any version from
// 0x3A6C000B on: each field is written only where its version gate says.

struct asw_LightKey {
  float range = 100, intensity = 1, range2 = 1;
  asw_Vec colour{255, 255, 255}, pos{}, rot{};
  float spare = 0.3f;
  int32_t spare_int = 15;
};
struct asw_SceneEvent {
  std::string name, text;
};
struct asw_SceneObject {
  bool stored = true;            // false: a placeholder (only its subtrees follow)
  std::string name;
  int32_t game_record = 0, group = 0;
  int32_t kind = 2;              // the engine's kind (translated for old versions)
  bool hidden = false;
  // point objects
  float radius = 0;
  // meshes
  bool absolute = false, casts_shadow = false;
  uint8_t transient = 0, blocked = 0, bit3 = 0, bit4 = 0;
  std::vector<std::string> stock;   // one name (new files) or one per level (old files)
  std::string shadow_stock;         // old files only
  // meshes, dummies, cameras, points and lights
  asw_Vec pos{}, rot{};
  bool second = false;
  asw_Vec second_pos{}, second_rot{};
  float keys[10][2][3] = {};
  // lights
  bool light_off = false;
  float params[3] = {100, 1, 1};
  asw_Vec colour{255, 255, 255};
  float flicker_depth = 0.3f;
  int32_t flicker_period = 15;
  std::vector<asw_LightKey> light_keys;   // missing keys repeat the light's own values
  std::vector<asw_SceneObject> children;
  std::vector<asw_SceneEvent> events;
};
struct asw_FogPreset {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  float start = 0, end = 0;
};
struct asw_DayPhase {
  asw_Vec ambient{}, second{};
  asw_FogPreset fog[6];
};
// The floor block: the maps are read from the bitmaps below "objects/boden/"
// named by the block (no maps stored in the scene file).
struct asw_WaterRegion {
  std::string texture;
  uint8_t alpha = 172, spare = 0, flags = 0, format = 0, texture_flag = 0;
  float view_alpha = 63, u_speed = 0, v_speed = 0;
  float phase_speed[4] = {0.023f, 0.02f, 0.027f, 0.03f}, amplitude[4] = {1, 1, 1, 31};
  int32_t sound_kind = 0;
};
struct asw_Floor {
  std::string name, texture_info;
  std::string textures[8];
  float spacing = 1, height_scale = 0.1f;
  asw_Vec origin{};          // world position of point (0, 0)
  std::vector<asw_WaterRegion> water;
};

struct asw_Scene {
  std::string camera;
  asw_Vec ambient{200, 200, 200}, second{};
  int32_t supermap = 0;
  uint32_t clear = 0;
  float fog_start = 0, fog_end = 0;
  asw_DayPhase phases[7];
  std::vector<asw_SceneObject> roots;
  std::vector<asw_SceneEvent> events;
  bool has_floor = false;
  asw_Floor floor;
};
enum : uint32_t { ASW_SCENE_VERSION = 0x3A6C00BBu };
asw_Bytes asw_ED3(const asw_Scene& scene, uint32_t version = ASW_SCENE_VERSION);
asw_Bytes asw_OGR(const std::vector<asw_SceneObject>& objects, uint32_t version = ASW_SCENE_VERSION);
int asw_DayPhaseCount(uint32_t version);
