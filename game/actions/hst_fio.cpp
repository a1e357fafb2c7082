// The chronicle's savegame section: the mode, the cursors as distances from
// the first labels of the text, the date of the last entry and the four
// groups, 201 bytes written field by field. The reader checks everything
// against the current town's text and keeps it apart until the commit, so
// a savegame that fails later leaves the running chronicle as it was.
#include <cstring>
#include <memory>

#include "err.h"
#include "he_fio.h"
#include "hst.h"
#include "ls_internal.h"

namespace {
struct HistorieStage {
  uint8_t mode;
  int32_t first, last, cur;
  int32_t comment_first, comment_last, comment_cur;
  char date[16];
  HistorieGruppe groups[HST_GROUPS];
};
std::unique_ptr<HistorieStage> s_stage;
}  // namespace

int hst_SaveHistorie(t_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w{file};
  w.u8(hst_Mode);
  w.i32((int32_t)((int64_t)hst_CurLabel - hst_FirstLabel));
  w.i32((int32_t)((int64_t)hst_CommentCur - hst_CommentFirst));
  w.put(hst_CurDate, sizeof hst_CurDate);
  for (const HistorieGruppe& g : hst_Gruppen) {
    w.i32(g.Active);
    for (const HistorieSlot& s : g.Slots) {
      w.i32(s.Id);
      w.u8(s.Keyword);
    }
  }
  if (!w.ok) err_Message("hst_SaveHistorie(): the section could not be written");
  return w.ok ? 1 : 0;
}

int hst_LoadHistorie(t_vfs_file* file) {
  s_stage.reset();
  if (!file) return 0;
  auto st = std::make_unique<HistorieStage>();
  memset(st.get(), 0, sizeof *st);
  ls_Reader r{file};
  r.fn = "hst_LoadHistorie";
  r.section = "chronicle";
  st->mode = r.u8();
  const int32_t cur_diff = r.i32();
  const int32_t comment_diff = r.i32();
  r.get(st->date, sizeof st->date);
  for (HistorieGruppe& g : st->groups) {
    g.Active = r.i32();
    for (HistorieSlot& s : g.Slots) {
      s.Id = r.i32();
      s.Keyword = r.u8();
    }
  }
  if (!r.ok) return 0;
  if (st->mode > HST_GAME) return r.fail("a chronicle mode %i that does not exist", st->mode), 0;
  if (memchr(st->date, 0, sizeof st->date) == nullptr) return r.fail("an entry date without its end"), 0;
  for (const HistorieGruppe& g : st->groups) {
    if (g.Active != 0 && g.Active != 1) return r.fail("a group neither active nor inactive"), 0;
    for (const HistorieSlot& s : g.Slots)
      if (s.Keyword >= HST_REPLACEMENTS && s.Keyword != HST_NO_KEYWORD)
        return r.fail("a group slot picked by replacement %i, which does not exist", s.Keyword), 0;
  }
  // The text as a new game would load it: a town without one plays on
  // without the chronicle. The town is the file's, which the running game
  // need not hold yet.
  st->first = st->last = st->cur = -1;
  if (hst_TextRangeOf(ls_ReadTown, &st->first, &st->last)) {
    // The cursor stands on a date label, or, when the chronicle has run
    // out, at most one entry behind the last.
    const int64_t cur = (int64_t)st->first + cur_diff;
    const int64_t end = st->mode != HST_OFF ? st->last : (int64_t)st->last + 3;
    if (cur_diff < 0 || cur_diff % 3 != 0 || cur > end)
      return r.fail("a cursor %i outside the chronicle's %i labels", cur_diff, st->last - st->first + 1), 0;
    st->cur = (int32_t)cur;
  } else {
    st->mode = HST_OFF;
  }
  // No text gives a comment block, so its cursor stays unset.
  st->comment_first = st->comment_last = st->comment_cur = -1;
  if (comment_diff != 0) return r.fail("a comment cursor without a comment block"), 0;
  s_stage = std::move(st);
  return 1;
}

void hst_CommitHistorie() {
  if (!s_stage) return;
  const HistorieStage& st = *s_stage;
  hst_Mode = st.mode;
  hst_FirstLabel = st.first;
  hst_LastLabel = st.last;
  hst_CurLabel = st.cur;
  hst_CommentFirst = st.comment_first;
  hst_CommentLast = st.comment_last;
  hst_CommentCur = st.comment_cur;
  memcpy(hst_CurDate, st.date, sizeof hst_CurDate);
  memcpy(hst_Gruppen, st.groups, sizeof hst_Gruppen);
  s_stage.reset();
}
