#include "host/mtl.h"

MtlBase::MtlBase() = default;
MtlBase::~MtlBase() = default;
Mtl::Mtl() = default;
Mtl::~Mtl() = default;
SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }
Texmap::Texmap() = default;
Texmap::~Texmap() = default;
SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }
