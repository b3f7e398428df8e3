/*
 * Sorts two flat lists, the directed edges and the signed volumes of the live faces, both keyed by
 * element id. After sorting, a piece is one run of equal ids, so single passes find its unmatched
 * edges and add up its volume. checkFragments puts the counts in a FragmentReport, which
 * fragmentFault turns into text for a test message.
 */
#include "support/fragment_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <tuple>

#include "mesh/shatter_face_data.h"

namespace qvtest {

using namespace Quarvex;

namespace {

// The order leaves dir out, so both runs of one edge compare equal and sort side by side.
struct HalfEdge {
  int element;
  int a, b;  // a < b
  int dir;   // +1 when run a -> b, -1 when b -> a
  bool operator<(const HalfEdge& o) const { return std::tie(element, a, b) < std::tie(o.element, o.a, o.b); }
};

// Signed volume of the tetrahedron from the origin to the face; over a closed piece the sum
// doesn't depend on where the origin lies.
double tetVolume(const Point3& a, const Point3& b, const Point3& c) {
  return (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
}

}  // namespace

FragmentReport checkFragments(const QVMesh& mesh) {
  FragmentReport r;
  std::vector<HalfEdge> halves;
  halves.reserve(mesh.faces.size() * 3);
  std::vector<std::pair<int, double>> volumes;  // (element, volume) per face
  volumes.reserve(mesh.faces.size());
  for (const QVFace& f : mesh.faces) {
    if (f.isDeleted()) continue;
    const Shatter::QVShatterFaceData* d = Shatter::shatterData(f);
    // Faces without shatter data count together as one piece, element -1.
    const int e = d ? d->element : -1;
    for (int k = 0; k < 3; ++k) {
      const int a = f.v[k], b = f.v[(k + 1) % 3];
      halves.push_back(a < b ? HalfEdge{e, a, b, 1} : HalfEdge{e, b, a, -1});
    }
    volumes.emplace_back(e, tetVolume(mesh.verts[f.v[0]].pos, mesh.verts[f.v[1]].pos, mesh.verts[f.v[2]].pos));
  }
  std::sort(halves.begin(), halves.end());
  std::vector<int> open;
  for (std::size_t i = 0; i < halves.size();) {
    std::size_t j = i;
    int sum = 0, n = 0;
    while (j < halves.size() && !(halves[i] < halves[j])) {
      sum += halves[j].dir;
      ++n;
      ++j;
    }
    // Directions 1 and -1 give n = 2, sum = 0. Two faces running the same way give sum = 2 and
    // four balanced ones n = 4, so both tests are needed.
    if (n != 2 || sum != 0) open.push_back(halves[i].element);
    i = j;
  }
  std::sort(volumes.begin(), volumes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < volumes.size();) {
    double v = 0.0;
    std::size_t j = i;
    for (; j < volumes.size() && volumes[j].first == volumes[i].first; ++j) v += volumes[j].second;
    ++r.pieces;
    if (v < 0.0) ++r.negativePieces;
    r.volume += v;
    i = j;
  }
  std::sort(open.begin(), open.end());
  // An element is listed once per bad edge, so duplicates go before the count, which is taken
  // before the list is cut to 10.
  open.erase(std::unique(open.begin(), open.end()), open.end());
  r.openPieces = static_cast<int>(open.size());
  open.resize(std::min<std::size_t>(open.size(), 10));
  r.openElements = open;
  return r;
}

std::string fragmentFault(const FragmentReport& r, double objectVolume, double relTol) {
  std::ostringstream s;
  const double rel = objectVolume != 0.0 ? std::fabs(r.volume - objectVolume) / std::fabs(objectVolume) : 0.0;
  if (r.openPieces > 0) {
    s << r.openPieces << " open pieces of " << r.pieces << " (elements";
    for (int e : r.openElements) s << ' ' << e;
    s << "); ";
  }
  if (r.negativePieces > 0) s << r.negativePieces << " pieces of negative volume; ";
  // Negated so that a NaN volume is reported too.
  if (!(rel <= relTol)) s << "volume " << r.volume << " against " << objectVolume << " (relative " << rel << ")";
  return s.str();
}

}  // namespace qvtest
