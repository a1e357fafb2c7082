// The player statistics panel: money, buildings and masters, with a
// building's detail page and the masters' pay.
#include "ob_playerstats.h"

#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "lc_later.h"
#include "ob.h"
#include "ob_card.h"
#include "sv_panel.h"
#include "ui_frame.h"

// Runs the statistics panel of the current player as one outer form with three tab forms that stay
// loaded together while only the chosen one shows. ob_PlayerStats opens them, then loops on
// ui_Frame.master, handling the tabs, clicks on building rows and changed pay fields until a right
// click. The list builders must run before that loop, because it reads the object numbers they
// leave in g_list and ob_MasterRows. Those numbers belong to loaded forms, so the master row count
// goes back to 0 once the forms are closed. Pay is entered in coins but compared and sent in
// credits.
int ob_StatsTab;
ob_MasterRow ob_MasterRows[OB_MASTER_ROWS];
int ob_MasterRowCount;

namespace {

enum : uint32_t { kPanelFlags = 0x657C7 };
constexpr int kAction = 2048, kEvent = 19, kMoneyTexts = 6946, kCreditText = 6949, kManyCredits = 5347, kBuildingsText = 175,
  kMasterTexts = 5452, kTypeText = 1078, kProfessionText = 294, kRowStep = 62, kBoxStep = 106,
  kTabCaption = 6938;

volatile int g_sink;
// The two callbacks store different values in a volatile, so their bodies stay distinct and a
// linker that folds identical functions cannot give both the same address.
void StatsLoop() { g_sink = 1; }
void DetailLoop() { g_sink = 2; }

// Object numbers of the drawn building rows; the value of such an object is the building's id,
// which the click handling in ob_PlayerStats looks up. Only the first g_listed entries count.
int g_list[OB_BUILDING_ROWS];
int g_listed;
int g_master_up = -1, g_master_down = -1;

PlayerRecord* Me() { return he_CurrentPlayer(); }

// Turns a failed load into -1, so callers test for a negative number. The second name only serves
// the error message.
int Open(const char* name, const char* fn) {
  const int f = d2_LoadForm(0, 0, name);
  if (f <= 0) {
    err_Messagef("%s(): the form %s could not be loaded", fn, name);
    return -1;
  }
  d2_CenterForm(f);
  return f;
}
// Makes window n of the form the target for the text that follows. It is false when the form has
// no such window, so the text is skipped instead of landing in the window chosen before.
bool To(int f, int n) { return d2_GetFormWindow(f, n) >= 0 && d2_SetForm(f, n); }
// The test of o comes first because a row that could not be created is -1, and that must not match
// a hover value that stands for no object.
bool Clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

int32_t Coins(int32_t credits) { return gm_FromTownCurrency(credits, gm_CurrentTown); }

// Goes from the object to its entry in d2_Inputs by way of the object's number. A result of 0 can
// mean a typed zero or an object that is no input field, so the caller has to check the field
// itself.
int InputValue(int field) {
  if (field < 0 || !d2_Objects[field].in_use || d2_Objects[field].kind != D2_KIND_INPUT) return 0;
  const int n = d2_Objects[field].number;
  return n > 0 && n < D2_MAX_INPUTS ? d2_Inputs[n].value : 0;
}

}  // namespace

