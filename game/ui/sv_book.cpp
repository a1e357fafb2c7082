// The 3D book. The model's four page sheets show the page forms: each form
// is drawn into two 256 x 256 render targets whose device textures are put
// into the sheet's materials while the book is open and taken out again at
// closing.
#include "sv_book.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3_render.h"
#include "d3t.h"
#include "d3ts.h"
#include "di.h"
#include "err.h"
#include "gfx.h"
#include "main_device.h"
#include "mem.h"
#include "sb.h"

namespace {

const char kBookBank[] = "objekte\\buecher.sbf";
const char kForwardAnim[] = "buch\\Buch_vorblaettern.baf";
const char kBackAnim[] = "buch\\Buch_zurueckblaettern.baf";
const char kForwardBase[] = "Buch_vorblaettern";
const char kBackBase[] = "Buch_zurueckblaettern";
const uint32_t kTurnFlags = 18;
// One of the two spread pages is redrawn per frame, in turn.
int s_redraw_toggle = 0;

void PlayBookSample(const char* name) {
  sb_Bank* bank = sb_FindBankByFile(kBookBank);
  if (bank) sb_PlaySample(bank, name, 1, 63, 127, 0, 0);
}

d8_Texture* PageTexture(int form, int half) {
  const gfx_Surface* s = d2_Forms[form].page[half];
  return s ? s->texture : nullptr;
}

// The texture a material had before the book put a page into it: a page
// form that owns the material's current texture remembers it.
d8_Texture* OriginalTexture(const BookMenu* b, const d3_Texture* t) {
  for (int i = 0; i < BOOK_MAX_PAGES; i++) {
    if (b->pages[i] <= 0) continue;
    for (int half = 0; half < 2; half++)
      if (t->Device && PageTexture(b->pages[i], half) == t->Device) return d2_Forms[b->pages[i]].saved_texture[half];
  }
  return t->Device;
}

// Puts the form's page textures into the materials of the shown model that
// carry the form's texture names, remembering the textures they had.
void BindMaterials(const BookMenu* b, int form) {
  d2_Form& f = d2_Forms[form];
  d3_Object* o = b->shown;
  if (!o || !o->DrawData) return;
  for (d3_ModelSlot& s : o->DrawData->Models)
    for (int m = 0; s.Textures && m < s.MaterialCount; m++) {
      auto* t = static_cast<d3_Texture*>(s.Textures[m]);
      if (!t) continue;
      for (int half = 0; half < 2; half++) {
        if (!f.texture_name[half][0] || strcasecmp(t->Name, f.texture_name[half]) != 0) continue;
        d8_Texture* page = PageTexture(form, half);
        if (!page || t->Device == page) continue;
        f.saved_texture[half] = OriginalTexture(b, t);
        t->Device = page;
      }
    }
}

void RestoreMaterials(d3_Object* o, int form) {
  d2_Form& f = d2_Forms[form];
  if (!o || !o->DrawData) return;
  for (d3_ModelSlot& s : o->DrawData->Models)
    for (int m = 0; s.Textures && m < s.MaterialCount; m++) {
      auto* t = static_cast<d3_Texture*>(s.Textures[m]);
      if (!t) continue;
      for (int half = 0; half < 2; half++) {
        d8_Texture* page = PageTexture(form, half);
        if (page && t->Device == page) t->Device = f.saved_texture[half];
      }
    }
}

// A channel playing the named animation: 1 while it still plays (the turn
// is refused), else it is stopped and 0.
int StillTurning(d3_Object* o, const char* base) {
  if (!o || !o->Model) return 0;
  for (void* c : o->Model->Morph) {
    auto* ms = static_cast<d3_MorphSlot*>(c);
    if (!ms || !ms->Stream || strcasecmp(ms->Stream->Name, base) != 0) continue;
    if (!(ms->Mode & D3A_FINISHED)) return 1;
    d3t_StopObjectAnim(o, ms->Stream->Name);
  }
  return 0;
}

// Moves every page of first..last (clamped) to its sheet and enables it;
// every other page gets no texture and is disabled.
void Rebind(BookMenu* b, int first, int last) {
  for (int i = 0; i < b->page_count; i++) {
    const int form = b->pages[i];
    if (i >= first && i <= last) {
      char upper[64], lower[64];
      book_SheetTextures(i % BOOK_SHEETS + 1, upper, lower);
      RestoreMaterials(b->shown, form);
      d2_RetargetFormSurface(form, upper, lower);
      BindMaterials(b, form);
      d2_EnableForm(form, 1);
    } else {
      RestoreMaterials(b->shown, form);
      d2_ReleaseFormSurfaceTextures(form);
      d2_EnableForm(form, 0);
    }
  }
}

// The open book whose pages take the pointer: a point on one of its page
// sheets is a point on the page form bound there.
BookMenu* s_picked_book = nullptr;
int (*s_saved_pick)(int, int, const char*, float*, float*, int*) = nullptr;

int PickBookPage(int x, int y, const char* texture, float* u, float* v, int* side) {
  const BookMenu* b = s_picked_book;
  if (!b || !b->shown || !b->shown->DrawData || !texture) return 0;
  for (d3_ModelSlot& s : b->shown->DrawData->Models)
    for (int m = 0; s.Textures && m < s.MaterialCount; m++) {
      auto* t = static_cast<d3_Texture*>(s.Textures[m]);
      if (!t || strcasecmp(t->Name, texture) != 0) continue;
      if (!d3_PickTextureUV(x, y, b->shown, t, u, v)) return 0;
      *side = 256;
      return 1;
    }
  return 0;
}

void FreeBook(BookMenu* b) {
  for (int i = 0; i < BOOK_MAX_PAGES; i++)
    if (b->pages[i] > 0) d2_CloseForm(b->pages[i]);
  m_free(b);
}

}  // namespace

