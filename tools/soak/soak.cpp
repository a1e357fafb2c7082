// The soak driver: plays the demo town with two clients of the real program
// and compares, clock step by clock step, the hash lines each one writes
// (ORVEK_HASH_LOG). In a network game it starts game_server and two clients
// on loopback; with --local it plays two games of one seed, each on its own
// machine, which must be the same game. It stops at the first line where
// the two differ and names the step, the round and the first table that
// differs. It sees only what the programs write (their hash lines and exit
// status; the resident memory the system reports for each process), every
// loop is bounded in rounds and wall time, and it ends every process it
// started.
//
//   soak --program GAME [--program-b GAME] [--server SERVER] --data TREE --work DIR
//        [--local] [--rounds N] [--seed N] [--clock-ms N] [--clock-minutes N]
//        [--wall-seconds N] [--desync-step N] [--expect-desync TABLE]
//        [--csv FILE] [--png FILE] [--keep-going] [--records-at STEP] [--max-log-mb N]
//        [--stall-seconds N] [--script FILE | --script-a FILE --script-b FILE]
//        [--switch TEXT]... [--expect-done N] [--expect-masters] [--save-at ROUND[:HH:MM]]
//        [--load-check all|state]
//        [--replay [--ignore TABLE]... [--corrupt-log]]
//
// --records-at has both clients write every record of the tables at that
// step; the driver then names the records that differ and their first
// differing byte.
//
// --script-a and --script-b give each client's human player a script of
// its own (ORVEK_SCRIPT, see game/shell/main_script.h); --script gives both
// the same one, as two games of one seed must have. --switch adds a
// command-line switch for both clients (a profession, the start money).
// The driver reports how many lines of each script were done, from the
// script log the program writes; --expect-done N fails the run unless each
// client did N lines. The CSV carries the computer masters of client a's
// rounds file (their money, buildings and offices summed, and how many
// changed that round); the driver says at the end whether every master
// changed in every round, and --expect-masters fails the run when not.
//
// --save-at saves the game in the middle of the run, right after the hash
// line of that round and time (12:00 when no time is given), and goes on
// from the save: in a network game both clients save and end, game_server
// is started again continuing the save (--resume-ids, --resume-time, from
// what the clients wrote at the save) and both clients load it; with
// --local only client b saves, ends and loads, and client a plays on
// uninterrupted as the reference. The first hash line a client writes
// after the load must equal its line at the save (it is checked and not
// counted); the steps after it are compared as before, in one numbering.
// Right before the save, the saving client carries out the commands that
// wait (the uninterrupted client of --local does the same at that step),
// and it writes the game as the savegame holds it, section by section, at
// the save and right after the load: every section but the town scene and
// the figures, which a loaded game builds anew for its own view, must be
// the same. --load-check state checks only that and lets the clients play
// on to the end without comparing their lines after the save; all (the
// default) also asks for equal hash lines.
// Every client plays from a data tree of its own (links to the run's tree
// with folders of its own for the saves), so that no client reads another's
// savegame.
//
// --replay plays one game on one machine that writes its command log
// (client a), then the same game from that log (client b), and compares
// them as two games. --ignore TABLE leaves a table (and the model hash,
// which holds every table) out of the comparison. --corrupt-log gives
// client b the log with its first command's length spoilt: the run passes
// when b refuses it, says so and writes no hash line.
//
// Exit status: 0 the clients stayed in step for every round (or, with
// --expect-desync, parted exactly at the planted step in the table named),
// 1 they parted or a client failed, 2 bad arguments.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The columns of a hash line that every machine shares: driven round, game
// round, time, model hash, shared generator, then one per table. The counts
// behind them are each machine's own.
const char* const kColumns[] = {"round",   "game round", "time",    "model",   "shared generator", "persons",
                                "buildings", "objects",  "actions", "markets", "offices",          "cutscenes"};
constexpr int kCompared = 12, kFirstTable = 5, kCountsAt = 12, kFields = 15;
constexpr int kMaxRounds = 1000, kMaxWallSeconds = 24 * 3600;

struct Options {
  std::string program, program_b, server, data, work, csv, png, expect;
  std::string script[2];          // each client's scripted player (ORVEK_SCRIPT)
  std::vector<std::string> switches;  // more command-line switches for both clients
  int expect_done = -1;           // lines each client's script must have done
  bool expect_masters = false;    // every master must change in every round
  bool local = false, keep_going = false, replay = false, corrupt_log = false;
  std::vector<std::string> ignore;
  int rounds = 2, seed = 1, clock_ms = 20, clock_minutes = 30, wall_seconds = 300, desync_step = 0, records_at = 0,
      max_log_mb = 200, stall_seconds = 120;
  int save_round = 0;             // 0: no save in the middle
  std::string save_time = "12:00";
  bool state_only = false;        // --load-check state
};

struct Client {
  std::string dir, hashes, tree;
  // The save in the middle: 0 none, 1 to save, 2 saved and ended, 3 loaded
  // again; the hash line at the save, the first line after the load still
  // to check.
  int save = 0;
  size_t save_line = 0;
  bool load_line = false, load_checked = false, state_checked = false, state_differs = false;
  int load_differs = -1;  // the first column where the load line parts from the save line
  std::vector<std::string> load_after;
  pid_t pid = -1;
  int status = -1;  // exit code once ended, -1 running, -2 killed by a signal
  size_t read_at = 0;
  std::string partial;
  std::vector<std::vector<std::string>> lines;
};

struct RoundRow {
  int round = 0;
  double seconds = 0;
  long rss_kb[2] = {0, 0};
  int persons = 0, objects = 0, actions = 0;
  // The computer masters as client a's rounds file shows them after the
  // round: how many, their money, buildings and offices (council and Zunft)
  // summed, and how many of them changed one of those since the round before.
  int masters = 0, masters_changed = 0;
  long long masters_cash = 0;
  int masters_buildings = 0, masters_offices = 0;
};

double now_s() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

