#pragma once
// The Rigid modifier's simulation chunks, apart from the modifier: the
// current form (chunk 9 the version, 21 the blob's size, 22 the blob) and the
// older 2.0 form (chunk 10 a host mesh, 11 to 20 its blocks). Needs the host's
// scene streams and the simulation only.
#include <cstdint>
#include <vector>

#include "host/scene_io.h"
#include "simulation/mesh_controller.h"

// What the chunks held, read and checked before any of it reaches a controller.
struct RigidModChunks {
  float version = -1.0f;
  std::int32_t blobSize = 0;
  std::vector<char> blob;
  Quarvex::QV_BT_Mesh mesh;  // the old form's current mesh, without normals
  std::int32_t sizes[3] = {0, 0, 0};  // fragments, settings, clusters
  Quarvex::QV_BT_LegacyBlock legacy;
  bool damaged = false;  // a chunk broke its form: nothing of them is used
};

// Reads the current chunk when it is one of the simulation's (others are
// left alone); a chunk that breaks its form marks the record damaged. Reads
// nothing past a chunk's data, so the host's load never fails on them.
void ReadRigidModChunk(ILoad* iload, RigidModChunks& chunks);

// Gives the controller what the chunks hold: a blob of version 2.3 or later
// into pending records, or the old form's mesh and blocks converted into
// pending records (through LoadLegacyBodies). False, with the controller as
// it was, when they are damaged or refused.
bool LoadRigidModChunks(Quarvex::QV_BT_MeshController& controller, RigidModChunks chunks);

// The old form's mesh and blocks become the controller's current mesh, legacy
// block and pending records; false (controller as it was) when a block is
// damaged or names faces or fragments that are not there.
bool LoadLegacyBodies(Quarvex::QV_BT_MeshController& controller, const Quarvex::QV_BT_Mesh& mesh,
                      Quarvex::QV_BT_LegacyBlock legacy);

// Writes the chunks in one of three forms: the current blob when no loaded
// records are pending; the loaded blob unchanged while they are; the old
// form's chunks while records converted from it are. Returns the first
// failing write's result.
IOResult SaveRigidModChunks(ISave* isave, Quarvex::QV_BT_MeshController& controller);
