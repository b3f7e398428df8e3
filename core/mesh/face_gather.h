// Copying a chosen list of faces of one mesh behind the records of another.
#pragma once

#include <span>
#include <vector>

#include "mesh/qvmesh.h"

namespace Quarvex {

// Lookup tables one gather fills and clears again, kept between calls so that
// gathering many small face lists from a large mesh stays linear in them.
class FaceGather {
public:
  // Appends the faces of source named by faces, in that order, to target,
  // with the vertices and the map values they use, each once, numbered in
  // the order the faces first use them (their working index cleared); face
  // data is cloned. Texture,
  // vertex-normal and colour channels are carried over when source has them
  // valid; target must start empty or have been filled by gathers from
  // meshes with the same channels. Edges, polygons and the other derived
  // parts of target are left stale. Every index in faces must be a face of
  // source.
  void append(QVMesh& target, const QVMesh& source, std::span<const int> faces);

private:
  std::vector<int> newIndex_;
  std::vector<int> touched_;
};

}  // namespace Quarvex
