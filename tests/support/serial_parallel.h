// For tests that hold a serial run against a parallel one: a scope in which
// every loop of the library takes the serial path, and the comparison of the
// two runs' meshes.
#pragma once

#include <gtest/gtest.h>

#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace qvtest {

// Holds the in-parallel flag for its scope, as a loop started inside a running
// one sees it, so every loop runs serially on the calling thread. The flag is
// released however the scope is left.
class SerialLoops {
public:
  SerialLoops() { Quarvex::parallelSectionActive.store(true); }
  ~SerialLoops() { Quarvex::parallelSectionActive.store(false); }
  SerialLoops(const SerialLoops&) = delete;
  SerialLoops& operator=(const SerialLoops&) = delete;
};

// The same vertex positions and face corners in the same order, and the same
// face flags when withFaceFlags; names the first difference.
::testing::AssertionResult sameMesh(const Quarvex::QVMesh& a, const Quarvex::QVMesh& b, bool withFaceFlags = false);

}  // namespace qvtest
