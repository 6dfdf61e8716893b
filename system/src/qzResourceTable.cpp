/*
 * Keeps the process's one map from resource names to data blocks owned by others. Create makes the
 * table, MakeThreadSafe adds its mutex later, and Destroy removes both. Until the mutex exists,
 * calls run unlocked and so must not overlap between threads.
 */
#include "qzResourceTable.h"

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>

namespace qz::rc::impl {

// Null is set before dynamic initialisation runs, so Create can be called from static
// initialisers.
qzResourceTable* qzResourceTable::msInstance = nullptr;

// Holds the registry's mutex for a scope, when it has one.
class qzResourceTable::Lock {
public:
  // The mutex pointer is taken once, so the destructor unlocks exactly what was locked, even if
  // the table gains a mutex in between.
  explicit Lock(const qzResourceTable& registry) : mMutex(registry.mMutex.get()) {
    if (mMutex) mMutex->lock();
  }
  ~Lock() {
    if (mMutex) mMutex->unlock();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  qzMutex* mMutex;
};

qzResourceTable::qzResourceTable() = default;

qzResourceTable::~qzResourceTable() {
  // The lock goes first, then the entries.
  mMutex.reset();
  mEntries.clear();
}

void qzResourceTable::Create() {
  if (!msInstance) msInstance = new qzResourceTable();
}

void qzResourceTable::MakeThreadSafe() {
  // An existing mutex is kept, since replacing it would destroy one that may be held.
  if (msInstance && !msInstance->mMutex) msInstance->mMutex = std::make_unique<qzMutex>();
}

void qzResourceTable::Destroy() {
  delete msInstance;
  // Get then reports that no table exists, and Create can make a new one.
  msInstance = nullptr;
}

qzResourceTable* qzResourceTable::Get() { return msInstance; }

void qzResourceTable::registerResources(std::uint64_t count, const char* base,
                                        const char* const* names, const std::uint64_t* sizes,
                                        const std::uint64_t* offsets) {
  Lock lock(*this);
  for (std::uint64_t i = 0; i < count; ++i) {
    // The first registration of a name wins; emplace leaves it untouched and the later one is only
    // logged. The key copies the name, but the data stays in the owner's block.
    const bool added = mEntries.emplace(names[i], tEntry{base + offsets[i], sizes[i]}).second;
    if (!added)
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), nullptr) << "Resource conflict " << names[i];
  }
}

void qzResourceTable::unregisterResources(std::uint64_t count, const char* const* names) {
  Lock lock(*this);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (mEntries.erase(names[i]) == 0)
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), nullptr)
          << "Resource is already unregistered " << names[i];
  }
}

bool qzResourceTable::find(const char* name, tEntry& entry) const {
  Lock lock(*this);
  const auto found = mEntries.find(name);
  if (found == mEntries.end()) return false;
  // Copied out under the lock, because a reference into the map could dangle after another thread
  // unregisters the name.
  entry = found->second;
  return true;
}

} // namespace qz::rc::impl
