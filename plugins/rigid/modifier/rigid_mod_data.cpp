#include "modifier/rigid_mod_data.h"

#include <utility>

namespace IQ = Quarvex::IQVShatter;

ModData::ModData(IQ::Handle e) : engine(std::move(e)) {}

// The handle's deleter frees the engine in the library that made it.
ModData::~ModData() = default;

LocalModData* ModData::Clone() {
  if (!engine) return new ModData(IQ::Handle(nullptr, &IQ::Delete));
  return new ModData(IQ::Clone(engine));
}
