#pragma once

// The process-wide registry of resources compiled into libraries and
// modules (SQL scripts, JSON templates): each one registers its table of
// names, sizes and offsets into one byte block when it starts and removes
// the same names when it finishes; any code fetches a resource by name.
//
// The registry stores pointers into the registering block and copies
// nothing: the block must stay in memory while its names are registered,
// and a fetched pointer stays valid as long as its owner keeps them
// registered. In full mode every operation is serialised by the registry's
// lock and may be called from any thread. Failures give false and a
// CRITICAL log line; nothing throws. Names must not be null.

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

namespace qz::rc {

/// The bytes of a registered resource; on failure data is null and size 0.
QZSYSTEM_EXPORT bool GetResource(const char* name, const char*& data, std::uint64_t& size);
/// The bytes of a registered resource as a string of exactly that size
/// (zero bytes included); empty on failure.
QZSYSTEM_EXPORT bool GetResource(const char* name, std::string& text);

namespace impl {

/// Enters names[i] with the sizes[i] bytes at base + offsets[i], for i
/// below count. A name already registered keeps its first entry.
QZSYSTEM_EXPORT void RegisterResources(std::uint64_t count, const char* base,
                                       const char* const* names, const std::uint64_t* sizes,
                                       const std::uint64_t* offsets);
/// Removes the count names; base, sizes and offsets are not used.
QZSYSTEM_EXPORT void UnRegisterResources(std::uint64_t count, const char* base,
                                         const char* const* names, const std::uint64_t* sizes,
                                         const std::uint64_t* offsets);

} // namespace impl

} // namespace qz::rc
