/*
 * Gives scene objects their run-time type, their stream record header and a process-wide table
 * from type name to factory. Saving runs Register, which enters the object in the stream, and then
 * Save, which writes name, size and key; loading reads the key back and ties it to a qzLink for
 * later resolution. The factory table must be created before the first registration and outlive
 * the last removal.
 */
#include <qzSceneGraph/qzRttiInterface.h>

#include <qzSceneGraph/qzBaseStream.h>

#include <qzSystem/qzLogObject.h>

#include <cassert>
#include <cstring>

namespace qz {

// Records are compared by address, not by name, so each type needs exactly one qzRtti object. A
// type counts as derived from itself.
bool qzRtti::IsDerived(const qzRtti& type) const {
  for (const qzRtti* record = this; record != nullptr; record = record->mBaseType)
    if (record == &type) return true;
  return false;
}

int qzRtti::GetDiskUsed() const { return int(std::strlen(mName)) + 4; }

qzRttiCustomInformation::~qzRttiCustomInformation() = default;

const qzRtti qzRttiInterface::TYPE("qzCore.qzRttiInterface", nullptr);
const std::string qzRttiInterface::sEmptyString;
std::unordered_map<std::string, qzRttiInterface::FactoryFunction>* qzRttiInterface::ms_pkFactory = nullptr;

qzRttiInterface::~qzRttiInterface() = default;

const qzRtti& qzRttiInterface::GetType() const { return TYPE; }

// The name that Save writes first is not read here, so the stream must already stand past it. The
// record size is read only to move on to the key.
void qzRttiInterface::Load(qzBaseStream& stream, qzLink* link) {
  if (stream.GetVersion() >= qzStreamVersion(6, 0)) {
    std::uint32_t recordSize = 0;
    stream.Read(recordSize);
  }
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  // Registered even when the key could not be read, so that the stream owns
  // (and deletes) the link in every case; a null key resolves nothing.
  stream.registerLink(key, link);
}

void qzRttiInterface::Link(qzBaseStream&, qzLink*) {}

bool qzRttiInterface::PostLink() { return true; }

// A refusal by registerObject must stop the derived Register too, as it does in qzSpatial, which
// then registers none of its references.
bool qzRttiInterface::Register(qzBaseStream& stream) const {
  if (!stream.registerObject(this)) return false;
  stream.InsertInOrdered(this);
  return true;
}

void qzRttiInterface::Save(qzBaseStream& stream) const {
  stream.Write(GetType().GetName());
  if (stream.GetVersion() >= qzStreamVersion(6, 0)) {
    // The size is computed ahead of the data, so GetDiskUsed has to agree with what Save writes.
    // The error test keeps the message to the first failure.
    const int size = GetDiskUsed(stream);
    // -1: the record is too large for the format.
    if (size < 0 && !stream.isStreamError()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "A " << GetType().GetName() << " record passes the 2 GiB that its 32-bit record size can count";
      stream.setStreamError();
    }
    stream.Write(std::uint32_t(size));
  }
  // The object's own pointer is its key in the stream; Load reads it back in this place.
  stream.Write(this);
}

int qzRttiInterface::GetDiskUsed(const qzBaseStream& stream) const {
  // For "qzCore.qzSpatial", 16 characters, this gives 32 bytes from version 6.0 and 28 before; the
  // difference is the 32-bit record size.
  const int nameLength = int(std::strlen(GetType().GetName()));
  return stream.GetVersion() >= qzStreamVersion(6, 0) ? nameLength + 16 : nameLength + 12;
}

bool qzRttiInterface::Equals(const qzRttiInterface* other) const {
  return other != nullptr && other->IsDerived(TYPE);
}

bool qzRttiInterface::Clone(qzRttiInterface*& target) const {
  // Creates no object: the caller supplies the target, and derived classes copy their fields into
  // it.
  return target != nullptr && target->IsDerived(TYPE);
}

bool qzRttiInterface::CreateFactoryMap() {
  if (ms_pkFactory) return false;
  ms_pkFactory = new std::unordered_map<std::string, FactoryFunction>();
  return true;
}

bool qzRttiInterface::DestroyFactoryMap() {
  if (!ms_pkFactory) return false;
  delete ms_pkFactory;
  ms_pkFactory = nullptr;
  return true;
}

bool qzRttiInterface::RegisterFactoryFunction(const std::string& name, FactoryFunction factory) {
  assert(ms_pkFactory && "CreateFactoryMap first");
  // A name already present keeps its first factory, and the result is false.
  return ms_pkFactory->emplace(name, factory).second;
}

bool qzRttiInterface::UnregisterFactoryFunction(const std::string& name) {
  assert(ms_pkFactory && "CreateFactoryMap first");
  return ms_pkFactory->erase(name) == 1;
}

qzRttiInterface::FactoryFunction* qzRttiInterface::GetFactory(const std::string& name) {
  assert(ms_pkFactory && "CreateFactoryMap first");
  const auto found = ms_pkFactory->find(name);
  // Points into the map's own element, which stays valid when other names are added but not once
  // this name is removed or the map destroyed.
  return found == ms_pkFactory->end() ? nullptr : &found->second;
}

qzRttiInterface* qzRttiInterface::Factory(qzBaseStream&) { return nullptr; }

void qzRttiInterface::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }

void qzRttiInterface::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
