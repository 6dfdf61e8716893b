#pragma once

#include <cstddef>
#include <utility>

namespace qz {

/// The intrusive smart pointer of scene objects: holds one reference
/// (IncrementReferences) on its object and drops it (DecrementReferences) when
/// it lets the object go; the object deletes itself with its last reference.
/// A new object is always referenced before the old one is released, so
/// assigning an object that the old one owns is safe; assigning the object
/// already held changes nothing.
///
/// Reference counts are plain integers: an object and its pointers are used
/// by one thread at a time.
template <class T> class qzPointer {
public:
  qzPointer(T* object = nullptr) : mObject(object) {
    if (mObject) mObject->IncrementReferences();
  }
  qzPointer(const qzPointer& other) : qzPointer(other.mObject) {}
  qzPointer(qzPointer&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  template <class U> qzPointer(const qzPointer<U>& other) : qzPointer(other.get()) {}
  ~qzPointer() {
    if (mObject) mObject->DecrementReferences();
  }

  qzPointer& operator=(T* object) {
    if (object != mObject) {
      if (object) object->IncrementReferences();
      T* old = std::exchange(mObject, object);
      if (old) old->DecrementReferences();
    }
    return *this;
  }
  qzPointer& operator=(const qzPointer& other) { return *this = other.mObject; }
  qzPointer& operator=(qzPointer&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(mObject, std::exchange(other.mObject, nullptr));
      if (old) old->DecrementReferences();
    }
    return *this;
  }

  T* get() const { return mObject; }
  operator T*() const { return mObject; }
  T& operator*() const { return *mObject; }
  T* operator->() const { return mObject; }

  bool operator==(const T* object) const { return mObject == object; }
  bool operator!=(const T* object) const { return mObject != object; }
  bool operator==(std::nullptr_t) const { return mObject == nullptr; }
  bool operator!=(std::nullptr_t) const { return mObject != nullptr; }

private:
  T* mObject;
};

} // namespace qz
