/*
 * Builds trace objects from small text masks and measures the meshes that come out. Traced writes
 * the mask as an image file and points a new object at it, and Evaluate then runs the build. The
 * mesh functions only read their argument, so they can be applied to one mesh in any order.
 */
#include "build_fixture.h"

#include <fstream>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "host/mesh_adjacency.h"
#include "host/paramblock.h"
#include "object/trace_param_ids.h"

double FrontArea(const Mesh& m, int mat) {
  double a = 0.0;
  // The z of the cross product is twice the signed area projected on the xy plane: (0,0), (1,0),
  // (0,1) gives 0.5, the reverse order -0.5, and an upright face 0.
  for (const Face& f : m.faces)
    if (f.getMatID() == mat)
      a += 0.5 * CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]).z;
  return a;
}

int CountMaterial(const Mesh& m, int mat) {
  int n = 0;
  for (const Face& f : m.faces) n += f.getMatID() == mat ? 1 : 0;
  return n;
}

int CountElements(const Mesh& m) {
  // Faces are joined across shared edges, so two pieces that touch only at a corner count as two.
  const AdjEdgeList ael(m);
  const AdjFaceList afl(m, ael);
  return static_cast<int>(FaceElementList(m, afl).count);
}

std::vector<std::string> OpenOrMiswound(const Mesh& m) {
  // Each directed edge and how often a face runs it.
  std::map<std::pair<DWORD, DWORD>, int> runs;
  for (const Face& f : m.faces)
    for (int k = 0; k < 3; ++k) ++runs[{f.v[k], f.v[(k + 1) % 3]}];
  std::vector<std::string> bad;
  for (const auto& [e, n] : runs) {
    // For faces 0 1 2 and 0 2 3 the edge 2->0 is run once and 0->2 once, which passes; 0->1 has no
    // reverse and is listed as open.
    const auto back = runs.find({e.second, e.first});
    const int opposite = back == runs.end() ? 0 : back->second;
    if (n != 1 || opposite != 1)
      bad.push_back(std::to_string(e.first) + "->" + std::to_string(e.second) + " run " + std::to_string(n) +
                    " times, back " + std::to_string(opposite));
  }
  return bad;
}

std::wstring WriteMaskImage(const std::vector<std::string>& rows, const std::string& name) {
  // Named after the test too: ctest runs the tests side by side.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      ::testing::TempDir() + (test ? std::string(test->test_suite_name()) + "." + test->name() + "." : "") + name + ".ppm";
  std::ofstream f(path, std::ios::binary);
  // The width is taken from the first row, so rows must not be empty and all rows need the same
  // length.
  f << "P6\n" << rows[0].size() << " " << rows.size() << "\n255\n";
  for (const std::string& row : rows)
    for (char c : row) {
      // Any character other than '#' gives white. The value is written three times, once per
      // colour channel.
      const char v = c == '#' ? 0 : static_cast<char>(255);
      f << v << v << v;
    }
  return std::wstring(path.begin(), path.end());
}

qvTrace_obj* TraceBuild::Traced(const std::vector<std::string>& rows, const std::string& name, float width,
                                float length) {
  qvTrace_obj* ob = NewTrace();
  ob->pblock2->SetValue(kWidth, 0, width);
  ob->pblock2->SetValue(kLength, 0, length);
  // The temporary path string lives until the end of this statement, so the pointer holds for the
  // whole call.
  ob->pblock2->SetValue(kBitmap, 0, WriteMaskImage(rows, name).c_str());
  return ob;
}

int TraceBuild::RanSince(const qvTrace_obj* ob, const std::array<int, 12>& runs) {
  int bits = 0;
  // Counters are compared for inequality, so a stage that ran twice still gives one bit; reruns of
  // stages 0 and 1 alone give 0x3.
  for (int b = 0; b < 12; ++b)
    if (ob->stageRuns[static_cast<std::size_t>(b)] != runs[static_cast<std::size_t>(b)]) bits |= 1 << b;
  return bits;
}

void TraceBuild::Evaluate(qvTrace_obj* ob, TimeValue t) { ob->UpdateMesh(t); }
