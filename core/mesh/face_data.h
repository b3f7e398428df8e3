// Typed data a face carries through slicing and fracturing.
//
// A face owns at most one data object of each kind; the kind is the key of the
// face's QVFaceDataMap. Data classes derive from QVFaceDataBase and give their
// kind and a clone of their own dynamic type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/pooled_new.h"

namespace Quarvex {

class QVFaceDataBase : public QVPooledNew {
public:
  virtual ~QVFaceDataBase() = default;
  virtual QVFaceDataBase* self() = 0;
  // Key of the object in a face data map.
  virtual int kind() const = 0;
  // A new copy of the same dynamic type, owned by the caller.
  virtual std::unique_ptr<QVFaceDataBase> clone() const = 0;

protected:
  QVFaceDataBase() = default;
  QVFaceDataBase(const QVFaceDataBase&) = default;
  QVFaceDataBase& operator=(const QVFaceDataBase&) = default;
};

// The entries of a face data map, sorted by kind. A face rarely carries more
// than one or two kinds, and faces are copied by the million while fracturing,
// so the first entries live inline and only a larger map goes to the heap.
class QVFaceDataEntries {
public:
  using value_type = std::pair<int, std::unique_ptr<QVFaceDataBase>>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  QVFaceDataEntries() = default;
  QVFaceDataEntries(const QVFaceDataEntries&) = delete;
  QVFaceDataEntries& operator=(const QVFaceDataEntries&) = delete;
  QVFaceDataEntries(QVFaceDataEntries&& o) noexcept { takeFrom(o); }
  QVFaceDataEntries& operator=(QVFaceDataEntries&& o) noexcept {
    if (this != &o) {
      clear();
      takeFrom(o);
    }
    return *this;
  }
  ~QVFaceDataEntries() = default;

  iterator begin() { return heap_.empty() ? inline_ : heap_.data(); }
  iterator end() { return begin() + size_; }
  const_iterator begin() const { return heap_.empty() ? inline_ : heap_.data(); }
  const_iterator end() const { return begin() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    for (std::size_t i = 0; i < kInline; ++i) inline_[i].second.reset();
    heap_.clear();
    size_ = 0;
  }

  iterator find(int key) {
    iterator it = lowerBound(key);
    return it != end() && it->first == key ? it : end();
  }
  const_iterator find(int key) const { return const_cast<QVFaceDataEntries*>(this)->find(key); }

  std::unique_ptr<QVFaceDataBase>& at(int key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("no face data of this kind");
    return it->second;
  }
  const std::unique_ptr<QVFaceDataBase>& at(int key) const { return const_cast<QVFaceDataEntries*>(this)->at(key); }

  // The entry under key, inserted holding null when absent.
  std::unique_ptr<QVFaceDataBase>& operator[](int key) {
    iterator it = lowerBound(key);
    if (it != end() && it->first == key) return it->second;
    return insertAt(static_cast<std::size_t>(it - begin()), key)->second;
  }

  // Inserts value under key unless the key is present, as std::map::emplace.
  std::pair<iterator, bool> emplace(int key, std::unique_ptr<QVFaceDataBase> value) {
    iterator it = lowerBound(key);
    if (it != end() && it->first == key) return {it, false};
    it = insertAt(static_cast<std::size_t>(it - begin()), key);
    it->second = std::move(value);
    return {it, true};
  }

private:
  static constexpr std::size_t kInline = 2;

  iterator lowerBound(int key) {
    return std::lower_bound(begin(), end(), key, [](const value_type& e, int k) { return e.first < k; });
  }

  // A null entry under key at position pos of the sorted order.
  iterator insertAt(std::size_t pos, int key) {
    if (heap_.empty() && size_ < kInline) {
      for (std::size_t i = size_; i > pos; --i) inline_[i] = std::move(inline_[i - 1]);
      inline_[pos] = value_type(key, nullptr);
      ++size_;
      return inline_ + pos;
    }
    if (heap_.empty()) {
      heap_.reserve(size_ + 1);
      for (std::size_t i = 0; i < size_; ++i) heap_.push_back(std::move(inline_[i]));
    }
    heap_.emplace(heap_.begin() + static_cast<std::ptrdiff_t>(pos), key, nullptr);
    ++size_;
    return heap_.data() + pos;
  }

  void takeFrom(QVFaceDataEntries& o) {
    for (std::size_t i = 0; i < kInline; ++i) inline_[i] = std::move(o.inline_[i]);
    heap_ = std::move(o.heap_);
    size_ = o.size_;
    o.heap_.clear();
    o.size_ = 0;
  }

  value_type inline_[kInline];
  std::vector<value_type> heap_;  // all entries once there are more than fit inline
  std::size_t size_ = 0;
};

// The per-face data of one face, by kind. The map owns its values; an entry
// may hold null.
class QVFaceDataMap : public QVPooledNew {
public:
  using Storage = QVFaceDataEntries;

  QVFaceDataMap() = default;
  // Same keys, clones of the values (a null value stays null).
  QVFaceDataMap(const QVFaceDataMap& o) { copyFrom(o); }
  QVFaceDataMap& operator=(const QVFaceDataMap& o) {
    if (this != &o) {
      entries_.clear();
      copyFrom(o);
    }
    return *this;
  }
  QVFaceDataMap(QVFaceDataMap&&) noexcept = default;
  QVFaceDataMap& operator=(QVFaceDataMap&&) noexcept = default;

  // Stores a copy of value under its kind. An entry already holding an object
  // of the same dynamic type only has its value overwritten; any other object
  // under that kind is replaced. The caller keeps its argument.
  template <class T>
  void set(const T& value) {
    std::unique_ptr<QVFaceDataBase>& entry = entries_[value.kind()];
    if (entry && isA<T>(*entry)) {
      static_cast<T&>(*entry) = value;
    } else {
      entry = std::make_unique<T>(value);
    }
  }

  // The object of kind `kind` when it is a T, else null.
  template <class T>
  T* get(int kind) {
    auto it = entries_.find(kind);
    if (it == entries_.end() || !it->second || !isA<T>(*it->second)) return nullptr;
    return static_cast<T*>(it->second.get());
  }
  template <class T>
  const T* get(int kind) const {
    return const_cast<QVFaceDataMap*>(this)->get<T>(kind);
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  Storage::const_iterator begin() const { return entries_.begin(); }
  Storage::const_iterator end() const { return entries_.end(); }
  Storage& entries() { return entries_; }
  const Storage& entries() const { return entries_; }

private:
  // The dynamic type test through a plain reference, so typeid has no call to evaluate.
  template <class T>
  static bool isA(const QVFaceDataBase& held) {
    return typeid(held) == typeid(T);
  }

  void copyFrom(const QVFaceDataMap& o) {
    for (const auto& [key, value] : o.entries_) entries_.emplace(key, value ? value->clone() : nullptr);
  }

  Storage entries_;
};

}  // namespace Quarvex
