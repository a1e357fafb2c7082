// The object model of the 2D interface: objects and the z-order, windows,
// forms, the frame drawing, paintboxes, screen fades and items carried at
// the mouse cursor.
#pragma once

#include <cstddef>
#include <cstdint>

struct gfx_Surface;
struct d8_Texture;
struct shp_Shape;

enum {
  D2_MAX_OBJECTS = 768,        // handles 0..766; the last record is never used
  D2_MAX_WINDOWS = 96,
  D2_MAX_FORMS = 48,           // handles 1..47
  D2_MAX_WIN_OBJECTS = 384,
  D2_MAX_INPUTS = 128,         // records 1..127
  D2_MAX_RADIO = 8,
  D2_MAX_RADIO_MEMBERS = 32,
  D2_MAX_FADES = 32,
  D2_MAX_CURSOR_ITEMS = 6,
  D2_WINDOW_TEXT = 6096,
  D2_TEXT_BLOCK = 257,
  D2_WINDOW_OBJECT_ID = 1024,  // a window object's bank entry: 1024 + window handle
  D2_ID_OK = 1210,             // reported by a text button
  D2_ID_CANCEL = 1155,         // reported by a text button with the cancel option
};

// Object kinds.
enum {
  D2_KIND_PICTURE = 1, D2_KIND_ANIMATION = 4, D2_KIND_ICON = 5, D2_KIND_CLICK_ICON = 8,
  D2_KIND_BUTTON = 9, D2_KIND_RAW = 17, D2_KIND_WINDOW = 64, D2_KIND_INPUT = 65, D2_KIND_TEXT = 67,
  D2_KIND_SLIDER = 69, D2_KIND_INLINE_TEXT = 70, D2_KIND_SURFACE = 71,
};

// Object option bits.
enum {
  D2_OPT_HIGHLIGHT = 0x1, D2_OPT_HOVER = 0x2, D2_OPT_HELP_BELOW = 0x4, D2_OPT_HELP_BOX = 0x8,
  D2_OPT_CANCEL = 0x10, D2_OPT_HELP_SHADE = 0x20, D2_OPT_INFO_LINE = 0x40,
};

// Input flags.
enum {
  D2_IN_TEXT = 0x1, D2_IN_NUMBER = 0x2, D2_IN_WEIGHT = 0x4, D2_IN_PIECES = 0x8, D2_IN_CHOICE = 0x10,
  D2_IN_INLINE = 0x20, D2_IN_NO_VALUE = 0x40, D2_IN_STEPPED = 0x80, D2_IN_ICON = 0x100,
  D2_IN_KEEP_WIDTH = 0x200,
};

// Slider flags.
enum {
  D2_SL_VERTICAL = 0x1, D2_SL_HORIZONTAL = 0x2, D2_SL_RANGE_TEXT = 0x4, D2_SL_NO_FILL = 0x8,
  D2_SL_MARK = 0x10, D2_SL_NO_ARROW_LIGHT = 0x20, D2_SL_PASSIVE = 0x40, D2_SL_NO_KNOB = 0x48,
  D2_SL_CAPTION_LEFT = 0x80, D2_SL_COLOUR_BAR = 0x400, D2_SL_PERCENT_OF_MAX = 0x800,
  D2_SL_PERCENT_SIGN = 0x1000,
  // An amount the player sets: drawn as the shown-only style 'd' (the range
  // at the ends, unlit arrows), but without its passive bit.
  D2_SL_FIELD = 'd' & ~D2_SL_PASSIVE,
};

// Window flags.
enum {
  D2_WIN_TRANSLUCENT = 0x1, D2_WIN_BORDER = 0x4, D2_WIN_TITLE_ICON = 0x8, D2_WIN_TEXT = 0x10,
  D2_WIN_SCROLL_ARROWS = 0x20, D2_WIN_RIGHT = 0x40, D2_WIN_JUSTIFIED = 0x80, D2_WIN_CENTRED = 0x100,
  D2_WIN_SCROLLING = 0x200, D2_WIN_BLACK_FILL = 0x400, D2_WIN_SURFACES = 0x1000,
  D2_WIN_GROW_WIDTH = 0x2000, D2_WIN_GROW_HEIGHT = 0x4000, D2_WIN_ORNAMENTS = 0x8000,
  D2_WIN_PAINTBOX = 0x10000,
};

