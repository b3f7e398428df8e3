// Fractures an OBJ mesh through the core library's exported interface and
// writes the fragments as one OBJ with one group per fragment.
//
//   fracture_demo input.obj output.obj [--count N] [--lattice voronoi|tetra]
//                 [--cubes N] [--seed S]
//
// Prints the fragment count, the time the fracture took and the volume check
// (the fragments' volumes against the input's).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/obj_io.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

double signedVolume(const Mesh& m, const std::vector<int>* faces = nullptr) {
  double v = 0.0;
  auto add = [&](int f) {
    const Face& face = m.faces[f];
    const Point3& a = m.verts[face.v[0]];
    const Point3& b = m.verts[face.v[1]];
    const Point3& c = m.verts[face.v[2]];
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
  };
  if (faces)
    for (int f : *faces) add(f);
  else
    for (int f = 0; f < m.getNumFaces(); ++f) add(f);
  return v;
}

int findRoot(std::vector<int>& p, int i) {
  while (p[i] != i) i = p[i] = p[p[i]];
  return i;
}

// Splits one face group into its connected pieces (faces sharing a vertex):
// a group of the tetrahedral lattice can hold several fragments.
std::vector<std::vector<int>> connectedPieces(const Mesh& m, const std::vector<int>& faces) {
  std::vector<int> parent(static_cast<std::size_t>(m.getNumVerts()));
  std::iota(parent.begin(), parent.end(), 0);
  for (int f : faces)
    for (int k = 1; k < 3; ++k) {
      const int a = findRoot(parent, static_cast<int>(m.faces[f].v[0]));
      const int b = findRoot(parent, static_cast<int>(m.faces[f].v[k]));
      if (a != b) parent[b] = a;
    }
  std::vector<std::vector<int>> pieces;
  std::vector<int> pieceOfRoot(parent.size(), -1);
  for (int f : faces) {
    const int r = findRoot(parent, static_cast<int>(m.faces[f].v[0]));
    if (pieceOfRoot[r] < 0) {
      pieceOfRoot[r] = static_cast<int>(pieces.size());
      pieces.emplace_back();
    }
    pieces[pieceOfRoot[r]].push_back(f);
  }
  return pieces;
}

int usage() {
  std::fprintf(stderr,
               "usage: fracture_demo input.obj output.obj [--count N] [--lattice voronoi|tetra] [--cubes N] "
               "[--seed S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string inPath = argv[1], outPath = argv[2];
  int count = 50, cubes = 4, seed = 1;
  std::string latticeName = "voronoi";
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--count") count = std::atoi(argv[++i]);
    else if (a == "--lattice") latticeName = argv[++i];
    else if (a == "--cubes") cubes = std::atoi(argv[++i]);
    else if (a == "--seed") seed = std::atoi(argv[++i]);
    else return usage();
  }
  if (latticeName != "voronoi" && latticeName != "tetra") return usage();
  if (count < 1 || cubes < 1) {
    std::fprintf(stderr, "count and cubes must be at least 1\n");
    return 2;
  }
  try {
    host::ObjScene scene = host::ReadObj(inPath);
    const double inputVolume = signedVolume(scene.mesh);
    Api::Handle h = Api::New(scene.mesh, 0, true);
    Interval v = FOREVER;
    const bool voronoi = latticeName == "voronoi";
    Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, voronoi ? 1 : 0, v, 0);
    Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, seed, v, 0);
    if (voronoi) {
      Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
      Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, count, v, 0);
    } else {
      Api::IQVParams::setParam<int>(h, Id::tetra_type, 0, 0, v, 0);
      const float c = static_cast<float>(cubes);
      Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(c, c, c), v, 0);
    }

    const auto t0 = std::chrono::steady_clock::now();
    Interval valid = FOREVER;
    Api::Modify(h, 0, valid);
    Mesh out;
    std::vector<BitArray> groups;
    if (!Api::Explode(h, 0, false, true, out, groups)) {
      std::fprintf(stderr, "nothing to explode\n");
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::vector<int> faceGroups(static_cast<std::size_t>(out.getNumFaces()), -1);
    std::vector<std::string> names;
    double fragmentVolume = 0.0;
    for (const BitArray& g : groups) {
      std::vector<int> faces;
      for (int f = 0; f < g.GetSize(); ++f)
        if (g[f]) faces.push_back(f);
      for (const std::vector<int>& piece : connectedPieces(out, faces)) {
        const int id = static_cast<int>(names.size());
        names.push_back("fragment_" + std::to_string(id));
        for (int f : piece) faceGroups[static_cast<std::size_t>(f)] = id;
        fragmentVolume += signedVolume(out, &piece);
      }
    }
    host::ObjWriteOptions options;
    options.faceGroups = faceGroups;
    options.groupNames = names;
    host::WriteObj(out, outPath, options);

    const double rel = inputVolume != 0.0 ? std::fabs(fragmentVolume - inputVolume) / std::fabs(inputVolume) : 0.0;
    std::printf("input:     %s (%d faces, volume %.6f)\n", inPath.c_str(), scene.mesh.getNumFaces(), inputVolume);
    std::printf("lattice:   %s, %s %d, seed %d\n", latticeName.c_str(), voronoi ? "cells" : "cubes per axis",
                voronoi ? count : cubes, seed);
    std::printf("fragments: %zu (%d faces) written to %s\n", names.size(), out.getNumFaces(), outPath.c_str());
    std::printf("time:      %.3f s\n", seconds);
    std::printf("volume:    fragments %.6f, relative difference %.2e (%s)\n", fragmentVolume, rel,
                rel <= 1e-4 ? "ok" : "MISMATCH");
    return rel <= 1e-4 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fracture_demo: %s\n", e.what());
    return 1;
  }
}