bool to_int(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || !*s || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t comma = line.find(',', at);
    out.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

// The program runs from a folder of its own, so that its settings file
// beside it names this run's data tree and this client's player. A hard
// link keeps the build's program as it is; a copy where links fail.
bool place_program(const std::string& from, const std::string& to) {
  unlink(to.c_str());
  if (link(from.c_str(), to.c_str()) == 0) return true;
  const std::string bytes = read_file(from);
  if (bytes.empty() || !write_file(to, bytes)) return false;
  return chmod(to.c_str(), 0755) == 0;
}

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// A data tree of the client's own: a link to every entry of the run's tree,
// but real folders for the saves of single and network games below
// "gamedata", so that what one client saves no other reads.
bool link_entries(const std::string& from, const std::string& to, bool top) {
  DIR* d = opendir(from.c_str());
  if (!d) return false;
  bool ok = make_dir(to);
  bool have_network = false;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string src = from + "/" + name, dst = to + "/" + name;
    if (top && !strcasecmp(name.c_str(), "gamedata")) {
      ok = link_entries(src, dst, false) && ok;
    } else if (!top && (!strcasecmp(name.c_str(), "saves") || !strcasecmp(name.c_str(), "network"))) {
      have_network |= !strcasecmp(name.c_str(), "network");
      ok = make_dir(dst) && ok;
    } else {
      unlink(dst.c_str());
      ok = symlink(src.c_str(), dst.c_str()) == 0 && ok;
    }
  }
  closedir(d);
  if (!top && !have_network) ok = make_dir(to + "/network") && ok;
  return ok;
}

bool prepare_client(const Options& o, int index, Client* c) {
  static const char* const kNames[2][2] = {{"Anna", "Aebi"}, {"Bert", "Brunn"}};
  c->dir = o.work + (index ? "/client_b" : "/client_a");
  if (!make_dir(c->dir) || !make_dir(c->dir + "/prog") || !make_dir(c->dir + "/tmp")) return false;
  const std::string& program = index && !o.program_b.empty() ? o.program_b : o.program;
  if (!place_program(program, c->dir + "/prog/game")) {
    fprintf(stderr, "soak: %s cannot be placed in %s/prog\n", program.c_str(), c->dir.c_str());
    return false;
  }
  char real[PATH_MAX];
  c->tree = c->dir + "/tree";
  if (!realpath(o.data.c_str(), real) || !link_entries(real, c->tree, true)) {
    fprintf(stderr, "soak: the data tree %s cannot be linked into %s\n", o.data.c_str(), c->tree.c_str());
    return false;
  }
  const std::string tree = c->tree + "/";
  const std::string ini = "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=" + tree + "\nGamePath=" + tree +
                          "\nMoviePath=" + tree + "movies/\nLanguage=german\nshow_intro=0\nStadt=Augsburg\n"
                          "[Sound]\nmsx=0\nsfx=0\nweather=0\n[Network]\nName=" + kNames[index][0] +
                          "\nFamilienname=" + kNames[index][1] + "\n";
  if (!write_file(c->dir + "/prog/game.ini", ini)) return false;
  c->hashes = c->dir + "/hashes.csv";
  unlink(c->hashes.c_str());
  // The script log is appended to: a run counts only its own lines.
  unlink((c->dir + "/tmp/_script.log").c_str());
  return true;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const std::string& cwd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

void reap(Client* c) {
  if (c->pid <= 0 || c->status != -1) return;
  int st = 0;
  if (waitpid(c->pid, &st, WNOHANG) == c->pid) c->status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
}

// Ends a process this driver started: asked first, then forced.
void end_process(pid_t pid, int* status) {
  if (pid <= 0) return;
  int st = 0;
  if (waitpid(pid, &st, WNOHANG) == pid) {
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
    return;
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      if (status && *status == -1) *status = -2;
      return;
    }
    usleep(100 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  if (status && *status == -1) *status = -2;
}

long rss_kb(pid_t pid) {
  if (pid <= 0) return 0;
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/status");
  const size_t at = text.find("VmRSS:");
  return at == std::string::npos ? 0 : atol(text.c_str() + at + 6);
}

int first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b);

// New complete lines of a client's hash file.
void read_lines(Client* c) {
  FILE* f = fopen(c->hashes.c_str(), "r");
  if (!f) return;
  if (fseek(f, static_cast<long>(c->read_at), SEEK_SET) == 0) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
      c->read_at += n;
      c->partial.append(buf, n);
    }
  }
  fclose(f);
  size_t nl;
  while ((nl = c->partial.find('\n')) != std::string::npos) {
    std::vector<std::string> line = split(c->partial.substr(0, nl));
    c->partial.erase(0, nl + 1);
    if (c->load_line) {
      // The game right after the load against the game at the save.
      c->load_line = false;
      c->load_checked = true;
      c->load_differs = c->lines.empty() ? 0 : first_difference(c->lines.back(), line);
      if (c->load_differs >= 0) c->load_after = line;
      continue;
    }
    c->lines.push_back(line);
  }
}

int field_int(const std::vector<std::string>& l, int i) { return i < static_cast<int>(l.size()) ? atoi(l[i].c_str()) : 0; }

// The first column where two lines differ, -1 when they agree. A line
// without every column differs in the first one missing.
std::vector<bool> g_ignored(kCompared, false);

int first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (int i = 0; i < kCompared; ++i) {
    if (g_ignored[i]) continue;
    const bool ha = i < static_cast<int>(a.size()), hb = i < static_cast<int>(b.size());
    if (!ha || !hb || a[i] != b[i]) return i;
  }
  return -1;
}

// The table to blame: the first table column that differs; the model hash
// or the generator alone when no table does.
const char* blamed(const std::vector<std::string>& a, const std::vector<std::string>& b, int first) {
  if (first < 3) return kColumns[first];
  for (int i = kFirstTable; i < kCompared; ++i)
    if (!g_ignored[i] && (i >= static_cast<int>(a.size()) || i >= static_cast<int>(b.size()) || a[i] != b[i]))
      return kColumns[i];
  return kColumns[first];
}