void book_SheetTextures(int sheet, char upper[64], char lower[64]) {
  snprintf(upper, 64, "Buch_Seite%i_oben_ns_nm", sheet);
  snprintf(lower, 64, "Buch_Seite%i_unten_ns_nm", sheet);
}

BookMenu* OpenBook(const char* object, const char* model, int page_count, ...) {
  if (page_count < 1 || page_count > BOOK_MAX_PAGES) {
    err_Messagef("OpenBook(): page count %i outside 1..%i", page_count, BOOK_MAX_PAGES);
    return nullptr;
  }
  auto* b = static_cast<BookMenu*>(m_alloc_debug(sizeof(BookMenu), "q4_sv:OpenBook:b"));
  if (!b) return nullptr;
  d3_Object* room = object ? d3t_FindObjectByName(object, 0) : nullptr;
  if (!room) {
    err_Messagef("OpenBook(): no book object \"%s\"", object ? object : "");
    m_free(b);
    return nullptr;
  }
  if (model && *model) {
    d3_ShowObject(room, 0);
    b->replaced = room;
    b->shown = d3_CreateStockObject(room->Parent, room->Position, room->Rotation, model);
    if (!b->shown) {
      err_Messagef("OpenBook(): no stock model \"%s\"", model);
      d3_ShowObject(room, 1);
      m_free(b);
      return nullptr;
    }
  } else {
    b->shown = room;
  }
  b->shown->Flags2 &= static_cast<uint8_t>(~0x08u);
  b->page_count = static_cast<int8_t>(page_count);
  b->current = 0;
  b->next_arrow = b->prev_arrow = -1;
  va_list ap;
  va_start(ap, page_count);
  int failed = 0;
  for (int i = 0; i < page_count; i++) {
    const char* name = va_arg(ap, const char*);
    const int form = failed ? 0 : d2_LoadSurfaceForm(0, 0, name);
    if (form <= 0) {
      if (!failed) err_Messagef("OpenBook(): cannot load the page form \"%s\"", name ? name : "");
      failed = 1;
      continue;
    }
    b->pages[i] = form;
    char upper[64], lower[64];
    book_SheetTextures(i + 1, upper, lower);
    d2_SetFormSurfaceTextures(form, upper, lower);
    BindMaterials(b, form);
    d2_RenderFormSurface(form);
    if (i >= 3) d2_EnableForm(form, 0);
  }
  va_end(ap);
  if (failed) {
    for (int i = 0; i < page_count; i++)
      if (b->pages[i] > 0) {
        RestoreMaterials(b->shown, b->pages[i]);
        d2_ReleaseFormSurfaceTextures(b->pages[i]);
      }
    if (b->replaced) {
      d3_RemoveObject(b->shown);
      d3_ShowObject(b->replaced, 1);
    }
    FreeBook(b);
    return nullptr;
  }
  if (main_WBuffer()) {
    b->wbuffer = 1;
    main_SetWBuffer(0);
  }
  if (!s_picked_book) {
    s_saved_pick = d2_PickPageTexture;
    s_picked_book = b;
    d2_PickPageTexture = PickBookPage;
  }
  PlayBookSample("Aufklappen_s");
  return b;
}

