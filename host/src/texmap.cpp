#include "host/texmap.h"

Texmap::Texmap() = default;
Texmap::~Texmap() = default;

int Texmap::LoadMapFiles(TimeValue) { return 1; }
