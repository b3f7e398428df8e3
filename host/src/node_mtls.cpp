// The display materials a node hands its object's Display.
#include "host/node.h"

namespace {

Material DisplayMaterial(const Point3& colour) {
  Material m;
  m.Ka = colour;
  m.Kd = colour;
  m.Ks = Point3(0.9f, 0.9f, 0.9f);
  return m;
}

// A null, or a material that isn't a StdMat, gives mid grey, so empty slots still get a display
// material.
Point3 Look(Mtl* m) {
  if (auto* std = dynamic_cast<StdMat*>(m)) return std->GetDiffuse();
  return Point3(0.5f, 0.5f, 0.5f);
}

}  // namespace

// Rebuilds the list on each call, so the pointer holds only until the next one. It has NumMtls()
// entries: one per slot, or a single one for a plain material or the wire colour.
Material* INode::Mtls() {
  display_mtls_.clear();
  Mtl* m = GetMtl();
  if (!m) {
    const DWORD c = GetWireColor();
    display_mtls_.push_back(DisplayMaterial(Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f)));
  } else if (m->NumSubMtls() > 0) {
    for (int i = 0; i < m->NumSubMtls(); ++i) display_mtls_.push_back(DisplayMaterial(Look(m->GetSubMtl(i))));
  } else {
    display_mtls_.push_back(DisplayMaterial(Look(m)));
  }
  return display_mtls_.data();
}

int INode::NumMtls() {
  Mtl* m = GetMtl();
  return m && m->NumSubMtls() > 0 ? m->NumSubMtls() : 1;
}
