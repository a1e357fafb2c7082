// The demo town's meshes drawn by the two programs' engines, in triangles
// per second: game_ddraw's software path (bench_ddraw_engine, a frame where
// every mesh moved and is lit again, and a still frame) against game_d3d8's
// engine on llvmpipe with one thread (bench_demo_town). The engines share
// their function names, so each runs in its own benchmark binary; this one
// runs the two in turn, several rounds, and compares the medians.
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
    if (column < 0) {
      for (size_t i = 0; i < cells.size(); i++)
        if (cells[i] == "triangles/s") column = (int)i;
        else if (cells[i] == "real_time") time = (int)i;
      continue;
    }
    if ((int)cells.size() > column && !cells[(size_t)column].empty() && time >= 0)
      rows->push_back({cells[0], atof(cells[(size_t)column].c_str()), atof(cells[(size_t)time].c_str())});
  }
  fclose(p);
  unlink(out);
  return status == 0 && column >= 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

int main() {
  if (!getenv("ORVEK_DATA")) setenv("ORVEK_DATA", ORVEK_DATA_DIR_DEFAULT, 1);
  setenv("LP_NUM_THREADS", "1", 1);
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
  return 0;
}
