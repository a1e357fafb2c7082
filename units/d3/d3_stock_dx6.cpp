// The stock of shared geometry in game_ddraw: geometry files loaded once
// and shared by every mesh object that shows them, with their texture sets.
// The software pipeline transforms the points and faces of a stock object
// itself, so they stay with it after loading (the Direct3D 8 program turns
// them into device meshes instead).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "d3_engine6.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

void d3_DestroyStockObject(d3_StockObject* so) {
  d3_UnlinkStockObject(so);
  m_free(so->Sets);
  m_free(so->TextureList);
  m_free(so->FaceMaterials);
  m_free(so->FaceUV);
  m_free(so->Points);
  m_free(so->Faces);
  m_free(so->PickFaces);
  m_free(so->Positions);
  m_free(so);
}

// One detail level: the first of the variant names that exists.
d3_StockObject* d3_StockPreloadOrGet(const char* file, const char* stock_name, bool take_refs) {
  if (!file) return nullptr;
  if (!stock_name) stock_name = file;
  char f0[D3_STOCK_NAME], s0[D3_STOCK_NAME];
  if (!d3_StockVariantName(file, stock_name, 0, f0, s0)) return nullptr;
  d3_StockObject* so = d3_FindStockObject(s0);
  if (!so) so = d3_FindStockObject(f0);
  if (!so) so = d3_LoadStockObject(f0, s0);
  if (so && take_refs) so->RefCount++;
  return so;
}

// The detail variants: this program draws one level per object, the file
// "_1", "_0" or the plain name, whichever exists first.
bool d3_StockVariantName(const char* base, const char* base2, int variant, char* out, char* out2) {
  if (!base || !out || variant != 0) return false;
  const char* suffix = d3_FindStockDetailSuffix(base);
  if (!suffix) return false;
  d3_FormatStockVariant(base, base2, suffix, out, out2);
  return true;
}

void d3_FinishStockObject(d3_StockObject* so, int compute_normals) {
  if (!so) return;
  const int32_t nf = so->FaceCount;
  d3_MeasureStockObject(so, compute_normals);
  // Per face its material and the u, v of its corners in corner order,
  // as the polygons hand them to the device.
  so->FaceMaterials = (int32_t*)m_alloc_debug(4 * (size_t)std::max(1, nf), "d3_io:Stock(materials)");
  so->FaceUV = (float(*)[6])m_alloc_debug(24 * (size_t)std::max(1, nf), "d3_io:Stock(uv)");
  if (so->FaceMaterials && so->FaceUV)
    for (int32_t f = 0; f < nf; f++) {
      so->FaceMaterials[f] = so->Faces[f].Material;
      for (int k = 0; k < 3; k++) {
        so->FaceUV[f][2 * k] = so->Faces[f].U[k];
        so->FaceUV[f][2 * k + 1] = so->Faces[f].V[k];
      }
    }
  d3_FillStockTextureList(so);
}

// ---------------------------------------------------------- model slots

void d3_ReleaseModelSlot(d3_Object* o, d3_ModelSlot* slot) {
  if (!slot) return;
  d3_FreeMorphSlots(o, slot);
  d3_FreeSoftGeometry(slot);
  if (slot->Textures) {
    for (int32_t m = 0; m < slot->MaterialCount; m++) d3ts_Release((d3_Texture*)slot->Textures[m]);
    m_free(slot->Textures);
  }
  d3_StockObject* so = (d3_StockObject*)slot->Stock;
  bool shadow = o && o->DrawData && slot == &o->DrawData->Models[3];
  if (so && o && o->DrawData && !shadow && o->DrawData->ModelCount > 0) o->DrawData->ModelCount--;
  if (o && o->Model == slot) o->Model = nullptr;
  memset(slot, 0, sizeof *slot);
  if (so) d3_FreeStockObject(so);
}

void d3io_AttachStockObject(d3_Object* o, d3_ModelSlot* slot, const char* stock_name) {
  d3_StockObject* so = d3_FindStockObject(stock_name);
  if (!so || !o || !slot || !o->DrawData) return;
  if (slot->Stock || slot->Textures) d3_ReleaseModelSlot(o, slot);
  slot->PointCount = so->PointCount;
  slot->FaceCount = so->FaceCount;
  slot->Stock = so;
  slot->Owner = o;
  slot->MaterialCount = so->MaterialCount;
  int32_t nm = so->MaterialCount;
  void** list = (void**)m_alloc_debug(sizeof(void*) * 2 * std::max(1, nm), "d3_io:AttachStockObject");
  slot->Textures = list;
  slot->DrawTextures = list ? list + nm : nullptr;
  if (list && so->TextureList)
    for (int32_t m = 0; m < nm; m++) {
      list[m] = list[nm + m] = so->TextureList[m];
      if (so->TextureList[m]) d3ts_AddRef(so->TextureList[m], 1);
    }
  slot->Transparency = 255;
  if (slot != &o->DrawData->Models[3]) {
    o->DrawData->ModelCount++;
    if (!o->Model)
      for (auto& s : o->DrawData->Models)
        if (&s != &o->DrawData->Models[3] && s.PointCount && s.FaceCount && s.Stock) {
          o->Model = &s;
          break;
        }
  }
  so->RefCount++;
  o->Flags |= D3F_MODELCHANGED | D3F_DIRTY;
}

