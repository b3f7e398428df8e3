#pragma once
// Trace objects built from small masks, and facts about traced meshes that
// the build tests compare: areas by material, elements, closedness.
#include <array>
#include <string>
#include <vector>

#include "host/mesh.h"
#include "trace_fixture.h"

// Area of the faces of material mat seen from +z (negative for faces
// turned away).
double FrontArea(const Mesh& m, int mat);
int CountMaterial(const Mesh& m, int mat);
int CountElements(const Mesh& m);
// The edges that leave the mesh open (one face) or are run the same way by
// both their faces; empty for a closed, consistently wound mesh.
std::vector<std::string> OpenOrMiswound(const Mesh& m);
// Writes the mask ('#' black, '.' white; rows top first) as a binary PPM
// under the temporary directory, named after the running test and name,
// and gives its path.
std::wstring WriteMaskImage(const std::vector<std::string>& rows, const std::string& name);

class TraceBuild : public TraceScene {
 protected:
  // A trace object of width x length over the mask's image, written under
  // name; not built yet.
  static qvTrace_obj* Traced(const std::vector<std::string>& rows, const std::string& name, float width,
                             float length);
  // The stages (by dirty bit) that ran since runs was taken.
  static int RanSince(const qvTrace_obj* ob, const std::array<int, 12>& runs);
  // Builds the object's mesh at t as the host does when it is out of date.
  static void Evaluate(qvTrace_obj* ob, TimeValue t = 0);
};
