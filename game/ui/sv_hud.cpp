// The HUD: the skin around the 3D view and the status panel drawn into it
// every frame. Its objects live in the 2D engine; the skin pieces, the
// texts and the clock are drawn straight into the frame's quad batch, under
// the objects that d2_DrawAll draws after them.
#include "sv_hud.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d2.h"
#include "d2_internal.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gfx.h"
#include "gm.h"
#include "he_bar.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_stadt.h"
#include "main_device.h"
#include "menu.h"
#include "mem.h"
#include "os.h"
#include "shp.h"
#include "sv_infopanel.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_playerbar.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tt.h"
#include "ui_frame.h"

// Object and window handles use -1 for "not there", while advance_area uses 0, because sv_FreeHud
// and the drawing test a hot area with > 0. The skin index doubles as the sign that the HUD
// stands: sv_CreateHud sets it after the skin was cut.
sv_HudState sv_Hud = {
    .skin = -1, .frame_window = -1, .advance_area = 0, .pieces = {}, .plan = nullptr, .plan_marker = nullptr,
    .room_icons = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    .wappen = -1, .compare = -1, .name = -1, .stats = -1, .inventory = -1, .plan_frame = -1, .compass = -1,
    .money = -1, .crest = -1, .bar_toggle = -1, .wappen_entry = -1, .money_source = 0, .panels_visible = 1,
    .last_universe = -1, .last_building = nullptr, .last_room = nullptr, .force_refresh = 0, .bar_count = -1,
    .bar_expanded = 0, .loading_slider = -1, .loading_calls = 0};
// An amount UpdateMoney adds to the purse or treasury figure before printing it; the holder's own
// money is not touched by that.
int32_t sv_GeldVorschau;
// Put directly in front of "bmp\groundplans\" by PlanPath, which adds no separator of its own.
char sv_HudDataPath[260];
void (*sv_HudAdvanceGame)();
// Goes to 1 when sv_CreateHud succeeds and back to 0 in sv_FreeHud, together with sv_Hud.skin.
int sv_HudExists;

namespace {

enum {
  kFrameW = 648, kFrameH = 48, kColumnW = 128, kCornerW = 256, kCornerH = 128, kBarW = 648, kBarH = 64,
  kTileSide = 128,
};
enum {
  kBankCompare = 1223, kBankBarToggle = 1257, kBankCompass = 1270, kBankClockMinutes = 1318,
  kBankClockHours = 1319, kBankStats = 1320, kBankInventory = 1321, kBankPlanFrame = 1322, kBankCrest = 1362,
};
enum { kFontClock = 0x43, kFontPanel = 0x44, kFontTown = 0x45 };
// kTextTips is the first of seven consecutive tooltip texts, handed out in UpdateTips; kTextTips +
// 2 also serves as the click mark of the name text.
enum { kTextSeason = 76, kTextNoMoney = 6884, kTextTips = 6950, kTextTutorialTown = 7355 };
enum { kClockFrames = 48 };

// Ground-plan marker colours: colour n stands for the n-th room in plan order.
constexpr uint8_t kMarkers[SV_HUD_ROOM_ICONS][3] = {
    {0xFF, 0xFE, 0x05}, {0x05, 0x25, 0xFF}, {0xFF, 0x2F, 0x11}, {0x05, 0xFF, 0x18}, {0xFC, 0x36, 0xE3},
    {0xFF, 0x99, 0x05}, {0x05, 0xFF, 0xF6}, {0x7A, 0x05, 0x05}, {0xB6, 0x57, 0xFF}, {0x3C, 0x05, 0x50},
    {0x19, 0x48, 0x05}, {0x0B, 0xC4, 0x5E}, {0xC5, 0x05, 0x67}, {0xEF, 0x9C, 0x99}, {0x05, 0x08, 0x72}};

int W() { return d2_ScreenWidth; }
int H() { return d2_ScreenHeight; }

PlayerRecord* CurrentPerson() {
  return tt_CurrentPlayer ? gm_GetPlayerBySlot(tt_CurrentPlayer()) : nullptr;
}

shp_ShapeBank* BankOf(int entry) {
  // Entries of type 16 and up are turned away before the cast, so callers get null for them as
  // they do for an index outside the table.
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount || d2_FileObjs[entry].type >= 16) return nullptr;
  return static_cast<shp_ShapeBank*>(d2_GetBank(entry));
}

// Frame n of a bank entry at screen coordinates; frames past the bank's
// end wrap, so a demo crest of one frame serves an animated one's caller.
void DrawFrame(int entry, int n, int x, int y) {
  shp_ShapeBank* b = BankOf(entry);
  if (!b || b->count == 0 || !d2_ScreenSurface) return;
  // The double modulo keeps negative numbers in range as well: with 48 frames, n = -1 gives 47 and
  // n = 50 gives 2, and with a single frame each n gives 0.
  shp_ShowShapeFromBank(x, y, d2_ScreenSurface, b, ((n % b->count) + b->count) % b->count);
}

void DrawTextIn(int x, int y, int w, int h, int font, const char* text, int flags) {
  if (!text || !text[0] || !d2_ScreenSurface) return;
  // The engine has one current font, so it is put back after the text; a negative entry means that
  // none was set and there is nothing to restore.
  const int before = d2_FontEntry;
  if (!d2_SetFont(font)) return;
  d2_DrawText(x, y, w, h, d2_ScreenSurface, text, flags);
  if (before >= 0) d2_SetFont(before);
}

void Kill(int* h) {
  // Clearing the handle along with the object makes a second Kill of the same handle do nothing,
  // which the overlapping clean-up paths rely on.
  if (*h >= 0) d2_KillObject(*h);
  *h = -1;
}

void SetTip(int h, int text) {
  // The handle may belong to an object that is already gone, so the slot must be in use before its
  // help buffer is written. A negative text empties the tooltip.
  if (h < 0 || h >= D2_MAX_OBJECTS || !d2_Objects[h].in_use) return;
  char* dst = d2_Objects[h].help;
  if (text < 0) {
    dst[0] = 0;
    return;
  }
  io_TextToBufferN(dst, sizeof d2_Objects[h].help, (TextId)text);
}

