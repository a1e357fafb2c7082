// The town statistics panel and its chart, and the players' comparison.
#include "ob_stats.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_estate.h"
#include "gm_records.h"
#include "io.h"
#include "lc.h"
#include "ob.h"
#include "ob_card.h"
#include "sim.h"
#include "tt.h"
#include "ui_frame.h"

// Runs two modal panels: the town's figures with a switchable line chart, and the players' scores
// side by side. ob_StatistikStadt takes one TownStats snapshot, prints it and lets
// ob_DrawStatChart redraw after clicks; the points come from ob_ChartLine, which joins sim_History
// with that snapshot. The selection mask stays in ob_ChartLines after the panel closes.
// ob_PlayerCompare builds its rows once and lends the tooltip code a lookup while it is open. Both
// need ui_Frame.master and ui_Frame.leave connected beforehand, and both pair the opening
// FTOnEvent with a closing one, even when the form fails to load.
uint16_t ob_ChartLines;

namespace {

enum : uint32_t { kPanelFlags = 0x677C7 };
constexpr int kStatsAction = 16, kCompareAction = 4, kStatsEvent = 12, kCompareEvent = 10,
  kTitle = 6898, kPopulation = 6904, kMood = 6905, kMoodWord = 6906, kMoodTop = 6910, kCrime = 6911,
  kCrimeWord = 6912, kCrimeTop = 6916, kJobless = 6917, kHomeless = 6918, kLabel = 6921, kCompareTitle = 6937,
  kSwitch = 1210, kArmsFirst = 1342;
const uint8_t kColour[OB_CHART_LINES][3] = {{51, 51, 51}, {16, 238, 16}, {238, 16, 16}, {238, 238, 16}, {238, 16, 238}};
// Swatch colours beside the switches, in the order of kColour; they differ from it only in the
// blue part of the fourth line.
const uint8_t kSample[OB_CHART_LINES][3] = {{51, 51, 51}, {16, 238, 16}, {238, 16, 16}, {238, 238, 0}, {238, 16, 238}};

// The two loop functions store different numbers to a volatile, so they stay distinct functions
// with distinct addresses even where identical bodies get merged.
volatile int g_sink;
void StatsLoop() { g_sink = 1; }
void CompareLoop() { g_sink = 2; }

// The first history entry the town has (a young town's earlier ones are
// empty).
int FirstRound() {
  for (int k = 0; k < SIM_HISTORY; k++)
    if (sim_History[k].population > 0) return k;
  // With no filled entry the loop in ob_ChartLine does not run at all, and the current value is
  // the only point it writes.
  return SIM_HISTORY;
}

// The case numbers here and in CurrentValue, the rows of kColour and kSample, the texts from
// kLabel on and the bits of ob_ChartLines share one order; a change to one must be made in the
// others.
float HistoryValue(int line, const SimHistoryEntry& e) {
  switch (line) {
    case 1: return (float)e.population;
    case 2: return e.satisfaction;
    case 3: return e.crime;
    case 4: return e.unemployment;
    default: return e.homelessness;
  }
}
float CurrentValue(int line, const TownStats& s) {
  switch (line) {
    case 1: return s.actual;
    case 2: return s.satisfaction;
    case 3: return s.crime;
    case 4: return s.unemployment;
    default: return s.homelessness;
  }
}

// ob_ChartLine divides by this and ob_DrawStatChart prints it on the right axis, so the labels fit
// the drawn line.
int Scale(const TownStats& s) {
  float top = s.actual;
  for (const SimHistoryEntry& e : sim_History)
    if ((float)e.population > top) top = (float)e.population;
  return ob_ChartScale((int)top);
}

void Line(int x0, int y0, int x1, int y1, const uint8_t* c) { d2_Line(x0, y0, x1, y1, c[0], c[1], c[2]); }

void Label(int window, int x, int y, int width, const char* text, bool right) {
  const int o = ShowTxt(x, y, text, window);
  if (o < 0) return;
  d2_SetObjectWidth(o, width);
  d2_Objects[o].right_aligned = right ? 1 : 0;
}

int Year(int round) {
  GameTime t{};
  t.round = round;
  GameDate d{};
  gm_GetDate(&t, &d);
  return d.year;
}
bool FirstOfYear(int round) {
  GameTime t{};
  t.round = round;
  GameDate d{};
  gm_GetDate(&t, &d);
  return d.month == 1;
}

}  // namespace