int ob_GeldInfo() {
  const int f = Open("Panel\\geld_info_2", "ob_GeldInfo");
  if (f < 0) return -1;
  sv_SetFormMargins(d2_GetFormWindow(f, 0));
  if (To(f, 2)) io_Text(kMoneyTexts);
  if (To(f, 4)) io_Text(kMoneyTexts + 1);
  if (To(f, 5)) io_Text(kMoneyTexts + 2);
  const int w3 = d2_GetFormWindow(f, 3);
  const PlayerRecord* me = Me();
  if (w3 >= 0 && me) {
    int32_t ids[GM_KREDIT_MAX];
    const int n = gm_FindPlayerActions(me->Slot, nullptr, ids);
    int y = 0;
    // With more than eight credits a notice takes the top of the window and the boxes start 24
    // pixels lower.
    if (n > 8 && To(f, 3)) {
      io_Text(kManyCredits);
      y = 24;
    }
    const int box = d2_FindBank("_PERGA_KREDIT");
    for (int i = 0; i < n; i++, y += kBoxStep) {
      const Handlung* h = he_FindById(ids[i]);
      if (!h) continue;
      int bw = 300;
      const int o = box > 0 ? d2_AddObject(0, y, box, w3) : -1;
      if (o >= 0) {
        bw = d2_Objects[o].width;
        // The box is centred with an x that includes the window's own position, while the y it
        // received on creation is kept.
        d2_SetObjectPos(d2_Windows[w3].x + (d2_Windows[w3].width - bw) / 2, d2_Objects[o].y, o);
      }
      // The text window is 98 high and starts 4 below the box's top. With a step of 106 the first
      // covers 4 to 102 and the next begins at 110.
      const int cw = d2_OpenChildWindow((d2_Windows[w3].width - bw) / 2, y + 4, bw, 98, D2_WIN_TEXT, w3);
      if (cw < 0) continue;
      d2_Windows[cw].font = d2_BankFont + ('E' - 'A');
      // io_Text writes to the current window, so the child is made current for one text and the
      // earlier window is put back before the next box.
      const int keep = d2_CurrentWindow;
      d2_CurrentWindow = cw;
      // The lender's building id is the low 16 bits of the action's first data word; the upper
      // half is masked away before the lookup.
      GebaeudeInst* lender = gm_GetGebaeudeById(he_GetI32(h->Data, 0) & 0xFFFF);
      io_Text(kCreditText, (const void*)lender, he_GetI32(h->Data, 8), he_GetI32(h->Data, 12),
              he_GetI32(h->Data, 20));
      d2_CurrentWindow = keep;
    }
    const int frame = d2_GetFormWindow(f, 0);
    if (frame >= 0) sv_CreateScrollList(533, 363, frame, w3, kBoxStep, nullptr, nullptr, nullptr);
  }
  return f;
}

int ob_GebaeudeListe() {
  const int f = Open("panel\\geb_liste_2", "ob_GebaeudeListe");
  if (f < 0) return -1;
  sv_SetFormMargins(d2_GetFormWindow(f, 0));
  if (To(f, 1)) io_Text(kBuildingsText);
  g_listed = 0;
  if (To(f, 2)) g_listed = ob_DrawBuildingList(Me(), OB_BUILDING_ROWS, g_list);
  const int frame = d2_GetFormWindow(f, 0), list = d2_GetFormWindow(f, 2);
  if (frame >= 0 && list >= 0) sv_CreateScrollList(518, 359, frame, list, 64, nullptr, nullptr, nullptr);
  return f;
}