void MakeClickable(int h) {
  if (h < 0) return;
  d2_Objects[h].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  d2_Objects[h].button = 1;
}

int Screen(int x, int y, int entry) {
  int h = d2_CreateObject(x, y, entry);
  MakeClickable(h);
  return h;
}

int OnFrame(int x, int y, int entry) {
  // Without the frame window there is nothing to attach to; the -1 is stored like any other handle
  // and the later >= 0 tests skip it.
  if (sv_Hud.frame_window < 0) return -1;
  int h = d2_AddObject(x, y, entry, sv_Hud.frame_window);
  MakeClickable(h);
  return h;
}

int FrameX() {
  const int w = sv_Hud.frame_window;
  // Text drawn straight into the frame has to follow the frame window's actual place. The fallback
  // 4 is the x at which sv_CreateHud opens the window.
  return w >= 0 && w < D2_MAX_WINDOWS && d2_Windows[w].in_use ? d2_Windows[w].x : 4;
}

// The current place: the building whose interior is shown, else the
// location's building; the room shown.
GebaeudeInst* Visited() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }
// True exactly when Visited() is null, so code past an InTown() test may count on a building.
bool InTown() { return !lc_CurGebaeude && !lc_CurObjektGebaeude; }

const StadtRecord* Town() {
  // Null for a town index out of range and for a record with an empty name; callers must cope with
  // both.
  return gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS && init_StadtRecords[gm_CurrentTown].Name[0]
             ? &init_StadtRecords[gm_CurrentTown]
             : nullptr;
}

// "_STADTWAPPEN_" and the town's name in capitals, bounded by the record.
int CrestEntry(const StadtRecord* t) {
  // One byte is kept back for the terminator. With no town the bare prefix is looked up, and the
  // callers replace a negative result with an entry of their own. The cast to unsigned char
  // matters because toupper is undefined for negative values.
  char name[64];
  int n = snprintf(name, sizeof name, "_STADTWAPPEN_");
  if (t)
    for (size_t i = 0; i < sizeof t->Name && t->Name[i] && n < (int)sizeof name - 1; i++)
      name[n++] = (char)toupper((unsigned char)t->Name[i]);
  name[n] = 0;
  return d2_FindBank(name);
}

void DestroyRoomIcons() {
  for (int& h : sv_Hud.room_icons) Kill(&h);
}

void FreePlan() {
  // Both surfaces go together, since the marker picture describes the rooms of this one plan; a
  // marker left from another building would point at the wrong rooms.
  if (sv_Hud.plan) gfx_KillSurface(sv_Hud.plan);
  if (sv_Hud.plan_marker) gfx_KillSurface(sv_Hud.plan_marker);
  sv_Hud.plan = sv_Hud.plan_marker = nullptr;
}

// game_ddraw: the skin's shape drawn onto the cleared screen surface and
// grabbed back as one run-length shape of the whole screen, black
// transparent, which the status panel draws at the origin each frame.
int GrabSkin(const uint8_t* rec, size_t avail) {
  gfx_Surface* s = d2_ScreenSurface;
  if (!s) return 0;
  gfx_ClearRect(0, 0, W(), H(), s);
  // The caller may already hold the lock, so the surface is unlocked here just when it was not
  // locked on entry. The screen is cleared once more after the grab so that the skin stays in the
  // shape alone.
  const int locked = s->locked;
  int ok = gfx_LockSurface(s) && shp_DecodeRleShape(0, 0, rec, avail, s);
  if (!locked) gfx_UnlockSurface(s);
  if (ok) sv_Hud.pieces[0] = shp_CreateShapeFromSurface(0, 0, W(), H(), s, kTileSide);
  gfx_ClearRect(0, 0, W(), H(), s);
  return ok && sv_Hud.pieces[0];
}

// The skin entry decoded into a 32-bit picture of the screen's size, cut
// into the three pieces drawn every frame.
int CutPieces(const uint8_t* rec, size_t avail) {
  gfx_Surface t = {};
  // The picture has the screen's size because the skin shape is laid out in screen coordinates;
  // each piece is then cut at the spot where it is drawn later.
  t.width = W();
  t.height = H();
  t.bpp = 32;
  gfx_Surface* s = gfx_CreateSurface(&t, GFX_IMAGE);
  int ok = s && gfx_LockSurface(s);
  if (ok) {
    gfx_ClearSurface(s);
    gfx_LockSurface(s);
    ok = shp_DecodeRleShape(0, 0, rec, avail, s);
    gfx_UnlockSurface(s);
  }
  if (ok) {
    // At 1024 x 768 the bar is cut at x 124, the right column at 896 with a height of 640, and the
    // corner at 768, 640. PieceOrigin repeats these positions and the width thresholds, so a
    // change here has to be made there too, or the pieces land away from where they were cut.
    const int bar_x = W() >= 1152 ? 190 : W() >= 1024 ? 124 : 10;
    sv_Hud.pieces[0] = shp_CreateShapeFromSurface(W() - kColumnW, 0, kColumnW, H() - kCornerH, s, kTileSide);
    sv_Hud.pieces[1] = shp_CreateShapeFromSurface(W() - kCornerW, H() - kCornerH, kCornerW, kCornerH, s, kTileSide);
    sv_Hud.pieces[2] = shp_CreateShapeFromSurface(bar_x, 0, kBarW, kBarH, s, kTileSide);
  }
  if (s) gfx_KillSurface(s);
  return ok;
}