int ob_ChartScale(int largest) {
  static const int kScales[] = {500, 1000, 2000, 4000, 8000, 10000, 15000, 20000, 50000};
  // The comparison is strict: 500 gives 1000, which keeps the line below the top edge. A largest
  // value of 0 gives 500, so the division in ob_ChartLine has no zero divisor.
  for (int s : kScales)
    if (s > largest) return s;
  return largest;
}

// xs and ys need room for SIM_HISTORY + 1 points. Bad arguments give 0 points and leave both
// arrays untouched.
int ob_ChartLine(int line, const TownStats* stats, int w, int h, int* xs, int* ys) {
  if (line < 1 || line > OB_CHART_LINES || !stats || !xs || !ys) return 0;
  const int a = (w - 1 - 105) / 16;
  const float span = (float)(h - 30), base = (float)(h - 22);
  const float scale = line == 1 ? (float)Scale(*stats) : 1.0f;
  auto y_of = [&](float v) {
    if (line >= 3 && v < 0) v = 0;
    return (int)(base - v * span / scale);
  };
  int n = 0;
  for (int k = FirstRound(); k < SIM_HISTORY; k++, n++) {
    // The column follows k and not n, so a young town's line starts further right. With w 426 the
    // step is 20: entry 10 lies at x 245 and the current value at 365.
    xs[n] = 45 + k * a;
    ys[n] = y_of(HistoryValue(line, sim_History[k]));
  }
  xs[n] = 45 + 16 * a;
  ys[n] = y_of(CurrentValue(line, *stats));
  return n + 1;
}

void ob_DrawStatChart(int selection, const TownStats* stats, int window) {
  if (window < 0 || window >= D2_MAX_WINDOWS || !d2_Windows[window].in_use || !stats) return;
  // The drawing goes through the current window, so the caller's one is put back at the end.
  const int keep = d2_CurrentWindow;
  d2_CurrentWindow = window;
  d2_ClearWindow(window, 1);
  d2_ClearPaintbox();
  const int w = d2_Windows[window].width, h = d2_Windows[window].height;
  const uint8_t axis[3] = {16, 16, 16};
  // Too narrow a window takes only the axes.
  const bool room = w - 1 - 105 >= 16;
  for (int line = 1; line <= OB_CHART_LINES && room; line++) {
    if (!(selection & (1 << (line - 1)))) continue;
    int xs[OB_CHART_POINTS], ys[OB_CHART_POINTS];
    const int n = ob_ChartLine(line, stats, w, h, xs, ys);
    for (int i = 1; i < n; i++) Line(xs[i - 1], ys[i - 1], xs[i], ys[i], kColour[line - 1]);
  }
  Line(45, 8, 45, h - 19, axis);
  Line(45, h - 19, w - 59, h - 19, axis);
  char text[32];
  for (int i = 0; i < 4; i++) {
    // The marks run from 100% at y 8 down to 25%; the zero line gets no label.
    const int y = 8 + i * (h - 30) / 4;
    Line(40, y, 45, y, axis);
    snprintf(text, sizeof text, "%i%%", 100 - 25 * i);
    Label(window, 3, y - 6, 35, text, true);
  }
  // The right axis belongs to the population line alone, with the full scale at the top and half
  // of it midway.
  if (selection & 1) {
    const int s = Scale(*stats);
    Line(w - 60, 8, w - 60, h - 19, axis);
    for (int k = 0; k < 2; k++) {
      const int y = 8 + k * (h - 30) / 2;
      Line(w - 60, y, w - 55, y, axis);
      snprintf(text, sizeof text, "%i", k ? s / 2 : s);
      Label(window, w - 53, y - 6, 8 * (int)strlen(text) + 2, text, false);
    }
  }
  if (room) {
    const int a = (w - 105) / 16, now = gm_Now.round;
    for (int k = 1; k <= 15; k++) {
      // Column 16 is the current round, so k rounds back lies k columns to its left. A round that
      // opens a year gets a mark of 6 pixels and the year's number, the others 3 pixels.
      const int x = 45 + (16 - k) * a, r = now - k;
      const bool year = FirstOfYear(r);
      Line(x, h - 19, x, year ? h - 13 : h - 16, axis);
      if (year) {
        snprintf(text, sizeof text, "%i", Year(r));
        Label(window, x - 14, h - 13, 40, text, false);
      }
    }
    // The two end columns get a year label but no mark of their own.
    for (int k : {0, 16}) {
      const int r = now - k;
      if (!FirstOfYear(r)) continue;
      snprintf(text, sizeof text, "%i", Year(r));
      Label(window, 45 + (16 - k) * a - 14, h - 13, 40, text, false);
    }
  }
  d2_CurrentWindow = keep;
}