// The replay's log with the length of its first command spoilt (the byte
// offsets of the log's own format: head, a pass's entry, then the command's
// type, counter and flags).
bool corrupt_copy(const std::string& from, const std::string& to) {
  std::string bytes = read_file(from);
  const size_t at = 12 + 6 + 6;
  if (bytes.size() < at + 2 || bytes[12] != 'P' || bytes[18] != 'C') return false;
  bytes[at] = bytes[at + 1] = static_cast<char>(0xFF);
  return write_file(to, bytes);
}

// ------------------------------------------------------------ the plot
// Three panels, one under the other: seconds per round; resident memory of
// both clients; live actions, persons and objects of the first client.
// Each series is scaled to its panel from zero to its largest value.
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 3, 255) {}
  void dot(int x, int y, const uint8_t c[3]) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
  void line(int x0, int y0, int x1, int y1, const uint8_t c[3]) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      const int x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
      dot(x, y, c), dot(x, y + 1, c), dot(x + 1, y, c);
    }
  }
};

bool write_png(const std::string& path, const std::vector<RoundRow>& rows) {
  const int w = 900, panel = 220, h = panel * 3, left = 40, right = 20, top = 15, bottom = 15;
  Canvas cv(w, h);
  const uint8_t axis[3] = {0, 0, 0};
  const uint8_t colours[4][3] = {{200, 30, 30}, {30, 90, 200}, {20, 150, 60}, {150, 90, 10}};
  auto series = [&](int p, const std::vector<double>& v, const uint8_t* c, double top_value) {
    const int y0 = p * panel + panel - bottom, y1 = p * panel + top;
    const int n = static_cast<int>(v.size());
    for (int i = 1; i < n; ++i) {
      auto X = [&](int k) { return left + (w - left - right) * k / std::max(1, n - 1); };
      auto Y = [&](double val) { return y0 - static_cast<int>((y0 - y1) * (top_value > 0 ? val / top_value : 0)); };
      cv.line(X(i - 1), Y(v[i - 1]), X(i), Y(v[i]), c);
    }
  };
  for (int p = 0; p < 3; ++p) {
    const int y0 = p * panel + panel - bottom;
    cv.line(left, p * panel + top, left, y0, axis);
    cv.line(left, y0, w - right, y0, axis);
  }
  std::vector<double> secs, rss_a, rss_b, acts, pers, objs;
  for (const RoundRow& r : rows) {
    secs.push_back(r.seconds);
    rss_a.push_back(static_cast<double>(r.rss_kb[0]));
    rss_b.push_back(static_cast<double>(r.rss_kb[1]));
    acts.push_back(r.actions), pers.push_back(r.persons), objs.push_back(r.objects);
  }
  auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  series(0, secs, colours[0], most(secs));
  const double mem = std::max(most(rss_a), most(rss_b));
  series(1, rss_a, colours[1], mem);
  series(1, rss_b, colours[0], mem);
  series(2, acts, colours[0], most(acts));
  series(2, pers, colours[1], most(pers));
  series(2, objs, colours[2], most(objs));
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, &cv.px[static_cast<size_t>(y) * w * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool write_csv(const std::string& path, const std::vector<RoundRow>& rows) {
  std::string text = "round,seconds,rss_kb_a,rss_kb_b,actions,persons,objects,masters,masters_cash,"
                     "masters_buildings,masters_offices,masters_changed\n";
  char line[300];
  for (const RoundRow& r : rows) {
    snprintf(line, sizeof line, "%d,%.3f,%ld,%ld,%d,%d,%d,%d,%lld,%d,%d,%d\n", r.round, r.seconds, r.rss_kb[0],
             r.rss_kb[1], r.actions, r.persons, r.objects, r.masters, r.masters_cash, r.masters_buildings,
             r.masters_offices, r.masters_changed);
    text += line;
  }
  return write_file(path, text);
}

// ------------------------------------------------------------ the masters
// One master's line of the program's rounds file: the columns the driver
// follows, found by the names of the file's header.
struct MasterLine {
  int round = 0, master = 0, cash = 0, buildings = 0, office = 0, zunft = 0;
};

std::vector<MasterLine> read_masters(const std::string& path, std::string* why) {
  std::vector<MasterLine> out;
  const std::string text = read_file(path);
  const size_t nl = text.find('\n');
  if (nl == std::string::npos) {
    *why = path + " has no header";
    return out;
  }
  const std::vector<std::string> head = split(text.substr(0, nl));
  const char* const names[] = {"round", "master", "cash", "buildings", "office", "zunft"};
  int at[6];
  for (int k = 0; k < 6; ++k) {
    at[k] = -1;
    for (size_t i = 0; i < head.size(); ++i)
      if (head[i] == names[k]) at[k] = static_cast<int>(i);
    if (at[k] < 0) {
      *why = path + " has no column " + names[k];
      return out;
    }
  }
  for (size_t from = nl + 1; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) break;  // a line still being written
    const std::vector<std::string> f = split(text.substr(from, end - from));
    from = end + 1;
    if (f.size() != head.size()) continue;
    MasterLine m;
    int* const v[6] = {&m.round, &m.master, &m.cash, &m.buildings, &m.office, &m.zunft};
    for (int k = 0; k < 6; ++k) *v[k] = field_int(f, at[k]);
    out.push_back(m);
  }
  return out;
}

// Fills the rows' master columns from the rounds file; the masters that did
// not change in some round are listed in `still` ("master 28 in round 2").
// 1 when every master changed money, buildings or offices in every round.
bool add_masters(const std::vector<MasterLine>& lines, std::vector<RoundRow>* rows, std::string* still) {
  bool all = true;
  for (RoundRow& r : *rows) {
    int listed = 0;
    for (const MasterLine& m : lines) {
      if (m.round != r.round) continue;
      ++r.masters;
      r.masters_cash += m.cash;
      r.masters_buildings += m.buildings;
      r.masters_offices += (m.office != 0) + (m.zunft != 0);
      const MasterLine* before = nullptr;
      for (const MasterLine& b : lines)
        if (b.round == r.round - 1 && b.master == m.master) before = &b;
      const bool changed = !before || before->cash != m.cash || before->buildings != m.buildings ||
                           before->office != m.office || before->zunft != m.zunft;
      r.masters_changed += changed;
      if (!changed) {
        all = false;
        if (listed++ < 8) *still += " master " + std::to_string(m.master) + " in round " + std::to_string(r.round);
      }
    }
    if (r.masters == 0) all = false;
  }
  return all && !rows->empty();
}

// What a client's scripted player logged: lines that ran and lines done.
void script_counts(const std::string& log, int* ran, int* done) {
  *ran = *done = 0;
  const std::string text = read_file(log);
  for (size_t at = text.find("main_ScriptRun(): "); at != std::string::npos;
       at = text.find("main_ScriptRun(): ", at + 1)) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find(": done: ") != std::string::npos) ++*ran, ++*done;
    else if (line.find(": refused: ") != std::string::npos) ++*ran;
  }
}

