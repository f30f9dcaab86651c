#pragma once

#include <glib-object.h>

#include <utility>

namespace kevo::host {

// Owns one reference to a GObject. Move-only, so every reference has exactly
// one owner; `adopt` takes over a reference the caller already holds, `ref`
// adds one (and sinks a floating reference, as GTK widgets start out).
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  ~GObjectPtr() { reset(); }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }

  [[nodiscard]] static GObjectPtr adopt(T* ptr) {
    GObjectPtr result;
    result.ptr_ = ptr;
    return result;
  }
  [[nodiscard]] static GObjectPtr ref(T* ptr) {
    GObjectPtr result;
    result.ptr_ = ptr ? static_cast<T*>(g_object_ref_sink(ptr)) : nullptr;
    return result;
  }

  void reset() {
    if (ptr_) g_object_unref(std::exchange(ptr_, nullptr));
  }
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
  [[nodiscard]] T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace kevo::host
