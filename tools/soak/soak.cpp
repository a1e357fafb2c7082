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
//        [--stall-seconds N] [--replay [--ignore TABLE]... [--corrupt-log]]
//
// --records-at has both clients write every record of the tables at that
// step; the driver then names the records that differ and their first
// differing byte.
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
#include <fcntl.h>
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
  bool local = false, keep_going = false, replay = false, corrupt_log = false;
  std::vector<std::string> ignore;
  int rounds = 2, seed = 1, clock_ms = 20, clock_minutes = 30, wall_seconds = 300, desync_step = 0, records_at = 0,
      max_log_mb = 200, stall_seconds = 120;
};

struct Client {
  std::string dir, hashes;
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

bool prepare_client(const Options& o, int index, Client* c) {
  static const char* const kNames[2][2] = {{"Anna", "Aebi"}, {"Bert", "Brunn"}};
  c->dir = o.work + (index ? "/client_b" : "/client_a");
  if (!make_dir(c->dir) || !make_dir(c->dir + "/prog") || !make_dir(c->dir + "/tmp")) return false;
  const std::string& program = index && !o.program_b.empty() ? o.program_b : o.program;
  if (!place_program(program, c->dir + "/prog/game")) {
    fprintf(stderr, "soak: %s cannot be placed in %s/prog\n", program.c_str(), c->dir.c_str());
    return false;
  }
  const std::string tree = o.data + "/";
  const std::string ini = "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=" + tree + "\nGamePath=" + tree +
                          "\nMoviePath=" + tree + "movies/\nLanguage=german\nshow_intro=0\nStadt=Augsburg\n"
                          "[Sound]\nmsx=0\nsfx=0\nweather=0\n[Network]\nName=" + kNames[index][0] +
                          "\nFamilienname=" + kNames[index][1] + "\n";
  if (!write_file(c->dir + "/prog/game.ini", ini)) return false;
  c->hashes = c->dir + "/hashes.csv";
  unlink(c->hashes.c_str());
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
    c->lines.push_back(split(c->partial.substr(0, nl)));
    c->partial.erase(0, nl + 1);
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
  std::string text = "round,seconds,rss_kb_a,rss_kb_b,actions,persons,objects\n";
  char line[200];
  for (const RoundRow& r : rows) {
    snprintf(line, sizeof line, "%d,%.3f,%ld,%ld,%d,%d,%d\n", r.round, r.seconds, r.rss_kb[0], r.rss_kb[1], r.actions,
             r.persons, r.objects);
    text += line;
  }
  return write_file(path, text);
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

int usage() {
  fprintf(stderr,
          "usage: soak --program GAME [--program-b GAME] [--server SERVER] --data TREE --work DIR [--local]\n"
          "            [--rounds N] [--seed N] [--clock-ms N] [--clock-minutes N] [--wall-seconds N]\n"
          "            [--desync-step N] [--expect-desync TABLE] [--csv FILE] [--png FILE] [--keep-going]\n"
          "            [--records-at STEP] [--max-log-mb N] [--stall-seconds N]\n"
          "            [--replay [--ignore TABLE]... [--corrupt-log]]\n");
  return 2;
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
    else if (a == "--rounds") ok = number(1, kMaxRounds, &o->rounds);
    else if (a == "--seed") ok = number(1, 1 << 30, &o->seed);
    else if (a == "--clock-ms") ok = number(1, 60000, &o->clock_ms);
    else if (a == "--clock-minutes") ok = number(1, 60, &o->clock_minutes);
    else if (a == "--wall-seconds") ok = number(1, kMaxWallSeconds, &o->wall_seconds);
    else if (a == "--desync-step") ok = number(1, 1 << 30, &o->desync_step);
    else if (a == "--records-at") ok = number(1, 1 << 30, &o->records_at);
    else if (a == "--max-log-mb") ok = number(1, 100000, &o->max_log_mb);
    else if (a == "--stall-seconds") ok = number(1, kMaxWallSeconds, &o->stall_seconds);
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
  if (!o.local) {
    server = spawn({o.server, "--port", "-1", "--players", "2", "--loopback", "--no-announce", "--clock-ms",
                    std::to_string(o.clock_ms), "--clock-seconds", std::to_string(o.clock_minutes * 60),
                    "--exit-when-empty"},
                   {}, o.work + "/server.txt", "");
    port = server_port(o.work + "/server.txt", std::min(until, now_s() + 20));
    if (port <= 0) {
      fprintf(stderr, "soak: game_server did not say its port\n");
      end_process(server, &server_status);
      return 1;
    }
  }
  for (int i = 0; i < 2; ++i) {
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
    const std::string switches = o.local ? "QUICKSTART NO_ROUNDINFO"
                                         : "IP=\"127.0.0.1\" PORT=\"" + std::to_string(port) + "\" NO_ROUNDINFO";
    if (o.replay && !replay_client(o, i, c, until, &env)) {
      for (Client& k : c) end_process(k.pid, &k.status);
      return 1;
    }
    if (o.replay && i == 1 && o.corrupt_log) return corrupt_run(c, switches, env, until);
    c[i].pid = spawn({c[i].dir + "/prog/game", switches}, env, c[i].dir + "/out.txt", c[i].dir);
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
      const int d = first_difference(a, c[1].lines[compared]);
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
    if (finished(c[0]) && finished(c[1]) && compared >= common) {
      // The last round's final line is in both: what stands in the last
      // round of each file is compared; the rest is not needed.
      stop = "done";
      break;
    }
    for (Client& k : c)
      if (k.status != -1 && !finished(k)) stop = "a client ended early";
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
    const std::string out = read_file(c[i].dir + "/out.txt");
    if (out.find("ERROR: AddressSanitizer") != std::string::npos || out.find("runtime error:") != std::string::npos) {
      printf("soak: client %c has a sanitizer report in %s/out.txt\n", 'a' + i, c[i].dir.c_str());
      stop = "a sanitizer report";
    }
  }
  if (o.records_at) {
    printf("soak: the records of step %d that differ:\n", o.records_at);
    compare_records(c[0].dir + "/records.txt", c[1].dir + "/records.txt", 40);
  }
  if (!o.csv.empty() && !write_csv(o.csv, rows)) fprintf(stderr, "soak: %s cannot be written\n", o.csv.c_str());
  if (!o.png.empty() && !write_png(o.png, rows)) fprintf(stderr, "soak: %s cannot be written\n", o.png.c_str());

  if (!o.expect.empty()) {
    const bool named = parted_at == o.desync_step && parted_column >= 0 &&
                       !strcmp(blamed(c[0].lines[parted_at - 1], c[1].lines[parted_at - 1], parted_column),
                               o.expect.c_str());
    printf("soak: the planted difference at step %d in %s was %s\n", o.desync_step, o.expect.c_str(),
           named ? "found there" : "not found there");
    return named && strcmp(stop, "a sanitizer report") ? 0 : 1;
  }
  return !strcmp(stop, "done") && parted_at < 0 ? 0 : 1;
}
