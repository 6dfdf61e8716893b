#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qz {

class qzMutex;

namespace rc::impl {

/// The table behind qz::rc: resource name (byte-wise order) to a
/// pointer into its owner's block and a size, with a lock from full
/// initialisation on.
class qzResourceTable {
public:
  struct tEntry {
    const char* mData;
    std::uint64_t mSize;
  };

  qzResourceTable();
  ~qzResourceTable();

  /// The library's initialisation and termination, on the main thread.
  static void Create();
  static void MakeThreadSafe();
  static void Destroy();
  /// Null outside initialisation.
  static qzResourceTable* Get();

  void registerResources(std::uint64_t count, const char* base, const char* const* names,
                         const std::uint64_t* sizes, const std::uint64_t* offsets);
  void unregisterResources(std::uint64_t count, const char* const* names);
  bool find(const char* name, tEntry& entry) const;

private:
  class Lock;

  std::map<std::string, tEntry> mEntries;
  std::unique_ptr<qzMutex> mMutex;

  static qzResourceTable* msInstance;
};

} // namespace rc::impl

} // namespace qz
