#pragma once
// Per-object tables of the crack pass, kept in the modifier's mod context:
// the counts of the poly mesh they were built from, its input face
// selection and each face's centre and unit normal. A copy holds no tables
// and is rebuilt by its first pass.
#include "host/bitarray.h"
#include "host/interval.h"
#include "host/mnmesh.h"
#include "host/modifier.h"
#include "host/tab.h"

class qvCracksData : public LocalModData {
 public:
  Interval validity = NEVER;
  int numVerts = 0;
  int numEdges = 0;
  int numFaces = 0;
  BitArray faceSel;
  Tab<Point3> faceCenters;
  Tab<Point3> faceNormals;

  LocalModData* Clone() override;

  // Whether the tables still describe mesh at t.
  bool Holds(TimeValue t, const MNMesh& mesh);
  // Refills the tables from mesh (dead faces get zero entries).
  void Rebuild(const MNMesh& mesh, Interval valid);
};