// Fade flags.
enum { D2_FADE_DARKEN = 0x1, D2_FADE_LIGHTEN = 0x2, D2_FADE_DONE = 0x4, D2_FADE_AUTO_FREE = 0x8 };

struct d2_SliderFields {
  int32_t value, minimum, maximum, flags, length, mark, entry;
};

struct d2_Object {
  int32_t index;
  int32_t in_use;
  int32_t bank_entry;      // the id a click reports
  int32_t data;            // the entry drawn (variant applied); window objects: the window; inputs: the record
  int32_t x, y, width, height;
  int32_t kind;
  int32_t draw_state;
  int32_t clip_left, clip_right, clip_top, clip_bottom;   // right and bottom exclusive
  int32_t value;
  int32_t highlight;
  int32_t parent;          // window handle, -1 for screen objects
  int32_t hidden;
  int32_t disabled;
  int32_t form;            // form handle, 0 none
  int32_t member;
  int32_t button;
  int32_t dark;
  int32_t hoverable;
  int32_t normal_under_highlight;
  int32_t centred;
  int32_t right_aligned;
  int32_t show_slider_value;
  int32_t inline_text;
  int32_t scale;
  int32_t font;
  int32_t number;          // shape, input record, window, animation slot
  union {
    char label[64];
    d2_SliderFields slider;
  };
  char name[63];
  char help[256];
  int32_t help_font;
  int32_t options;
  int32_t help_width, help_height;
  int32_t label_x, label_y;
  int32_t overlay_entry, overlay_x, overlay_y;
  int32_t scroll_target;
  float progress;
  uint8_t arrow_left, arrow_right;
};

struct d2_InputField {
  int32_t number;
  int32_t x, y, width, height;
  int32_t maximum, minimum;
  uint8_t digits;
  int32_t flags;
  char text[256];
  int32_t value;
  int32_t in_use;
  int32_t object;
  int32_t font;
  int32_t icon_entry;
  int32_t multiplier;
  int32_t first_text, current_text, text_count;
  int32_t insert_at, insert_len;
  int32_t max_width;
};

struct d2_RadioGroup {
  int32_t flags;
  int32_t count;
  int32_t selected;
  int32_t members[D2_MAX_RADIO_MEMBERS];
};

struct d2_Window {
  int32_t index;
  int32_t x, y, width, height;
  int32_t flags;
  int32_t margin_left, margin_right, margin_top, margin_bottom;
  int32_t* objects;        // "d2:win_obj", 384 handles
  int32_t object_count;
  gfx_Surface* surface;
  gfx_Surface* shade_surface;
  gfx_Surface* paintbox;
  char* text;              // "d2_t:w->txt", flag 0x10
  int32_t caption;
  int32_t content_height;
  int32_t scroll_y, scroll_x, drawn_scroll_y, drawn_scroll_x, pending_y, pending_x;
  int32_t scroll_speed;
  int32_t scroll_step;
  int32_t object;          // the window object
  int32_t border;
  int32_t font;
  int32_t in_use;
  int32_t values[64];
  int32_t value_count;
  int32_t background;      // bank entry, -1 none
  d8_Texture* background_texture;
  float alpha;
  int32_t inset_left, inset_top, inset_right, inset_bottom;
  int32_t page_next, page_prev, page_text;
  int32_t equalised;
  int32_t background_shape;   // bank entry of a shape drawn with the content, -1 none
  int32_t background_shape_n;
  int32_t decorations;     // the title icon and scroll arrows at the start of the list
  shp_Shape* background_image;  // a picture of the caller's drawn under the content, scrolled with it
};

struct d2_Form {
  int32_t handle;
  int32_t windows[D2_MAX_WINDOWS];
  int32_t window_count;
  int32_t in_use;
  int32_t surface_form;
  int32_t enabled;
  int32_t shown;
  gfx_Surface* page[2];
  gfx_Surface* page_background[2];
  char texture_name[2][64];
  char name[128];
  d8_Texture* saved_texture[2];
};

struct d2_FadeInfo {
  int32_t flags;
  int32_t x, y, width, height;
  int32_t duration;
  uint32_t start, last_drawn;
  d8_Texture* texture;
};

struct d2_CursorItem {
  int32_t entry;   // -1 free
  int32_t amount;
};