// The skin entry's raw bytes, its first shape made into what the status
// panel draws; the bytes are freed again.
int CutSkin(int skin) {
  if (!d2_FileObjs || skin < 0 || skin >= d2_FileObjCount) {
    err_Messagef("sv_CreateHud(): no skin entry %i", skin);
    return 0;
  }
  size_t size = 0;
  uint8_t* raw = static_cast<uint8_t*>(d2_LoadObj(skin, nullptr, &size));
  if (!raw) {
    err_Messagef("sv_CreateHud(): cannot read skin entry %i", skin);
    return 0;
  }
  const uint8_t* rec = shp_GetShape(raw, size, 0);
  // The first shape need not start at the beginning of the entry, so the decoder is told how many
  // bytes are left from there rather than the size of the whole entry.
  const size_t avail = rec ? size - (size_t)(rec - raw) : 0;
  const int ok = rec && (main_DDrawProgram ? GrabSkin(rec, avail) : CutPieces(rec, avail));
  if (!ok) err_Messagef("sv_CreateHud(): skin entry %i is no shape", skin);
  // The bytes can go at this point on success and failure alike: the pieces were built from a
  // decoded surface and do not need them.
  m_free(raw);
  return ok;
}

void PieceOrigin(int i, int* x, int* y) {
  if (main_DDrawProgram) {   // the one grabbed shape covers the screen
    *x = *y = 0;
    return;
  }
  // The same three bar positions as in CutPieces, chosen by screen width: 190 from 1152 on, 124
  // from 1024 on, otherwise 10.
  const int bar_x = W() >= 1152 ? 190 : W() >= 1024 ? 124 : 10;
  const int xs[3] = {W() - kColumnW, W() - kCornerW, bar_x}, ys[3] = {0, H() - kCornerH, 0};
  *x = xs[i];
  *y = ys[i];
}

void CreateButtons(const PlayerRecord* p) {
  // The old set goes first, so calling this again replaces the buttons instead of stacking a
  // second set. The town crest is not made here; sv_DrawStatusPanel creates it once the money text
  // exists.
  sv_FreeHudButtons();
  sv_Hud.wappen_entry = p->Wappen;
  sv_Hud.wappen = OnFrame(16, 8, p->Wappen);
  sv_Hud.compare = OnFrame(550, 13, kBankCompare);
  if (sv_Hud.frame_window >= 0) {
    sv_Hud.name = ShowTxt(57, 13, "", sv_Hud.frame_window);
    MakeClickable(sv_Hud.name);
    // A text reports its entry when clicked; the name's is its tooltip's
    // text number, which no bank entry has.
    if (sv_Hud.name >= 0) d2_Objects[sv_Hud.name].bank_entry = kTextTips + 2;
  }
  sv_Hud.stats = Screen(W() - 141, H() - 115, kBankStats);
  sv_Hud.inventory = Screen(W() - 42, H() - 102, kBankInventory);
  sv_Hud.plan_frame = Screen(W() - 74, 214, kBankPlanFrame);
  sv_Hud.compass = Screen(W() - 72, 215, kBankCompass);
  // The money text is created with the panel font as the current one, and the font that was set
  // before is restored below.
  const int before = d2_FontEntry;
  if (d2_SetFont(kFontPanel)) {
    sv_Hud.money = ShowTxtEx(W() - 106, H() - 126, "");
    if (sv_Hud.money >= 0) {
      d2_SetObjectWidth(sv_Hud.money, 107);
      d2_Objects[sv_Hud.money].height = 32;
      d2_Objects[sv_Hud.money].centred = 1;
      d2_SetObjectFont(sv_Hud.money, kFontPanel);
      MakeClickable(sv_Hud.money);
    }
  }
  if (before >= 0) d2_SetFont(before);
  // New objects start out shown, so a HUD whose panels are hidden has to hide them again.
  if (!sv_Hud.panels_visible) sv_ShowPanels(0);
}

void UpdateTips() {
  // Tips are rewritten on each ordinary frame, so switching the panel help on or off takes effect
  // without rebuilding the buttons; off passes -1, which empties them.
  const int on = menu_PanelHelpOn();
  const struct { int h, text; } tips[] = {
      {sv_Hud.inventory, kTextTips + 0}, {sv_Hud.stats, kTextTips + 1}, {sv_Hud.name, kTextTips + 2},
      {sv_Hud.wappen, kTextTips + 3},    {sv_Hud.compass, kTextTips + 4}, {sv_Hud.crest, kTextTips + 5},
      {sv_Hud.compare, kTextTips + 6}};
  for (const auto& t : tips) SetTip(t.h, on ? t.text : -1);
}

// The town whose coins the purse shows: the town played, or the town a
// visited trading post stands for.
int MoneyTown() {
  // Here the location's building wins over the shown interior, the reverse of the order in
  // Visited().
  const GebaeudeInst* g = lc_CurObjektGebaeude ? lc_CurObjektGebaeude : lc_CurGebaeude;
  if (g && g->Prot == 71)
    for (int t = 0; t < LC_TOWNS; t++)
      if (gm_GetKontorOfTown(t) == g) return t;
  return gm_CurrentTown;
}

void UpdateMoney(PlayerRecord* p) {
  if (sv_Hud.money < 0) return;
  int32_t amount = 0;
  int town = gm_CurrentTown;
  // A source above 0 shows a treasury chosen by sv_SetHudMoneySource, counted in the played town's
  // coins; 0 shows the person's own purse in the coins of MoneyTown(). A treasury that cannot be
  // found counts as 0.
  if (sv_Hud.money_source > 0) {
    ObjektInst* treasury = gm_GetTreasury(sv_Hud.money_source);
    amount = treasury ? gm_GetListMoney(gm_ListOf(treasury)) : 0;
  } else {
    town = MoneyTown();
    amount = gm_GetListCurrency(gm_ListOf(p), town);
  }
  amount += sv_GeldVorschau;
  char text[96];
  sv_HudMoneyText(amount, town, text, sizeof text);
  d2_SetTxt(sv_Hud.money, text);
  d2_SetObjectWidth(sv_Hud.money, 107);
}

