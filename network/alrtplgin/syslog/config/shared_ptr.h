// CSharedPtr: the reference-counted handle through which every configuration object of the
// plug-in is held and passed (by value).
//
// A handle holds the object pointer and a pointer to a count block (count and lock) shared by
// every handle of that object, plus a lock of its own that guards its two pointers. Copying
// increments the count under the block's lock; releasing decrements it and, at zero, deletes the
// object through its virtual destructor and then the block.
//
// Thread safety: copies and releases of handles of one object may race on any number of threads,
// and one handle may be read (copied from, dereferenced) on several threads while one thread
// assigns to it or resets it. Lock order: a handle's own lock, then its count block's lock; no
// operation holds any other pair, and no lock is held while an object is deleted (its destructor
// may release handles of its own). The handle protects the object's lifetime only, not its
// contents.
//
// Ownership: constructing a handle from a raw pointer takes ownership of the object (it must
// come from `new`); nobody deletes a configuration object directly. A handle to a derived class
// converts to one to a base class and shares its count; `DynamicCast` goes the other way.
#pragma once

#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace shared_ptr_detail {

struct CountBlock {
  std::mutex lock;
  long count = 1;
};

}  // namespace shared_ptr_detail

template <class T>
class CSharedPtr {
 public:
  CSharedPtr() noexcept = default;

  // Takes ownership of `object`. If the count block cannot be allocated the object is deleted
  // and the handle stays empty, so that allocation failures show as empty handles, never as
  // exceptions.
  explicit CSharedPtr(T* object) noexcept {
    if (object == nullptr) return;
    block_ = new (std::nothrow) shared_ptr_detail::CountBlock;
    if (block_ == nullptr) {
      DeleteObject(object);
      return;
    }
    object_ = object;
  }

  CSharedPtr(const CSharedPtr& other) noexcept { other.CopyOut(object_, block_); }

  template <class U>
    requires std::is_convertible_v<U*, T*>
  CSharedPtr(const CSharedPtr<U>& other) noexcept {  // NOLINT: implicit like T* from U*
    U* object = nullptr;
    other.CopyOut(object, block_);
    object_ = object;
  }

  CSharedPtr(CSharedPtr&& other) noexcept { other.TakeOut(object_, block_); }

  template <class U>
    requires std::is_convertible_v<U*, T*>
  CSharedPtr(CSharedPtr<U>&& other) noexcept {  // NOLINT: implicit like T* from U*
    U* object = nullptr;
    other.TakeOut(object, block_);
    object_ = object;
  }

  CSharedPtr& operator=(const CSharedPtr& other) noexcept {
    CSharedPtr copy(other);
    ExchangeWith(copy);
    return *this;
  }

  CSharedPtr& operator=(CSharedPtr&& other) noexcept {
    CSharedPtr taken(std::move(other));
    ExchangeWith(taken);
    return *this;
  }

  ~CSharedPtr() { Reset(); }

  // Releases this handle's share of the object; the handle becomes empty.
  void Reset() noexcept {
    T* object = nullptr;
    shared_ptr_detail::CountBlock* block = nullptr;
    bool last = false;
    {
      std::lock_guard<std::mutex> own(lock_);
      object = std::exchange(object_, nullptr);
      block = std::exchange(block_, nullptr);
      if (block != nullptr) {
        std::lock_guard<std::mutex> shared(block->lock);
        last = --block->count == 0;
      }
    }
    if (last) {
      DeleteObject(object);
      delete block;
    }
  }

  // The object, or nullptr for an empty handle. The pointer stays valid only while some handle
  // to the object is alive.
  T* Get() const noexcept {
    std::lock_guard<std::mutex> own(lock_);
    return object_;
  }
  T* operator->() const noexcept { return Get(); }
  T& operator*() const noexcept { return *Get(); }
  explicit operator bool() const noexcept { return Get() != nullptr; }

  // Number of handles that share the object (0 for an empty handle).
  long UseCount() const noexcept {
    std::lock_guard<std::mutex> own(lock_);
    if (block_ == nullptr) return 0;
    std::lock_guard<std::mutex> shared(block_->lock);
    return block_->count;
  }

  // A handle of a derived class sharing this object's count, or an empty handle when the object
  // is not of that class.
  template <class U>
  CSharedPtr<U> DynamicCast() const noexcept {
    CSharedPtr<U> result;
    std::lock_guard<std::mutex> own(lock_);
    U* object = dynamic_cast<U*>(object_);
    if (object == nullptr) return result;
    {
      std::lock_guard<std::mutex> shared(block_->lock);
      ++block_->count;
    }
    // `result` is not yet visible to any other thread, so its lock is not needed here.
    result.object_ = object;
    result.block_ = block_;
    return result;
  }

  // Two handles are equal when they hold the same object (both empty included).
  template <class U>
  bool operator==(const CSharedPtr<U>& other) const noexcept {
    return Get() == other.Get();
  }

 private:
  template <class U>
  friend class CSharedPtr;

  static void DeleteObject(T* object) noexcept {
    static_assert(std::has_virtual_destructor_v<T>,
                  "objects are deleted through the handle's class: it needs a virtual destructor");
    delete object;
  }

  // Copies the pointers out and counts the new holder, both under the locks.
  template <class U>
  void CopyOut(U*& object, shared_ptr_detail::CountBlock*& block) const noexcept {
    std::lock_guard<std::mutex> own(lock_);
    if (block_ == nullptr) return;
    {
      std::lock_guard<std::mutex> shared(block_->lock);
      ++block_->count;
    }
    object = object_;
    block = block_;
  }

  // Moves this handle's share out; the count is unchanged.
  template <class U>
  void TakeOut(U*& object, shared_ptr_detail::CountBlock*& block) noexcept {
    std::lock_guard<std::mutex> own(lock_);
    object = std::exchange(object_, nullptr);
    block = std::exchange(block_, nullptr);
  }

  // Puts `other`'s pointers into this handle and this handle's old ones into `other`, which
  // releases them when it goes out of scope. Only this handle's lock is taken: `other` is a
  // local of the caller that no other thread sees.
  void ExchangeWith(CSharedPtr& other) noexcept {
    std::lock_guard<std::mutex> own(lock_);
    std::swap(object_, other.object_);
    std::swap(block_, other.block_);
  }

  mutable std::mutex lock_;
  T* object_ = nullptr;
  shared_ptr_detail::CountBlock* block_ = nullptr;
};