void UpdateBook(BookMenu* b) {
  if (!b) return;
  for (int i = 0; i < b->page_count; i++)
    if (i != b->current && i != b->current + 1) d2_EnableForm(b->pages[i], 0);
  if (di_Buttons[DI_LCLICK] && d2_HoverObject >= 0) {
    if (b->prev_arrow >= 0 && d2_HoverObject == b->prev_arrow)
      PrevBookPage(b);
    else if (b->next_arrow >= 0 && d2_HoverObject == b->next_arrow)
      NextBookPage(b);
  }
  const int page = b->current + s_redraw_toggle;
  if (page < b->page_count) d2_RenderFormSurface(b->pages[page]);
  s_redraw_toggle ^= 1;
}

int NextBookPage(BookMenu* b) {
  if (!b || b->current + 2 >= b->page_count) return 0;
  if (StillTurning(b->shown, kForwardBase) || StillTurning(b->shown, kBackBase)) return 0;
  Rebind(b, b->current, b->current + 4);
  d3t_PlayObjectAnim(b->shown, kForwardAnim, kTurnFlags);
  b->current = static_cast<int8_t>(b->current + 2);
  PlayBookSample("Umblaettern_s");
  return 1;
}

int PrevBookPage(BookMenu* b) {
  if (!b || b->current - 2 < 0) return 0;
  if (StillTurning(b->shown, kBackBase)) return 0;
  Rebind(b, b->current - 2, b->current + 2);
  d3t_PlayObjectAnim(b->shown, kBackAnim, kTurnFlags);
  b->current = static_cast<int8_t>(b->current - 2);
  PlayBookSample("Umblaettern_s");
  return 1;
}

void BookHandleInput(BookMenu* b) {
  if (!b || d2_Clicked < 0) return;
  const int first = d2_FindBank("_BUCH_BUTTONS");
  if (first < 0) return;
  if (d2_Clicked == first)
    NextBookPage(b);
  else if (d2_Clicked == first + 1)
    PrevBookPage(b);
}

void CloseBook(BookMenu* b) {
  if (!b) return;
  d3t_StopAllAnims(b->shown);
  // The page textures go with their forms, so every material showing one
  // gets its own texture back, also on a room object that showed the pages
  // itself.
  for (int i = 0; i < b->page_count; i++) RestoreMaterials(b->shown, b->pages[i]);
  if (b->replaced) {
    d3_ShowObject(b->replaced, 1);
    d3_RemoveObject(b->shown);
    b->shown = b->replaced;
  }
  for (int i = 0; i < b->page_count; i++) d2_ReleaseFormSurfaceTextures(b->pages[i]);
  for (int arrow : {b->next_arrow, b->prev_arrow})
    if (arrow >= 0) d2_KillObject(arrow);
  if (b->wbuffer) main_SetWBuffer(1);
  if (s_picked_book == b) {
    d2_PickPageTexture = s_saved_pick;
    s_picked_book = nullptr;
  }
  FreeBook(b);
  PlayBookSample("Zuklappen_s");
}