void UpdateEventBar() {
  if (sv_Hud.bar_toggle < 0 || he_BarForm < 0 || !sv_Hud.panels_visible) return;
  // Up to three entries fit the collapsed bar. From the fourth on the toggle appears, and when the
  // count falls back to three the bar collapses by itself.
  const int count = he_EventBarCount();
  const bool clicked = d2_Clicked >= 0 && d2_ClickedObject == &d2_Objects[sv_Hud.bar_toggle];
  if (count > 3) {
    d2_ShowObject(sv_Hud.bar_toggle, 1);
    if (clicked) sv_Hud.bar_expanded = !sv_Hud.bar_expanded;
  } else {
    d2_ShowObject(sv_Hud.bar_toggle, 0);
    sv_Hud.bar_expanded = 0;
  }
  // Positions are set again just on a change of count or a click; the -1 that sv_CreateHud stores
  // in bar_count forces the first placement.
  if (count != sv_Hud.bar_count || clicked) {
    sv_Hud.bar_count = count;
    const int win = d2_GetFormWindow(he_BarForm, 0);
    // Each entry takes 32 pixels. With five entries the expanded form starts at W - 189 and the
    // toggle at W - 237. With three the formulas would give W - 125 and W - 173, the collapsed
    // positions, so the toggle stays 48 pixels left of the form in both states.
    const int fx = sv_Hud.bar_expanded ? W() - 29 - 32 * count : W() - 125;
    if (win >= 0 && d2_Windows[win].in_use) d2_SetObjectPos(fx, d2_Windows[win].y, d2_Windows[win].object);
    const int tx = sv_Hud.bar_expanded ? W() - 77 - 32 * count : W() - 173;
    d2_SetObjectPos(tx, H() - 33, sv_Hud.bar_toggle);
  }
  if (sv_Hud.bar_expanded && sv_Hud.skin >= 0) {
    // The backdrop is clipped at W - 140 so it does not run over the corner; the previous clip
    // rectangle is restored because later drawing shares it.
    const int l = shp_ClipLeft, t = shp_ClipTop, r = shp_ClipRight, b = shp_ClipBottom;
    gfx_SetScreenRect(0, 0, W() - 140, H());
    DrawFrame(sv_Hud.skin + 3, 0, W() - 55 - 32 * count, H() - 55);
    gfx_SetScreenRect(l, t, r, b);
  }
}

// The tutorial's lead town name stands in for the town's while it runs.
void DrawTownName(const StadtRecord* t) {
  // The record's names are printed with their field size as precision, so a name that fills its
  // field without a terminator is not read past its end.
  char name[64] = "";
  if (FTRunning) io_TextToBuffer(name, (int)kTextTutorialTown);
  else if (t && t->DisplayName[0]) snprintf(name, sizeof name, "%.*s", (int)sizeof t->DisplayName, t->DisplayName);
  else if (t) snprintf(name, sizeof name, "%.*s", (int)sizeof t->Name, t->Name);  // no display name read
  DrawTextIn(W() - 112, 93, 104, 20, kFontTown, name, D2_TEXT_CENTRE);
}

}  // namespace

// ------------------------------------------------------------ pure parts

int sv_HudSkinFor(int panel_mode, int group) {
  // A mode of 2, 3 or 4 fixes the skin whatever the group is; mode 0 lets the profession group
  // decide, and other modes take 1241. Mode 0 with group 7 gives 1253, mode 2 with group 7 gives
  // 1245. The numbers lie four apart, and UpdateEventBar draws its backdrop from skin + 3.
  switch (panel_mode) {
    case 0: break;
    case 2: return 1245;
    case 3: return 1249;
    case 4: return 1253;
    default: return 1241;
  }
  switch (group) {
    case 3: case 4: return 1245;
    case 6: case 11: case 12: return 1249;
    case 5: case 7: case 8: case 9: return 1253;
    default: return 1241;
  }
}

int sv_GetHudSkin() {
  const int mode = menu_PanelMode();
  int group = 0;
  // In mode 0 the first used player slot of kind 6 or 7 supplies the group, which need not be the
  // player whose turn it is. With no such slot the group stays 0 and the result is 1241.
  if (mode == 0)
    for (const PlayerRecord& p : gm_Players)
      if (p.Slot != 0xFFFF && (p.Kind == 6 || p.Kind == 7)) {
        group = gm_GetProfessionGroup(p.Beruf);
        break;
      }
  return sv_HudSkinFor(mode, group);
}

// Sixty minutes are spread over 48 frames: minute 15 gives frame 12 and minute 59 gives 47.2, cut
// to 47. The inner modulo keeps a negative minute in range.
int sv_ClockMinuteFrame(int minute) { return (int)((((minute % 60) + 60) % 60) * 0.8); }

int sv_ClockHourFrame(int hour, int minute) {
  const int v = (20 * hour + minute) * 4 / 60;
  return ((v % kClockFrames) + kClockFrames) % kClockFrames;
}

int sv_CompassFrame(float yaw) {
  const double two_pi = 2.0 * M_PI;
  // fmod keeps the sign of the yaw, so 48 is added to stay positive and the extra half rounds to
  // the nearest frame. A yaw of 0 gives 48.5 and so frame 0; a quarter turn back gives 36.5 and so
  // frame 36. The final modulo folds the range 0 to 96 onto 48 frames.
  const int f = (int)(std::fmod((double)yaw, two_pi) / two_pi * 48.0 + 48.5);
  return f % 48;
}

void sv_HudMoneyText(int32_t credits, int town, char* out, int size) {
  if (!out || size <= 0) return;
  // Exactly zero prints a text of its own instead of a number; other amounts are converted into
  // the town's currency first.
  if (credits == 0) {
    io_TextToBufferN(out, (size_t)size, (TextId)kTextNoMoney);
    return;
  }
  io_TextToBufferN(out, (size_t)size, io_Literal("%I~ %w"), (int)gm_FromTownCurrency(credits, town), town);
}

int sv_MarkerIndex(const uint8_t rgb[3]) {
  // The match is exact, so marker pictures must hold these very colours without any blending. The
  // return value SV_HUD_ROOM_ICONS means no match and lies above each valid room number.
  for (int n = 0; n < SV_HUD_ROOM_ICONS; n++)
    if (kMarkers[n][0] == rgb[0] && kMarkers[n][1] == rgb[1] && kMarkers[n][2] == rgb[2]) return n;
  return SV_HUD_ROOM_ICONS;
}

