// Typed data a face carries through slicing and fracturing.
//
// A face owns at most one data object of each kind; the kind is the key of the
// face's QVFaceDataMap. Data classes derive from QVFaceDataBase and give their
// kind and a clone of their own dynamic type.
#pragma once

#include <map>
#include <memory>
#include <typeinfo>

namespace Quarvex {

class QVFaceDataBase {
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

// The per-face data of one face, by kind. The map owns its values; an entry
// may hold null.
class QVFaceDataMap {
public:
  using Storage = std::map<int, std::unique_ptr<QVFaceDataBase>>;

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
