// Surface forms, the part both displays share: a form whose windows are not
// drawn on the screen but into pictures that two textures of the 3D stock
// show (the pages of the book). How the pages are made, bound, drawn and
// given back is each display's own (d2_form_d8.cpp, d2_form_dx6.cpp).
#include <cstdio>
#include <cstring>

#include "d2_internal.h"
#include "d2_ui.h"
#include "err.h"

int d2_ValidSurfaceForm(int form) { return d2_ValidForm(form) && d2_Forms[form].surface_form; }

int d2_LoadSurfaceForm(int x, int y, const char* name) {
  int form = d2_LoadForm(x, y, name);
  if (form < 0) return 0;
  d2_Form& f = d2_Forms[form];
  // Hidden for the screen's drawing; objects added to these windows later
  // take their window's hidden state.
  for (int i = 0; i < f.window_count; i++) {
    const d2_Window& w = d2_Windows[f.windows[i]];
    if (d2_ValidObject(w.object)) d2_Objects[w.object].hidden = 1;
    for (int k = 0; k < w.object_count; k++)
      if (d2_ValidObject(w.objects[k])) d2_Objects[w.objects[k]].hidden = 1;
  }
  f.surface_form = 1;
  if (!d2_CreateFormPages(form)) {
    d2_CloseForm(form);
    return 0;
  }
  return form;
}

void d2_SetFormSurfaceTextures(int form, const char* t1, const char* t2) {
  if (!d2_ValidSurfaceForm(form)) {
    err_Messagef("d2_SetFormSurfaceTextures(): %i is no surface form", form);
    return;
  }
  d2_Form& f = d2_Forms[form];
  const char* names[2] = {t1, t2};
  for (int p = 0; p < 2; p++) {
    if (!names[p]) continue;  // that page stays as it is
    char name[sizeof(f.texture_name[p])];
    snprintf(name, sizeof(name), "%s", names[p]);
    d2_BindFormPage(form, p, name);
    memcpy(f.texture_name[p], name, sizeof(name));
  }
}

int d2_RetargetFormSurface(int form, const char* t1, const char* t2) {
  if (!d2_ValidSurfaceForm(form)) return 0;
  // Both names are needed to move the form; empty ones only take it off
  // the textures it shows.
  if (!t1 || !t2) return 1;
  d2_ReleaseFormSurfaceTextures(form);
  if (!*t1 && !*t2) return 1;
  d2_SetFormSurfaceTextures(form, t1, t2);
  d2_RenderFormSurface(form);
  return 1;
}