int sv_PlanRooms(GebaeudeInst* g, ObjektInst** out, int n) {
  if (!g || !out || n <= 0) return 0;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return 0;
  int count = 0;
  // The order of the result is what ties a marker colour to a room, so sv_PlaceRoomIcons and the
  // hover in sv_DrawCrestOrPlan must both use this function. Type 2 buildings take their rooms in
  // the order of their object list, the others in the order of the prototype's slots.
  if (gp->Typ == 2) {
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o && count < n; o = gm_NextObjekt(o))
      if (gm_ObjKind(o->ObjProt) == 2 && o->ObjProt != OBJ_OUTER_ROOM) out[count++] = o;
    return count;
  }
  for (int s = 0; s < 64 && count < n; s++) {
    // The top bit of a slot is not part of the prototype number and is masked off; a slot that is
    // then 0 is empty.
    const int prot = gp->Slots[s] & 0x7FFF;
    if (!prot) continue;
    const int kind = gm_ObjKind(prot);
    if ((kind != 2 && kind != 6) || prot == OBJ_OUTER_ROOM) continue;
    ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, prot);
    // A slot whose room the building does not hold takes no place in the result: if the second of
    // three room slots has no object, the third room becomes number 1.
    if (o) out[count++] = o;
  }
  return count;
}

int sv_PlaceRoomIcons(gfx_Surface* marker, GebaeudeInst* g) {
  // The caller must hold the lock on the marker picture. It must also have cleared the old icons,
  // since handles are written from index 0 up without looking at what stood there.
  if (!marker || !marker->locked) return 0;
  ObjektInst* rooms[SV_HUD_ROOM_ICONS] = {};
  const int nrooms = sv_PlanRooms(g, rooms, SV_HUD_ROOM_ICONS);
  int placed = 0;
  for (int y = 0; y < marker->height && placed < SV_HUD_ROOM_ICONS; y++)
    for (int x = 0; x + 1 < marker->width && placed < SV_HUD_ROOM_ICONS; x++) {
      uint8_t c[3], next[3];
      // A white pixel marks an icon's spot and the pixel to its right names the room by colour:
      // white followed by 05 25 FF places the icon of room 1. White followed by white matches no
      // colour and is skipped, and the loop stops one column early so that a right neighbour
      // exists.
      if (!gfx_GetPixelRGB(x, y, marker, c) || c[0] != 0xFF || c[1] != 0xFF || c[2] != 0xFF) continue;
      if (!gfx_GetPixelRGB(x + 1, y, marker, next)) continue;
      const int n = sv_MarkerIndex(next);
      if (n >= nrooms) continue;
      const int icon = gm_GetGrundrissIcon(rooms[n]);
      if (icon < 0) continue;
      // The plan is drawn at W - 110, 91, so the icon's corner sits 16 pixels left of and 15 above
      // its marker pixel.
      const int h = d2_CreateObject(W() + x - 126, y + 76, icon);
      if (h < 0) continue;
      if (!sv_Hud.panels_visible) d2_ShowObject(h, 0);
      sv_Hud.room_icons[placed++] = h;
    }
  return placed;
}

int sv_ScrollFrame(int offset) {
  // Six units of offset make one frame and twelve frames a cycle: 71 gives 11, 72 starts again at
  // 0. Negative offsets stay at frame 0.
  const int f = (offset / 6) % 12;
  return f < 0 ? 0 : f;
}

// ------------------------------------------------------------ life cycle

int sv_CreateHud(int skin) {
  if (sv_Hud.skin >= 0) sv_FreeHud();
  gfx_SetScreenRect(0, 0, W(), H());
  // The hot area covers the clock; hovering it makes sv_DrawStatusPanel print the time in digits.
  sv_Hud.advance_area = d2_AddHotArea(W() - 80, 17, 48, 48, 1);
  sv_Hud.frame_window = d2_OpenWindow(4, 10, kFrameW, kFrameH, 0);
  if (sv_Hud.frame_window >= 0) d2_AlignWindowScaled(sv_Hud.frame_window, 1);
  // sv_Hud.skin is still -1 while the skin is being cut, so on failure sv_FreeHud has to be called
  // here to take back the hot area and the window opened above.
  if (!CutSkin(skin)) {
    sv_FreeHud();
    return 0;
  }
  for (int& h : sv_Hud.room_icons) h = -1;
  sv_Hud.skin = skin;
  sv_HudExists = 1;
  sv_Hud.bar_count = -1;
  // Values that match no real place, so the first sv_DrawCrestOrPlan loads the plan or frees it
  // afresh.
  sv_Hud.last_universe = -1;
  sv_Hud.last_building = nullptr;
  sv_Hud.last_room = nullptr;
  sv_Hud.panels_visible = 1;
  sv_Hud.bar_toggle = d2_CreateObject(646, 572, kBankBarToggle);
  MakeClickable(sv_Hud.bar_toggle);
  if (sv_Hud.bar_toggle >= 0) d2_ShowObject(sv_Hud.bar_toggle, 0);
  return 1;
}

int sv_CreateHud() { return sv_CreateHud(sv_GetHudSkin()); }

void sv_FreeHudButtons() {
  // The frame window and the skin pieces survive this call, and the event bar toggle is hidden
  // rather than killed; UpdateEventBar shows it again when there are more than three entries.
  sv_ShowInfoPanelForm(0);
  for (int* h : {&sv_Hud.wappen, &sv_Hud.compare, &sv_Hud.name, &sv_Hud.stats, &sv_Hud.inventory,
                 &sv_Hud.plan_frame, &sv_Hud.compass, &sv_Hud.money, &sv_Hud.crest})
    Kill(h);
  sv_Hud.wappen_entry = -1;
  if (sv_Hud.bar_toggle >= 0) d2_ShowObject(sv_Hud.bar_toggle, 0);
}