void ob_StatistikStadt() {
  if (!FTIsActionAllowed(kStatsAction)) return;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_StatistikStadt(): the frame step is not connected");
    return;
  }
  FTOnEvent(kStatsEvent, nullptr, 0, 0);
  const int f = d2_LoadForm(0, 0, "panel\\statistik_stadt");
  if (f <= 0) {
    err_Message("ob_StatistikStadt(): the form panel\\statistik_stadt could not be loaded");
    FTOnEvent(kStatsEvent, nullptr, 1, 0);
    return;
  }
  d2_SetMouseCursor(0, 0);
  d2_CenterForm(f);
  // An empty mask, as on the first opening or after the player switched every line off, falls back
  // to the population line.
  if (!ob_ChartLines) ob_ChartLines = 1;
  TownStats s{};
  sim_GetStats(&s);
  if (d2_GetFormWindow(f, 1) >= 0 && d2_SetForm(f, 1)) {
    const char* town = lc_GetTownName(gm_CurrentTown);
    io_Text(kTitle, town ? town : "", (const void*)&gm_Now);
  }
  if (d2_GetFormWindow(f, 2) >= 0 && d2_SetForm(f, 2)) {
    io_Text(kPopulation, (int)s.actual);
    // Spreads -1..1 over five words: 0.0 gives 2, the middle one. Exactly 1.0 gives 5, one past
    // the last index, and takes kMoodTop, the same text as index 4. Crime below works likewise
    // from 0..1.
    const int mood = (int)((s.satisfaction + 1.0f) * 2.5f);
    io_Text(kMood, mood >= 0 && mood < 5 ? kMoodWord + mood : kMoodTop);
    const int crime = (int)(s.crime * 5.0f);
    io_Text(kCrime, crime >= 0 && crime < 5 ? kCrimeWord + crime : kCrimeTop);
    io_Text(kJobless, (int)(s.unemployment > 0 ? s.unemployment * 100.0f : 0));
    io_Text(kHomeless, (int)(s.homelessness > 0 ? s.homelessness * 100.0f : 0));
  }
  const int chart = d2_GetFormWindow(f, 3), sw = d2_GetFormWindow(f, 4);
  ob_DrawStatChart(ob_ChartLines, &s, chart);
  int switches[OB_CHART_LINES] = {-1, -1, -1, -1, -1};
  if (sw >= 0) {
    const int ww = d2_Windows[sw].width;
    for (int i = 0; i < OB_CHART_LINES; i++) {
      const int o = d2_AddObject(5, 5 + 30 * i, kSwitch, sw);
      switches[i] = o;
      if (o >= 0) {
        d2_Objects[o].button = 1;
        d2_Objects[o].member = 1;
        d2_Objects[o].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
        // The object's value is the switch state; the loop below rebuilds the mask from these
        // values.
        d2_Objects[o].value = (ob_ChartLines >> i) & 1;
      }
      char label[128];
      io_TextToBuffer(label, "%s", kLabel + i);
      ShowTxt(25 + 60, 4 + 30 * i, label, sw);
      uint16_t px[10 * 10];
      const uint8_t* c = kSample[i];
      // Packs the colour as 5-6-5 bits: {51, 51, 51} becomes 6, 12, 6, that is 0x3186.
      const uint16_t v = (uint16_t)(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
      for (uint16_t& p : px) p = v;
      d2_AddSurfaceObject(ww - 11, 9 + 30 * i, 10, 10, px, sw);
    }
  }
  while (ui_Frame.master(StatsLoop, kPanelFlags)) {
    if (di_Buttons[DI_RCLICK]) {
      // Leaving does not break out here; the loop ends when ui_Frame.master returns zero.
      ui_Frame.leave();
      continue;
    }
    bool toggled = false;
    for (int i = 0; i < OB_CHART_LINES; i++)
      if (switches[i] >= 0 && d2_Clicked != -1 && d2_HoverObject == switches[i]) {
        d2_Objects[switches[i]].value = !d2_Objects[switches[i]].value;
        toggled = true;
      }
    if (d2_Clicked != -1 || toggled) {
      uint16_t sel = 0;
      for (int i = 0; i < OB_CHART_LINES; i++)
        if (switches[i] >= 0 && d2_Objects[switches[i]].value) sel |= (uint16_t)(1 << i);
      ob_ChartLines = sel;
      ob_DrawStatChart(ob_ChartLines, &s, chart);
    }
  }
  d2_CloseForm(f);
  FTOnEvent(kStatsEvent, nullptr, 1, 0);
}

