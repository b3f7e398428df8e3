/*
 * Keeps a face table valid for one mesh layout: a change in the vertex, edge or face count makes
 * Holds drop the interval, and Rebuild refills the tables and sets the interval last.
 */
#include "pass/cracks_data.h"

#include "common/parallel_loop.h"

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
  for (int i = 0; i < numFaces; ++i)
    if (mesh.F(i)->GetFlag(MN_SEL)) faceSel.Set(i);
  // Each call writes only its own two entries; zeroing them first leaves a dead face, which
  // returns early, with zeros.
  ParallelLoop(numFaces, 4096, [&](int i) {
    faceCenters[i] = Point3(0, 0, 0);
    faceNormals[i] = Point3(0, 0, 0);
    if (mesh.F(i)->GetFlag(MN_DEAD)) return;
    mesh.ComputeCenter(i, faceCenters[i]);
    faceNormals[i] = mesh.GetFaceNormal(i, true);
  });
  validity = valid;
}
