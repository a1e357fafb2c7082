// Texts over the 3D view: floating labels over figures, the status texts
// that room handlers bind to contact objects, the names of open forms and
// the status line at the bottom of the screen.
#pragma once

#include <cstdint>

struct d3_Object;

enum { SV_LABELS = 64, SV_LABEL_TICKS = 300, SV_STATUS_TEXTS = 32, SV_STATUS_LINE_TICKS = 350 };

// A floating label over a figure, given by the figure's scene object; free
// while the figure is null. The figure module clears a label when it
// removes its figure (sv_ClearObjectLabel).
struct sv_ObjectLabel {
  int32_t text_id;
  int32_t tick;
  d3_Object* figure;
  char text[256];
};
extern sv_ObjectLabel sv_ObjectLabels[SV_LABELS];

// A status text bound to a named scene object; free while the object is
// null.
struct StatusTextSlot {
  d3_Object* object;
  char name[64];
  int32_t style;
  char text[128];
};
extern StatusTextSlot sv_StatusTexts[SV_STATUS_TEXTS];
// Why the last RegisterStatusText gave none (formatted, never shown).
extern char sv_StatusTextError[160];

// The status line and the tick it was set; empty while text[0] is 0.
extern char sv_StatusLine[128];
extern uint32_t sv_StatusLineTick;

// Labels a figure of the current universe with a text (or the text of the
// id when text is null); a figure that has a label keeps it unchanged.
void sv_SetObjectLabel(d3_Object* figure, int text_id, const char* text);
void sv_ClearObjectLabel(d3_Object* figure);
// Binds a text (an id or a literal) to the named object of the shown scene
// and marks it; the object, or null when the scene lacks it or all slots
// are used.
d3_Object* RegisterStatusText(const char* name, intptr_t text, int style);
// Whether the object carries a status-text mark.
int sv_HasStatusTextMark(const d3_Object* object);
// Empties the slots; the second also removes the marks.
int sv_ClearStatusTexts();
void sv_ReleaseStatusTexts();
// Sets the status line to a text that is shown as it is (no placeholders
// expanded: it may hold names).
void sv_SetStatusLinePlain(const char* text);
// The gates of the shown building or location, named by the room they
// lead to (drawn with the status texts).
void sv_DrawGateLabels();
signed char sv_GateLabelCallback(d3_Object* object, void* unused);
// The remark a person makes when clicked: its text (empty when the text id
// alone is shown) and the text id.
struct PlayerRecord;
int sv_PersonRemark(const PlayerRecord* p, char* text, int size);
// The screen rectangle of the running frame's combat layout: the status
// line moves up while it is set.
int sv_StatusLineY();
