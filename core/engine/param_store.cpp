/*
 * Gathers changed parameter ids in one set while recording is on, and passes each event to a
 * single handler, whose answer is false when none is set.
 */
#include "engine/param_store.h"


namespace Quarvex::Shatter {

bool isNever(const Interval& iv) { return iv.Start() == TIME_NegInfinity && iv.End() == TIME_NegInfinity; }

bool holdsTime(const Interval& iv, TimeValue t) { return iv.InInterval(t); }

void narrowInterval(Interval& valid, const Interval& by) { valid &= by; }

Interval ParamStore::neverInterval() { return NEVER; }

std::size_t ParamStore::checkedCount(int count) {
  // Tested before the cast, which would turn -1 into a huge size.
  if (count < 0) throw std::invalid_argument("parameter count must not be negative");
  return static_cast<std::size_t>(count);
}

void ParamStore::recordChange(int id) {
  if (savingChanges) changedParams.insert(id);
}

bool ParamStore::notify(int id, int event) { return externalFunc != nullptr && externalFunc(id, event, externalData); }

void ParamStore::enableSavingParamsChanges(bool on) {
  // Ids already recorded stay when this goes off; the handler gets the new state in the id
  // argument.
  savingChanges = on;
  notify(on ? 1 : 0, IQVShatter::Event::kSavingSwitched);
}

void ParamStore::flushLastParamsChanges(std::set<int>& ids) {
  // Given the store's own set, clearing would lose the record, so the ids stay in it.
  if (&ids != &changedParams) {
    ids.clear();
    ids.swap(changedParams);
  }
  notify(-1, IQVShatter::Event::kFlushed);
}

void ParamStore::setExternalHandler(ExternalFunc fn, void* data) {
  externalFunc = fn;
  externalData = data;
}

// externalData is kept, so the new function receives the pointer set earlier.
void ParamStore::setExternalFunc(ExternalFunc fn) { externalFunc = fn; }

}  // namespace Quarvex::Shatter
