// The path search on town-sized maps with obstacles, side by side in one run
// with a textbook binary-heap A* (Boost Graph's astar_search) on the same
// graph and costs: time per query set, expanded cells and path cost.
//
// Both sides answer the same queries on the same map. Entering a cell costs
// its ground type's cost in the walking profile, times 1.41421 on a
// diagonal step; the reference's estimate is the octile distance times the
// cheapest cost, so it finds the cheapest paths. Our search runs from both
// ends with its own estimate and is not exact; the counters show how much
// dearer its paths are and how many cells each side closes.
#include <benchmark/benchmark.h>

// Boost's edge iterators trip GCC's maybe-uninitialized analysis.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_side.h"
#include "ch_path.h"

namespace {

enum { WARM_UP = 2, QUERIES = 24, PROFILE = 0 };
constexpr float kDiagonal = 1.41421f;

uint32_t g_seed;
int Next(int n) {
  g_seed = g_seed * 1103515245u + 12345u;
  return (int)((g_seed >> 8) % (uint32_t)n);
}

struct Query {
  int sc, sr, gc, gr;
};

struct World {
  int n;
  std::vector<d3_SupermapCell> cells;
  std::vector<uint8_t> heights;
  d3_Supermap map{};
  std::vector<Query> queries;
};

// Default ground with scattered impassable blocks (border cells), patches of
// dear blocked ground and cheap paved lanes; the outer ring is border.
World MakeWorld(int n) {
  World w;
  w.n = n;
  g_seed = (uint32_t)n * 7919u;
  w.cells.assign((size_t)n * n, d3_SupermapCell{});
  w.heights.assign((size_t)n * n, 0);
  auto set = [&](int c, int r, int t) {
    if (c > 0 && r > 0 && c < n - 1 && r < n - 1) w.cells[(size_t)r * n + c].Type = t;
  };
  for (auto& c : w.cells) c.Type = D3SM_DEFAULT;
  for (int k = 0; k < n / 2; k++) {  // blocks like houses
    int c = Next(n), r = Next(n), wc = 2 + Next(8), hr = 2 + Next(8);
    for (int y = r; y < r + hr; y++)
      for (int x = c; x < c + wc; x++) set(x, y, k % 3 ? D3SM_BORDER : D3SM_BLOCKED);
  }
  for (int k = 0; k < n / 16; k++) {  // paved lanes
    int c = Next(n), r = Next(n), len = 20 + Next(n / 2);
    bool across = Next(2);
    for (int i = 0; i < len; i++) set(across ? c + i : c, across ? r : r + i, 6);
  }
  for (int i = 0; i < n; i++) {
    w.cells[i].Type = w.cells[(size_t)(n - 1) * n + i].Type = D3SM_BORDER;
    w.cells[(size_t)i * n].Type = w.cells[(size_t)i * n + n - 1].Type = D3SM_BORDER;
  }
  w.map.Size = n;
  w.map.StepX = 50;
  w.map.StepZ = -50;
  w.map.Unit = 1;
  w.map.Cells = w.cells.data();
  w.map.Heights = w.heights.data();
  // Queries between walkable cells 40 to 120 columns and rows apart.
  while ((int)w.queries.size() < QUERIES) {
    Query q{1 + Next(n - 2), 1 + Next(n - 2), 1 + Next(n - 2), 1 + Next(n - 2)};
    int d = std::abs(q.sc - q.gc) + std::abs(q.sr - q.gr);
    if (d < 40 || d > 120) continue;
    if (w.cells[(size_t)q.sr * n + q.sc].Type == D3SM_BORDER || w.cells[(size_t)q.gr * n + q.gc].Type == D3SM_BORDER)
      continue;
    w.queries.push_back(q);
  }
  return w;
}

float CellCost(const World& w, int i) { return ch_PathCost[PROFILE][w.cells[i].Type]; }

// --- the reference: Boost Graph's A* on the same cells

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

Graph MakeGraph(const World& w) {
  const int n = w.n;
  Graph g((size_t)n * n);
  const int dc[8] = {-1, 0, 1, 0, -1, 1, 1, -1}, dr[8] = {0, -1, 0, 1, -1, -1, 1, 1};
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++)
      for (int k = 0; k < 8; k++) {
        int hc = c + dc[k], hr = r + dr[k];
        if (hc < 0 || hr < 0 || hc >= n || hr >= n) continue;
        float cost = CellCost(w, hr * n + hc);
        if (cost < 0) continue;
        boost::add_edge(r * n + c, hr * n + hc, (k < 4 ? 1.0f : kDiagonal) * cost, g);
      }
  return g;
}

struct Found {};
struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  long* expanded;
  template <class G>
  void examine_vertex(Vertex u, const G&) {
    ++*expanded;
    if (u == goal) throw Found{};
  }
};

struct Octile : boost::astar_heuristic<Graph, float> {
  int n, gc, gr;
  float cheapest;
  float operator()(Vertex v) const {
    float dx = std::fabs((float)((int)v % n - gc)), dz = std::fabs((float)((int)v / n - gr));
    return cheapest * (std::max(dx, dz) + (kDiagonal - 1.0f) * std::min(dx, dz));
  }
};

struct Reference {
  Graph g;
  std::vector<Vertex> pred;
  std::vector<float> dist, rank;
  std::vector<boost::default_color_type> color;
  float cheapest;
};

// One query; its path cost, -1 when there is none.
float ReferenceQuery(const World& w, Reference& ref, const Query& q, long* expanded) {
  const int n = w.n;
  const Vertex s = q.sr * n + q.sc, t = q.gr * n + q.gc;
  GoalVisitor vis;
  vis.goal = t;
  vis.expanded = expanded;
  Octile h;
  h.n = n;
  h.gc = q.gc;
  h.gr = q.gr;
  h.cheapest = ref.cheapest;
  auto index = boost::get(boost::vertex_index, ref.g);
  try {
    boost::astar_search_no_init(
        ref.g, s, h,
        boost::visitor(vis)
            .predecessor_map(boost::make_iterator_property_map(ref.pred.begin(), index))
            .distance_map(boost::make_iterator_property_map(ref.dist.begin(), index))
            .rank_map(boost::make_iterator_property_map(ref.rank.begin(), index))
            .color_map(boost::make_iterator_property_map(ref.color.begin(), index))
            .distance_compare(std::less<float>())
            .distance_combine(std::plus<float>()));
  } catch (Found&) {
    return ref.dist[t];
  }
  return -1;
}

void ResetReference(Reference& ref, const Query& q, int n) {
  const size_t cells = (size_t)n * n;
  for (size_t i = 0; i < cells; i++) {
    ref.pred[i] = i;
    ref.dist[i] = std::numeric_limits<float>::max();
    ref.rank[i] = std::numeric_limits<float>::max();
    ref.color[i] = boost::white_color;
  }
  const size_t s = (size_t)q.sr * n + q.sc;
  ref.dist[s] = 0;
  ref.rank[s] = 0;
}

// --- our side

float OurCost(const World& w, const ch_PathList& list) {
  float sum = 0;
  for (int i = 1; i < list.Count; i++) {
    int c0 = list.Cells[2 * i - 2], r0 = list.Cells[2 * i - 1], c1 = list.Cells[2 * i], r1 = list.Cells[2 * i + 1];
    sum += (c0 != c1 && r0 != r1 ? kDiagonal : 1.0f) * CellCost(w, r1 * w.n + c1);
  }
  return sum;
}

long ClosedCells(const World& w) {
  long k = 0;
  for (int i = 0; i < w.n * w.n; i++) {
    path_CellState st = path_GetCellState(&w.map, i);
    k += st.Stamp == path_SearchNumber && (st.SearchFlags & PATH_CLOSED);
  }
  return k;
}

void BM_PathFind(benchmark::State& state) {
  World w = MakeWorld((int)state.range(0));
  Reference ref;
  ref.g = MakeGraph(w);
  const size_t cells = (size_t)w.n * w.n;
  ref.pred.resize(cells);
  ref.dist.resize(cells);
  ref.rank.resize(cells);
  ref.color.resize(cells);
  ref.cheapest = 1e30f;
  for (float c : ch_PathCost[PROFILE])
    if (c >= 0 && c < ref.cheapest) ref.cheapest = c;

  // The counters come from one untimed pass over the queries.
  double our_cost = 0, ref_cost = 0;
  long our_expanded = 0, ref_expanded = 0;
  int our_found = 0, ref_found = 0, both = 0;
  ch_PathList list;
  for (const Query& q : w.queries) {
    int r = path_Find(&list, &w.map, q.sc, q.sr, q.gc, q.gr, PROFILE);
    our_expanded += ClosedCells(w);
    ResetReference(ref, q, w.n);
    float rc = ReferenceQuery(w, ref, q, &ref_expanded);
    our_found += r >= 0;
    ref_found += rc >= 0;
    if (r >= 0 && rc >= 0) {
      both++;
      our_cost += OurCost(w, list);
      ref_cost += rc;
    }
  }

  double ours = 0, theirs = 0;
  long sink = 0;
  bench_Alternate(
      state, WARM_UP,
      [&] {
        double t0 = bench_Now();
        for (const Query& q : w.queries) sink += path_Find(&list, &w.map, q.sc, q.sr, q.gc, q.gr, PROFILE);
        return bench_Now() - t0;
      },
      [&] {
        double total = 0;
        long dummy = 0;
        for (const Query& q : w.queries) {
          ResetReference(ref, q, w.n);  // the reference's per-search set-up is not timed
          double t0 = bench_Now();
          sink += (long)ReferenceQuery(w, ref, q, &dummy);
          total += bench_Now() - t0;
        }
        return total;
      },
      &ours, &theirs);
  benchmark::DoNotOptimize(sink);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["astar_us"] = theirs * 1e6;
  state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["ours_closed"] = (double)our_expanded / QUERIES;
  state.counters["astar_expanded"] = (double)ref_expanded / QUERIES;
  state.counters["ours_found"] = our_found;
  state.counters["astar_found"] = ref_found;
  state.counters["cost_ratio"] = ref_cost > 0 ? our_cost / ref_cost : 0;
}
BENCHMARK(BM_PathFind)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
