#pragma once

#include <string>

namespace qz::impl {

/// One run-time loaded library (dlopen with RTLD_NOW | RTLD_LOCAL). A file
/// name without "/" is taken from the folder of the CAD library itself, never
/// from the loader's search path, so that no library of the same name placed
/// elsewhere on the path is bound. Main thread only.
class ImplementationLibrary {
public:
  ImplementationLibrary() = default;
  ImplementationLibrary(const ImplementationLibrary&) = delete;
  ImplementationLibrary& operator=(const ImplementationLibrary&) = delete;
  /// Does not unload: the owner decides when the code may go.
  ~ImplementationLibrary() = default;

  /// The path that `open` loads for `fileName`; empty when this library's
  /// own folder cannot be told.
  static std::string ResolvePathUtf8(const std::string& fileName);

  /// Loads the file; on failure writes the loader's reason as a DEBUG line
  /// (qualifier "ct") and answers false. Must not be open already.
  bool open(const std::string& fileName);
  /// The exported symbol, or null (with a DEBUG line) when it is missing.
  void* symbol(const char* name) const;
  /// Unloads the library; nothing when it is not open.
  void close();
  bool isOpen() const { return mHandle != nullptr; }

private:
  void* mHandle = nullptr;
};

} // namespace qz::impl
