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
  // source. The faces' flags, smoothing and data are copied by finish():
  // until then the new faces hold only their corners, and source must stay
  // as it is.
  void append(QVMesh& target, const QVMesh& source, std::span<const int> faces);
  // Faces of one source for appendBlocks.
  struct Block {
    const QVMesh* source;
    std::span<const int> faces;
  };
  // The same as append() for each block in turn. Into an empty target from
  // sources of the same channels, the blocks are numbered side by side on
  // all workers, and each block's numbers then shifted behind the blocks
  // before it.
  void appendBlocks(QVMesh& target, std::span<const Block> blocks);
  // Completes the faces of every append to target since the last finish,
  // on all workers. Faces gathered from scratch, a mesh about to go, take
  // its faces' data instead of clones: each of its faces must then have
  // been gathered once at most.
  void finish(QVMesh& target, QVMesh* scratch = nullptr);

private:
  std::vector<int> newIndex_;
  std::vector<int> touched_;
  std::vector<const QVFace*> pending_;  // the source of each face still to copy, in target order
};

}  // namespace Quarvex
