/*
 * Keeps a map from names to reference-counted objects, in which each entry owns one reference to
 * its object. insertObject takes that reference; remove, clear and removeUnshared give it back
 * once the entry has left the map. Copying a catalogue shares the objects instead of cloning them.
 */
#include <qzSceneGraph/qzCatalog.h>

#include <qzSceneGraph/qzObject.h>

namespace qz {

qzCatalogBase::qzCatalogBase(const std::string& name) : mName(name) {}

qzCatalogBase::qzCatalogBase(const qzCatalogBase& other) : mName(other.mName), mEntries(other.mEntries) {
  for (const auto& entry : mEntries) entry.second->IncrementReferences();
}

qzCatalogBase& qzCatalogBase::operator=(const qzCatalogBase& other) {
  if (this != &other) {
    // Reference the new entries before releasing the old ones, which may be
    // the same objects.
    for (const auto& entry : other.mEntries) entry.second->IncrementReferences();
    clear();
    mName = other.mName;
    mEntries = other.mEntries;
  }
  return *this;
}

qzCatalogBase::~qzCatalogBase() { clear(); }

// The map is emptied before the releases, so a destructor that reaches this catalogue finds no
// entry for a dying object.
void qzCatalogBase::clear() {
  std::map<std::string, qzObject*> entries;
  entries.swap(mEntries);
  for (const auto& entry : entries) entry.second->DecrementReferences();
}

bool qzCatalogBase::remove(const std::string& name) {
  const auto found = mEntries.find(name);
  if (found == mEntries.end()) return false;
  qzObject* object = found->second;
  mEntries.erase(found);
  object->DecrementReferences();
  return true;
}

// A name already taken keeps its object and the call returns false; a reference is added only once
// the entry is in.
bool qzCatalogBase::insertObject(qzObject* object, const std::string& name) {
  if (object == nullptr || !mEntries.emplace(name, object).second) return false;
  object->IncrementReferences();
  return true;
}

void qzCatalogBase::mergeMissingInto(qzCatalogBase& target) const {
  if (&target == this) return;
  for (const auto& entry : mEntries) target.insertObject(entry.second, entry.first);
}

std::size_t qzCatalogBase::removeUnshared() {
  std::size_t removed = 0;
  for (auto entry = mEntries.begin(); entry != mEntries.end();) {
    qzObject* object = entry->second;
    // A count of 1 means this entry is the sole holder; an object entered under two names counts 2
    // and stays.
    if (object->GetReferences() != 1) {
      ++entry;
      continue;
    }
    // Out of the map before the release: the object's destructor may reach
    // this catalogue again.
    entry = mEntries.erase(entry);
    object->DecrementReferences();
    ++removed;
  }
  return removed;
}

// Adds no reference: a caller that keeps the pointer must take its own.
qzObject* qzCatalogBase::findObject(const std::string& name) const {
  const auto found = mEntries.find(name);
  return found == mEntries.end() ? nullptr : found->second;
}

} // namespace qz
