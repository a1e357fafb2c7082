// Time per round of the demo town with its computer masters, headless on
// one machine, side by side in one run with the same rounds played again
// from the game's command log, where nobody thinks and the logged commands
// alone drive the model. The ratio of the two is what the masters' thinking
// adds to a round (goal: at most 50%). Each round is timed by the game
// itself (ORVEK_ROUND_TIMES: from its first clock step to the start of the
// next round, its end and the change of round included), in wall time and
// in the program's processor time; the loading of the town is not in it.
// The ratio is taken of the processor times: a replayed request that the
// log answers late leaves the program waiting in its own time-outs, which
// cost wall time but no work. A round played before, unmeasured, warms the file
// cache. The replay's hash lines are compared with the recording's, step by
// step, so that the run says how far the replay is the same game.
//
//   bench_replay [--rounds N] [--seed N] [--step MINUTES]   (other arguments are ignored)
//
// --step is the game minutes of a clock step (the rounds' own 30 when not
// given).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kProgram = ORVEK_GAME_PROGRAM;
const char* const kData = ORVEK_DATA_DIR_DEFAULT;
const char* const kColumns[] = {"round",   "game round", "time",    "model",   "shared generator", "persons",
                                "buildings", "objects",  "actions", "markets", "offices",          "cutscenes"};
constexpr int kCompared = 12, kFirstTable = 5, kActions = 8;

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

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

std::vector<std::vector<std::string>> lines_of(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  const std::string text = read_file(path);
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::vector<std::string> fields;
    size_t f = at;
    for (;;) {
      const size_t comma = text.find(',', f);
      if (comma == std::string::npos || comma > nl) {
        fields.push_back(text.substr(f, nl - f));
        break;
      }
      fields.push_back(text.substr(f, comma - f));
      f = comma + 1;
    }
    out.push_back(fields);
    at = nl + 1;
  }
  return out;
}

// The program in a folder of its own with the settings file that names
// the data tree (a hard link keeps the build's program as it is).
bool prepare(const std::string& dir) {
  if ((mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) ||
      (mkdir((dir + "/prog").c_str(), 0755) != 0 && errno != EEXIST) ||
      (mkdir((dir + "/tmp").c_str(), 0755) != 0 && errno != EEXIST))
    return false;
  const std::string game = dir + "/prog/game";
  unlink(game.c_str());
  if (link(kProgram, game.c_str()) != 0) {
    const std::string bytes = read_file(kProgram);
    if (bytes.empty() || !write_file(game, bytes) || chmod(game.c_str(), 0755) != 0) return false;
  }
  const std::string tree = std::string(kData) + "/";
  return write_file(dir + "/prog/game.ini",
                    "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=" + tree + "\nGamePath=" + tree + "\nMoviePath=" +
                        tree + "movies/\nLanguage=german\nshow_intro=0\nStadt=Augsburg\n[Sound]\nmsx=0\nsfx=0\n"
                        "weather=0\n[Network]\nName=Anna\nFamilienname=Aebi\n");
}

// Plays rounds in the folder; the exit status, -1 when the program did not run.
int g_step = 0;

