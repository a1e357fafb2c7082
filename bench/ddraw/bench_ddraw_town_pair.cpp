// The demo town drawn by the two programs' engines: game_ddraw's software
// path (bench_ddraw_engine) against game_d3d8's engine on llvmpipe with one
// thread (bench_demo_town). The meshes in triangles per second (a frame
// where every mesh moved and is lit again, and a still frame), the terrain
// alone, the frame with terrain, meshes and shadows, and the supermap build.
// The engines share their function names, so each runs in its own
// benchmark binary; this one runs the two in turn, several rounds, and
// compares the medians.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int ROUNDS = 5;

struct Row {
  std::string name;
  double tris_per_s, ms;
};

// The "triangles/s" counter and the real time of each benchmark row of a
// CSV report.
bool RunAndRead(const char* binary, const char* filter, std::vector<Row>* rows) {
  // The binaries' own reporters print to the console; the CSV report goes
  // to a file of ours. The paths are the build's own, fixed at configuration.
  char out[] = "/tmp/orvek_town_pair_XXXXXX";
  int fd = mkstemp(out);
  if (fd < 0) return false;
  close(fd);
  std::string cmd = std::string("'") + binary + "' --benchmark_out='" + out +
                    "' --benchmark_out_format=csv --benchmark_filter='" + filter + "' >/dev/null 2>&1";
  const int status = system(cmd.c_str());
  FILE* p = fopen(out, "r");
  if (!p) {
    unlink(out);
    return false;
  }
  char line[4096];
  int column = -1, time = -1;
  while (fgets(line, sizeof line, p)) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (const char* c = line; *c && *c != '\n'; c++) {
      if (*c == '"') quoted = !quoted;
      else if (*c == ',' && !quoted) { cells.push_back(cell); cell.clear(); }
      else cell += *c;
    }
    cells.push_back(cell);
    if (time < 0) {
      for (size_t i = 0; i < cells.size(); i++)
        if (cells[i] == "triangles/s") column = (int)i;
        else if (cells[i] == "real_time") time = (int)i;
      continue;
    }
    if (time < 0 || (int)cells.size() <= time || cells[(size_t)time].empty()) continue;
    const bool tris = column >= 0 && (int)cells.size() > column && !cells[(size_t)column].empty();
    rows->push_back({cells[0], tris ? atof(cells[(size_t)column].c_str()) : 0.0, atof(cells[(size_t)time].c_str())});
  }
  fclose(p);
  unlink(out);
  return status == 0 && time >= 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}


// One comparison: a benchmark of each binary, run in turn ROUNDS times; the
// medians of their frame times.
struct Pair {
  const char* what;
  const char* ddraw;   // filter in bench_ddraw_engine
  const char* d3d8;    // filter in bench_demo_town
  double goal;         // game_ddraw / game_d3d8 time, at most
  bool shadows;
};

bool RunPair(const Pair& p) {
  if (p.shadows) setenv("ORVEK_BENCH_SHADOWS", "1", 1);
  else unsetenv("ORVEK_BENCH_SHADOWS");
  std::vector<double> a_ms, b_ms;
  for (int r = 0; r < ROUNDS; r++) {
    std::vector<Row> a, b;
    if (!RunAndRead(BENCH_DDRAW_ENGINE, p.ddraw, &a) || !RunAndRead(BENCH_DEMO_TOWN, p.d3d8, &b) || a.empty() ||
        b.empty()) {
      fprintf(stderr, "bench_ddraw_town_pair: a benchmark binary failed (%s)\n", p.what);
      return false;
    }
    a_ms.push_back(a[0].ms);
    b_ms.push_back(b[0].ms);
  }
  const double am = Median(a_ms), bm = Median(b_ms);
  printf("%s (medians of %d rounds): game_ddraw %.3f ms, game_d3d8 %.3f ms: %.2fx (goal: at most %.2fx)\n", p.what,
         ROUNDS, am, bm, bm > 0 ? am / bm : 0, p.goal);
  return true;
}

}  // namespace

int main() {
  if (!getenv("ORVEK_DATA")) setenv("ORVEK_DATA", ORVEK_DATA_DIR_DEFAULT, 1);
  setenv("LP_NUM_THREADS", "1", 1);
  unsetenv("ORVEK_BENCH_SHADOWS");
  std::vector<double> moved, still, gl, moved_ms, still_ms, gl_ms;
  for (int r = 0; r < ROUNDS; r++) {
    std::vector<Row> a, b;
    if (!RunAndRead(BENCH_DDRAW_ENGINE, "BM_TownWholePath|BM_TownFrame", &a) ||
        !RunAndRead(BENCH_DEMO_TOWN, "BM_DemoTownMeshes", &b)) {
      fprintf(stderr, "bench_ddraw_town_pair: a benchmark binary failed\n");
      return 1;
    }
    for (const Row& x : a) {
      const bool whole = x.name.find("WholePath") != std::string::npos;
      (whole ? moved : still).push_back(x.tris_per_s);
      (whole ? moved_ms : still_ms).push_back(x.ms);
    }
    for (const Row& x : b) {
      gl.push_back(x.tris_per_s);
      gl_ms.push_back(x.ms);
    }
  }
  const double m = Median(moved), s = Median(still), g = Median(gl);
  printf("demo town meshes, triangles per second (medians of %d rounds): game_ddraw %.0f moved, %.0f still; "
         "game_d3d8 on llvmpipe %.0f\n", ROUNDS, m, s, g);
  if (m > 0 && s > 0 && g > 0)
    printf("  game_ddraw / game_d3d8 time per triangle: moved %.2fx, still %.2fx (goal: within 2x)\n", g / m, g / s);
  // game_ddraw counts the triangles it drew after its facing test, game_d3d8
  // every face of the meshes it hands to the device; the frame times compare
  // the same work without that difference.
  const double mm = Median(moved_ms), sm = Median(still_ms), gm = Median(gl_ms);
  printf("  frame: game_ddraw %.2f ms moved, %.2f ms still; game_d3d8 %.2f ms; game_ddraw / game_d3d8: %.2fx, %.2fx\n",
         mm, sm, gm, gm > 0 ? mm / gm : 0, gm > 0 ? sm / gm : 0);
  // The terrain: game_ddraw's tiles with the camera counted as moved (steps
  // chosen, points rebuilt, triangles clipped, sorted and rasterised)
  // against game_d3d8's culled tiles, layers and water.
  const Pair pairs[] = {
      {"demo town terrain: d3fl_DrawTiles against game_d3d8's floor", "BM_TownFloorTiles/", "BM_DemoTownFloor/", 2.0,
       false},
      {"demo town frame, still camera (terrain, meshes, shadows)", "BM_TownFrame/", "BM_DemoTownFrame/", 2.0, true},
      {"demo town frame, every mesh moved (terrain, meshes, shadows)", "BM_TownWholePath/", "BM_DemoTownFrame/", 2.0,
       true},
      {"demo town supermap, 256 cells", "BM_TownSupermap/", "BM_DemoTownSupermap/", 1.25, false},
  };
  int status = 0;
  for (const Pair& p : pairs)
    if (!RunPair(p)) status = 1;
  return status;
}
