#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <vector>

namespace kv {

/// A vector of 32-bit values shared by counted references between the
/// geometry wrappers that use it (a slot table shared by a wrapper and its
/// copies, for example). The count is a plain integer: a holder increments
/// it when it takes a reference and decrements it when it drops one; the
/// holder that brings it from 1 to 0 deletes the object. One thread at a
/// time touches a wrapper and its count.
class LUMERISPLUGIN_EXPORT UIntVectorWrapper {
public:
  UIntVectorWrapper() = default;
  UIntVectorWrapper(const UIntVectorWrapper&) = delete;
  UIntVectorWrapper& operator=(const UIntVectorWrapper&) = delete;
  virtual ~UIntVectorWrapper();

  std::vector<std::uint32_t>& values() { return mValues; }
  const std::vector<std::uint32_t>& values() const { return mValues; }

  void incrementReferences() { ++mReferences; }
  /// Deletes this object when the count goes from 1 to 0.
  void decrementReferences();
  std::uint32_t getReferences() const { return mReferences; }

private:
  std::vector<std::uint32_t> mValues;
  std::uint32_t mReferences = 0;
};

} // namespace kv