int sv_FreeHud() {
  DestroyRoomIcons();
  FreePlan();
  for (shp_Shape*& s : sv_Hud.pieces) {
    if (s) shp_FreeShape(s);
    s = nullptr;
  }
  // The toggle dies before sv_FreeHudButtons runs, which then finds -1 and leaves it alone. The
  // buttons in turn are killed while the frame window that carries some of them is still open.
  Kill(&sv_Hud.bar_toggle);
  if (sv_Hud.advance_area > 0) d2_RemoveHotArea(sv_Hud.advance_area);
  sv_Hud.advance_area = 0;
  sv_FreeHudButtons();
  if (sv_Hud.frame_window >= 0) d2_CloseWindow(sv_Hud.frame_window);
  sv_Hud.frame_window = -1;
  sv_CloseInfoPanel();
  sv_Hud.skin = -1;
  sv_HudExists = 0;
  // The next HUD must not trust what the last one remembered: this flag reloads the plan, the one
  // below asks for a new info panel.
  sv_Hud.force_refresh = 1;
  sv_InfoPanelRebuild = 1;
  return 1;
}

void sv_ShowPanels(int show) {
  // Reduced to 0 or 1 because panels_visible keeps it and objects created later copy it as their
  // visibility.
  show = show ? 1 : 0;
  // The player bar stands where the info panel does: it stays hidden
  // while the bar is open, and comes back when the bar closes.
  sv_ShowInfoPanelForm(show && sv_PlayerBar.form == -1);
  he_EventBarSetVisible(show);
  for (int h : {sv_Hud.wappen, sv_Hud.compare, sv_Hud.name, sv_Hud.stats, sv_Hud.inventory, sv_Hud.plan_frame,
                sv_Hud.compass, sv_Hud.money, sv_Hud.crest})
    if (h >= 0) d2_ShowObject(h, show);
  // Showing the panels does not bring the toggle back here, because that depends on the number of
  // entries and is left to UpdateEventBar.
  if (!show && sv_Hud.bar_toggle >= 0) d2_ShowObject(sv_Hud.bar_toggle, 0);
  if (sv_Hud.frame_window >= 0 && d2_Windows[sv_Hud.frame_window].in_use)
    d2_ShowObject(d2_Windows[sv_Hud.frame_window].object, show);
  for (int h : sv_Hud.room_icons)
    if (h >= 0) d2_ShowObject(h, show);
  sv_Hud.panels_visible = show;
}

int sv_ShowPanels() {
  sv_ShowPanels(1);
  return 1;
}

namespace {

void DrawPanelWithButtons() { sv_DrawStatusPanel(1, 0); }

// game_ddraw restores only what a frame drew, so the panels become part of
// the saved background; one black frame hides the view while the frame
// step rebuilds it (the pointer, the 3D view and its input, the drawing).
int RestorePanelsOnBackground() {
  main_RebuildBackground(DrawPanelWithButtons);
  // The fade must outlast the MASTER step so that the half-built view stays covered, and it is
  // killed before the finished background is copied to the screen.
  d2_FadeInfo* fade = d2_OpenFade(0, 0, W(), H(), "BLACK", 0, 1);
  MASTER(nullptr, 0x1C6);
  if (fade) d2_KillFade(fade);
  if (sv_Hud.frame_window >= 0 && d2_Windows[sv_Hud.frame_window].in_use) d2_AlignWindow(sv_Hud.frame_window, 1);
  main_ScreenFromBackground();
  return 1;
}

}  // namespace

int sv_RestorePanels() {
  if (main_DDrawProgram) return RestorePanelsOnBackground();
  d2_ClearScreen();
  if (sv_Hud.skin >= 0) sv_DrawStatusPanel(1, 0);
  if (sv_Hud.frame_window >= 0) {
    d2_Window& w = d2_Windows[sv_Hud.frame_window];
    // The window goes back to the origin sv_CreateHud opened it at before it is aligned again, so
    // the scaling starts from the same place as the first time.
    d2_SetObjectPos(4, 10, w.object);
    d2_AlignWindowScaled(sv_Hud.frame_window, 1);
  }
  return 1;
}

void sv_SetHudMoneySource(const GebaeudeInst* g) {
  if (!g) return;
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  if (!gp) return;
  // Category 3 picks treasury 1, and category 5 picks the building's town kind when that is 2 to
  // 5. In the other cases the source keeps its former value, so this call does not return the
  // display to the purse.
  const int cat = gm_GetGebaeudeCategory(gp->Typ);
  int kind = 0;
  if (cat == 3) sv_Hud.money_source = 1;
  else if (cat == 5 && gm_GetTownGebaeudeKind(g, &kind) && kind >= 2 && kind <= 5) sv_Hud.money_source = kind;
}

// ------------------------------------------------------------ drawing

