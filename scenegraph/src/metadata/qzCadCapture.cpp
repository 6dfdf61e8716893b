/*
 * Persists captures, and the metadata that lists them, in streams recent enough to hold them. A
 * capture writes its three values in place. The metadata refers to its captures by key: Load reads
 * the keys, Link resolves them, and Register passes the captures on to the stream so that the keys
 * have objects behind them. The list work itself is done by common linked list helpers.
 */
#include <qzSceneGraph/qzCadCapture.h>
#include <qzSceneGraph/qzCadCaptureMetaData.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"
#include "qzLinkedList.h"

namespace qz {

namespace {
// 6.31 is the first version that counts, so 6.30 answers false.
bool holdsCaptures(const qzBaseStream& stream) { return stream.GetVersion() >= qzStreamVersion(6, 31); }
} // namespace

const qzRtti qzCadCapture::TYPE("qzCore.qzCadCapture", &qzObject::TYPE);

qzCadCapture::qzCadCapture() = default;
// The base is built anew rather than copied, so just the four fields of this class come over;
// assignment likewise leaves the base alone.
qzCadCapture::qzCadCapture(const qzCadCapture& other)
    : qzObjectWithoutControllers<qzObject>(), mFirst(other.mFirst), mSecond(other.mSecond), mThird(other.mThird),
      mName(other.mName) {}

qzCadCapture& qzCadCapture::operator=(const qzCadCapture& other) {
  mFirst = other.mFirst;
  mSecond = other.mSecond;
  mThird = other.mThird;
  mName = other.mName;
  return *this;
}

qzCadCapture::~qzCadCapture() = default;
const qzRtti& qzCadCapture::GetType() const { return TYPE; }

void qzCadCapture::Load(qzBaseStream& stream, qzLink* link) {
  // The object part first in every case: it hands the link to the stream.
  qzObject::Load(stream, link);
  // An older stream has no values to read here: it is put in error and the fields stay as they
  // were.
  if (!holdsCaptures(stream)) {
    stream.setStreamError();
    return;
  }
  stream.Read(mFirst);
  stream.Read(mSecond);
  stream.Read(mThird);
}

void qzCadCapture::Save(qzBaseStream& stream) const {
  // An older stream gets nothing, not even the object part, which is why GetDiskUsed answers 0 for
  // it.
  if (!holdsCaptures(stream)) return;
  qzObject::Save(stream);
  stream.Write(mFirst);
  stream.Write(mSecond);
  stream.Write(mThird);
}

int qzCadCapture::GetDiskUsed(const qzBaseStream& stream) const {
  // The 36 bytes are the three values; the name is not written and so not counted.
  return holdsCaptures(stream) ? qzObject::GetDiskUsed(stream) + 36 : 0;
}

bool qzCadCapture::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzCadCapture();
  return qzObject::Clone(target);
}

qzRttiInterface* qzCadCapture::Factory(qzBaseStream& stream) { return loadFromStream<qzCadCapture>(stream); }
void qzCadCapture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCadCapture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

const qzRtti qzCadCaptureMetaData::TYPE("qzCore.qzCadCaptureMetaData", &qzMetadataInterface::TYPE);

qzCadCaptureMetaData::qzCadCaptureMetaData() : qzMetadataInterface(6) {}
qzCadCaptureMetaData::qzCadCaptureMetaData(const qzCadCaptureMetaData& other) : qzMetadataInterface(6) {
  *this = other;
}

qzCadCaptureMetaData& qzCadCaptureMetaData::operator=(const qzCadCaptureMetaData& other) {
  // The copy is complete before the swap, so a failed allocation leaves the old list in place and
  // assigning an object to itself works. The former captures go with the local list.
  tCaptures copies = copyLinkedList(other.mCaptures);
  mCaptures.swap(copies);
  return *this;
}

qzCadCaptureMetaData::~qzCadCaptureMetaData() = default;
const qzRtti& qzCadCaptureMetaData::GetType() const { return TYPE; }

void qzCadCaptureMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  loadLinkedList(stream, link, mCaptures, "capture keys");
}

void qzCadCaptureMetaData::Link(qzBaseStream& stream, qzLink* link) {
  // The base links first because it loaded first, and ids are taken in the order the keys were
  // queued.
  qzMetadataInterface::Link(stream, link);
  linkLinkedList(stream, link, mCaptures);
}

bool qzCadCaptureMetaData::Register(qzBaseStream& stream) const {
  if (!qzMetadataInterface::Register(stream)) return false;
  registerLinkedList(stream, mCaptures);
  return true;
}

void qzCadCaptureMetaData::Save(qzBaseStream& stream) const {
  // Tested ahead of the base part, so a stream older than 6.32 gets the error and no bytes.
  if (stream.GetVersion() < qzStreamVersion(6, 32)) {
    stream.setStreamError();
    return;
  }
  qzMetadataInterface::Save(stream);
  saveLinkedList(stream, mCaptures);
}

int qzCadCaptureMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  if (!holdsCaptures(stream)) return 0;
  // 4 bytes for the count and 8 per key: 2 captures add 20.
  return qzMetadataInterface::GetDiskUsed(stream) + 4 + 8 * int(mCaptures.size());
}

bool qzCadCaptureMetaData::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzCadCaptureMetaData();
  tCaptures clones = cloneLinkedList(mCaptures);
  // After the swap the target's former captures sit in the local list and are let go on return.
  static_cast<qzCadCaptureMetaData*>(target)->mCaptures.swap(clones);
  return qzMetadataInterface::Clone(target);
}

qzRttiInterface* qzCadCaptureMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzCadCaptureMetaData>(stream); }
void qzCadCaptureMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCadCaptureMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
