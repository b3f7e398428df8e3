#include "pass/cracks_data.h"

LocalModData* qvCracksData::Clone() { return new qvCracksData; }

bool qvCracksData::Holds(TimeValue t, const MNMesh& mesh) {
  if (validity.InInterval(t) && (numVerts != mesh.numv || numEdges != mesh.nume || numFaces != mesh.numf))
    validity = NEVER;
  return validity.InInterval(t);
}

void qvCracksData::Rebuild(const MNMesh& mesh, Interval valid) {
  numVerts = mesh.numv;
  numEdges = mesh.nume;
  numFaces = mesh.numf;
  faceSel.SetSize(numFaces);
  faceSel.ClearAll();
  faceCenters.SetCount(numFaces);
  faceNormals.SetCount(numFaces);
  for (int i = 0; i < numFaces; ++i) {
    const MNFace* f = mesh.F(i);
    if (f->GetFlag(MN_SEL)) faceSel.Set(i);
    faceCenters[i] = Point3(0, 0, 0);
    faceNormals[i] = Point3(0, 0, 0);
    if (f->GetFlag(MN_DEAD)) continue;
    mesh.ComputeCenter(i, faceCenters[i]);
    faceNormals[i] = mesh.GetFaceNormal(i, true);
  }
  validity = valid;
}
