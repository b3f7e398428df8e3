#include "host/mtl.h"

MtlBase::MtlBase() = default;
MtlBase::~MtlBase() = default;
Mtl::Mtl() = default;
Mtl::~Mtl() = default;
SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }
