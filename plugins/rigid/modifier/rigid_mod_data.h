#pragma once
// The Rigid plug-in's mod data: one engine of the core fracture library. A
// demolition makes one for a single fracture and destroys it at the end; it
// is never attached to a mod context.
#include "host/modifier.h"
#include "IQVShatter.h"

class ModData : public LocalModData {
 public:
  explicit ModData(Quarvex::IQVShatter::Handle engine);
  ~ModData() override;
  // A new ModData with an independent copy of the engine (none for none).
  LocalModData* Clone() override;

  Quarvex::IQVShatter::Handle engine;
};