// The records two clients wrote at one step that differ: table, index, id
// and the first byte offset where they part; at most `limit` lines.
void compare_records(const std::string& a_path, const std::string& b_path, int limit) {
  auto load = [](const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;  // "table,index,id" -> bytes
    const std::string text = read_file(path);
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      const std::string line = text.substr(at, nl - at);
      const size_t last = line.rfind(',');
      if (last != std::string::npos) out.emplace_back(line.substr(0, last), line.substr(last + 1));
      at = nl + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto a = load(a_path), b = load(b_path);
  if (a.empty() || b.empty()) {
    printf("soak: no records to compare (%s, %s)\n", a_path.c_str(), b_path.c_str());
    return;
  }
  size_t i = 0, j = 0;
  int shown = 0;
  while ((i < a.size() || j < b.size()) && shown < limit) {
    if (j >= b.size() || (i < a.size() && a[i].first < b[j].first)) {
      printf("soak:   record %s only on client a\n", a[i++].first.c_str());
      ++shown;
    } else if (i >= a.size() || b[j].first < a[i].first) {
      printf("soak:   record %s only on client b\n", b[j++].first.c_str());
      ++shown;
    } else {
      const std::string &x = a[i].second, &y = b[j].second;
      if (x != y) {
        size_t k = 0;
        while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
        const size_t byte = k / 2;
        printf("soak:   record %s differs from byte %zu: a %s, b %s\n", a[i].first.c_str(), byte,
               x.substr(byte * 2, 16).c_str(), y.substr(byte * 2, 16).c_str());
        ++shown;
      }
      ++i, ++j;
    }
  }
}

// The sections of the game as the savegame holds it, at the save and right
// after the load (one line each: name, bytes, hash): the first that differs
// ("" when all agree). The town scene and the figures are built anew for
// the loaded game's view.
std::string state_difference(const std::string& save_path, const std::string& load_path) {
  const std::string a = read_file(save_path), b = read_file(load_path);
  if (a.empty() || b.empty()) return "the sections were not written (" + save_path + ", " + load_path + ")";
  auto rows = [](const std::string& t) {
    std::vector<std::vector<std::string>> out;
    size_t at = 0;
    while (at < t.size()) {
      size_t nl = t.find('\n', at);
      if (nl == std::string::npos) nl = t.size();
      out.push_back(split(t.substr(at, nl - at)));
      at = nl + 1;
    }
    return out;
  };
  const auto x = rows(a), y = rows(b);
  if (x.size() != y.size()) return "the two hold different sections";
  std::string differs;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].empty() || y[i].empty() || x[i][0] != y[i][0]) return "the two hold different sections";
    if (x[i][0] == "town scene" || x[i][0] == "figures") continue;
    if (x[i] != y[i]) differs += (differs.empty() ? "" : ", ") + x[i][0];
  }
  if (differs.empty()) return "";
  return differs.find(',') == std::string::npos ? "the section " + differs + " differs"
                                                : "the sections " + differs + " differ";
}

int usage() {
  fprintf(stderr,
          "usage: soak --program GAME [--program-b GAME] [--server SERVER] --data TREE --work DIR [--local]\n"
          "            [--rounds N] [--seed N] [--clock-ms N] [--clock-minutes N] [--wall-seconds N]\n"
          "            [--desync-step N] [--expect-desync TABLE] [--csv FILE] [--png FILE] [--keep-going]\n"
          "            [--records-at STEP] [--max-log-mb N] [--stall-seconds N]\n"
          "            [--script FILE | --script-a FILE --script-b FILE] [--switch TEXT]... [--expect-done N]\n"
          "            [--expect-masters] [--save-at ROUND[:HH:MM]] [--load-check all|state]\n"
          "            [--replay [--ignore TABLE]... [--corrupt-log]]\n");
  return 2;
}

