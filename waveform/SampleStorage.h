#pragma once
// Storage of a trace's samples: a vector of floats whose growth without a
// value (resize(n)) leaves new elements uninitialised, so a loader can size a
// trace and read the file straight into it without writing the array twice.
// Every other use (assign, resize(n, v), insert, copy) behaves as a plain
// std::vector<float>; code that grows a trace and wants zeros says so.
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lv_wave {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) noexcept {
  return true;
}

using SampleVector = std::vector<float, DefaultInitAllocator<float>>;

}  // namespace lv_wave
