#pragma once
// Texture maps. The core holds them by pointer only and asks a map, before
// using it, whether it can be used at a time.
#include "host/interval.h"

class Texmap {
 public:
  Texmap();
  Texmap(const Texmap&) = delete;
  Texmap& operator=(const Texmap&) = delete;
  virtual ~Texmap();

  // Loads what the map needs for time t; nonzero when the map can be used then.
  virtual int LoadMapFiles(TimeValue t);
};