// ROUND or ROUND:HH:MM.
bool save_at(const char* v, Options* o) {
  const char* colon = strchr(v, ':');
  const std::string round = colon ? std::string(v, colon) : std::string(v);
  if (!to_int(round.c_str(), 1, kMaxRounds, &o->save_round)) return false;
  if (!colon) return true;
  int h = -1, m = -1, used = 0;
  if (sscanf(colon + 1, "%2d:%2d%n", &h, &m, &used) != 2 || colon[1 + used] || h < 6 || h > 22 || m < 0 || m > 59)
    return false;
  char t[8];
  snprintf(t, sizeof t, "%02d:%02d", h, m);
  o->save_time = t;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](int lo, int hi, int* out) { return v && to_int(v, lo, hi, out) && ++i; };
    auto text = [&](std::string* out) { return v && (*out = v, ++i); };
    bool ok = true;
    if (a == "--program") ok = text(&o->program);
    else if (a == "--program-b") ok = text(&o->program_b);
    else if (a == "--server") ok = text(&o->server);
    else if (a == "--data") ok = text(&o->data);
    else if (a == "--work") ok = text(&o->work);
    else if (a == "--csv") ok = text(&o->csv);
    else if (a == "--png") ok = text(&o->png);
    else if (a == "--expect-desync") ok = text(&o->expect);
    else if (a == "--script") ok = text(&o->script[0]) && (o->script[1] = o->script[0], true);
    else if (a == "--script-a") ok = text(&o->script[0]);
    else if (a == "--script-b") ok = text(&o->script[1]);
    else if (a == "--switch") ok = v && (o->switches.push_back(v), ++i);
    else if (a == "--expect-done") ok = number(0, 10000, &o->expect_done);
    else if (a == "--expect-masters") o->expect_masters = true;
    else if (a == "--rounds") ok = number(1, kMaxRounds, &o->rounds);
    else if (a == "--seed") ok = number(1, 1 << 30, &o->seed);
    else if (a == "--clock-ms") ok = number(1, 60000, &o->clock_ms);
    else if (a == "--clock-minutes") ok = number(1, 60, &o->clock_minutes);
    else if (a == "--wall-seconds") ok = number(1, kMaxWallSeconds, &o->wall_seconds);
    else if (a == "--desync-step") ok = number(1, 1 << 30, &o->desync_step);
    else if (a == "--records-at") ok = number(1, 1 << 30, &o->records_at);
    else if (a == "--max-log-mb") ok = number(1, 100000, &o->max_log_mb);
    else if (a == "--stall-seconds") ok = number(1, kMaxWallSeconds, &o->stall_seconds);
    else if (a == "--save-at") ok = v && save_at(v, o) && ++i;
    else if (a == "--load-check") ok = v && (!strcmp(v, "all") || !strcmp(v, "state")) && (o->state_only = !strcmp(v, "state"), ++i);
    else if (a == "--local") o->local = true;
    else if (a == "--keep-going") o->keep_going = true;
    else if (a == "--replay") o->replay = o->local = true;
    else if (a == "--corrupt-log") o->corrupt_log = true;
    else if (a == "--ignore") {
      std::string t;
      ok = text(&t);
      int k = kFirstTable;
      while (ok && k < kCompared && t != kColumns[k]) ++k;
      ok = ok && k < kCompared;
      if (ok) o->ignore.push_back(t), g_ignored[k] = g_ignored[3] = true;
    }
    else ok = false;
    if (!ok) {
      fprintf(stderr, "soak: %s: missing or bad value\n", a.c_str());
      return false;
    }
  }
  if (o->program.empty() || o->data.empty() || o->work.empty() || (!o->local && o->server.empty())) return false;
  if (o->save_round && o->save_round > o->rounds) {
    fprintf(stderr, "soak: --save-at names round %d of a run of %d rounds\n", o->save_round, o->rounds);
    return false;
  }
  if ((!o->ignore.empty() || o->corrupt_log) && !o->replay) {
    fprintf(stderr, "soak: --ignore and --corrupt-log belong to --replay\n");
    return false;
  }
  if (!o->expect.empty() && !o->desync_step) {
    fprintf(stderr, "soak: --expect-desync needs --desync-step\n");
    return false;
  }
  return true;
}

