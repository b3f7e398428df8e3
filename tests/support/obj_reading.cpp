/*
 * Turns an OBJ text into a scene and back into text; an ObjError becomes part of the result
 * instead of leaving the function.
 */
#include "support/obj_reading.h"

#include "host/obj_io.h"

namespace qvtest {

std::string ObjReading(const std::string& text, std::size_t sliceBytes) {
  try {
    const host::ObjScene s = host::ReadObjTextInSlices(text, sliceBytes);
    host::ObjWriteOptions opt;
    opt.faceGroups = s.faceGroups;
    opt.groupNames = s.groupNames;
    opt.materialNames = s.materialNames;
    std::string out = host::WriteObjText(s.mesh, opt) + "warnings: " + s.warnings + "\nedges:";
    // The mask keeps flag bits other than the edge ones out of the comparison.
    for (const Face& f : s.mesh.faces) out += " " + std::to_string(f.flags & EDGE_ALL);
    return out;
  } catch (const host::ObjError& e) {
    return std::string("refused: ") + e.what();
  }
}

}  // namespace qvtest
