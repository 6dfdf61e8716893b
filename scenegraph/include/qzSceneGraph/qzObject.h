#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRttiInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzController;

/// The reference-counted, identified, nameable base of the scene graph.
///
/// Ownership: objects are shared through qzPointer and delete themselves when
/// their last reference goes (DecrementReferences from 1). An object that
/// nobody ever referenced is deleted only by its creator. Reference counts are
/// plain integers: an object is used by one thread at a time. Only the
/// identifier counter is guarded, and only while the mutex lock pair is
/// installed (setMutexLockFunctions); with the default pair, objects must be
/// created on one thread at a time.
///
/// The class stores neither a name nor controllers: each concrete class
/// decides where they live (qzObjectWithoutControllers gives the answers of a
/// class that holds neither).
///
/// Record (after the root's part): the name as a stream string, the
/// controller count (unsigned 32-bit) and one 8-byte key per controller.
class QZSCENEGRAPH_EXPORT qzObject : public qzRttiInterface {
public:
  using LockFunction = bool (*)();
  using UnlockFunction = void (*)();

  static const qzRtti TYPE;

  ~qzObject() override;

  const qzRtti& GetType() const override;
  void IncrementReferences() const override { ++mReferences; }
  /// Deletes the object when the count was 1; a count of 0 goes to -1 and the
  /// object stays.
  void DecrementReferences() const override;
  int GetReferences() const override { return mReferences; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Same type family, equal names and the same controller count (the
  /// controllers themselves are not compared).
  bool Equals(const qzRttiInterface* other) const override;
  /// Copies the name only; controllers are not cloned. A null target fails.
  bool Clone(qzRttiInterface*& target) const override;

  /// This object when the name matches, else the first match among the
  /// controllers, else null. Classes with children extend the three lookups.
  virtual qzObject* GetObjectByName(const std::string& name);
  virtual void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects);
  /// Identifiers are 64 bits wide, so objects past 2^32 are found too.
  virtual qzObject* GetObjectByID(std::uint64_t id);

  virtual int GetControllerQuantity() const = 0;
  virtual qzController* GetController(int index) const = 0;
  virtual void SetControllerQuantity(int quantity) = 0;
  virtual bool SetController(int index, qzController* controller) = 0;
  virtual bool AttachController(qzController* controller) = 0;
  virtual bool DetachController(qzController* controller) = 0;
  virtual void DetachAllControllers() = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual const std::string& GetName() const = 0;

  /// Writes "debug type <tag> <ID>" as a DEBUG line through the logger.
  virtual void debugObject(int tag) const;

  std::uint64_t GetID() const { return mID; }
  static std::uint64_t GetNextID();
  /// Sets the count to 0 without deleting (for holders that manage the
  /// object's life themselves).
  void ClearReferences() { mReferences = 0; }
  /// Update on every non-null controller in index order; true when at least
  /// one changed its object (all are updated in any case).
  bool UpdateControllers(double time);
  /// There is no generic deep copy (cloning goes through Clone): empty.
  qzPointer<qzObject> Copy(bool deep) const;

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

  /// The pair that guards the identifier counter; the unlock function runs
  /// only when the lock function returned true. These and the mutex functions
  /// below are for library initialisation (one thread, before objects are
  /// created on several threads).
  static void setDefaultLockFunctions();
  static void setNoLockFunctions();
  /// Locks the library's object mutex, when it exists.
  static void setMutexLockFunctions();
  static void setLockFunctions(LockFunction lock, UnlockFunction unlock);
  static void getLockFunctions(LockFunction& lock, UnlockFunction& unlock);
  /// Creates the object mutex when none exists / deletes it.
  static void createObjectMutex();
  static void destroyObjectMutex();

protected:
  qzObject();
  qzObject(const qzObject& other);
  qzObject& operator=(const qzObject& other);

private:
  std::uint64_t mID;
  mutable std::int32_t mReferences = 0;

  static std::uint64_t ms_uiNextID;
  static LockFunction mLockFunction;
  static UnlockFunction mUnlockFunction;
};

/// The answers of a class that holds no controllers and no name (typed
/// arrays, settings, render states): 0, null and false, and nothing done.
template <class Base> class qzObjectWithoutControllers : public Base {
public:
  int GetControllerQuantity() const override { return 0; }
  qzController* GetController(int) const override { return nullptr; }
  void SetControllerQuantity(int) override {}
  bool SetController(int, qzController*) override { return false; }
  bool AttachController(qzController*) override { return false; }
  bool DetachController(qzController*) override { return false; }
  void DetachAllControllers() override {}
  void SetName(const std::string&) override {}
  const std::string& GetName() const override { return qzRttiInterface::sEmptyString; }

protected:
  using Base::Base;
};

} // namespace qz