void sv_DrawStatusPanel(int mode, uint32_t flags) {
  PlayerRecord* p = CurrentPerson();
  // Nothing is drawn for a person of another kind than 6 or before a skin is set; the buttons are
  // not touched then either.
  if (!p || p->Kind != 6 || sv_Hud.skin < 0) return;
  gfx_SetScreenRect(0, 0, W(), H());
  for (int i = 0; i < 3; i++) {
    // A piece may be missing: game_ddraw fills just the first one, with the whole screen's skin.
    if (!sv_Hud.pieces[i] || !d2_ScreenSurface) continue;
    int x, y;
    PieceOrigin(i, &x, &y);
    shp_ShowShape(x, y, d2_ScreenSurface, sv_Hud.pieces[i]);
  }
  // Bit 0 of the mode rebuilds the buttons, as sv_RestorePanels needs; the per-frame call passes 2
  // and refreshes the tips instead.
  if (mode & 1) CreateButtons(p);
  else UpdateTips();
  sv_DrawCrestOrPlan(flags);

  GameDate d;
  gm_GetDate(&gm_Now, &d);
  char season[64], text[128];
  // The mask keeps the number within the four season texts 76 to 79.
  io_TextToBuffer(season, kTextSeason + (gm_GetDateSeason(&d) & 3));
  snprintf(text, sizeof text, "%s A.D.%i", season, (int)d.year);
  // A date too long for its field moves left rather than run into the
  // action points.
  int date_x = FrameX() + (io_GetLanguage() == IO_FRENCH ? 385 : 405);
  // In languages other than French the field runs from 405 to 562, 157 pixels. A date 180 wide is
  // moved to start at 382 so that it still ends at 562.
  const int date_w = d2_GetTextWidth(text, kFontPanel), date_end = FrameX() + 562;
  if (date_x + date_w > date_end) date_x = date_end - date_w;
  DrawTextIn(date_x, 23, date_w + 8, 24, kFontPanel, text, 0);

  DrawFrame(kBankClockMinutes, sv_ClockMinuteFrame(gm_Now.minute), W() - 80, 17);
  DrawFrame(kBankClockHours, sv_ClockHourFrame(gm_Now.hour, gm_Now.minute), W() - 80, 17);
  if (sv_Hud.advance_area > 0 && d2_HotAreaHovered == sv_Hud.advance_area) {
    snprintf(text, sizeof text, "%02i:%02i", (int)gm_Now.hour, (int)gm_Now.minute);
    DrawTextIn(W() - 80, 2, 46, 20, kFontClock, text, D2_TEXT_CENTRE);
  }

  if (InTown()) {
    d2_ShowObject(sv_Hud.compass, sv_Hud.panels_visible);
    d2_ShowObject(sv_Hud.plan_frame, 0);
    if (sv_Hud.compass >= 0 && d3_Camera) {
      const int slot = d2_Objects[sv_Hud.compass].number;
      // The animation table is indexed with the object's number, so the object must be an
      // animation and the number inside the table before the frame is overwritten.
      if (d2_Objects[sv_Hud.compass].kind == D2_KIND_ANIMATION && slot >= 0 && slot < SHP_MAX_ANIMS) {
        shp_Anims[slot].frame = -1;   // the camera turns it, not the clock
        shp_Anims[slot].shown = (int16_t)sv_CompassFrame(d3_Camera->Rotation[1]);
      }
    }
  } else {
    d2_ShowObject(sv_Hud.plan_frame, sv_Hud.panels_visible);
    d2_ShowObject(sv_Hud.compass, 0);
  }

  if (sv_Hud.name >= 0) {
    char name[IO_NAME_SIZE];
    if (!io_PlayerName(p->Slot, 1, 2, name)) name[0] = 0;
    d2_SetTxt(sv_Hud.name, name);
  }
  snprintf(text, sizeof text, "%i", (int)p->APLeft);
  DrawTextIn(FrameX() + 570, 23, 60, 24, kFontPanel, text, 0);
  // The button follows the width of the action points just printed, three pixels behind the
  // number, so it shifts when the number gains a digit.
  if (sv_Hud.compare >= 0) d2_SetObjectPos(FrameX() + 573 + d2_GetTextWidth(text, kFontPanel), 24, sv_Hud.compare);

  const StadtRecord* town = Town();
  if (InTown()) {
    // The crest object is made on the first town frame after the buttons exist, for which the
    // money text stands as the sign. Entering a building kills it below, so the next town view
    // looks up its crest again.
    if (sv_Hud.crest < 0 && sv_Hud.money >= 0) {
      const int e = CrestEntry(town);
      sv_Hud.crest = Screen(W() - 110, 91, e >= 0 ? e : kBankCrest);
      SetTip(sv_Hud.crest, menu_PanelHelpOn() ? kTextTips + 5 : -1);
      if (!sv_Hud.panels_visible && sv_Hud.crest >= 0) d2_ShowObject(sv_Hud.crest, 0);
    }
    DrawTownName(town);
  } else {
    Kill(&sv_Hud.crest);
  }

  UpdateMoney(p);
  // The arms can change while the HUD stands, so the button is rebuilt as soon as its bank entry
  // differs from the person's.
  if (sv_Hud.wappen >= 0 && sv_Hud.wappen_entry != p->Wappen) {
    Kill(&sv_Hud.wappen);
    sv_Hud.wappen_entry = p->Wappen;
    sv_Hud.wappen = OnFrame(16, 8, p->Wappen);
  }
  UpdateEventBar();
}

// The ordinary frame: the buttons are kept, and the input flags come from the frame hook, or are 0
// when none is set, which turns off the plan's hover.
void sv_DrawStatusPanel() { sv_DrawStatusPanel(2, ui_Frame.flags ? ui_Frame.flags() : 0); }

void sv_DrawCrestOrPlan(uint32_t flags) {
  const int universe = d3_CurrentUniverse();
  GebaeudeInst* g = Visited();
  // The plan files are read when the universe, the building or the room changes, not on each
  // frame. The remembered values are stored before loading, so a building without a plan is not
  // tried again every frame.
  if (sv_Hud.force_refresh || universe != sv_Hud.last_universe || g != sv_Hud.last_building ||
      lc_CurRaum != sv_Hud.last_room) {
    sv_Hud.last_universe = universe;
    sv_Hud.last_building = g;
    sv_Hud.last_room = lc_CurRaum;
    DestroyRoomIcons();
    if (g) sv_LoadGroundPlan();
    else FreePlan();
  }
  sv_Hud.force_refresh = 0;
  if (InTown()) {
    const int e = CrestEntry(Town());
    // The running frame count animates the crest, since DrawFrame wraps it to the bank's length. A
    // town without a crest entry of its own borrows Berlin's.
    DrawFrame(e >= 0 ? e : d2_FindBank("_STADTWAPPEN_BERLIN"), d2_FrameCount + 1, W() - 110, 91);
    return;
  }
  if (sv_Hud.plan && sv_Hud.plan->texture)
    shp_DrawTextureStretched(W() - 110, 91, SV_HUD_PLAN_W, SV_HUD_PLAN_H, sv_Hud.plan->texture, 1.0f);
  if (!(flags & 0x2000) || !sv_Hud.plan_marker) return;
  const int lx = d2_PointerX - W() + 114, ly = d2_PointerY - 89;
  uint8_t c[3];
  // The marker picture is locked just for reading this one pixel and released before any of the
  // returns that follow.
  if (!gfx_LockSurface(sv_Hud.plan_marker)) return;
  const int got = gfx_GetPixelRGB(lx, ly, sv_Hud.plan_marker, c);
  gfx_UnlockSurface(sv_Hud.plan_marker);
  if (!got) return;
  const int n = sv_MarkerIndex(c);
  if (n >= SV_HUD_ROOM_ICONS) return;
  ObjektInst* rooms[SV_HUD_ROOM_ICONS] = {};
  // A colour may be valid and still stand for no room of this building, so the number is checked
  // against the rooms actually found.
  if (n >= sv_PlanRooms(g, rooms, SV_HUD_ROOM_ICONS)) return;
  ObjektInst* room = rooms[n];
  // A press on the room already shown does not count as a request to change. A press that fails
  // one of the checks below falls through and shows the room's name like a plain hover.
  const bool press = di_Frame.buttons[DI_LPRESSED] && room != lc_CurRaum;
  PlayerRecord* p = CurrentPerson();
  if (press && p && FTCheckAction(25, g, 0, room->ObjProt) && !gm_IsInKerker(p) &&
      (gm_GetGebaeudeAccessFlags(p->Slot, g, room, p) & 0x4000)) {
    if (lc_CurGebaeude) lc_PlayRaumWechselSound(-1, room->ObjProt);
    else sv_EnterGebaeude(g, room->ObjID, "");
    return;
  }
  char name[128];
  // Room names lie two text numbers apart, starting at 2151: prototype 10 reads text 2171.
  io_TextToBuffer(name, 2151 + 2 * room->ObjProt);
  d2_SetInfoText(name);
}

