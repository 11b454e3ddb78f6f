// An ordered list with set behaviour on insertion, guarded by a lock of its own. The application
// keeps in it objects that several threads look at (the registry's camera sets, ticked rows).
//
// Members are shared pointers and are equal only when they are the same object: two cameras made
// for the same UID are two members. Readers take a copy (`itemArray`) and walk the copy; compound
// work holds the set's lock through letOperationLock()/letOperationUnlock() and works on
// lockedItemArray() in between, calling no other operation of the same set (the lock is not
// recursive).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

template <typename T>
class TbxLockItemMutableSet {
 public:
  using Item = std::shared_ptr<T>;
  using Items = std::vector<Item>;

  TbxLockItemMutableSet() = default;
  TbxLockItemMutableSet(const TbxLockItemMutableSet&) = delete;
  TbxLockItemMutableSet& operator=(const TbxLockItemMutableSet&) = delete;

  // Appends `object` unless it is already a member. Null is never added.
  void addObjectForItemArrayObject(const Item& object) {
    if (!object) return;
    std::lock_guard<std::mutex> guard(itemLock_);
    if (std::find(itemArray_.begin(), itemArray_.end(), object) == itemArray_.end())
      itemArray_.push_back(object);
  }

  // Removes every member equal to `object`.
  void removeObjectForItemArrayObject(const Item& object) {
    std::lock_guard<std::mutex> guard(itemLock_);
    itemArray_.erase(std::remove(itemArray_.begin(), itemArray_.end(), object), itemArray_.end());
  }

  size_t count() const {
    std::lock_guard<std::mutex> guard(itemLock_);
    return itemArray_.size();
  }

  // A copy of the members in the order added, taken under the lock.
  Items itemArray() const {
    std::lock_guard<std::mutex> guard(itemLock_);
    return itemArray_;
  }

  // Puts `items` in place of the list (an empty list empties the set). Duplicates in `items`
  // are dropped so the set stays a set.
  void setItemArray(Items items) {
    Items unique;
    unique.reserve(items.size());
    for (auto& item : items)
      if (item && std::find(unique.begin(), unique.end(), item) == unique.end())
        unique.push_back(std::move(item));
    std::lock_guard<std::mutex> guard(itemLock_);
    itemArray_.swap(unique);
  }

  // The first member for which `pred` holds, looked up in a copy; null when none.
  template <typename Pred>
  Item findFirst(Pred pred) const {
    for (const auto& item : itemArray())
      if (pred(*item)) return item;
    return nullptr;
  }

  void letOperationLock() { itemLock_.lock(); }
  void letOperationUnlock() { itemLock_.unlock(); }
  // The live list; only between letOperationLock() and letOperationUnlock().
  Items& lockedItemArray() { return itemArray_; }

 private:
  mutable std::mutex itemLock_;  // guards itemArray_
  Items itemArray_;
};
