#pragma once
// A recorded change to a host Mesh, applied later with Apply. The stand-in
// records the outcome of each operation on the mesh it was given, so Apply
// is meant for that same, unchanged mesh. Operations recorded one after
// another act in that order: each one sees the mesh as the ones before left
// it (an element detach keeps face indices, created faces come after all
// existing ones), and the map vertices and faces recorded per channel are
// added when the delta is applied.
#include <map>
#include <optional>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"

// The map part of a delta for one channel: new map vertices, numbered on
// from the channel's count, and one new map face per face the delta
// creates, in order (faces created without one get all corners 0).
class MapDelta {
 public:
  void VCreate(const UVVert* v, int num = 1);
  void FCreate(const TVFace* f, int num = 1);
  bool IsEmpty() const { return verts.empty() && faces.empty(); }
  std::vector<UVVert> verts;
  std::vector<TVFace> faces;
};

class MeshDelta {
 public:
  MeshDelta() = default;
  explicit MeshDelta(const Mesh& m) { InitToMesh(m); }

  // Starts a fresh delta for m (nothing recorded).
  void InitToMesh(const Mesh& m) {
    base_ = &m;
    result_.reset();
    default_maps_.clear();
    maps_.clear();
    created_.clear();
  }
  bool IsEmpty() const;

  // The map part for channel mp, made on first use.
  MapDelta& Map(int mp) { return maps_[mp]; }

  // Records appending num faces to the mesh the delta was made for (their
  // corners index its vertices as the delta leaves them); map channels get
  // the map faces recorded for them. Nothing without such a mesh.
  void FCreate(const Face* f, int num = 1);

  // Records giving map channel mp its default mapping on Apply, after any
  // other operation: one map vertex per mesh vertex at its position and one
  // map face per face with the face's vertex indices.
  void CreateDefaultMapFaces(int mp = 1) { default_maps_.push_back(mp); }

  // Detaches a set of faces (faces true) or the faces whose three vertices
  // are all in the set (faces false).
  // - out: filled at once with a copy of those faces, the vertices they use
  //   (in index order), their map channels, specified normals, selections and
  //   vertex data.
  // - del: records their removal from m, with the vertices only they used.
  // - elem (with del): records, instead of the removal, their split into an
  //   element of their own: vertices they share with other faces are cloned
  //   (appended after the existing ones) and the faces keep their indices.
  void Detach(const Mesh& m, Mesh* out, const BitArray& set, bool faces, bool del, bool elem);

  // Records appending attachment to m: its vertices (and specified normals)
  // through relativeTransform, its faces after m's with their corner order,
  // edge visibility, smoothing groups and selections, and their material ids
  // raised by matOffset. A map channel, vertex data channel or normal spec
  // that only one side has is given to the other with its defaults first.
  void AttachMesh(const Mesh& m, const Mesh& attachment, const Matrix3& relativeTransform, int matOffset = 0);

  // Applies what was recorded to m and clears the delta.
  void Apply(Mesh& m);

 private:
  Mesh& Result(const Mesh& m);
  const Mesh* base_ = nullptr;
  std::optional<Mesh> result_;
  std::vector<int> default_maps_;
  std::map<int, MapDelta> maps_;
  // Faces made by FCreate, in order.
  std::vector<int> created_;
};

// Copies the faces marked in faceSet, with what they use, into out (used by
// MeshDelta::Detach; out is replaced).
void ExtractFaces(const Mesh& m, const BitArray& faceSet, Mesh& out);