int play(const std::string& dir, int rounds, int seed, const std::string& extra) {
  std::vector<std::string> env = {
      "TMPDIR=" + dir + "/tmp", "ORVEK_HEADLESS=1", "LP_NUM_THREADS=0", "ORVEK_SEED=" + std::to_string(seed),
      "ORVEK_ROUNDS=" + std::to_string(rounds), "ORVEK_HASH_LOG=" + dir + "/hashes.csv",
      "ORVEK_ROUNDS_CSV=" + dir + "/rounds.csv", "ORVEK_METHODS_CSV=" + dir + "/methods.csv",
      "ORVEK_LOG_DIR=" + dir + "/tmp", "ORVEK_ROUND_TIMES=" + dir + "/times.csv"};
  if (!extra.empty()) env.push_back(extra);
  if (g_step) env.push_back("ORVEK_ROUND_STEP=" + std::to_string(g_step));
  unlink((dir + "/times.csv").c_str());
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fd = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    const std::string game = dir + "/prog/game";
    execl(game.c_str(), game.c_str(), "QUICKSTART NO_ROUNDINFO", static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The milliseconds of each round from the game's own file: column 1 wall,
// 2 processor.
std::vector<double> round_ms(const std::string& dir, int column) {
  std::vector<double> out;
  const auto lines = lines_of(dir + "/times.csv");
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].size() == 3) out.push_back(atof(lines[i][static_cast<size_t>(column)].c_str()));
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool number(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = s ? strtol(s, &end, 10) : 0;
  if (!s || !*s || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--rounds" || a == "--seed" || a == "--step") && i + 1 < argc) {
      int* to = a == "--rounds" ? &rounds : a == "--seed" ? &seed : &g_step;
      if (!number(argv[++i], 1, a == "--rounds" ? 200 : a == "--step" ? 60 : 1 << 30, to)) {
        fprintf(stderr, "bench_replay: %s: bad value\n", a.c_str());
        return 2;
      }
    }
  }
  const char* tmp = getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_replay_XXXXXX";
  if (!mkdtemp(work.data())) {
    fprintf(stderr, "bench_replay: no work folder under %s\n", tmp ? tmp : "/tmp");
    return 1;
  }
  const std::string rec = work + "/played", rep = work + "/replayed", log = work + "/commands.log";
  if (!prepare(rec) || !prepare(rep)) {
    fprintf(stderr, "bench_replay: the program cannot be placed in %s\n", work.c_str());
    return 1;
  }
  printf("bench_replay: %d rounds of the demo town, seed %d, clock steps of %d minutes, in %s\n", rounds, seed,
         g_step ? g_step : 30, work.c_str());
  fflush(stdout);
  // Warm-up: the program and the town's files in the cache.
  if (play(rec, 1, seed, "") != 0) {
    fprintf(stderr, "bench_replay: the warm-up round failed (%s/out.txt)\n", rec.c_str());
    return 1;
  }
  if (play(rec, rounds, seed, "ORVEK_CMD_LOG=" + log) != 0 || play(rep, rounds, seed, "ORVEK_CMD_REPLAY=" + log) != 0) {
    fprintf(stderr, "bench_replay: a run failed (%s/out.txt, %s/out.txt)\n", rec.c_str(), rep.c_str());
    return 1;
  }
  const std::vector<double> a = round_ms(rec, 2), b = round_ms(rep, 2);
  const std::vector<double> wa = round_ms(rec, 1), wb = round_ms(rep, 1);
  if (static_cast<int>(a.size()) != rounds || static_cast<int>(b.size()) != rounds) {
    fprintf(stderr, "bench_replay: %zu and %zu round times for %d rounds\n", a.size(), b.size(), rounds);
    return 1;
  }
  // How far the replay is the same game: per round, whether every hash
  // line of it agrees in every table but the actions (whose driven records
  // still move on their own) and in the shared generator.
  const auto ha = lines_of(rec + "/hashes.csv"), hb = lines_of(rep + "/hashes.csv");
  const size_t n = std::min(ha.size(), hb.size());
  std::vector<bool> same(static_cast<size_t>(rounds) + 1, true);
  size_t equal = 0, equal_but_actions = 0;
  int first = -1;
  std::vector<int> differs(kCompared, 0);
  for (size_t i = 0; i < std::max(ha.size(), hb.size()); ++i) {
    const bool both = i < n && ha[i].size() >= kCompared && hb[i].size() >= kCompared;
    bool all = both, others = both;
    for (int c = 0; c < kCompared && both; ++c) {
      if (ha[i][c] == hb[i][c]) continue;
      ++differs[c];
      all = false;
      if (c != kActions && c != 3) others = false;
    }
    equal += all;
    equal_but_actions += others;
    if (!all && first < 0) first = static_cast<int>(i) + 1;
    const int r = i < ha.size() ? atoi(ha[i][0].c_str()) : 0;
    if (r >= 1 && r <= rounds && !others) same[static_cast<size_t>(r)] = false;
  }
  printf("round  played_cpu_ms  replayed_cpu_ms  ratio  played_wall_ms  replayed_wall_ms  replay\n");
  std::vector<double> sa, sb;
  for (int r = 0; r < rounds; ++r) {
    const bool s = same[static_cast<size_t>(r) + 1];
    printf("%5d  %13.0f  %15.0f  %5.2f  %14.0f  %16.0f  %s\n", r + 1, a[r], b[r], b[r] > 0 ? a[r] / b[r] : 0.0, wa[r],
           wb[r], s ? "the same game" : "parted");
    if (s) sa.push_back(a[r]), sb.push_back(b[r]);
  }
  printf("bench_replay: hash lines %zu and %zu; equal at %zu steps, equal but for the actions at %zu\n", ha.size(),
         hb.size(), equal, equal_but_actions);
  if (first > 0) {
    printf("bench_replay: first difference at step %d; steps where a table differs:", first);
    for (int c = kFirstTable; c < kCompared; ++c)
      if (differs[c]) printf(" %s %d", kColumns[c], differs[c]);
    if (differs[4]) printf(" shared generator %d", differs[4]);
    printf("\n");
  }
  // The ratio only of the rounds the replay played as the same game: in a
  // round where it parted, it is another game, and its requests wait.
  if (sa.empty()) {
    printf("bench_replay: no round was replayed as the same game: no ratio\n");
    return 0;
  }
  const double ma = median(sa), mb = median(sb);
  const double added = mb > 0 ? (ma / mb - 1.0) * 100.0 : 0.0;
  printf("bench_replay: median of %zu rounds replayed as the same game: %.0f ms played, %.0f ms replayed "
         "(processor)\n",
         sa.size(), ma, mb);
  printf("bench_replay: the masters add %.0f%% to a round (goal: at most 50%%): %s\n", added,
         added <= 50.0 ? "met" : "missed");
  return 0;
}