int ob_MeisterListe() {
  ob_MasterRowCount = 0;
  const PlayerRecord* me = Me();
  if (!me) return -1;
  const int f = Open("panel\\meister_liste_2", "ob_MeisterListe");
  if (f < 0) return -1;
  if (To(f, 1)) io_Text(kMasterTexts);
  if (To(f, 3)) io_Text(kMasterTexts + 1);
  if (To(f, 4)) io_Text(kMasterTexts + 2);
  const int w = d2_GetFormWindow(f, 2), frame = d2_GetFormWindow(f, 0);
  // The search continues through a call without arguments, so its position is kept outside this
  // function. The buildings are gathered first, and the other lookups run only when the search is
  // over.
  GebaeudeInst* found[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OWNER, (int)me->Slot); g && n < GM_GEB_INST;
       g = gm_FindNextGebaeude())
    found[n++] = g;
  int y = 20;
  for (int i = 0; i < n && w >= 0 && ob_MasterRowCount < OB_MASTER_ROWS; i++) {
    GebaeudeInst* g = found[i];
    const PlayerRecord* m = gm_FindPlayerByGebaeude(g);
    // Buildings without a master and those the player runs personally get no row. The skip comes
    // before y moves on, so it leaves no gap in the list.
    if (!m || m == me) continue;
    ob_MasterRow& r = ob_MasterRows[ob_MasterRowCount++];
    r.building = g;
    r.icon = d2_AddObject(0, y - 20, OB_SHAPE_BUILDING + g->Prot, w);
    char line[256];
    // The type texts lie 14 ids apart per prototype: Prot 3 gives 1078 + 42 = 1120.
    io_TextToBuffer(line, "%s~ %1G", kTypeText + 14 * g->Prot, (const void*)g);
    d2_SetForm(f, 2);
    r.text = ShowTxt(64, y - 12, line, w);
    if (r.text >= 0) {
      d2_SetObjectWidth(r.text, 160);
      d2_SetObjectFont(r.text, d2_BankFont + ('C' - 'A'));
    }
    io_TextToBuffer(line, "%T", m->MeisterState[1]);
    r.pay_text = ShowTxt(384, y, line, w);
    r.field = d2_OpenInputIconOnWindow(234, y, 64, 64, D2_IN_NUMBER | D2_IN_STEPPED, w);
    int32_t coins = Coins(g->Budget);
    // The field can only show 1000 to 9000, so a pay outside that range appears at the nearer
    // bound.
    coins = coins < OB_PAY_MIN ? OB_PAY_MIN : coins > OB_PAY_MAX ? OB_PAY_MAX : coins;
    if (r.field >= 0) {
      d2_InputField& in = d2_Inputs[d2_Objects[r.field].number];
      in.minimum = OB_PAY_MIN;
      in.maximum = OB_PAY_MAX;
      in.value = coins;
    }
    // last takes the shown, bounded value and posted the true pay in credits. Opening the panel
    // therefore posts nothing, and a later change is still measured from the real pay even if the
    // field started at a bound.
    r.last = coins;
    r.posted = g->Budget;
    y += kRowStep;
  }
  // Without a row the form is closed again and -1 tells ob_PlayerStats to disable the third tab.
  if (!ob_MasterRowCount) {
    d2_CloseForm(f);
    return -1;
  }
  if (frame >= 0 && w >= 0) sv_CreateScrollList(518, 359, frame, w, kRowStep, &g_master_down, &g_master_up, nullptr);
  return f;
}

// Records the bounded value, converts it to credits and sends only the difference from the last
// posted pay. With 3000 credits posted and a new pay worth 3400, both records get +400. Without a
// master or a difference nothing is sent and the result is 0.
int ob_PostMasterPay(ob_MasterRow* r, int32_t coins) {
  if (!r || !r->building) return 0;
  coins = coins < OB_PAY_MIN ? OB_PAY_MIN : coins > OB_PAY_MAX ? OB_PAY_MAX : coins;
  r->last = coins;
  PlayerRecord* m = gm_FindPlayerByGebaeude(r->building);
  const int32_t n = gm_ToTownCurrency(coins, gm_CurrentTown);
  const int32_t change = n - r->posted;
  if (!m || !change) return 0;
  // Both fields move by the change against what this panel posted last:
  // a patch still pending has not reached the records yet.
  cm_RequestGroupBegin("meister_lohn");
  if (cm_BeginFieldPatch(r->building, r->building->GebID) &&
      !cm_AddFieldIncrement(4, 1, offsetof(GebaeudeInst, Budget), &change))
    cm_RequestAddFields();
  if (cm_BeginFieldPatch(m, m->PlayerID) && !cm_AddFieldIncrement(4, 1, offsetof(PlayerRecord, MeisterState) + 4, &change))
    cm_RequestAddFields();
  cm_RequestGroupEnd("meister_lohn");
  // Moves the base forward at once, so a second change made while the first is pending sends only
  // its own difference and does not count the first one twice.
  r->posted = n;
  return 1;
}

