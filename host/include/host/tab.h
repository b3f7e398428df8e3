#pragma once
// The host's growable table. Indexing outside [0, Count()) throws the host's
// out-of-range error rather than reading past the end.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

inline constexpr const char* kTabIndexError = "Invalid index passed into a Max SDK Tab::operator[]";

template <class T>
class Tab {
 public:
  using CompareFnc = int (*)(const void* a, const void* b);

  Tab() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  // Sets the number of items; new items are value-initialised. resize is the
  // host's capacity hint and changes nothing here.
  void SetCount(int n, bool resize = true) {
    (void)resize;
    items_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  void ZeroCount() { items_.clear(); }
  void Init() { items_.clear(); items_.shrink_to_fit(); }
  // Reserves room for num items; returns 1 as the host does.
  int Resize(int num) {
    if (num > 0) items_.reserve(static_cast<std::size_t>(num));
    return 1;
  }
  void Shrink() { items_.shrink_to_fit(); }

  // Appends num items read from el; returns the index of the first one.
  int Append(int num, const T* el, int allocExtra = 0) {
    const int at = Count();
    if (num <= 0 || el == nullptr) return at;
    if (allocExtra > 0) items_.reserve(items_.size() + num + allocExtra);
    items_.insert(items_.end(), el, el + num);
    return at;
  }
  // Inserts num items read from el before index at (clamped to [0, Count()]);
  // returns the index of the first inserted item.
  int Insert(int at, int num, const T* el) {
    at = std::clamp(at, 0, Count());
    if (num > 0 && el != nullptr) items_.insert(items_.begin() + at, el, el + num);
    return at;
  }
  // Removes up to num items from start; returns the remaining count.
  int Delete(int start, int num) {
    if (start >= 0 && start < Count() && num > 0) {
      const int end = std::min(Count(), start + num);
      items_.erase(items_.begin() + start, items_.begin() + end);
    }
    return Count();
  }

  T& operator[](int i) {
    if (i < 0 || i >= Count()) throw std::out_of_range(kTabIndexError);
    return items_[static_cast<std::size_t>(i)];
  }
  const T& operator[](int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range(kTabIndexError);
    return items_[static_cast<std::size_t>(i)];
  }
  // Address of item i; i == Count() gives the end, anything else outside is null.
  T* Addr(int i) { return i >= 0 && i <= Count() ? items_.data() + i : nullptr; }
  const T* Addr(int i) const { return i >= 0 && i <= Count() ? items_.data() + i : nullptr; }

  // Sorts with a qsort-style comparator (negative, zero, positive).
  void Sort(CompareFnc cmp) {
    std::stable_sort(items_.begin(), items_.end(), [cmp](const T& a, const T& b) { return cmp(&a, &b) < 0; });
  }

  bool operator==(const Tab& o) const { return items_ == o.items_; }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};
