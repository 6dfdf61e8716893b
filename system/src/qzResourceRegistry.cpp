/*
 * Gives libraries a way to add and remove their embedded resources and callers a way to look them
 * up by name. Requests go to the single qzResourceTable, and failures are logged as critical.
 */
#include <qzSystem/qzResourceRegistry.h>

#include <qzSystem/qzLogObject.h>

#include "qzResourceTable.h"

namespace qz::rc {

namespace impl {

void RegisterResources(std::uint64_t count, const char* base, const char* const* names,
                       const std::uint64_t* sizes, const std::uint64_t* offsets) {
  // A library may register before the system library's own initialisation
  // made the registry.
  qzResourceTable::Create();
  qzResourceTable::Get()->registerResources(count, base, names, sizes, offsets);
}

void UnRegisterResources(std::uint64_t count, const char*, const char* const* names,
                         const std::uint64_t*, const std::uint64_t*) {
  // The table may already be destroyed when a library unregisters; each name is then logged
  // instead.
  if (qzResourceTable* registry = qzResourceTable::Get()) {
    registry->unregisterResources(count, names);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i)
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), nullptr)
        << "Resource is already unregistered " << names[i];
}

} // namespace impl

bool GetResource(const char* name, const char*& data, std::uint64_t& size) {
  impl::qzResourceTable::tEntry entry{};
  const impl::qzResourceTable* registry = impl::qzResourceTable::Get();
  if (registry && registry->find(name, entry)) {
    // The pointer leads into the registering library's block, not to a copy, so it must not
    // outlive that block.
    data = entry.mData;
    size = entry.mSize;
    return true;
  }
  data = nullptr;
  size = 0;
  qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), nullptr) << "Resource is missing " << name;
  return false;
}

bool GetResource(const char* name, std::string& text) {
  // Cleared first, so a missing resource leaves an empty text and not the previous one.
  text.clear();
  const char* data = nullptr;
  std::uint64_t size = 0;
  if (!GetResource(name, data, size)) return false;
  // The explicit length keeps any NUL bytes inside the resource.
  text.assign(data, size);
  return true;
}

} // namespace qz::rc