void d3_AttachStockLods(d3_Object* o, d3_ModelSlot* slot, const char* name) {
  if (!o || !name) return;
  if (slot) {
    d3io_AttachStockObject(o, slot, name);
    return;
  }
  // The detail variant of the files, else a stock object of that very
  // name (made in code).
  char v[D3_STOCK_NAME];
  if (!d3_StockVariantName(name, nullptr, 0, v, nullptr) || !d3_FindStockObject(v)) {
    if (!d3_FindStockObject(name)) return;
    snprintf(v, sizeof v, "%s", name);
  }
  AddObjectDrawData(o);
  if (!o->DrawData) return;
  d3io_AttachStockObject(o, &o->DrawData->Models[0], v);
}

void d3_AttachSameStock(d3_Object* clone, const d3_Object* src) {
  if (!clone || !src || !src->DrawData || !clone->DrawData) return;
  for (int i = 0; i < 4; i++) {
    const d3_ModelSlot& s = src->DrawData->Models[i];
    if (s.Stock) d3io_AttachStockObject(clone, &clone->DrawData->Models[i], ((d3_StockObject*)s.Stock)->Name);
  }
}

// ------------------------------------------------ the frame's view of it

namespace {

const d3_StockObject* StockOf(const d3_ModelSlot* slot) {
  return slot ? static_cast<const d3_StockObject*>(slot->Stock) : nullptr;
}

int OpsBox(const d3_ModelSlot* slot, float corners[8][3]) {
  const d3_StockObject* so = StockOf(slot);
  if (!so) return 0;
  memcpy(corners, so->Box, sizeof so->Box);
  return 1;
}

float OpsSize(const d3_ModelSlot* slot) { return d3_StockRadius(slot); }

int OpsMirrorPlane(const d3_ModelSlot* slot, float plane[4]) {
  const d3_StockObject* so = StockOf(slot);
  if (!so || !(so->Flags & D3SO_MIRROR)) return 0;
  memcpy(plane, so->MirrorPlane, sizeof so->MirrorPlane);
  return 1;
}

int OpsDynamic(const d3_ModelSlot* slot) {
  const d3_StockObject* so = StockOf(slot);
  return so && (so->Flags & D3SO_ANIMATED) ? 1 : 0;
}

// This program draws through its polygon list, not by subsets.
int OpsDrawSubset(const d3_ModelSlot*, int) { return 0; }

int OpsTexture(const void* entry, d3_TextureView* out) {
  const d3_Texture* t = static_cast<const d3_Texture*>(entry);
  *out = d3_TextureView{};
  if (!t) return 0;
  out->LoadWord = t->LoadWord;
  out->EnvMap = (t->Flags & D3TS_ENVMAP) != 0;
  out->TwoSided = (t->Flags & D3TS_TWOSIDED) != 0;
  return 1;
}

void FillPickView(d3_StockObject* so);

// The picking view: the points' positions and the faces with their
// texture coordinates, made once per stock object on the first pick.
int OpsFaces(const d3_ModelSlot* slot, const float (**points)[3], int* point_count, const d3_PickFace** faces,
             int* face_count) {
  *point_count = *face_count = 0;
  d3_StockObject* so = const_cast<d3_StockObject*>(StockOf(slot));
  if (!so || !so->Points || !so->Faces) return 0;
  if (!so->Positions || !so->PickFaces) {
    m_free(so->Positions);
    m_free(so->PickFaces);
    so->Positions = (float(*)[3])m_alloc_debug(12 * (size_t)std::max(1, so->PointCount), "d3_io:Stock(positions)");
    so->PickFaces = (d3_PickFace*)m_alloc_debug(sizeof(d3_PickFace) * (size_t)std::max(1, so->FaceCount),
                                                "d3_io:Stock(pick)");
    if (!so->Positions || !so->PickFaces) {
      m_free(so->Positions);
      m_free(so->PickFaces);
      so->Positions = nullptr;
      so->PickFaces = nullptr;
      return 0;
    }
    FillPickView(so);
  }
  *points = so->Positions;
  *point_count = so->PointCount;
  *faces = so->PickFaces;
  *face_count = so->FaceCount;
  return 1;
}

void FillPickView(d3_StockObject* so) {
  for (int32_t i = 0; i < so->PointCount; i++) memcpy(so->Positions[i], so->Points[i].Pos, 12);
  for (int32_t i = 0; i < so->FaceCount; i++) {
    const d3_StockFace& sf = so->Faces[i];
    for (int k = 0; k < 3; k++) {
      so->PickFaces[i].Point[k] = sf.Point[k];
      so->PickFaces[i].UV[k][0] = sf.U[k];
      so->PickFaces[i].UV[k][1] = sf.V[k];
    }
    so->PickFaces[i].Material = sf.Material < 0 ? 0 : sf.Material;
  }
}

}  // namespace

const d3_GeometryOps d3stock_Ops = {OpsBox, OpsSize, OpsMirrorPlane, OpsDynamic, OpsDrawSubset, OpsTexture, OpsFaces};
