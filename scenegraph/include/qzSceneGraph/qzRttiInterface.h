#pragma once

#include <qzSceneGraph/qzRtti.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>
#include <unordered_map>

namespace qz {

class qzBaseStream;
class qzLink;

/// Scratch data that a class keeps per object in a stream across Register,
/// Save, Load and Link (qzBaseStream::registerInformations); the stream owns
/// and deletes the records.
class QZSCENEGRAPH_EXPORT qzRttiCustomInformation {
public:
  virtual ~qzRttiCustomInformation();
};

/// The root of every class that the object stream writes and reads: the type
/// record, the persistence contract and the process-wide factory registry.
///
/// Persistence contract of every serialisable class (each runs its base
/// class's operation first):
/// - Save writes the class's own fields after the base's; GetDiskUsed answers
///   exactly the bytes Save writes for the stream's version (a mismatch makes
///   the save fail), or -1 for a record too large for the format (more than
///   INT_MAX bytes), which fails the save too;
/// - Load reads them back in the same order; a reference to another object is
///   read as an 8-byte key and handed to qzBaseStream::addObjectReference;
/// - Link turns those keys, in the same order, into the loaded objects through
///   qzLink::getLinkID and qzBaseStream::getFromMapAndRemove;
/// - Register registers the object, then every referenced object in the order
///   Save writes their keys; false when the object was registered already;
/// - the static Factory creates a default object, gives it a new qzLink
///   (which the root's Load hands to the stream, which deletes it), runs Load
///   and returns it; abstract classes register a factory returning null.
/// Load reports a damaged record through the stream's error flag, never by
/// reading past what the stream holds; a count read from the stream is
/// checked with qzBaseStream::checkRemaining before anything is allocated for
/// it. In a damaged stream a key may resolve to an object of any class: Link
/// checks the type (IsDerived) before it casts.
///
/// The registry has no lock: it is filled and emptied during library
/// initialisation and termination on one thread; loads only read it.
class QZSCENEGRAPH_EXPORT qzRttiInterface {
public:
  using FactoryFunction = qzRttiInterface* (*)(qzBaseStream& stream);

  static const qzRtti TYPE;
  /// What name getters of classes without a stored name return.
  static const std::string sEmptyString;

  qzRttiInterface() = default;
  qzRttiInterface(const qzRttiInterface&) = default;
  qzRttiInterface& operator=(const qzRttiInterface&) = default;
  virtual ~qzRttiInterface();

  virtual const qzRtti& GetType() const;
  /// Reference counting is the business of qzObject; a root object is not
  /// counted and reports one reference.
  virtual void IncrementReferences() const {}
  virtual void DecrementReferences() const {}
  virtual int GetReferences() const { return 1; }

  /// The stream has already read the type name. Reads the record size (from
  /// 6.0) and the key, and registers the link under the key.
  virtual void Load(qzBaseStream& stream, qzLink* link);
  virtual void Link(qzBaseStream& stream, qzLink* link);
  virtual bool PostLink();
  /// Registers the object with the stream and appends it to its ordered list;
  /// false when it was registered already.
  virtual bool Register(qzBaseStream& stream) const;
  /// Writes the type name, the record size (from 6.0) and the key (this
  /// object's address).
  virtual void Save(qzBaseStream& stream) const;
  /// Type name length + 16 from version 6.0, + 12 below.
  virtual int GetDiskUsed(const qzBaseStream& stream) const;
  virtual bool Equals(const qzRttiInterface* other) const;
  virtual bool Clone(qzRttiInterface*& target) const;

  bool IsDerived(const qzRtti& type) const { return GetType().IsDerived(type); }
  bool IsDerivedTypeOf(const qzRttiInterface* other) const {
    return other != nullptr && GetType().IsDerived(other->GetType());
  }
  bool IsExactly(const qzRtti& type) const { return GetType().IsExactly(type); }
  bool IsExactlyTypeOf(const qzRttiInterface* other) const {
    return other != nullptr && GetType().IsExactly(other->GetType());
  }

  /// Creates the empty registry; false (nothing changes) when it exists.
  static bool CreateFactoryMap();
  /// Empties and deletes the registry; false when there is none.
  static bool DestroyFactoryMap();
  /// The operations below need the registry (assert). Names are compared byte
  /// by byte, case-sensitive.
  /// False when the name is present already; the first factory stays.
  static bool RegisterFactoryFunction(const std::string& name, FactoryFunction factory);
  /// False when the name is absent.
  static bool UnregisterFactoryFunction(const std::string& name);
  /// The address of the factory stored for the name, or null. The address
  /// stays valid until the name is unregistered.
  static FactoryFunction* GetFactory(const std::string& name);

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  static std::unordered_map<std::string, FactoryFunction>* ms_pkFactory;
};

} // namespace qz
