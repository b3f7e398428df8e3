#include "piece_check.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>

namespace demo {
namespace {

double FaceVolume(const Mesh& m, int f) {
  const Face& face = m.faces[f];
  const Point3& a = m.verts[face.v[0]];
  const Point3& b = m.verts[face.v[1]];
  const Point3& c = m.verts[face.v[2]];
  return (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
}

int FindRoot(std::vector<int>& p, int i) {
  while (p[i] != i) i = p[i] = p[p[i]];
  return i;
}

// Closed: every directed side appears once, and so does its reverse. The
// sides sorted both ways round must then be the same list, without repeats.
bool IsClosed(const Mesh& m, const int* faces, std::size_t count, std::vector<std::uint64_t>& fwd,
              std::vector<std::uint64_t>& back) {
  fwd.clear();
  back.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Face& f = m.faces[faces[i]];
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t a = f.v[k], b = f.v[(k + 1) % 3];
      fwd.push_back(a << 32 | b);
      back.push_back(b << 32 | a);
    }
  }
  std::sort(fwd.begin(), fwd.end());
  std::sort(back.begin(), back.end());
  return std::adjacent_find(fwd.begin(), fwd.end()) == fwd.end() && fwd == back;
}

}  // namespace

double SignedVolume(const Mesh& m) {
  double v = 0.0;
  for (int f = 0; f < m.getNumFaces(); ++f) v += FaceVolume(m, f);
  return v;
}

PieceCheck CheckPieces(const Mesh& m) {
  const int nf = m.getNumFaces();
  std::vector<int> parent(static_cast<std::size_t>(m.getNumVerts()));
  std::iota(parent.begin(), parent.end(), 0);
  for (const Face& f : m.faces)
    for (int k = 1; k < 3; ++k) {
      const int a = FindRoot(parent, static_cast<int>(f.v[0]));
      const int b = FindRoot(parent, static_cast<int>(f.v[k]));
      if (a != b) parent[b] = a;
    }
  PieceCheck out;
  out.faceGroups.resize(static_cast<std::size_t>(nf));
  std::vector<int> pieceOfRoot(parent.size(), -1);
  std::vector<int> sizes;
  for (int f = 0; f < nf; ++f) {
    int& piece = pieceOfRoot[FindRoot(parent, static_cast<int>(m.faces[f].v[0]))];
    if (piece < 0) {
      piece = static_cast<int>(sizes.size());
      sizes.push_back(0);
    }
    out.faceGroups[f] = piece;
    ++sizes[piece];
  }
  out.pieces = static_cast<int>(sizes.size());
  // Faces by piece, each piece's in face order.
  std::vector<int> start(sizes.size() + 1, 0);
  std::partial_sum(sizes.begin(), sizes.end(), start.begin() + 1);
  std::vector<int> byPiece(static_cast<std::size_t>(nf));
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int f = 0; f < nf; ++f) byPiece[at[out.faceGroups[f]]++] = f;
  }
  std::vector<double> volumes(sizes.size(), 0.0);
  std::atomic<int> open{0};
  tbb::parallel_for(tbb::blocked_range<int>(0, out.pieces, 16), [&](const tbb::blocked_range<int>& r) {
    std::vector<std::uint64_t> fwd, back;
    int openHere = 0;
    for (int p = r.begin(); p < r.end(); ++p) {
      const int* faces = byPiece.data() + start[p];
      const std::size_t count = static_cast<std::size_t>(start[p + 1] - start[p]);
      double v = 0.0;
      for (std::size_t i = 0; i < count; ++i) v += FaceVolume(m, faces[i]);
      volumes[p] = v;
      openHere += !IsClosed(m, faces, count, fwd, back);
    }
    open += openHere;
  });
  out.open = open.load();
  for (double v : volumes) out.volume += v;
  return out;
}

}  // namespace demo