// ------------------------------------------------------------ ground plan

namespace {

// A building prototype's name may become part of a file name only when it
// is a plain word: no folders, no dots, bounded by its record.
bool PlainName(const char* name, size_t cap) {
  size_t n = 0;
  for (; n < cap && name[n]; n++) {
    const unsigned char c = (unsigned char)name[n];
    if (!isalnum(c) && c != '_' && c != '-') return false;
  }
  // Reaching cap means the record holds no terminator, and such a name is refused just like an
  // empty one.
  return n > 0 && n < cap;
}

gfx_Surface* LoadPlanFile(const char* path) {
  char real[512];
  // The path is built with backslashes and goes through os_ResolvePath first; a file that does not
  // resolve gives null, which the callers take as "no picture".
  if (!os_ResolvePath(path, real, sizeof real)) return nullptr;
  return gfx_LoadBmpSurface(real);
}

// The plan's file: the prototype's own, else the one of its kind of
// building; "" when there is none to try.
bool PlanPath(const GebaeudeProt* gp, bool own, char* out, size_t size) {
  char name[40] = "";
  if (own) {
    if (!PlainName(gp->Name, sizeof gp->Name)) return false;
    snprintf(name, sizeof name, "%.*s", (int)sizeof gp->Name, gp->Name);
  } else {
    // The fallback name depends on category and type: category 1 with type 22 gives "wirtshaus",
    // category 5 gives "zunfthaus" for each type. Category 3 knows just types 15 and 1; its other
    // types have no fallback and end in false.
    const int cat = gm_GetGebaeudeCategory(gp->Typ), type = gp->Typ;
    const char* kind = nullptr;
    if (cat == 1) kind = type == 22 ? "wirtshaus" : type == 14 ? "parfuemerie" : type == 8 ? "tinkturei" : "handwerksbetrieb";
    else if (cat == 3) kind = type == 15 ? "rathaus" : type == 1 ? "Arbeiterunterkunft" : nullptr;
    else if (cat == 5) kind = "zunfthaus";
    else kind = type == 5 ? "geldleihe" : type == 9 ? "lagerhaus" : type == 7 ? "kirche" : type == 19 ? "stadtwache" : "handwerksbetrieb";
    if (!kind) return false;
    snprintf(name, sizeof name, "%s", kind);
  }
  // The one capitalised fallback name also has a capitalised prefix, giving
  // "Riss_Arbeiterunterkunft.bmp" beside "riss_kirche.bmp".
  const char* riss = (!own && name[0] == 'A') ? "Riss" : "riss";
  // snprintf returns the length it wanted to write, so a path that was cut short counts as no path
  // and is not opened.
  return snprintf(out, size, "%sbmp\\groundplans\\%s_%s.bmp", sv_HudDataPath, riss, name) < (int)size;
}

}  // namespace

int sv_LoadGroundPlan() {
  GebaeudeInst* g = Visited();
  // The old plan and icons go before anything can fail, so a building without a plan shows none
  // instead of the previous building's.
  FreePlan();
  DestroyRoomIcons();
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  char path[400];
  gfx_Surface* probe = nullptr;
  // The prototype's own plan is tried first, then the one for its kind. The loop ends as soon as a
  // picture loads, so path still names that file when the marker's name is derived from it.
  for (int own = 1; own >= 0 && !probe; own--)
    if (PlanPath(gp, own, path, sizeof path)) probe = LoadPlanFile(path);
  if (!probe) return 0;
  sv_Hud.plan = probe;
  char marker[sizeof path + 8];
  const char* dot = strrchr(path, '.');
  // The marker picture lies beside the plan with "_C" before the extension: "riss_kirche.bmp" has
  // "riss_kirche_C.bmp". The eight extra bytes of the buffer leave room for the suffix.
  snprintf(marker, sizeof marker, "%.*s_C.bmp", (int)(dot ? dot - path : (long)strlen(path)), path);
  sv_Hud.plan_marker = LoadPlanFile(marker);
  // Without a marker picture the plan is still shown and the call still returns 1, but there are
  // no room icons and the hover in sv_DrawCrestOrPlan has nothing to read.
  if (sv_Hud.plan_marker && gfx_LockSurface(sv_Hud.plan_marker)) {
    sv_PlaceRoomIcons(sv_Hud.plan_marker, g);
    gfx_UnlockSurface(sv_Hud.plan_marker);
  }
  return 1;
}
