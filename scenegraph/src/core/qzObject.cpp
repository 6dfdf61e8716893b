/*
 * Gives scene objects an identifier, a reference count that deletes them, and streaming, searching
 * and updating that extend to their controllers. Constructors draw identifiers from a shared
 * counter between a replaceable pair of lock functions. Loading has two stages: Load records the
 * controller keys in the link, and Link takes them back in the same order once the objects exist.
 * Derived classes that add references rely on that order, so they call the base version first.
 */
#include <qzSceneGraph/qzObject.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>

#include <algorithm>

namespace qz {

namespace {

bool lockNothing() { return true; }
// Returning false makes the constructors skip the unlock call; the identifier is still drawn,
// without any lock.
bool refuseLock() { return false; }
void unlockNothing() {}

qzMutex* sObjectMutex = nullptr;

// Reports success even without a mutex, as unlockObjectMutex makes the same test. The mutex must
// therefore not be created or destroyed between the two calls, or lock and unlock would no longer
// match.
bool lockObjectMutex() {
  if (sObjectMutex) sObjectMutex->lock();
  return true;
}
void unlockObjectMutex() {
  if (sObjectMutex) sObjectMutex->unlock();
}

} // namespace

const qzRtti qzObject::TYPE("qzCore.qzObject", &qzRttiInterface::TYPE);
std::uint64_t qzObject::ms_uiNextID = 0;
// Plain function addresses are set before any constructor runs at start-up, so global objects in
// other sources can already draw identifiers.
qzObject::LockFunction qzObject::mLockFunction = &lockNothing;
qzObject::UnlockFunction qzObject::mUnlockFunction = &unlockNothing;

qzObject::qzObject() {
  const bool locked = mLockFunction();
  mID = ms_uiNextID++;
  if (locked) mUnlockFunction();
}

// A copy is a new object: its own identifier, no holders.
qzObject::qzObject(const qzObject& other) : qzRttiInterface(other) {
  const bool locked = mLockFunction();
  mID = ms_uiNextID++;
  if (locked) mUnlockFunction();
}

// Assignment keeps the target's identifier and reference count, since its holders remain the same.
qzObject& qzObject::operator=(const qzObject& other) {
  qzRttiInterface::operator=(other);
  return *this;
}

qzObject::~qzObject() = default;

const qzRtti& qzObject::GetType() const { return TYPE; }

void qzObject::DecrementReferences() const {
  // Tests the value from before the decrement: 1 means the last reference has just gone. The
  // object must come from new, and the caller must not touch it afterwards.
  if (mReferences-- == 1) delete this;
}

void qzObject::Load(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface::Load(stream, link);
  std::string name;
  stream.Read(name);
  // An empty name in the record leaves the current name in place.
  if (!name.empty()) SetName(name);
  std::uint32_t quantity = 0;
  stream.Read(quantity);
  // Each key takes 8 bytes; a count that fails the check ends the load before any slots are made.
  if (!stream.checkRemaining(std::int64_t(quantity), 8, "controller keys")) return;
  SetControllerQuantity(int(quantity));
  // A class that holds fewer controllers than the record names keeps the
  // keys of those it holds: Link takes exactly as many, and the keys of the
  // derived class's references follow them in the link.
  const std::uint32_t kept = std::min(quantity, std::uint32_t(std::max(GetControllerQuantity(), 0)));
  // Reads every key, even those not kept, so the stream ends up at the derived class's data. With
  // three keys and room for one, all three are read and the first is recorded.
  for (std::uint32_t i = 0; i < quantity; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    if (i < kept) stream.addObjectReference(link, key);
  }
}

void qzObject::Link(qzBaseStream& stream, qzLink* link) {
  qzRttiInterface::Link(stream, link);
  // This count must equal the number of keys Load recorded. Taking one too many would use up a key
  // meant for a derived class.
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    // A key that names an object of another kind resolves to no controller.
    qzController* controller =
        object && object->IsDerived(qzController::TYPE) ? static_cast<qzController*>(object) : nullptr;
    SetController(i, controller);
  }
}

bool qzObject::PostLink() { return qzRttiInterface::PostLink(); }

bool qzObject::Register(qzBaseStream& stream) const {
  // A controller registers its object in turn, so this walk could go round in circles; it stops
  // where the base call returns false.
  if (!qzRttiInterface::Register(stream)) return false;
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i)
    if (qzController* controller = GetController(i)) controller->Register(stream);
  return true;
}

