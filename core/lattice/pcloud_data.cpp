#include "lattice/pcloud_data.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <unordered_set>

#include <tbb/enumerable_thread_specific.h>
#include <voro++/voro++.hh>

#include "base/parallel.h"
#include "lattice/fast_noise.h"
#include "lattice/shatter_element.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// ---- Cell ------------------------------------------------------------------

template <class TCell, class TSide>
ShatterElement* Cell<TCell, TSide>::getNeighbour(int i) const {
  const int n = sides_[i].neighbour;
  if (n < 0 || owner_ == nullptr || n >= owner_->getNumCells()) return nullptr;
  return owner_->getCell(static_cast<unsigned>(n));
}

template <class TCell, class TSide>
const Point3& Cell<TCell, TSide>::getSeed() const {
  return *static_cast<const Owner*>(owner_)->getPoint(static_cast<unsigned>(getId()));
}

template <class TCell, class TSide>
Cell<TCell, TSide>& Cell<TCell, TSide>::copyFrom(const Cell& o) {
  if (this == &o) return *this;
  ShatterElement::operator=(o);
  sides_ = o.sides_;
  vertices_ = o.vertices_;
  return *this;
}

template class Cell<VoroCell, VoroSide>;
template class Cell<BrickCell, VoroSide>;

// ---- VoroData ----------------------------------------------------------------

VoroData::VoroData() = default;

VoroData::VoroData(const VoroData& o)
    : PCloudData(o),
      mesh(nullptr),
      bias(o.bias),
      matrix(false),
      seed(o.seed),
      noiseType(o.noiseType),
      noiseFrequency(o.noiseFrequency),
      noiseRoughness(o.noiseRoughness),
      noiseLow(o.noiseLow),
      noiseHigh(o.noiseHigh),
      generator(static_cast<std::uint32_t>(o.seed)),
      faceList(o.faceList) {
  pointSeeds(0, static_cast<int>(points_.size()));
}

std::vector<std::uint32_t> VoroData::pointSeeds(int from, int to) {
  generator.seed(static_cast<std::uint32_t>(seed));
  std::unordered_set<std::uint32_t> taken;
  taken.reserve(static_cast<std::size_t>(std::max(to, 0)));
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(std::max(to - from, 0)));
  for (int i = 0; i < to; ++i) {
    std::uint32_t s = 0;
    do {
      s = static_cast<std::uint32_t>(nextRandom());
    } while (!taken.insert(s).second);
    if (i >= from) out.push_back(s);
  }
  return out;
}

void VoroData::clearPoints() {
  PCloudData::clearPoints();
  // Emptied points regrow from the seed: forgetting the key makes the next
  // prepareGenerator reseed, so the same parameters give the same cloud
  // whatever was built in between.
  mesh = nullptr;
  noiseType = -1;
}

void VoroData::clear() {
  clearPoints();
  clearCells();
  mesh = nullptr;
  faceList.clear();
  faceList.shrink_to_fit();
  noiseType = -1;
}

void VoroData::prepareGenerator(const QVMesh& m, const QVBBox& bounds, int s, float b,
                                const QVMatrix4& mat, int nType, float frequency,
                                float roughness, float low, float high) {
  if (mesh == &m && seed == s && bias == b && matrix == mat && noiseType == nType &&
      noiseFrequency == frequency && noiseRoughness == roughness && noiseLow == low &&
      noiseHigh == high)
    return;
  generator.seed(static_cast<std::uint32_t>(s));
  points_.clear();
  bounds_ = bounds;
  mesh = &m;
  seed = s;
  bias = b;
  matrix = mat;
  noiseType = nType;
  noiseFrequency = frequency;
  noiseRoughness = roughness;
  noiseLow = low;
  noiseHigh = high;
  faceList.clear();
  const int nf = m.getNumFaces();
  if (nType == 0) {
    faceList.resize(static_cast<std::size_t>(nf));
    std::iota(faceList.begin(), faceList.end(), 0);
    return;
  }
  FastNoise noise(1337);
  noise.setSeed(s);
  noise.noiseType = nType;
  noise.frequency = frequency / 100.0f;
  noise.interp = 0;
  noise.lacunarity = 5.0f;
  noise.octaves = 3;
  noise.setFractalGain(roughness);
  noise.fractalType = 0;
  noise.cellularDistanceFunction = 2;
  noise.cellularReturnType = 2;
  FastNoise lookup(1337);
  noise.cellularNoiseLookup = &lookup;
  for (int f = 0; f < nf; ++f) {
    const QVFace& face = *m.getFace(f);
    bool keep = true;
    for (int c = 0; c < 3 && keep; ++c) {
      const Point3& p = m.getVert(face.v[c])->pos;
      const float v = noise.getNoise(p.x, p.y, p.z);
      keep = low <= v && v <= high;
    }
    if (keep) faceList.push_back(f);
  }
}

