/*
 * Gives texture maps neutral defaults: opaque black, a mono value of zero, endless validity and a
 * load result of 1.
 */
#include "host/texmap.h"

Texmap::Texmap() = default;
Texmap::~Texmap() = default;
SClass_ID Texmap::SuperClassID() { return TEXMAP_CLASS_ID; }

int Texmap::LoadMapFiles(TimeValue) { return 1; }

float Texmap::EvalMono(ShadeContext&) { return 0.0f; }

AColor Texmap::EvalColor(ShadeContext&) { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

Interval Texmap::Validity(TimeValue) { return FOREVER; }
