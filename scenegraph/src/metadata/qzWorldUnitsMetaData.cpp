/*
 * Holds a single double as metadata and stores it directly after the base record, so Load, Save
 * and GetDiskUsed have to keep the same order and size.
 */
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzWorldUnitsMetaData::TYPE("qzCore.qzWorldUnitsMetaData", &qzMetadataInterface::TYPE);

qzWorldUnitsMetaData::qzWorldUnitsMetaData(double value) : qzMetadataInterface(2), mValue(value) {}
qzWorldUnitsMetaData::~qzWorldUnitsMetaData() = default;
const qzRtti& qzWorldUnitsMetaData::GetType() const { return TYPE; }

void qzWorldUnitsMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  // Reset first, so that a read which delivers nothing leaves 0.0 and not the earlier value.
  mValue = 0.0;
  stream.Read(mValue);
}

void qzWorldUnitsMetaData::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  stream.Write(mValue);
}

int qzWorldUnitsMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  // The 8 bytes are the one double that Save appends.
  return qzMetadataInterface::GetDiskUsed(stream) + 8;
}

bool qzWorldUnitsMetaData::Clone(qzRttiInterface*& target) const {
  // A target of another type is refused before anything is written to it; a null target gets a new
  // object.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzWorldUnitsMetaData();
  if (!qzMetadataInterface::Clone(target)) return false;
  static_cast<qzWorldUnitsMetaData*>(target)->mValue = mValue;
  return true;
}

qzRttiInterface* qzWorldUnitsMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzWorldUnitsMetaData>(stream); }
void qzWorldUnitsMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzWorldUnitsMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