namespace {

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Indices of the points voro++ may be given: finite, and each position once
// (a second seed at the same place has no cell of its own).
std::vector<int> usablePoints(const std::vector<Point3>& pts) {
  std::vector<int> order;
  order.reserve(pts.size());
  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    if (finite(pts[i])) order.push_back(i);
  }
  auto less = [&pts](int a, int b) {
    const Point3& p = pts[a];
    const Point3& q = pts[b];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    return a < b;
  };
  std::sort(order.begin(), order.end(), less);
  std::vector<int> keep;
  keep.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && pts[order[k]] == pts[order[k - 1]]) continue;
    keep.push_back(order[k]);
  }
  std::sort(keep.begin(), keep.end());
  return keep;
}

// Where c_loop_all found a particle: its block, its place in the block and
// the block's grid position.
struct CellSlot {
  int ijk, q, i, j, k;
  int id;
};

// One worker's voro++ search state, cell and output buffers. The cell is
// started afresh for every particle, so reusing it changes no result.
struct CellSearch {
  explicit CellSearch(voro::container& con) : search(con, con.nx, con.ny, con.nz) {}
  voro::voro_compute<voro::container> search;
  voro::voronoicell_neighbor cell;
  std::vector<double> normals, areas;
  std::vector<int> faceVerts, neighbours;
};

// A cell as voro++ built it, kept until the cell objects exist.
struct BuiltCell {
  std::vector<Point3> verts;
  std::vector<VoroSide> sides;
  QVBBox box;
  bool made = false;
};

void storeCell(voro::voronoicell_neighbor& c, BuiltCell& cell, std::vector<double>& normals,
               std::vector<double>& areas, std::vector<int>& faceVerts, std::vector<int>& neighbours) {
  std::vector<Point3>& verts = cell.verts;
  verts.resize(static_cast<std::size_t>(c.p));
  for (int j = 0; j < c.p; ++j) {
    verts[static_cast<std::size_t>(j)] =
        Point3(static_cast<float>(0.5 * c.pts[3 * j]), static_cast<float>(0.5 * c.pts[3 * j + 1]),
               static_cast<float>(0.5 * c.pts[3 * j + 2]));
    cell.box.extend(verts[static_cast<std::size_t>(j)]);
  }
  c.normals(normals);
  c.face_vertices(faceVerts);
  c.neighbors(neighbours);
  c.face_areas(areas);
  const std::size_t faces = neighbours.size();
  std::vector<VoroSide>& sides = cell.sides;
  sides.resize(faces);
  std::size_t at = 0;
  for (std::size_t k = 0; k < faces; ++k) {
    VoroSide& s = sides[k];
    const int cnt = faceVerts[at++];
    s.vertices.assign(faceVerts.begin() + static_cast<std::ptrdiff_t>(at),
                      faceVerts.begin() + static_cast<std::ptrdiff_t>(at) + cnt);
    at += static_cast<std::size_t>(cnt);
    s.neighbour = neighbours[k] >= 0 ? neighbours[k] : -1;
    s.area = static_cast<float>(areas[k]);
    Point3 nrm(static_cast<float>(normals[3 * k]), static_cast<float>(normals[3 * k + 1]),
               static_cast<float>(normals[3 * k + 2]));
    const float len = nrm.Length();
    s.normal = len > 0.0f ? nrm / len : nrm;
  }
  cell.made = true;
}

}  // namespace

