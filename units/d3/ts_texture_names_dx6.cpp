// The texture stock of game_ddraw under the names the scene engine calls
// (the loading word, uploads, reference counts, animated textures), over
// this program's own stock (ts_texture_dx6.cpp).
#include "d3ts.h"
#include "err.h"

// NOT BUILT YET
d3_Texture* d3ts_Load(const char*, uint32_t, uint8_t, uint8_t) {
  err_Message("d3ts_Load(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3ts_AddRef(d3_Texture*, int) { err_Message("d3ts_AddRef(): not built yet"); }

// NOT BUILT YET
int d3ts_Upload(d3_Texture*) {
  err_Message("d3ts_Upload(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3ts_UploadAll(void (*)(int, int, int)) { err_Message("d3ts_UploadAll(): not built yet"); }

// NOT BUILT YET
void d3ts_AnimateObjectTextures(d3_Object*, uint32_t) {
  err_Message("d3ts_AnimateObjectTextures(): not built yet");
}

// NOT BUILT YET
char* d3ts_GetTexturePath(const char*, char*, int) {
  err_Message("d3ts_GetTexturePath(): not built yet");
  return nullptr;
}