// The port game_server prints once it listens, within the time left.
int server_port(const std::string& out, double until) {
  while (now_s() < until) {
    const std::string text = read_file(out);
    const size_t at = text.find("port ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) return atoi(text.c_str() + at + 5);
    usleep(50 * 1000);
  }
  return -1;
}

// A replay's clients one after the other: a records its commands; once it
// has ended, b plays them again (or a spoilt copy).
bool replay_client(const Options& o, int i, Client* c, double until, std::vector<std::string>* env) {
  const std::string log = c[0].dir + "/commands.log";
  if (i == 0) {
    env->push_back("ORVEK_CMD_LOG=" + log);
    return true;
  }
  while (c[0].status == -1 && now_s() < until) {
    reap(&c[0]);
    usleep(100 * 1000);
  }
  if (c[0].status != 0) {
    printf("soak: the recording client %s\n", c[0].status == -1 ? "did not end in time" : "failed");
    return false;
  }
  std::string given = log;
  if (o.corrupt_log) {
    given = c[1].dir + "/spoilt.log";
    if (!corrupt_copy(log, given)) {
      printf("soak: %s is no command log to spoil\n", log.c_str());
      return false;
    }
  }
  env->push_back("ORVEK_CMD_REPLAY=" + given);
  return true;
}

// Client b with a spoilt log: refused, with the reader's message, and no
// hash line.
int corrupt_run(Client* c, const std::string& switches, const std::vector<std::string>& env, double until) {
  c[1].pid = spawn({c[1].dir + "/prog/game", switches}, env, c[1].dir + "/out.txt", c[1].dir);
  while (c[1].status == -1 && now_s() < until) {
    reap(&c[1]);
    usleep(100 * 1000);
  }
  end_process(c[1].pid, &c[1].status);
  read_lines(&c[1]);
  const std::string out = read_file(c[1].dir + "/out.txt");
  const bool said = out.find("cm_ReplayOpen()") != std::string::npos;
  const bool clean = out.find("ERROR: AddressSanitizer") == std::string::npos &&
                     out.find("runtime error:") == std::string::npos && c[1].status >= 0;
  printf("soak: the spoilt log was %s; client b %s, wrote %zu hash lines\n", said ? "refused" : "not refused",
         clean ? "ended by itself" : "crashed or was ended", c[1].lines.size());
  return said && clean && c[1].lines.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();
  signal(SIGPIPE, SIG_IGN);
  if (!make_dir(o.work)) {
    fprintf(stderr, "soak: %s cannot be made\n", o.work.c_str());
    return 2;
  }
  Client c[2];
  for (int i = 0; i < 2; ++i)
    if (!prepare_client(o, i, &c[i])) return 2;

  const double start = now_s(), until = start + o.wall_seconds;
  pid_t server = -1;
  int server_status = -1;
  int port = 0;
  // The server, the second time continuing the save.
  auto start_server = [&](const std::vector<std::string>& resume, const std::string& out) {
    std::vector<std::string> args = {o.server, "--port", "-1", "--players", "2", "--loopback", "--no-announce",
                                     "--clock-ms", std::to_string(o.clock_ms), "--clock-seconds",
                                     std::to_string(o.clock_minutes * 60), "--exit-when-empty"};
    args.insert(args.end(), resume.begin(), resume.end());
    server_status = -1;
    server = spawn(args, {}, out, "");
    port = server_port(out, std::min(until, now_s() + 20));
    if (port > 0) return true;
    fprintf(stderr, "soak: game_server did not say its port (%s)\n", out.c_str());
    end_process(server, &server_status);
    return false;
  };
  if (!o.local && !start_server({}, o.work + "/server.txt")) return 1;
  std::string first_round;  // the game round of round 1, as the clients wrote it
  for (int i = 0; i < 2; ++i) {
    c[i].save = o.save_round && (!o.local || i == 1) ? 1 : 0;
    for (const char* f : {"/resume.txt", "/state.save", "/state.load"}) unlink((c[i].dir + f).c_str());
  }
  std::vector<std::string> corrupt_env;
  std::string corrupt_switches;
  auto start_client = [&](int i) -> int {
    std::vector<std::string> env = {
        "TMPDIR=" + c[i].dir + "/tmp", "ORVEK_HEADLESS=1", "LP_NUM_THREADS=0",
        "ORVEK_SEED=" + std::to_string(o.seed), "ORVEK_ROUNDS=" + std::to_string(o.rounds),
        "ORVEK_HASH_LOG=" + c[i].hashes, "ORVEK_ROUNDS_CSV=" + c[i].dir + "/rounds.csv",
        "ORVEK_METHODS_CSV=" + c[i].dir + "/methods.csv", "ORVEK_LOG_DIR=" + c[i].dir + "/tmp"};
    if (o.local) env.push_back("ORVEK_ROUND_STEP=" + std::to_string(o.clock_minutes));
    if (o.records_at) {
      env.push_back("ORVEK_HASH_RECORDS=" + c[i].dir + "/records.txt");
      env.push_back("ORVEK_HASH_RECORDS_AT=" + std::to_string(o.records_at));
    }
    if (i == 1 && o.desync_step) env.push_back("ORVEK_DESYNC_STEP=" + std::to_string(o.desync_step));
    if (c[i].save) env.push_back("ORVEK_STATE_LOG=" + c[i].dir + "/state");
    if (c[i].save == 1) {
      env.push_back("ORVEK_SAVE_AT=" + std::to_string(o.save_round) + ":" + o.save_time);
      env.push_back("ORVEK_RESUME_FILE=" + c[i].dir + "/resume.txt");
    } else if (o.save_round && !c[i].save) {
      // The reference takes the same settling step without saving.
      env.push_back("ORVEK_SAVE_AT=" + std::to_string(o.save_round) + ":" + o.save_time);
      env.push_back("ORVEK_SAVE_DRY=1");
    } else if (c[i].save == 3) {
      env.push_back(std::string("ORVEK_LOAD=") + (o.local ? "Quicksave" : "QUICKSAVE"));
      env.push_back("ORVEK_FIRST_ROUND=" + first_round);
      env.push_back("ORVEK_RESUME_LINE=" + std::to_string(c[i].save_line));
    }
    if (!o.script[i].empty()) env.push_back("ORVEK_SCRIPT=" + o.script[i]);
    std::string switches = o.local ? "QUICKSTART NO_ROUNDINFO"
                                   : "IP=\"127.0.0.1\" PORT=\"" + std::to_string(port) + "\" NO_ROUNDINFO";
    for (const std::string& w : o.switches) switches += " " + w;
    if (o.replay && !replay_client(o, i, c, until, &env)) return -1;
    if (o.replay && i == 1 && o.corrupt_log) {
      corrupt_env = env;
      corrupt_switches = switches;
      return 2;
    }
    c[i].status = -1;
    c[i].pid = spawn({c[i].dir + "/prog/game", switches}, env,
                     c[i].dir + (c[i].save == 3 ? "/out_loaded.txt" : "/out.txt"), c[i].dir);
    return 1;
  };
  for (int i = 0; i < 2; ++i) {
    const int r = start_client(i);
    if (r < 0) {
      for (Client& k : c) end_process(k.pid, &k.status);
      if (server > 0) end_process(server, &server_status);
      return 1;
    }
    if (r == 2) return corrupt_run(c, corrupt_switches, corrupt_env, until);
  }

  // Compare as the lines come, until both clients finished the last round,
  // they parted, a client ended early or the time ran out.
  size_t compared = 0;
  int parted_at = -1, parted_column = -1;
  std::vector<RoundRow> rows;
  double round_began = start;
  int last_round = 0;
  const char* stop = nullptr;
  auto finished = [&](const Client& k) {
    if (k.lines.empty()) return false;
    const std::vector<std::string>& l = k.lines.back();
    return field_int(l, 0) > o.rounds || (field_int(l, 0) == o.rounds && l.size() > 2 && l[2] == "23:00");
  };
  double last_line = now_s();
  size_t seen[2] = {0, 0};
  while (!stop) {
    for (int i = 0; i < 2; ++i) {
      reap(&c[i]);
      read_lines(&c[i]);
      if (c[i].lines.size() != seen[i]) seen[i] = c[i].lines.size(), last_line = now_s();
    }
    const size_t common = std::min(c[0].lines.size(), c[1].lines.size());
    for (; compared < common; ++compared) {
      const std::vector<std::string>& a = c[0].lines[compared];
      const int round = field_int(a, 0);
      if (round > o.rounds) break;
      if (round != last_round) {
        const double t = now_s();
        if (last_round > 0) {
          RoundRow r;
          r.round = last_round;
          r.seconds = t - round_began;
          for (int i = 0; i < 2; ++i) r.rss_kb[i] = rss_kb(c[i].status == -1 ? c[i].pid : -1);
          if (a.size() >= static_cast<size_t>(kFields)) {
            r.persons = field_int(a, kCountsAt), r.objects = field_int(a, kCountsAt + 1);
            r.actions = field_int(a, kCountsAt + 2);
          }
          rows.push_back(r);
        }
        round_began = t;
        last_round = round;
      }
      // --load-check state: the lines after the save are not compared.
      const Client& saver = c[o.local ? 1 : 0];
      const bool after_save = o.state_only && saver.save >= 2 && compared >= saver.save_line;
      const int d = after_save ? -1 : first_difference(a, c[1].lines[compared]);
      if (d >= 0 && parted_at < 0) {
        parted_at = static_cast<int>(compared) + 1;
        parted_column = d;
        const std::vector<std::string>& b = c[1].lines[compared];
        printf("soak: the clients part at step %d (round %s, %s): first differing table: %s\n", parted_at,
               a.size() > 0 ? a[0].c_str() : "?", a.size() > 2 ? a[2].c_str() : "?", blamed(a, b, d));
        for (int i = kFirstTable; i < kCompared; ++i)
          if (i < static_cast<int>(a.size()) && i < static_cast<int>(b.size()) && a[i] != b[i])
            printf("soak:   %s differs\n", kColumns[i]);
        if (!o.keep_going) stop = "parted";
      }
      if (stop) {
        ++compared;
        break;
      }
    }
    if (stop) break;
    const bool saving = c[0].save == 1 || c[0].save == 2 || c[1].save == 1 || c[1].save == 2;
    if (!saving && finished(c[0]) && finished(c[1]) && compared >= common) {
      // The last round's final line is in both: what stands in the last
      // round of each file is compared; the rest is not needed.
      stop = "done";
      break;
    }
    // A client that saved has ended: it is checked and, once every client
    // that saves has, started again from its save (with the server).
    for (Client& k : c) {
      if (k.save != 1 || k.status == -1) continue;
      read_lines(&k);
      const std::vector<std::string>* last = k.lines.empty() ? nullptr : &k.lines.back();
      // A network game saves when every machine's frame takes up the
      // request, which may be some clock steps after the line it came at.
      const bool at_save = last && field_int(*last, 0) == o.save_round && last->size() > 2 &&
                           (o.local ? (*last)[2] == o.save_time : (*last)[2] >= o.save_time);
      if (!at_save || read_file(k.dir + "/resume.txt").empty()) {
        printf("soak: client %c did not save at round %d, %s (%s)\n", 'a' + static_cast<int>(&k - c), o.save_round,
               o.save_time.c_str(), at_save ? "no resume values written" : "its last line is not the save's");
        stop = "a save failed";
        break;
      }
      k.save = 2;
      k.save_line = k.lines.size();
      if (!o.local) {
        // The lines a client wrote between its save and its end are not of
        // the saved game: the save's time is the one it names for the
        // server, and its line the last one of that time.
        const std::string rv = read_file(k.dir + "/resume.txt");
        const size_t at = rv.find("--resume-time ");
        int r = -1, h = -1, m = -1;
        if (at != std::string::npos && sscanf(rv.c_str() + at + 14, "%d:%d:%d", &r, &h, &m) == 3) {
          char t[8];
          snprintf(t, sizeof t, "%02d:%02d", h, m);
          size_t n = k.lines.size();
          while (n > 0 && !(k.lines[n - 1].size() > 2 && k.lines[n - 1][2] == t)) --n;
          if (n > 0) k.save_line = n;
          k.lines.resize(k.save_line);
          last = &k.lines.back();
          if (compared > k.save_line) compared = k.save_line;
        }
      }
      if (first_round.empty()) first_round = k.lines[0].size() > 1 ? k.lines[0][1] : "0";
      printf("soak: client %c saved at step %zu (round %d, %s)\n", 'a' + static_cast<int>(&k - c), k.save_line,
             o.save_round, (*last)[2].c_str());
    }
    if (stop) break;
    if ((c[0].save == 2 || c[1].save == 2) && c[0].save != 1 && c[1].save != 1) {
      if (!o.local) {
        // Both saved the same game: one resume record for the server.
        const std::string ra = read_file(c[0].dir + "/resume.txt"), rb = read_file(c[1].dir + "/resume.txt");
        if (ra != rb || c[0].save_line != c[1].save_line) {
          printf("soak: the clients saved different games: resume values a %s, b %s", ra.c_str(), rb.c_str());
          if (!o.keep_going) {
            stop = "the saves differ";
            break;
          }
          printf("soak: going on with client a's values\n");
          parted_at = parted_at < 0 ? static_cast<int>(c[0].save_line) : parted_at;
        }
        end_process(server, &server_status);
        std::vector<std::string> resume;
        const std::string words = ra.substr(0, ra.find('\n'));
        for (size_t at = 0; at < words.size();) {
          const size_t sp = words.find(' ', at);
          resume.push_back(words.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
          at = sp == std::string::npos ? words.size() : sp + 1;
        }
        if (!start_server(resume, o.work + "/server_loaded.txt")) {
          stop = "game_server did not continue the save";
          break;
        }
      }
      for (int i = 0; i < 2; ++i)
        if (c[i].save == 2) {
          c[i].save = 3;
          c[i].load_line = true;
          start_client(i);
        }
      last_line = now_s();
    }
    for (Client& k : c)
      if (k.load_checked && !k.state_checked) {
        k.state_checked = true;
        const int i = static_cast<int>(&k - c);
        const std::string differs = state_difference(k.dir + "/state.save", k.dir + "/state.load");
        if (!differs.empty()) {
          printf("soak: client %c: the game right after the load is not the saved game: %s\n", 'a' + i, differs.c_str());
          k.state_differs = true;
          stop = "the loaded game is not the saved one";
        } else {
          printf("soak: client %c: the game right after the load holds every section of the saved game\n", 'a' + i);
        }
      }
    if (stop) break;
    for (const Client& k : c)
      if (k.load_checked && k.load_differs >= 0 && !stop && !o.state_only) {
        const int i = static_cast<int>(&k - c);
        printf("soak: client %c: the hash line right after the load differs from the line at the save (step %zu): "
               "first differing table: %s\n", 'a' + i, k.save_line,
               blamed(k.lines[k.save_line - 1], k.load_after, k.load_differs));
        stop = "the hash line after the load differs from the save's";
      }
    if (stop) break;
    // A client that ended early is reported once the other has caught up
    // with its lines: a fast build's client that ends first still has
    // every step it wrote compared.
    for (Client& k : c)
      if (k.status != -1 && k.save != 1 && k.save != 2 && !finished(k) && compared >= k.lines.size())
        stop = "a client ended early";
    if (now_s() > until) stop = "the wall time ran out";
    if (now_s() - last_line > o.stall_seconds) stop = "no client wrote a line for --stall-seconds";
    // A client that reports without end would fill the disk.
    for (const Client& k : c) {
      struct stat st;
      if (stat((k.dir + "/tmp/_error.log").c_str(), &st) == 0 && st.st_size > (static_cast<off_t>(o.max_log_mb) << 20))
        stop = "a client's error log passed its limit (--max-log-mb)";
    }
    if (!stop) usleep(100 * 1000);
  }
  if (last_round > 0 && !strcmp(stop, "done")) {
    RoundRow r;
    r.round = last_round;
    r.seconds = now_s() - round_began;
    for (int i = 0; i < 2; ++i) r.rss_kb[i] = rss_kb(c[i].status == -1 ? c[i].pid : -1);
    const std::vector<std::string>& a = c[0].lines[std::min(compared, c[0].lines.size()) - 1];
    if (a.size() >= static_cast<size_t>(kFields))
      r.persons = field_int(a, kCountsAt), r.objects = field_int(a, kCountsAt + 1), r.actions = field_int(a, kCountsAt + 2);
    rows.push_back(r);
  }
  // Finished clients end by themselves; whoever is still there is ended.
  for (int wait = 0; wait < 100 && (c[0].status == -1 || c[1].status == -1); ++wait) {
    for (Client& k : c) reap(&k);
    usleep(100 * 1000);
  }
  for (Client& k : c) end_process(k.pid, &k.status);
  end_process(server, &server_status);

  printf("soak: %s after %.1f s; %zu steps compared, %zu and %zu lines written\n", stop, now_s() - start, compared,
         c[0].lines.size(), c[1].lines.size());
  for (int i = 0; i < 2; ++i) {
    printf("soak: client %c %s\n", 'a' + i,
           c[i].status >= 0 ? ("exited with " + std::to_string(c[i].status)).c_str() : "was ended by the driver");
    const std::string out = read_file(c[i].dir + "/out.txt") + read_file(c[i].dir + "/out_loaded.txt");
    if (out.find("ERROR: AddressSanitizer") != std::string::npos || out.find("runtime error:") != std::string::npos) {
      printf("soak: client %c has a sanitizer report in %s/out.txt\n", 'a' + i, c[i].dir.c_str());
      stop = "a sanitizer report";
    }
  }
  if (o.records_at) {
    printf("soak: the records of step %d that differ:\n", o.records_at);
    compare_records(c[0].dir + "/records.txt", c[1].dir + "/records.txt", 40);
  }
  // The computer masters, from what client a's program wrote of them.
  std::string why, still;
  const std::vector<MasterLine> masters = read_masters(c[0].dir + "/rounds.csv", &why);
  const bool masters_act = add_masters(masters, &rows, &still);
  if (!why.empty()) printf("soak: the masters cannot be followed: %s\n", why.c_str());
  else if (masters_act) printf("soak: every computer master changed money, buildings or offices in every round\n");
  else printf("soak: not every computer master changed money, buildings or offices in every round:%s\n",
              still.empty() ? " no masters" : still.c_str());
  // The scripted players: what each client's script did.
  bool scripts_ok = true;
  for (int i = 0; i < 2; ++i) {
    if (o.script[i].empty()) continue;
    int ran, done;
    script_counts(c[i].dir + "/tmp/_script.log", &ran, &done);
    printf("soak: client %c's script: %d lines ran, %d done, %d refused (%s/tmp/_script.log)\n", 'a' + i, ran, done,
           ran - done, c[i].dir.c_str());
    if (o.expect_done >= 0 && done != o.expect_done) scripts_ok = false;
  }
  if (o.expect_done >= 0 && !scripts_ok) printf("soak: the scripts did not do the %d lines expected\n", o.expect_done);
  if (o.expect_masters && !masters_act) scripts_ok = false;
  if (!o.csv.empty() && !write_csv(o.csv, rows)) fprintf(stderr, "soak: %s cannot be written\n", o.csv.c_str());
  if (!o.png.empty() && !write_png(o.png, rows)) fprintf(stderr, "soak: %s cannot be written\n", o.png.c_str());

  if (!o.expect.empty()) {
    const bool named = parted_at == o.desync_step && parted_column >= 0 &&
                       !strcmp(blamed(c[0].lines[parted_at - 1], c[1].lines[parted_at - 1], parted_column),
                               o.expect.c_str());
    printf("soak: the planted difference at step %d in %s was %s\n", o.desync_step, o.expect.c_str(),
           named ? "found there" : "not found there");
    return named && scripts_ok && strcmp(stop, "a sanitizer report") ? 0 : 1;
  }
  bool loads_ok = true;
  for (int i = 0; i < 2; ++i)
    if (c[i].save == 3) {
      const bool ok = c[i].load_checked && (c[i].load_differs < 0 || o.state_only) && c[i].state_checked &&
                      !c[i].state_differs;
      printf("soak: client %c: the hash line right after the load %s the line at the save\n", 'a' + i,
             !c[i].load_checked ? "is missing; no check of" : c[i].load_differs < 0 ? "equals" : "differs from");
      loads_ok &= ok;
    }
  if (o.save_round && c[o.local ? 1 : 0].save != 3) loads_ok = false;
  return !strcmp(stop, "done") && parted_at < 0 && scripts_ok && loads_ok ? 0 : 1;
}
