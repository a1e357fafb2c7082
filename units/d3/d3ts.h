// The texture stock: one table of texture entries shared by geometry, the
// floor and the interface, found by name together with the way each is
// drawn. Copies that differ only in how they are drawn share the base
// entry's device texture; names ending in "_A<n>" are frames of animated
// textures; every entry can scroll its UVs at one of 15 speeds.
#pragma once

#include <cstdint>

#include "d3ts_entry.h"
#include "d8.h"

struct d3_Object;

void d3ts_Shutdown();
void d3ts_SetTexturePath(const char* path);
// Path below the data root of "*" + name + ".BMP" in the texture folder.
char* d3ts_GetTexturePath(const char* name, char* out, int size);
d3_Texture* d3ts_FindTexture(const char* name);
d3_Texture* d3ts_Load(const char* name, uint32_t load_word, uint8_t format_byte, uint8_t scroll_byte);
void d3ts_AddRef(d3_Texture* t, int whole_family);
int d3ts_Upload(d3_Texture* t);
void d3ts_UploadAll(void (*progress)(int, int, int));
void d3ts_Reload(d3_Texture* t);
void d3ts_SetFormat(d3_Texture* t, int32_t format);
d3_Texture* d3ts_CreateEntry(const char* name, int size, int32_t format, int creation_arg, uint32_t load_word,
                             int env, uint8_t scroll, int mipmapped);
d3_Texture* d3ts_MakeVariant(d3_Texture* t, uint32_t load_word, int whole_family);
d3_Texture* d3ts_ReleaseVariant(d3_Texture* t, int whole_family);
d3_Texture* d3ts_GetVariant(d3_Texture* t, uint32_t load_word, int whole_family);
void d3ts_AnimateObjectTextures(d3_Object* object, uint32_t time);
void d3ts_UpdateScroll(uint32_t time);
// Entry whose device texture this is, or null (the interface frees by it).
d3_Texture* d3ts_FindByDevice(const d8_Texture* tex);
