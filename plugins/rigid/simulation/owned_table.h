#pragma once
// A list that owns its entries and hands out plain pointers: Bullet, the
// compounds and the world hold the pointers, and only the list deletes. It
// reads like a vector of pointers (indexing and iteration give T*), and
// entries come in and go out only as unique_ptr.
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace Quarvex {

template <typename T>
class QV_BT_OwnedTable {
  using Storage = std::vector<std::unique_ptr<T>>;

 public:
  // Random access over the entries; dereferencing gives the plain pointer.
  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // its reference is a value
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using reference = T*;
    using pointer = void;

    const_iterator() = default;
    explicit const_iterator(typename Storage::const_iterator at) : at_(at) {}

    T* operator*() const { return at_->get(); }
    T* operator[](difference_type n) const { return at_[n].get(); }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    typename Storage::const_iterator at_{};
  };
  using iterator = const_iterator;

  QV_BT_OwnedTable() = default;
  QV_BT_OwnedTable(const QV_BT_OwnedTable&) = delete;
  QV_BT_OwnedTable& operator=(const QV_BT_OwnedTable&) = delete;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* operator[](std::size_t i) const { return items_[i].get(); }
  T* at(std::size_t i) const { return items_.at(i).get(); }
  T* front() const { return items_.front().get(); }
  T* back() const { return items_.back().get(); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

  // The entries as plain pointers, in order, for lists that only look.
  std::vector<T*> pointers() const { return std::vector<T*>(begin(), end()); }

  void reserve(std::size_t n) { items_.reserve(n); }
  // Takes item as the last entry; null is not taken.
  T* push_back(std::unique_ptr<T> item) {
    if (!item) return nullptr;
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // Takes every non-null item, in order, after the last entry.
  void append(std::vector<std::unique_ptr<T>> items) {
    for (std::unique_ptr<T>& item : items) push_back(std::move(item));
  }
  // Deletes every entry.
  void clear() { items_.clear(); }
  // Deletes the entries for which drop(T*) holds; the others keep their order.
  template <typename Predicate>
  void eraseIf(Predicate drop) {
    std::erase_if(items_, [&](const std::unique_ptr<T>& item) { return drop(item.get()); });
  }
  // Hands entry i to the caller and closes the gap.
  std::unique_ptr<T> take(std::size_t i) {
    std::unique_ptr<T> item = std::move(items_.at(i));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
  }

 private:
  Storage items_;
};

}  // namespace Quarvex
