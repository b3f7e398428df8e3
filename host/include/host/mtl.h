#pragma once
// Materials and texture maps: the stand-in needs their identity and names,
// not their shading.
#include "host/ref.h"
#include "host/strings.h"

class MtlBase : public ReferenceTarget {
 public:
  MtlBase();
  ~MtlBase() override;
  const MSTR& GetName() const { return name_; }
  void SetName(const MSTR& s) { name_ = s; }

 private:
  MSTR name_;
};

class Mtl : public MtlBase {
 public:
  Mtl();
  ~Mtl() override;
  SClass_ID SuperClassID() override;
};
