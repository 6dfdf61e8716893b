#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstddef>
#include <map>
#include <string>

namespace qz {

class qzObject;

/// What every qzCatalog shares: named objects, one per name, each holding one
/// reference. Copying takes a reference on every entry; destruction releases
/// them in name order. Used by one thread.
class QZSCENEGRAPH_EXPORT qzCatalogBase {
public:
  explicit qzCatalogBase(const std::string& name);
  qzCatalogBase(const qzCatalogBase& other);
  qzCatalogBase& operator=(const qzCatalogBase& other);
  virtual ~qzCatalogBase();

  const std::string& getName() const { return mName; }
  std::size_t size() const { return mEntries.size(); }
  /// Releases every entry.
  void clear();
  bool remove(const std::string& name);
  /// Enters into target every entry whose name it lacks (taking a
  /// reference); the entries it has stay.
  void mergeMissingInto(qzCatalogBase& target) const;
  /// Removes and releases every entry that nothing but the catalogue
  /// references (a reference count of 1); answers how many went.
  std::size_t removeUnshared();

protected:
  /// False for null or a name already present (the catalogue is unchanged);
  /// otherwise takes a reference and enters the object under the name.
  bool insertObject(qzObject* object, const std::string& name);
  qzObject* findObject(const std::string& name) const;

private:
  std::string mName;
  std::map<std::string, qzObject*> mEntries;
};

/// The objects of one kind that a stream shares by name (the images that
/// textures are bound to). T derives from qzObject; the typed operations are
/// used where T is complete.
template <class T> class qzCatalog : public qzCatalogBase {
public:
  using qzCatalogBase::qzCatalogBase;

  /// Enters the object under its own name; false for null or a name taken.
  bool insert(T* object) { return object != nullptr && insertObject(object, object->GetName()); }
  T* find(const std::string& name) const { return static_cast<T*>(findObject(name)); }
};

} // namespace qz
