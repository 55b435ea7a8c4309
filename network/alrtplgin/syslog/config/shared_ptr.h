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

#include <new>
#include <type_traits>
#include <utility>

#include "platform/core/thread_annotations.h"

namespace shared_ptr_detail {

struct CountBlock {
  core::Mutex lock;
  long count GUARDED_BY(lock) = 1;
};

// Marks the constructor that adopts a pointer pair whose count already includes the new handle.
struct Counted {};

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
  requires std::is_convertible_v<U*, T*> CSharedPtr(const CSharedPtr<U>& other)
  noexcept {  // NOLINT: implicit like T* from U*
    U* object = nullptr;
    other.CopyOut(object, block_);
    object_ = object;
  }

  CSharedPtr(CSharedPtr&& other) noexcept { other.TakeOut(object_, block_); }

  template <class U>
  requires std::is_convertible_v<U*, T*> CSharedPtr(CSharedPtr<U>&& other)
  noexcept {  // NOLINT: implicit like T* from U*
    U* object = nullptr;
    other.TakeOut(object, block_);
    object_ = object;
  }

  CSharedPtr& operator=(const CSharedPtr& other) noexcept {
    T* object = nullptr;
    shared_ptr_detail::CountBlock* block = nullptr;
    other.CopyOut(object, block);
    SwapIn(object, block);
    Release(object, block);
    return *this;
  }

  CSharedPtr& operator=(CSharedPtr&& other) noexcept {
    T* object = nullptr;
    shared_ptr_detail::CountBlock* block = nullptr;
    other.TakeOut(object, block);
    SwapIn(object, block);
    Release(object, block);
    return *this;
  }

  ~CSharedPtr() { Reset(); }

  // Releases this handle's share of the object; the handle becomes empty.
  void Reset() noexcept EXCLUDES(lock_) {
    T* object = nullptr;
    shared_ptr_detail::CountBlock* block = nullptr;
    TakeOut(object, block);
    Release(object, block);
  }

  // The object, or nullptr for an empty handle. The pointer stays valid only while some handle
  // to the object is alive.
  T* Get() const noexcept EXCLUDES(lock_) {
    const core::MutexLock own(lock_);
    return object_;
  }
  T* operator->() const noexcept { return Get(); }
  T& operator*() const noexcept { return *Get(); }
  explicit operator bool() const noexcept { return Get() != nullptr; }

  // Number of handles that share the object (0 for an empty handle).
  long UseCount() const noexcept EXCLUDES(lock_) {
    const core::MutexLock own(lock_);
    if (block_ == nullptr) return 0;
    const core::MutexLock shared(block_->lock);
    return block_->count;
  }

  // A handle of a derived class sharing this object's count, or an empty handle when the object
  // is not of that class.
  template <class U>
  CSharedPtr<U> DynamicCast() const noexcept EXCLUDES(lock_) {
    U* object = nullptr;
    shared_ptr_detail::CountBlock* block = nullptr;
    {
      const core::MutexLock own(lock_);
      object = dynamic_cast<U*>(object_);
      if (object == nullptr) return CSharedPtr<U>();
      {
        const core::MutexLock shared(block_->lock);
        ++block_->count;
      }
      block = block_;
    }
    return CSharedPtr<U>(object, block, shared_ptr_detail::Counted{});
  }

  // Two handles are equal when they hold the same object (both empty included).
  template <class U>
  bool operator==(const CSharedPtr<U>& other) const noexcept {
    return Get() == other.Get();
  }

 private:
  template <class U>
  friend class CSharedPtr;

  CSharedPtr(T* object, shared_ptr_detail::CountBlock* block, shared_ptr_detail::Counted) noexcept
      : object_(object), block_(block) {}

  static void DeleteObject(T* object) noexcept {
    static_assert(std::has_virtual_destructor_v<T>,
                  "objects are deleted through the handle's class: it needs a virtual destructor");
    delete object;
  }

  // Copies the pointers out and counts the new holder, both under the locks.
  template <class U>
  void CopyOut(U*& object, shared_ptr_detail::CountBlock*& block) const noexcept EXCLUDES(lock_) {
    const core::MutexLock own(lock_);
    if (block_ == nullptr) return;
    {
      const core::MutexLock shared(block_->lock);
      ++block_->count;
    }
    object = object_;
    block = block_;
  }

  // Moves this handle's share out; the count is unchanged.
  template <class U>
  void TakeOut(U*& object, shared_ptr_detail::CountBlock*& block) noexcept EXCLUDES(lock_) {
    const core::MutexLock own(lock_);
    object = std::exchange(object_, nullptr);
    block = std::exchange(block_, nullptr);
  }

  // Puts a pointer pair into this handle and hands back the one it held.
  void SwapIn(T*& object, shared_ptr_detail::CountBlock*& block) noexcept EXCLUDES(lock_) {
    const core::MutexLock own(lock_);
    std::swap(object_, object);
    std::swap(block_, block);
  }

  // Drops one share of a pointer pair already taken out of its handle, so that no handle lock
  // is held here, least of all while the object is deleted.
  static void Release(T* object, shared_ptr_detail::CountBlock* block) noexcept {
    if (block == nullptr) return;
    bool last = false;
    {
      const core::MutexLock shared(block->lock);
      last = --block->count == 0;
    }
    if (last) {
      DeleteObject(object);
      delete block;
    }
  }

  mutable core::Mutex lock_;
  T* object_ GUARDED_BY(lock_) = nullptr;
  shared_ptr_detail::CountBlock* block_ GUARDED_BY(lock_) = nullptr;
};
