#pragma once
// A fresh scene for each test of the scripting utilities, and calls of
// their published functions as a script makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fp_call.h"
#include "host/mesh.h"
#include "host/mxs_value.h"
#include "host/node.h"

namespace mxstest {

class ScriptUtilsScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  host::ValueScope* scope_ = nullptr;
};

// Geometry.<name> and Utils.<name> through the host's script call.
Value* CallGeometry(const std::wstring& name, const std::vector<Value*>& args,
                    const std::vector<host::FPKeywordArg>& keywords = {}, TimeValue t = 0);
Value* CallUtils(const std::wstring& name, const std::vector<Value*>& args,
                 const std::vector<host::FPKeywordArg>& keywords = {}, TimeValue t = 0);

// The meshes side by side in one mesh: one element each, in order.
Mesh Combined(const std::vector<Mesh>& parts);
// A node holding mesh as an editable mesh.
INode* MeshNode(const Mesh& mesh, const wchar_t* name);
// The nodes of an array value, in order.
std::vector<INode*> NodesOf(const Value* array);

}  // namespace mxstest