int ob_ApplyMasterPay() {
  int posted = 0;
  for (int i = 0; i < ob_MasterRowCount; i++) {
    ob_MasterRow& r = ob_MasterRows[i];
    const int32_t v = InputValue(r.field);
    // A typed 0 differs from last on each pass, because last holds the bounded 1000.
    // ob_PostMasterPay then finds no difference in credits and posts nothing again.
    if (r.field < 0 || v == r.last) continue;
    posted += ob_PostMasterPay(&r, v);
  }
  return posted;
}

// Fills both arrays in step from the building's balance. The condition comes first even when it is
// 0; the lambda drops other zero values. As 173 and 174 exclude each other, at most eleven lines
// are written, which fits the twelve entries of ob_GebaeudeDetail.
int ob_GebaeudeDetailLines(GebaeudeInst* g, const PlayerRecord* p, int* texts, int32_t* values) {
  if (!g || !texts || !values) return 0;
  gm_Bilanz b{};
  gm_GetGebaeudeBilanz(g, p ? p->Slot : (uint16_t)GM_NO_SLOT, &b);
  const int32_t* f = b.f;
  const int t = gm_GebTyp(g);
  int n = 0;
  texts[n] = 160, values[n++] = gm_GetGebaeudeCondition(g);
  auto add = [&](int text, int32_t v) {
    if (v) texts[n] = text, values[n++] = v;
  };
  add(163, f[6]);
  add(164, f[4] + f[5]);
  add(165, f[8]);
  add(166, f[12]);
  add(167, f[15]);
  add(168, f[13]);
  add(169, f[14]);
  add(170, f[19]);
  add(t == 4 || t == 16 || t == 19 ? 176 : 171, f[18]);
  if (f[20] > 0) add(173, f[20]);
  if (f[20] < 0) add(174, f[20] + f[18]);
  return n;
}

void ob_GebaeudeDetail(GebaeudeInst* g) {
  if (!g || !ui_Frame.master) return;
  const int f = d2_LoadForm(60, 0, "panel\\player_stats_geb_detail");
  if (f <= 0) {
    err_Message("ob_GebaeudeDetail(): the form panel\\player_stats_geb_detail could not be loaded");
    return;
  }
  if (To(f, 2)) io_Text("$[%1G$]", (const void*)g);
  int texts[12];
  int32_t values[12];
  const int n = ob_GebaeudeDetailLines(g, Me(), texts, values);
  if (To(f, 1))
    for (int i = 0; i < n; i++) {
      // Text 163 takes a second argument, the name of the prototype's first profession, so it
      // cannot go through the general call below.
      if (texts[i] == 163) {
        const GebaeudeProt* gp = gm_GebProt(g->Prot);
        io_Text(163, values[i], kProfessionText + (gp ? gp->Berufe[0] : 0));
      } else {
        io_Text(texts[i], values[i]);
      }
    }
  // A loop nested inside the panel's own: a right click leaves this one and returns to the
  // building list.
  while (ui_Frame.master(DetailLoop, kPanelFlags))
    if (di_Buttons[DI_RCLICK]) ui_Frame.leave();
  d2_CloseForm(f);
}