// ------------------------------------------------------------ form files
// Little-endian records of one window each; version 2 files start with four
// bytes of which the fourth is '2'.
#pragma pack(push, 1)
struct d2_FormRecordCommon {
  int16_t x, y, width, height;
  int32_t flags;
  int16_t obj_x[48];
  int16_t obj_y[48];
  int16_t obj_count;
  int16_t unused;
  int32_t obj_kind[48];
  char obj_name[48][64];
  uint8_t obj_style[48][4];
  char caption[64];
};
struct d2_FormRecord0 {
  d2_FormRecordCommon c;
  int16_t font;
  int16_t unused;
  int32_t parent;
  int32_t background;
  int16_t margins[4];
  uint8_t rest[48];
};
struct d2_FormRecord2 {
  d2_FormRecordCommon c;
  char font[64];
  int32_t parent;
  char background[64];
  int16_t margins[4];
  uint8_t slider_length[48];
  char texture[64];
  float alpha;
  char border[140];
};
#pragma pack(pop)
static_assert(offsetof(d2_FormRecordCommon, obj_x) == 12);
static_assert(offsetof(d2_FormRecordCommon, obj_y) == 108);
static_assert(offsetof(d2_FormRecordCommon, obj_count) == 204);
static_assert(offsetof(d2_FormRecordCommon, obj_kind) == 208);
static_assert(offsetof(d2_FormRecordCommon, obj_name) == 400);
static_assert(offsetof(d2_FormRecordCommon, obj_style) == 3472);
static_assert(offsetof(d2_FormRecordCommon, caption) == 3664);
static_assert(sizeof(d2_FormRecordCommon) == 3728);
static_assert(sizeof(d2_FormRecord0) == 3796);
static_assert(offsetof(d2_FormRecord0, parent) == 3732);
static_assert(offsetof(d2_FormRecord0, background) == 3736);
static_assert(offsetof(d2_FormRecord0, margins) == 3740);
static_assert(sizeof(d2_FormRecord2) == 4124);
static_assert(offsetof(d2_FormRecord2, parent) == 3792);
static_assert(offsetof(d2_FormRecord2, background) == 3796);
static_assert(offsetof(d2_FormRecord2, margins) == 3860);
static_assert(offsetof(d2_FormRecord2, slider_length) == 3868);
static_assert(offsetof(d2_FormRecord2, texture) == 3916);
static_assert(offsetof(d2_FormRecord2, alpha) == 3980);
static_assert(offsetof(d2_FormRecord2, border) == 3984);

// ------------------------------------------------------------ tables
extern d2_Object d2_Objects[D2_MAX_OBJECTS];
extern int32_t d2_ZOrder[D2_MAX_OBJECTS];   // bottom first, -1 ends the list
extern d2_Window d2_Windows[D2_MAX_WINDOWS];
extern d2_Form d2_Forms[D2_MAX_FORMS];
extern d2_InputField d2_Inputs[D2_MAX_INPUTS];
extern d2_RadioGroup d2_RadioGroups[D2_MAX_RADIO];
extern d2_FadeInfo* d2_Fades[D2_MAX_FADES];
extern d2_CursorItem d2_CursorItems[D2_MAX_CURSOR_ITEMS];

extern int d2_CurrentWindow;        // the window texts and objects go to
extern int d2_CurrentForm;
extern int d2_CentreX, d2_CentreY;  // the point forms are centred on
extern int d2_Background;           // full-screen background entry, -1 none
extern int d2_FrameCount;
extern int d2_LayoutOnly;           // a layout pass draws nothing
extern int d2_PenSize;              // paintbox pen: 0, 1 or 2
// Pointer state the drawing reads (kept up to date by the pointer step).
extern int d2_PointerX, d2_PointerY;
extern int d2_HoverObject;          // -1 none
extern int d2_FocusInput;           // input record with the keyboard focus, 0 none
extern int d2_CursorShape;
extern int d2_CursorHidden;
extern int d2_CursorAnim;           // animated cursor slot, -1 none
extern int d2_CursorOffsetX, d2_CursorOffsetY;