// The coats of arms of the open comparison, for the person tooltip of the
// one under the pointer: each object holds its person's slot.
static int s_arms[8];
static int s_arms_count = 0;
static const void* arms_person(int object) {
  for (int i = 0; i < s_arms_count; i++)
    if (s_arms[i] == object) return gm_GetPlayerBySlot(d2_Objects[object].value);
  return nullptr;
}

void ob_PlayerCompare(int) {
  ScoreRecord scores[8];
  int n = 0;
  gm_CalcPlayerScores(&n, scores);
  if (n <= 0 || !FTIsActionAllowed(kCompareAction)) return;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_PlayerCompare(): the frame step is not connected");
    return;
  }
  FTOnEvent(kCompareEvent, nullptr, 0, 0);
  const char* name = n > 6 ? "panel\\pcompare8" : "panel\\pcompare4plus6";
  const int f = d2_LoadForm(0, 0, name);
  if (f <= 0) {
    err_Messagef("ob_PlayerCompare(): the form %s could not be loaded", name);
    FTOnEvent(kCompareEvent, nullptr, 1, 0);
    return;
  }
  d2_CenterForm(f);
  if (d2_GetFormWindow(f, 1) >= 0 && d2_SetForm(f, 1)) io_Text(kCompareTitle);
  const int w = d2_GetFormWindow(f, 2);
  int arms_list[8] = {};
  int arms_count = 0;
  if (w >= 0) {
    d2_SetForm(f, 2);
    for (int i = 0; i < n && i < 8; i++) {
      const PlayerRecord* p = gm_GetPlayerBySlot(scores[i].slot);
      // A skipped player leaves his row empty, since the height follows i.
      if (!p) continue;
      // Up to four players stand 80 pixels apart (20, 100, 180, 260); more are packed at 58, the
      // eighth at 408.
      const int top = n <= 4 ? 80 * i + 20 : 58 * i + 2;
      const int arms = p->Wappen > 0 ? d2_AddObject(56, top, p->Wappen, w) : -1;
      if (arms >= 0) {
        d2_Objects[arms].button = d2_Objects[arms].hoverable = 1;
        d2_Objects[arms].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
        d2_Objects[arms].value = p->Slot;
        arms_list[arms_count++] = arms;
      }
      char line[IO_NAME_SIZE];
      io_TextToBuffer(line, "%1N3", (int)p->Slot);
      ob_TextCentered(line, 72, top + 34, 160, 'E');
      const int s = d2_OpenSlider(110, top + 7, 300, 0, 100, OB_SHAPE_SLIDER, 'd', w);
      if (s >= 0) {
        // The slider serves as a bar: a sum of 0.735 shows as 73, values outside 0..100 are
        // clamped, and disabling it keeps the player from moving it.
        const int v = (int)(scores[i].sum * 100.0f);
        d2_SetValue(s, 0, 100, v < 0 ? 0 : v > 100 ? 100 : v);
        d2_EnableObject(s, 0);
      }
      snprintf(line, sizeof line, "%i", (int)scores[i].points);
      ob_TextRight(line, 500, top, 200, 'D');
    }
  }
  // The tooltip hook is borrowed for the time of the loop; it must be restored before the form
  // closes, since arms_person reads objects of this form.
  const void* (*outer_record)(int) = tt_ObjectRecord;
  tt_ObjectRecord = arms_person;
  memcpy(s_arms, arms_list, sizeof arms_list);
  s_arms_count = arms_count;
  while (ui_Frame.master(CompareLoop, kPanelFlags))
    if (di_Buttons[DI_RCLICK]) ui_Frame.leave();
  tt_ObjectRecord = outer_record;
  s_arms_count = 0;
  d2_CloseForm(f);
  FTOnEvent(kCompareEvent, nullptr, 1, 0);
}
