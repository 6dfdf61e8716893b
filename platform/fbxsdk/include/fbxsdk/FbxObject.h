#pragma once

#include <fbxsdk/FbxClassId.h>
#include <fbxsdk/FbxCriteria.h>
#include <fbxsdk/FbxProperty.h>
#include <fbxsdk/fbxsdkExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class FbxDocument;
class FbxManager;
class FbxScene;
class FbxStream;
struct FbxObjectData;

template <class T> FbxObject* FbxConstructObject(FbxManager& manager, const char* name, const FbxObject* from);

/// Declares what every SDK class has: its class identifier, the override
/// that answers it, and the two Create functions (in a manager, or in the
/// document of a container object).
#define FBXSDK_OBJECT_DECLARE(ClassName)                                                              \
public:                                                                                                \
  static const FbxClassId ClassId;                                                                     \
  FbxClassId GetClassId() const override { return ClassId; }                                          \
  static ClassName* Create(FbxManager* manager, const char* name);                                    \
  static ClassName* Create(FbxObject* container, const char* name);                                   \
                                                                                                       \
private:                                                                                               \
  template <class T> friend FbxObject* FbxConstructObject(FbxManager&, const char*, const FbxObject*); \
                                                                                                       \
public:

/// The base of every SDK object: a name, a unique identifier within its
/// manager, properties, connections to other objects, flags, user data and
/// content that can leave memory through its document's peripheral.
///
/// Objects are made by their class's Create (or the manager's
/// CreateNewObjectFromClassId, which follows class overrides) and belong to
/// their manager: Destroy frees one object and disconnects it from every
/// other; FbxManager::Destroy frees all that remain. An object created with
/// a container joins the container's document (the container itself when it
/// is a document). Objects of one manager are used by one thread at a time.
class FBXSDK_EXPORT FbxObject {
public:
  static const FbxClassId ClassId;
  /// The run-time class: the class's own identifier, which a registered
  /// subclass answers with the identifier its registration gave.
  virtual FbxClassId GetClassId() const { return ClassId; }
  static FbxObject* Create(FbxManager* manager, const char* name);
  static FbxObject* Create(FbxObject* container, const char* name);

  enum EObjectFlag : unsigned { eNone = 0, eInitialized = 1, eSystem = 2, eSavable = 4, eHidden = 8 };

  FbxObject(const FbxObject&) = delete;
  FbxObject& operator=(const FbxObject&) = delete;

  /// Disconnects the object from everything and frees it. A document given
  /// `recursive` also destroys its members; a node given `recursive` also
  /// destroys the nodes below it.
  virtual void Destroy(bool recursive = false);

  const char* GetName() const;
  void SetName(const char* name);
  /// Unique among the objects of one manager, never 0.
  std::uint64_t GetUniqueID() const { return mUniqueId; }
  FbxManager* GetFbxManager() const { return mManager; }
  FbxDocument* GetDocument() const { return mDocument; }
  /// The document when it is a scene, else null.
  FbxScene* GetScene() const;

  // --- Properties -------------------------------------------------------
  FbxProperty RootProperty;
  FbxProperty GetFirstProperty() const { return RootProperty.GetFirstDescendent(); }
  FbxProperty GetNextProperty(const FbxProperty& current) const { return RootProperty.GetNextDescendent(current); }
  /// The first property of that name (ASCII case ignored when asked); an
  /// invalid handle when there is none.
  FbxProperty FindProperty(const char* name, bool caseSensitive = true) const;

  // --- Connections (those of the root property) --------------------------
  bool ConnectSrcObject(FbxObject* object) { return RootProperty.ConnectSrcObject(object); }
  bool DisconnectSrcObject(FbxObject* object) { return RootProperty.DisconnectSrcObject(object); }
  int GetSrcObjectCount() const { return RootProperty.GetSrcObjectCount(); }
  int GetSrcObjectCount(const FbxCriteria& criteria) const { return RootProperty.GetSrcObjectCount(criteria); }
  FbxObject* GetSrcObject(int index = 0) const { return RootProperty.GetSrcObject(index); }
  FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const {
    return RootProperty.GetSrcObject(criteria, index);
  }
  /// The objects (any of their properties) that this object is a source of,
  /// once per connection, in connection order.
  int GetDstObjectCount() const;
  int GetDstObjectCount(const FbxCriteria& criteria) const;
  FbxObject* GetDstObject(int index = 0) const;
  FbxObject* GetDstObject(const FbxCriteria& criteria, int index = 0) const;
  /// The property of the index-th destination connection.
  FbxProperty GetDstProperty(int index = 0) const;

  // --- Flags and user data ----------------------------------------------
  void SetObjectFlags(EObjectFlag flags, bool value);
  bool GetObjectFlags(EObjectFlag flags) const { return (mFlags & flags) == flags; }
  /// User data kept per identifier (typically the unique id of the object
  /// that stores it); never owned. Null when nothing is stored.
  void SetUserDataPtr(std::uint64_t id, void* data);
  void* GetUserDataPtr(std::uint64_t id) const;

  // --- Content ----------------------------------------------------------
  /// Hands the object's content (a mesh's control points, polygons and
  /// layers) to the peripheral of its document, which keeps it, and frees it.
  /// True when the content went out, or was not loaded; false when the
  /// object has no document, the document has no peripheral, or the
  /// peripheral refused or failed: the content then stays in memory.
  bool ContentUnload();
  /// Brings the content back from the peripheral; true when it is loaded
  /// afterwards. A failed load leaves the object without content.
  bool ContentLoad();
  bool ContentIsLoaded() const { return mContentLoaded; }
  /// Writes the content to a stream and reads it back. The base class has
  /// none: it writes nothing and reads nothing, and both succeed.
  virtual bool ContentWriteTo(FbxStream& stream) const;
  virtual bool ContentReadFrom(FbxStream& stream);

protected:
  FbxObject(FbxManager& manager, const char* name);
  virtual ~FbxObject();

  /// Completes construction: with `from`, copies the values of its
  /// properties into those of the same name (user properties that this
  /// object lacks are created).
  virtual void Construct(const FbxObject* from);
  /// Frees the content; afterwards the object holds none.
  virtual void ContentClear();
  /// Undoes every link to other objects before the object is freed: its
  /// connections both ways and its document membership. Subclasses that
  /// keep other links (node hierarchy, document members) extend it. Links to
  /// objects that are being destroyed together with this one (IsDying) are
  /// dropped without touching those objects.
  virtual void Unlink();
  bool IsDying() const { return mDying; }
  /// Destroys several objects at once: all are marked, unlinked from the
  /// rest of the manager and freed, in time linear in their links.
  static void DestroyTogether(const std::vector<FbxObject*>& objects);

private:
  friend class FbxDocument;
  friend class FbxManager;
  friend class FbxProperty;
  template <class T> friend FbxObject* FbxConstructObject(FbxManager&, const char*, const FbxObject*);

  std::unique_ptr<FbxObjectData> mData;
  FbxManager* mManager;
  FbxDocument* mDocument = nullptr;
  std::uint64_t mUniqueId;
  unsigned mFlags = eNone;
  bool mContentLoaded = true;
  bool mDying = false;
};

/// The object as a T, or null when it is none (or is null).
template <class T> T* FbxCast(FbxObject* object) { return dynamic_cast<T*>(object); }
template <class T> const T* FbxCast(const FbxObject* object) { return dynamic_cast<const T*>(object); }