// ------------------------------------------------------------ pointer and focus
enum { D2_MAX_HOT_AREAS = 64 };
struct d2_HotArea {
  int32_t x, y, width, height, value, active;
};
extern int d2_IdUnderPointer;       // what the hit test returned this frame
extern int d2_TooltipObject;        // under the pointer even when disabled, -1 none
extern int d2_PointerWindow;        // window under the pointer, -1 none
extern int d2_ScrollWindowUnder;    // topmost window under the pointer with a scroll step
extern int d2_Clicked;              // id clicked in this frame, -1 none
extern int d2_LastClick;
extern d2_Object* d2_ClickedObject; // the hovered object in a click frame
extern int d2_ClickedIndex;         // its position in its window's list, -1
extern int d2_ClickedForm;          // form of the last click on a form's control, -1 none
extern int d2_RightHoldId;          // id under a long right press, -1 none
extern int d2_HoverIndex;           // the hovered object's position in its window's list
extern int d2_PagePointX, d2_PagePointY;
extern char d2_PageTexture[64];
extern int d2_FocusIndex;           // the focused field's position in its window's list
extern int d2_CaretObject;          // -1 none
extern int d2_InputDragRef;         // where a number drag of the focused field reaches its minimum
extern d2_HotArea d2_HotAreas[D2_MAX_HOT_AREAS];
extern int d2_HotAreaCount;
extern int d2_HotAreaHovered, d2_HotAreaClicked;
extern char d2_InfoText[128];
// Plays a click sample by name (the sample system by default).
extern void (*d2_ClickSound)(const char* name);

// Where the screen point meets a mesh of the 3D scene that uses the named
// texture: its texture coordinates (0..1) and side length; 0 when it meets
// none. Set by the owner of the 3D scene; none finds no page.
extern int (*d2_PickPageTexture)(int x, int y, const char* texture, float* u, float* v, int* side);
int d2_PickObject(int x, int y);
// The id a click on the object reports.
int d2_ObjectId(const d2_Object& o);
void d2_SetInputFocus(int object);
void d2_KillInputFocus();
void d2_UpdateRadioGroup(int group);
void d2_ResetInput();
int d2_AddHotArea(int x, int y, int width, int height, int value);
void d2_RemoveHotArea(int number);

// Looks a text label up for the form loader: its text id, or -1 (the text
// itself through *text). Set by whoever owns the text table; none finds nothing.
extern int (*d2_TextLabelLookup)(const char* label, const char** text);

// The text of a text id (the cursor items' "no amount" text); none gives "".
extern const char* (*d2_TextById)(int id);

// Set up and torn down with the engine (d2_Open, d2_Close).
void d2_OpenInterface();
void d2_CloseInterface();

// ------------------------------------------------------------ objects
int d2_CreateObject(int x, int y, int entry);
int d2_AddObject(int x, int y, int entry, int window);
int d2_AttachObjectToWindow(int object, int window);
int d2_AddWindowObject(int x, int y, int entry, int window, int scale);
int d2_OpenButton(int x, int y, int entry, const char* text, int window);
int ShowTxt(int x, int y, const char* text, int window);
int ShowTxtEx(int x, int y, const char* text);
int d2_OpenInputIcon(int x, int y, int width, int height, int flags);
int d2_OpenInputIconOnWindow(int x, int y, int width, int height, int flags, int window);
int d2_CreateInputIcon(int x, int y, int entry, int flags);
int d2_OpenInput(int x, int y, int entry, int flags, int window);
int d2_CreateSlider(int x, int y, int length, int minimum, int maximum, int entry, int flags);
int d2_OpenSlider(int x, int y, int length, int minimum, int maximum, int entry, int flags, int window);
int d2_AddSurfaceObject(int x, int y, int width, int height, const uint16_t* pixels, int window);
int d2_CreateSurfaceObject(int x, int y, int width, int height, const uint16_t* pixels);

void d2_SetObjectPos(int x, int y, int object);
void d2_SetObjectBank(int object, int entry);
void d2_SetObjectScale(int object, int factor);
void d2_SetObjectWidth(int object, int width);
void d2_CenterObject(int object);
void d2_SetButtonTxt(int object, const char* text);
void d2_SetTxt(int object, const char* text);
void d2_SetObjectName(int object, const char* name);
void d2_SetItemTexts(int object, int count, ...);
void d2_SetSliderFlags(int object, int flags);
void d2_SetObjectFont(int object, int font);
void d2_SetInputMax(int object, int maximum);
void d2_ShowObject(int object, int show);
void d2_EnableObject(int object, int enable);
// Text input: (const char* text); number input: (int min, int max, int value);
// slider: (int min, int max, int value[, int mark with flag 0x10]);
// members and buttons: (int value).
int d2_SetValue(int object, ...);
// Choice field: the current text id; text input: the text; number input,
// slider, members: the value; else -1.
intptr_t d2_GetValue(int object);
void d2_KillObject(int object);
void d2_KillSlider(int object);
// The text shown by an input field (weight, pieces or plain number).
const char* d2_InputText(int record);
// The step of a stepped number input for a range.
int d2_InputStep(int range);

