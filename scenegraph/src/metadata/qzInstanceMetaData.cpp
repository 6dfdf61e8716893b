/*
 * Ties instances to a definition they can share, which counts how many use it. setInstanceDefId
 * moves that count whenever the definition changes, and the destructor gives back the last one. In
 * reading, Load takes the instance's own variant map and queues the definition's key, then Link
 * puts the resolved definition in place of the one set at construction. Both classes leave their
 * variant maps to the static helpers of qzSemanticMetaData.
 */
#include <qzSceneGraph/qzInstanceMetaData.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzSemanticMetaData.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzInstanceDefId::TYPE("qzCore.qzInstanceDefId", &qzObject::TYPE);

qzInstanceDefId::qzInstanceDefId() = default;
qzInstanceDefId::~qzInstanceDefId() = default;
const qzRtti& qzInstanceDefId::GetType() const { return TYPE; }

void qzInstanceDefId::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  // Cleared before the version test, so an older stream leaves an empty map and not the previous
  // entries.
  mComponentMd.clear();
  if (stream.GetVersion() >= qzStreamVersion(6, 31)) qzSemanticMetaData::LoadVariantMap(stream, mComponentMd);
}

void qzInstanceDefId::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  if (stream.GetVersion() < qzStreamVersion(6, 32)) {
    stream.setStreamError();
    return;
  }
  qzSemanticMetaData::SaveVariantMap(stream, mComponentMd);
}

int qzInstanceDefId::GetDiskUsed(const qzBaseStream& stream) const {
  int size = qzObject::GetDiskUsed(stream);
  // The same limit as in Load: below 6.31 the object part is the whole size.
  if (stream.GetVersion() >= qzStreamVersion(6, 31))
    size += qzSemanticMetaData::GetDiskUsedVariantMap(stream, mComponentMd);
  return size;
}

bool qzInstanceDefId::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzInstanceDefId();
  return qzObject::Clone(target);
}

qzRttiInterface* qzInstanceDefId::Factory(qzBaseStream& stream) { return loadFromStream<qzInstanceDefId>(stream); }
void qzInstanceDefId::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzInstanceDefId::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

const qzRtti qzInstanceMetaData::TYPE("qzCore.qzInstanceMetaData", &qzMetadataInterface::TYPE);

qzInstanceMetaData::qzInstanceMetaData(qzInstanceDefId* definition) : qzMetadataInterface(4) {
  setInstanceDefId(definition);
}

qzInstanceMetaData::~qzInstanceMetaData() {
  if (mDefinition) mDefinition->decrementInstanceCount();
}

const qzRtti& qzInstanceMetaData::GetType() const { return TYPE; }

void qzInstanceMetaData::setInstanceDefId(qzInstanceDefId* definition) {
  // The count drops first, because the assignment below may release the last reference to the old
  // definition. Setting the current definition again takes the count down and up, for no change.
  if (mDefinition) mDefinition->decrementInstanceCount();
  mDefinition = definition;
  // A null argument gets a fresh definition, so an instance has one after each call.
  if (!mDefinition) mDefinition = new qzInstanceDefId();
  mDefinition->incrementInstanceCount();
}

namespace {
// The comparison is strict: 6.18 itself holds no instances, 6.19 does.
bool holdsInstances(const qzBaseStream& stream) { return stream.GetVersion() > qzStreamVersion(6, 18); }
} // namespace

void qzInstanceMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  if (!holdsInstances(stream)) {
    stream.setStreamError();
    return;
  }
  qzSemanticMetaData::LoadVariantMap(stream, mInstanceMd);
  qzRttiInterface* key = nullptr;
  stream.Read(key);
  // Queued even when the key is null, since Link takes one id for the definition in any case.
  stream.addObjectReference(link, key);
}

void qzInstanceMetaData::Link(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Link(stream, link);
  qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
  // A missing object or one of another kind passes null, which gives the instance an empty
  // definition of its own.
  setInstanceDefId(object && object->IsDerived(qzInstanceDefId::TYPE) ? static_cast<qzInstanceDefId*>(object)
                                                                      : nullptr);
}

bool qzInstanceMetaData::Register(qzBaseStream& stream) const {
  if (!qzMetadataInterface::Register(stream)) return false;
  // Several instances may register the same definition, so its answer is not used and a repeat
  // does not fail this one.
  if (mDefinition) mDefinition->Register(stream);
  return true;
}

void qzInstanceMetaData::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  if (!holdsInstances(stream)) {
    stream.setStreamError();
    return;
  }
  qzSemanticMetaData::SaveVariantMap(stream, mInstanceMd);
  stream.Write(static_cast<const qzRttiInterface*>(mDefinition.get()));
}

int qzInstanceMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  if (!holdsInstances(stream)) return 0;
  // The last 8 bytes are the definition's key; the definition counts its own size separately.
  return qzMetadataInterface::GetDiskUsed(stream) + qzSemanticMetaData::GetDiskUsedVariantMap(stream, mInstanceMd) + 8;
}

bool qzInstanceMetaData::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzInstanceMetaData();
  return qzMetadataInterface::Clone(target);
}

qzRttiInterface* qzInstanceMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzInstanceMetaData>(stream); }
void qzInstanceMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzInstanceMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
