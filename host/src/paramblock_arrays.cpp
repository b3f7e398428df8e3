// Table parameters of a parameter block: their count, deleting, inserting and
// appending entries, each change one undoable step.
#include <algorithm>
#include <type_traits>

#include "paramblock_entries.h"

using namespace host::pb;

// An unknown id counts as 0 entries, so AppendT can pass this straight on as a start position.
int IParamBlock2::Count(ParamID id) {
  const int pi = IDtoIndex(id);
  return pi < 0 ? 0 : static_cast<int>(values_[static_cast<std::size_t>(pi)].size());
}

void IParamBlock2::ZeroCount(ParamID id) { SetCount(id, 0); }

// Growing fills the new places with the parameter's default, shrinking cuts from the end: 3
// entries set to 5 gain defaults at 3 and 4. An unknown id, a negative n or a parameter that is
// not a table changes nothing.
void IParamBlock2::SetCount(ParamID id, int n) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || n < 0) return;
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  if (!d.IsTab()) return;
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  // Holds the old targets until the function returns, so they outlive WriteEntries and are still
  // there when Changed receives the old entries.
  const KeepRefs keep(before);
  std::vector<Entry> next = before;
  Entry fresh = DefaultEntry(d);
  next.resize(static_cast<std::size_t>(n), fresh);
  WriteEntries(pi, std::move(next));
  Changed(pi, 0, std::move(before));
}

// Returns the count after the deletion. A start outside the table or a num below 1 returns the
// unchanged count, and a parameter that is not a table gives 0.
int IParamBlock2::Delete(ParamID id, int start, int num) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || !desc_->GetParamDefByIndex(pi).IsTab()) return 0;
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  const int n = static_cast<int>(before.size());
  if (start < 0 || start >= n || num <= 0) return n;
  // Cuts the run at the table's end: with 5 entries, start 3 and num 10 delete only entries 3 and
  // 4.
  num = std::min(num, n - start);
  std::vector<Entry> next = before;
  next.erase(next.begin() + start, next.begin() + start + num);
  WriteEntries(pi, std::move(next));
  Changed(pi, start, std::move(before));
  return Count(id);
}

int IParamBlock2::Resize(ParamID, int) { return 1; }

// Builds all new entries in a separate vector before touching the block, so a value type the
// parameter does not take leaves the table and the undo history as they were. Refusal and success
// both return the current count.
template <class T>
int IParamBlock2::InsertT(ParamID id, int start, int num, const T* el) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || num <= 0 || !el) return Count(id);
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  if (!d.IsTab()) return Count(id);
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  // With 3 entries a start of 9 becomes 3 and appends, and a start of -2 becomes 0.
  start = std::clamp(start, 0, static_cast<int>(before.size()));
  std::vector<Entry> add(static_cast<std::size_t>(num), DefaultEntry(d));
  const Kind k = kind_of(d.type);
  for (int j = 0; j < num; ++j) {
    Entry& e = add[static_cast<std::size_t>(j)];
    if constexpr (std::is_same_v<T, int>) {
      // Ints are the one source that converts, into float tables; floats are refused by int
      // tables.
      if (k == kInt) e.i = el[j]; else if (k == kFloat) e.f = static_cast<float>(el[j]); else return Count(id);
    } else if constexpr (std::is_same_v<T, float>) {
      if (k != kFloat) return Count(id);
      e.f = el[j];
    } else if constexpr (std::is_same_v<T, Point3>) {
      if (k != kP3) return Count(id);
      e.p = el[j];
    } else if constexpr (std::is_same_v<T, INode*>) {
      // Tests the exact type, because kRef also covers materials, controllers and other targets
      // that are not nodes.
      if (fp_base_type(d.type) != TYPE_INODE) return Count(id);
      e.r = el[j];
    } else if constexpr (std::is_same_v<T, const MCHAR*>) {
      if (k != kStr) return Count(id);
      e.s = el[j] ? el[j] : L"";
    }
  }
  std::vector<Entry> next = before;
  next.insert(next.begin() + start, add.begin(), add.end());
  WriteEntries(pi, std::move(next));
  Changed(pi, start, std::move(before));
  return Count(id);
}

template <class T>
int IParamBlock2::AppendT(ParamID id, int num, const T* el) {
  return InsertT(id, Count(id), num, el);
}

// The unnamed last argument has no effect in any of the Append overloads.
int IParamBlock2::Append(ParamID id, int num, const int* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const float* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const Point3* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, INode* const* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const MCHAR* const* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const int* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const float* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const Point3* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, INode* const* el) { return InsertT(id, start, num, el); }