int d2_CreateRadioGroup(int count, ...);
int d2_AddRadioButton(int group, int object);
void d2_SetRadioGroup(int group, int n);
int d2_GetRadioGroup(int group);
void d2_KillRadioGroup(int group);

void d2_ObjectToFront(int object);
void d2_WindowToFront(int window);

// ------------------------------------------------------------ windows
int d2_OpenWindow(int x, int y, int width, int height, int flags);
int d2_OpenChildWindow(int x, int y, int width, int height, int flags, int parent);
int d2_CloseWindow(int window);
int d2_ClearWindow(int window, int children);
void d2_ScrollWindow(int dx, int dy, int window);
void d2_ResizeWindow(int width, int height, int window);
// The two page buttons of a window (bank entries entry and entry + 1) that
// scroll the target window; with x = y = -1 they stand in from the window's
// bottom-right corner. Returns both objects (-1 for one not made).
struct d2_ButtonPair {
  int first, second;
};
d2_ButtonPair d2_CreateTitleButtons(int x, int y, int window, int target, int entry);
void d2_SetBackgroundTexture(const char* name, int window);
// A picture that the caller owns (and keeps until the window closes) as the
// window's background, scrolled with its content; null removes it.
void d2_SetWindowImage(int window, shp_Shape* image);
void d2_AlignWindow(int window, int flags);
void d2_AlignWindowScaled(int window, int flags);
// One frame of smooth scrolling, as each drawing of the window runs it.
void d2_StepWindowScroll(int window);
// Draws one window (background, text, border), as the z-order walk does.
void d2_DrawWindow(int window, gfx_Surface* surface);
// The text layout of a text window.
void d2_LayoutWindowText(int window, gfx_Surface* surface);

// ------------------------------------------------------------ forms
int d2_LoadForm(int x, int y, const char* name);
void d2_CloseForm(int form);
int d2_SetForm(int form, int n);
int d2_GetFormWindow(int form, int n);
int d2_GetWindowObject(int form, int n, int i);
void d2_ShowForm(int form, int show);
void d2_EnableForm(int form, int enable);
void d2_CenterForm(int form);
void d2_AlignForm(int form, int flags);
void d2_AlignFormScaled(int form, int flags);
void d2_FormToFront(int form);
int d2_LoadSurfaceForm(int x, int y, const char* name);
void d2_SetFormSurfaceTextures(int form, const char* t1, const char* t2);
void d2_ReleaseFormSurfaceTextures(int form);
int d2_RetargetFormSurface(int form, const char* t1, const char* t2);
void d2_RenderFormSurface(int form);

// ------------------------------------------------------------ screen
void d2_ShowScreen();
void d2_SetBackground(int entry);
void d2_ReleaseBackground();
void d2_ReleaseScreenSurface();
void d2_RestoreScreenSurface();
int gfx_CompareRGB(const uint8_t* a, const uint8_t* b);

// ------------------------------------------------------------ paintbox, fades, cursor
void d2_Plot(int x, int y, int r, int g, int b);
void d2_Line(int x1, int y1, int x2, int y2, int r, int g, int b);
void d2_ClearPaintbox();
void d2_ClearPaintboxRect(int x, int y, int width, int rows);
d2_FadeInfo* d2_OpenFade(int x, int y, int width, int height, const char* texture, int duration, int flags);
void d2_KillFade(d2_FadeInfo* fade);
void d2_FreeAllFades();
// Steps and draws every fade (the end of a drawn frame).
void d2_DrawFades();
void d2_AddCursorItem(int entry, int amount);
void d2_SetCursorItem(int entry, int amount);
void d2_ClearCursorItems();
int d2_CountCursorItems();
void d2_DrawCursorItems(int x, int y);
void d2_DrawMouseCursor(int offset_x, int offset_y);