void ob_PlayerStats(int) {
  if (!FTIsActionAllowed(kAction)) return;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_PlayerStats(): the frame step is not connected");
    return;
  }
  // Event 19 is raised with 0 on opening and with 1 on closing. Every return from here on has to
  // raise the closing one, as the failed load below does.
  FTOnEvent(kEvent, nullptr, 0, 0);
  const int f = Open("Panel\\player_stats", "ob_PlayerStats");
  if (f < 0) {
    FTOnEvent(kEvent, nullptr, 1, 0);
    return;
  }
  sv_SetFormMargins(d2_GetFormWindow(f, 0));
  int tabs[OB_STATS_TABS] = {-1, -1, -1};
  int group = -1;
  if (const int w3 = d2_GetFormWindow(f, 3); w3 >= 0) {
    char c0[64], c1[64], c2[64];
    io_TextToBuffer(c0, kTabCaption);
    io_TextToBuffer(c1, kTabCaption + 1);
    io_TextToBuffer(c2, kTabCaption + 2);
    const char* const captions[OB_STATS_TABS] = {c0, c1, c2};
    sv_CreateButtonRow(w3, 0, tabs, OB_STATS_TABS, captions);
    group = d2_CreateRadioGroup(0);
    for (int t : tabs)
      if (group >= 0 && t >= 0) d2_AddRadioButton(group, t);
  }
  // A braced list is evaluated from left to right, so the forms are opened in tab order. An entry
  // is -1 when its form is not there.
  int forms[OB_STATS_TABS] = {ob_GeldInfo(), ob_GebaeudeListe(), ob_MeisterListe()};
  if (forms[2] < 0 && tabs[2] >= 0) d2_EnableObject(tabs[2], 0);
  // The remembered tab may belong to a form that is absent this time, such as the masters list
  // after the last master left; the money tab is then chosen.
  if (ob_StatsTab < 0 || ob_StatsTab >= OB_STATS_TABS || forms[ob_StatsTab] < 0) ob_StatsTab = 0;
  if (group >= 0) d2_SetRadioGroup(group, ob_StatsTab);
  const PlayerRecord* me = Me();
  // Only the chosen tab's form shows, from the first frame on.
  auto show_tabs = [&] {
    for (int t = 0; t < OB_STATS_TABS; t++)
      if (forms[t] >= 0) d2_ShowForm(forms[t], t == ob_StatsTab);
  };
  show_tabs();
  const int masters = forms[2] >= 0 ? d2_GetFormWindow(forms[2], 2) : -1;
  const int masters3 = forms[2] >= 0 ? d2_GetFormWindow(forms[2], 3) : -1;
  while (ui_Frame.master(StatsLoop, kPanelFlags)) {
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    if (group >= 0) {
      const int sel = d2_GetRadioGroup(group);
      if (sel >= 0 && sel < OB_STATS_TABS && forms[sel] >= 0) ob_StatsTab = sel;
    }
    show_tabs();
    if (forms[0] >= 0 && me) lc_ShowKreditListe(me, d2_GetFormWindow(forms[0], 1));
    if (ob_StatsTab == 1)
      for (int i = 0; i < g_listed && i < OB_BUILDING_ROWS; i++)
        if (Clicked(g_list[i])) {
          GebaeudeInst* g = gm_GetGebaeudeById(d2_Objects[g_list[i]].value);
          // Both visible forms are disabled while the detail page runs its own loop, so clicks
          // meant for that page do not act on the list behind it.
          d2_EnableForm(f, 0);
          d2_EnableForm(forms[1], 0);
          ob_GebaeudeDetail(g);
          d2_EnableForm(forms[1], 1);
          d2_EnableForm(f, 1);
          break;
        }
    if (ob_StatsTab == 2 && masters3 >= 0) {
      if (Clicked(g_master_up)) d2_ScrollWindow(0, -kRowStep, masters3);
      if (Clicked(g_master_down)) d2_ScrollWindow(0, kRowStep, masters3);
    }
    (void)masters;
    ob_ApplyMasterPay();
  }
  if (group >= 0) {
    // The loop's right click branch skips the tab reading, so the choice is read once more before
    // the group is destroyed.
    const int sel = d2_GetRadioGroup(group);
    if (sel >= 0 && sel < OB_STATS_TABS && forms[sel] >= 0) ob_StatsTab = sel;
    d2_KillRadioGroup(group);
  }
  for (int t : forms)
    if (t >= 0) d2_CloseForm(t);
  d2_CloseForm(f);
  // The rows still hold object numbers of the closed form; a count of 0 keeps ob_ApplyMasterPay
  // from reading them.
  ob_MasterRowCount = 0;
  FTOnEvent(kEvent, nullptr, 1, 0);
}