void VoroData::computeCells(const QVBBox& extra) {
  if (points_.empty()) return;
  if (points_.size() > static_cast<std::size_t>(kMaxPoints))
    throw std::length_error("Too many points for the Voronoi lattice");

  const int count = static_cast<int>(points_.size());
  auto makeCells = [&] {
    setNumCells(static_cast<unsigned>(count));
    for (std::size_t m = 0; m < cells_.size(); ++m) cells_[m].setId(static_cast<int>(m));
  };
  const std::vector<int> usable = usablePoints(points_);
  bounds_.reset();
  for (int i : usable) bounds_.extend(points_[static_cast<std::size_t>(i)]);
  if (!extra.isEmpty() && finite(extra.min()) && finite(extra.max())) bounds_.merge(extra);
  if (usable.empty()) {
    makeCells();
    return;
  }

  // voro++ drops a particle that lies exactly on the container's upper face
  // and cannot work in a container without volume, so the container is a
  // little larger than the bounds on every side.
  double lo[3], hi[3];
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) {
    lo[a] = bounds_.min()[a];
    hi[a] = bounds_.max()[a];
    extent = std::max(extent, hi[a] - lo[a]);
  }
  const double margin = std::max(extent, 1.0) * 1e-5;
  for (int a = 0; a < 3; ++a) {
    const double pad = margin + std::max(std::fabs(lo[a]), std::fabs(hi[a])) * 1e-7;
    lo[a] -= pad;
    hi[a] += pad;
  }

  voro::pre_container pcon(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], false, false, false);
  for (int i : usable) {
    const Point3& p = points_[static_cast<std::size_t>(i)];
    pcon.put(i, p.x, p.y, p.z);
  }
  int n[3];
  pcon.guess_optimal(n[0], n[1], n[2]);
  // Keep the block grid within what voro++ can allocate.
  for (int& v : n) v = std::clamp(v, 1, 512);
  while (static_cast<long long>(n[0]) * n[1] * n[2] > (1LL << 22)) {
    int* big = std::max_element(n, n + 3);
    *big = std::max(1, *big / 2);
  }
  voro::container con(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], n[0], n[1], n[2], false, false,
                      false, 8);
  pcon.setup(con);

  std::vector<CellSlot> slots;
  slots.reserve(usable.size());
  voro::c_loop_all loop(con);
  if (loop.start()) {
    do {
      const int m = loop.pid();
      if (m >= 0 && m < count) slots.push_back({loop.ijk, loop.q, loop.i, loop.j, loop.k, m});
    } while (loop.inc());
  }
  // The cell objects are made on one worker (a few kilobytes each, which an
  // array can only construct in turn) while the others build the cells in
  // voro++, each into its own slot. voro++'s search state lives in a
  // voro_compute, so every worker owns one, with its cell and buffers, for
  // all the cells it takes: making them costs as much as a few cells. The
  // container itself is only read. The built cells then move into their
  // objects.
  std::vector<BuiltCell> built(slots.size());
  tbb::enumerable_thread_specific<std::unique_ptr<CellSearch>> searches;
  parallelFor(0, 1 + static_cast<int>(slots.size()), 1, [&](const QVRange& r) {
    for (int s = r.begin(); s < r.end(); ++s) {
      if (s == 0) {
        makeCells();
        continue;
      }
      std::unique_ptr<CellSearch>& mine = searches.local();
      if (!mine) mine = std::make_unique<CellSearch>(con);
      CellSearch& w = *mine;
      const CellSlot& at = slots[static_cast<std::size_t>(s - 1)];
      if (!w.search.compute_cell(w.cell, at.ijk, at.q, at.i, at.j, at.k)) continue;
      storeCell(w.cell, built[static_cast<std::size_t>(s - 1)], w.normals, w.areas, w.faceVerts, w.neighbours);
    }
  });
  parallelFor(0, static_cast<int>(slots.size()), kGrainModerate, [&](const QVRange& r) {
    for (int s = r.begin(); s < r.end(); ++s) {
      BuiltCell& b = built[static_cast<std::size_t>(s)];
      if (!b.made) continue;
      VoroCell& cell = cells_[static_cast<std::size_t>(slots[static_cast<std::size_t>(s)].id)];
      cell.vertices() = std::move(b.verts);
      cell.sides() = std::move(b.sides);
      cell.getBox().merge(b.box);
    }
  });
}

void BrickData::computeCells(const QVBBox& extra) {
  if (points_.empty()) return;
  bounds_.reset();
  for (const Point3& p : points_) bounds_.extend(p);
  bounds_.merge(extra);
}

}  // namespace Quarvex::Shatter
