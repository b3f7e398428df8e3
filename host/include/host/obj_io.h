#pragma once
// Wavefront OBJ import and export of a host Mesh, so meshes can come from
// and go to files.
//
// What an OBJ file carries, and how it maps:
// - `v` positions -> mesh vertices (all of them, in file order).
// - `f` polygons -> faces in file order; a polygon of n > 3 corners becomes
//   n - 2 triangles by ear clipping, its outline edges visible and its inner
//   diagonals invisible.
// - `usemtl` -> material ids. When every name used is a whole number in
//   0..65535, that number is the id; otherwise ids follow the order in which
//   the names are first used (0, 1, ...). Faces before any `usemtl` get id 0.
//   `mtllib` files are not read.
// - `s N` -> smoothing group bit N - 1 (N taken modulo 32); `s off`/`s 0` -> none.
// - `vt u v [w]` -> map channel 1.
// - `vn` -> specified normals: the corners that name a normal get it as a
//   specified, explicit normal; corners without one are filled from the
//   smoothing groups.
// - `g` / `o` -> groups: every face knows its group, faces under the same
//   name form one group, so the headless host can make a node per group.
//
// The text may come from anywhere: every coordinate must be a finite number
// that fits a float, every index must name an element the file has (indices
// may also count back from the last one so far, or name one the file gives
// later), and a file that is binary, UTF-16 or has no faces is refused. The
// error names the line ("line 12: ..."); ReadObj puts the file's name in
// front. The reader makes one pass and never holds the text whole: its peak
// memory is about the mesh it builds (a pipe, which can only be read in
// turn, is read to its end first).
//
// What OBJ cannot carry: edge visibility (every triangle edge of a polygon
// outline reads back visible), selections, smoothing-group masks with more
// than one bit (the lowest bit is written), map channels other than 1,
// vertex colours and the hidden channels.
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/mesh.h"

namespace host {

// A file that cannot be read or written, or whose content is not valid OBJ.
class ObjError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ObjScene {
  Mesh mesh;
  // Group names in order of first appearance ("" for faces before any `g`/`o`).
  std::vector<std::string> groupNames;
  // Group index of every face.
  std::vector<int> faceGroups;
  // Name of each material id up to the highest one used ("" for ids no name maps to).
  std::vector<std::string> materialNames;
  // What the parser skipped or doubted, e.g. polygons with fewer than three
  // corners ("Degenerated face found").
  std::string warnings;
};

// Both throw ObjError for a file or text they refuse.
ObjScene ReadObj(const std::string& path);
ObjScene ReadObjText(const std::string& text);
// ReadObjText with every block of whole lines read in slices of about
// sliceBytes (0: line by line), for tests that compare the two ways.
ObjScene ReadObjTextInSlices(const std::string& text, std::size_t sliceBytes);

struct ObjWriteOptions {
  // Group id of every face (empty: no groups). Consecutive faces of one
  // group share a `g` line.
  std::span<const int> faceGroups;
  // Name of each group id; a missing or empty name is written "group<id>".
  std::span<const std::string> groupNames;
  // Name of each material id; a missing or empty name is written as the id
  // number, which reads back as the same id.
  std::span<const std::string> materialNames;
  // When set, it gives faceGroups and groupNames instead: called once, on
  // the calling thread, when the lines before the faces are formatted (they
  // go on to the file meanwhile), so that groups still being worked out on
  // other threads hold up only the face lines. What it throws, the write
  // throws (leaving no file).
  std::function<std::pair<std::span<const int>, std::span<const std::string>>()> faceGroupsLater;
};

// Writes to a temporary file beside path and renames it on success, so a
// failed write leaves no partial file. Both refuse a mesh with a coordinate
// that is not finite, which the reader would refuse.
void WriteObj(const Mesh& mesh, const std::string& path, const ObjWriteOptions& options = {});
std::string WriteObjText(const Mesh& mesh, const ObjWriteOptions& options = {});

// Lays out the first `bytes` (at most 256 MiB) of the temporary file that
// a later WriteObj to path writes, on a thread of its own, while the mesh is
// still being made: the file system spends most of a write making the
// file's pages, and WriteObj then fills pages the file already has. Only a
// hint: the file WriteObj leaves is the same whatever the guess, and a
// layout that fails changes nothing.
class ObjFileAhead {
 public:
  ObjFileAhead(const std::string& path, std::size_t bytes);
  // Waits for the layout; a WriteObj to path must not start before.
  void Wait();
  // Waits, and removes the laid-out file unless a WriteObj to path took it.
  ~ObjFileAhead();
  ObjFileAhead(const ObjFileAhead&) = delete;
  ObjFileAhead& operator=(const ObjFileAhead&) = delete;

 private:
  std::string tmp_;
  std::thread thread_;
};

}  // namespace host
