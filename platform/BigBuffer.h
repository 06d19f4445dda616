#pragma once
// An allocator for large sample and pixel buffers that are written whole
// after they are made: elements are default-initialised (a resize does not
// zero them), and blocks of 4 MiB and more are aligned to 2 MiB and offered
// to the kernel as huge pages, so that the first touch of a picture or a grid
// costs a few page faults instead of one per 4 KiB. The last four large
// blocks freed (each up to 256 MiB) are kept for the next requests of about
// their sizes, as the C library keeps smaller blocks: a view that makes a
// new raster and picture at every repaint, or a grid read again, does not
// fault its pages in again.
// Whoever resizes such a buffer writes every element it reads later.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Large blocks (BigBuffer.cpp): null when there is no memory.
void* BigBufferAllocate(std::size_t bytes) noexcept;
void BigBufferFree(void* p, std::size_t bytes) noexcept;

template <class T>
struct BigBufferAllocator {
  using value_type = T;
  static constexpr std::size_t kLarge = std::size_t(4) << 20;

  BigBufferAllocator() noexcept = default;
  template <class U>
  BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
    void* p = BigBufferAllocate(bytes);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLarge)
      ::operator delete(p);
    else
      BigBufferFree(p, n * sizeof(T));
  }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const BigBufferAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const BigBufferAllocator<U>&) const noexcept {
    return false;
  }
};

// Picture bytes (device-independent bitmaps).
using Bytes = std::vector<std::uint8_t, BigBufferAllocator<std::uint8_t>>;

}  // namespace platform