void qzObject::Save(qzBaseStream& stream) const {
  qzRttiInterface::Save(stream);
  stream.Write(GetName());
  const int quantity = GetControllerQuantity();
  stream.Write(std::uint32_t(quantity));
  // Empty slots are written as null, so the number of keys matches the count before them.
  for (int i = 0; i < quantity; ++i) stream.Write(static_cast<const qzRttiInterface*>(GetController(i)));
}

// Four bytes of name length, the name, four bytes of controller count and 8 for each key: the name
// "box" with two controllers adds 4 + 3 + 4 + 16 = 27.
int qzObject::GetDiskUsed(const qzBaseStream& stream) const {
  return qzRttiInterface::GetDiskUsed(stream) + 4 + int(GetName().size()) + 4 +
         8 * GetControllerQuantity();
}

// Of the controllers just the number is compared, not their contents.
bool qzObject::Equals(const qzRttiInterface* other) const {
  if (other == nullptr || !other->IsDerived(TYPE) || !qzRttiInterface::Equals(other)) return false;
  const qzObject* object = static_cast<const qzObject*>(other);
  return GetName() == object->GetName() &&
         GetControllerQuantity() == object->GetControllerQuantity();
}

// Needs an existing target, so a derived class has to create it first. Controllers are not cloned
// here.
bool qzObject::Clone(qzRttiInterface*& target) const {
  if (target == nullptr || !target->IsDerived(TYPE) || !qzRttiInterface::Clone(target)) return false;
  static_cast<qzObject*>(target)->SetName(GetName());
  return true;
}

// Tests the object itself, then its controllers in slot order, each searched to its end before the
// next; the first match wins. No reference is added to the result.
qzObject* qzObject::GetObjectByName(const std::string& name) {
  if (GetName() == name) return this;
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i)
    if (qzController* controller = GetController(i))
      if (qzObject* found = controller->GetObjectByName(name)) return found;
  return nullptr;
}

// Appends without clearing the vector, so results of several calls can be gathered in one.
void qzObject::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  if (GetName() == name) objects.push_back(this);
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i)
    if (qzController* controller = GetController(i)) controller->GetAllObjectsByName(name, objects);
}

qzObject* qzObject::GetObjectByID(std::uint64_t id) {
  if (mID == id) return this;
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i)
    if (qzController* controller = GetController(i))
      if (qzObject* found = controller->GetObjectByID(id)) return found;
  return nullptr;
}

void qzObject::debugObject(int tag) const {
  qzLogObject(DEBUG, nullptr, qzLog::editPtr()) << "debug type " << tag << " " << mID;
}

// Shows the next identifier without using it up; the answer holds until another object is
// constructed.
std::uint64_t qzObject::GetNextID() { return ms_uiNextID; }

// Does not stop at the first change: every controller has to see the new time, even when the
// result is already true.
bool qzObject::UpdateControllers(double time) {
  bool changed = false;
  const int quantity = GetControllerQuantity();
  for (int i = 0; i < quantity; ++i)
    if (qzController* controller = GetController(i))
      if (controller->Update(time)) changed = true;
  return changed;
}

qzPointer<qzObject> qzObject::Copy(bool) const { return {}; }

// This base type cannot be created from a stream; derived classes supply their own factory.
qzRttiInterface* qzObject::Factory(qzBaseStream&) { return nullptr; }
void qzObject::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzObject::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

void qzObject::setDefaultLockFunctions() { setLockFunctions(&lockNothing, &unlockNothing); }
void qzObject::setNoLockFunctions() { setLockFunctions(&refuseLock, &unlockNothing); }
// Locks nothing until createObjectMutex has also been called.
void qzObject::setMutexLockFunctions() { setLockFunctions(&lockObjectMutex, &unlockObjectMutex); }

// Swap the pair only while no object is being constructed, since a constructor could otherwise
// lock with the old function and unlock with the new one.
void qzObject::setLockFunctions(LockFunction lock, UnlockFunction unlock) {
  mLockFunction = lock;
  mUnlockFunction = unlock;
}

void qzObject::getLockFunctions(LockFunction& lock, UnlockFunction& unlock) {
  lock = mLockFunction;
  unlock = mUnlockFunction;
}

void qzObject::createObjectMutex() {
  if (!sObjectMutex) sObjectMutex = new qzMutex();
}

// Resetting the pointer makes a second call harmless and turns the mutex lock functions into
// no-ops.
void qzObject::destroyObjectMutex() {
  delete sObjectMutex;
  sObjectMutex = nullptr;
}

} // namespace qz
