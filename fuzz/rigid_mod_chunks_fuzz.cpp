// The Rigid modifier's simulation chunks from a scene file: the input is a
// run of chunks (the current form's version, size and blob, or the old form's
// mesh and blocks). They load into a controller or are refused with the
// controller untouched; what loads draws a consistent mesh and saves chunks
// that load again and save the same bytes.
//
// With QV_FUZZ_WRITE_SEED=<directory> set, the target writes a current-form
// and an old-form chunk run there at start-up, so the seeds follow the forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/triobj.h"
#include "scene/mesh_transfer.h"
#include "scene/rigid_mod_chunks.h"
#include "simulation/byte_form.h"
#include "simulation/controller_settings.h"

namespace {

using namespace Quarvex;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "rigid modifier chunks: %s\n", what);
  std::abort();
}

// Reads a chunk run as the modifier's Load does; false when the host refused the stream.
bool ReadChunks(const std::uint8_t* data, std::size_t size, RigidModChunks& chunks) {
  host::MemoryLoad load(data, size);
  IOResult res;
  while ((res = load.OpenChunk()) == IO_OK) {
    ReadRigidModChunk(&load, chunks);
    load.CloseChunk();
  }
  return res == IO_END && !load.Failed();
}

std::vector<std::uint8_t> Saved(QV_BT_MeshController& controller) {
  host::MemorySave save;
  if (SaveRigidModChunks(&save, controller) != IO_OK) Fail("the chunks do not save");
  return save.Bytes();
}

// Two tetrahedra as a host mesh.
Mesh TwoTetrahedra() {
  Mesh m;
  m.setNumVerts(8);
  m.setNumFaces(8);
  for (int k = 0; k < 2; ++k) {
    const float x = 3.0f * static_cast<float>(k);
    m.setVert(4 * k, x, 0, 0);
    m.setVert(4 * k + 1, x + 1, 0, 0);
    m.setVert(4 * k + 2, x, 1, 0);
    m.setVert(4 * k + 3, x, 0, 1);
    const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (int i = 0; i < 4; ++i) m.faces[4 * k + i].setVerts(4 * k + f[i][0], 4 * k + f[i][1], 4 * k + f[i][2]);
  }
  return m;
}

void WriteSeeds(const std::string& directory) {
  QV_BT_MeshController current(nullptr);
  MeshToBTMesh(TwoTetrahedra(), current.inputMesh.geometry, current.inputMesh.faceInfo, current.inputMesh.channels);
  current.prepare(0.0f, 1.0f);
  current.recordFrame(0.0f, false, true, 1.0f);
  const std::vector<std::uint8_t> a = Saved(current);
  std::ofstream(directory + "/current_form.bin", std::ios::binary).write(reinterpret_cast<const char*>(a.data()), a.size());

  QV_BT_MeshController old(nullptr);
  std::vector<char>& fragments = old.legacy.fragments;
  AppendInt32(fragments, 2);
  for (int k = 0; k < 2; ++k) {
    AppendInt32(fragments, 4);
    for (int f = 0; f < 4; ++f) AppendInt32(fragments, 4 * k + f);
  }
  AppendInt32(fragments, 2);
  for (int k = 0; k < 2; ++k) {
    fragments.resize(fragments.size() + 112, 0);
    AppendInt32(fragments, 1);
    AppendInt32(fragments, k);
    AppendInt32(fragments, 2);
    for (int n = 0; n < 2; ++n) {
      fragments.resize(fragments.size() + 24, 0);
      for (int c = 0; c < 16; ++c) AppendFloat32(fragments, c % 5 == 0 ? 1.0f : c == 14 ? static_cast<float>(n) : 0.0f);
    }
  }
  AppendInt32(old.legacy.clusters, 0);
  AppendInt32(old.legacy.clusters, 0);
  AppendInt32(old.legacy.clusters, 0);
  AppendInt32(old.legacy.clusters, 1);
  old.legacy.settings.assign(352, 0);
  QV_BT_Mesh mesh;
  MeshToBTMesh(TwoTetrahedra(), mesh.geometry, mesh.faceInfo, mesh.channels);
  if (!LoadLegacyBodies(old, mesh, old.legacy)) Fail("the old-form seed does not convert");
  const std::vector<std::uint8_t> b = Saved(old);
  std::ofstream(directory + "/old_form.bin", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* directory = std::getenv("QV_FUZZ_WRITE_SEED")) WriteSeeds(directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RigidModChunks chunks;
  if (!ReadChunks(data, size, chunks)) return 0;
  QV_BT_MeshController controller(nullptr);
  const std::vector<std::uint8_t> fresh = Saved(controller);
  if (!LoadRigidModChunks(controller, std::move(chunks))) {
    if (Saved(controller) != fresh || !controller.pendingBodies.empty() || !controller.legacy.fragments.empty())
      Fail("refused chunks changed the controller");
    return 0;
  }
  // Draw the pending records whatever the blob says of the input's validity.
  controller.intSettings.setQuiet(ControllerKey::InputMatches, 1);
  for (float frame : {-1.0f, 0.0f, 2.5f, 1e9f}) {
    controller.buildMeshAtFrame(frame);
    if (!controller.outputMesh.isConsistent()) Fail("the output mesh breaks the mesh invariants");
  }
  const std::vector<std::uint8_t> saved = Saved(controller);
  RigidModChunks again;
  if (!ReadChunks(saved.data(), saved.size(), again)) Fail("saved chunks do not read");
  QV_BT_MeshController back(nullptr);
  if (!LoadRigidModChunks(back, std::move(again))) Fail("saved chunks are refused");
  if (!back.pendingBodies.empty() && Saved(back) != saved) Fail("loaded records do not save the bytes they came from");
  return 0;
}
