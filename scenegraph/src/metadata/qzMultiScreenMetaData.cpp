/*
 * Keeps two parallel lists of screen coordinates and a total size, and carries them through
 * streams, comparison and cloning. addCoordinates fills both lists in step, so entry i of one
 * belongs to entry i of the other. Save and Load use one order after the base record: first list,
 * second list, width, height. GetDiskUsed has to follow the same layout.
 */
#include <qzSceneGraph/qzMultiScreenMetaData.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzMultiScreenMetaData::TYPE("qzCore.qzMultiScreenMetaData", &qzMetadataInterface::TYPE);

qzMultiScreenMetaData::qzMultiScreenMetaData() : qzMetadataInterface(9) {}
qzMultiScreenMetaData::~qzMultiScreenMetaData() = default;
const qzRtti& qzMultiScreenMetaData::GetType() const { return TYPE; }

void qzMultiScreenMetaData::addCoordinates(int a, int b) {
  mFirst.push_back(a);
  mSecond.push_back(b);
}

void qzMultiScreenMetaData::getCoordinates(tCoordinates& first, tCoordinates& second) const {
  first = mFirst;
  second = mSecond;
}

void qzMultiScreenMetaData::setTotalSize(int width, int height) {
  mTotalWidth = width;
  mTotalHeight = height;
}

void qzMultiScreenMetaData::getTotalSize(int& width, int& height) const {
  width = mTotalWidth;
  height = mTotalHeight;
}

void qzMultiScreenMetaData::clear() {
  mFirst.clear();
  mSecond.clear();
  mTotalWidth = mTotalHeight = 0;
}

namespace {

void readList(qzBaseStream& stream, std::vector<std::int32_t>& list) {
  std::int32_t count = 0;
  stream.Read(count);
  // Emptied before the count is checked, so a refused count leaves an empty list and not the
  // earlier values.
  list.clear();
  // Each coordinate takes 4 bytes; testing this before the resize keeps a damaged count from
  // asking for a huge allocation.
  if (!stream.checkRemaining(count, 4, "screen coordinates")) return;
  list.resize(std::size_t(count));
  stream.Read(count, list.data());
}

void writeList(qzBaseStream& stream, const std::vector<std::int32_t>& list) {
  stream.Write(std::int32_t(list.size()));
  stream.Write(int(list.size()), list.data());
}

} // namespace

void qzMultiScreenMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  readList(stream, mFirst);
  readList(stream, mSecond);
  stream.Read(mTotalWidth);
  stream.Read(mTotalHeight);
}

void qzMultiScreenMetaData::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  writeList(stream, mFirst);
  writeList(stream, mSecond);
  stream.Write(mTotalWidth);
  stream.Write(mTotalHeight);
}

int qzMultiScreenMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  // The 16 bytes are the two list counts plus width and height, 4 each. Three coordinate pairs add
  // 16 + 4 * 6 = 40 bytes to the base size.
  return qzMetadataInterface::GetDiskUsed(stream) + 16 + 4 * int(mFirst.size() + mSecond.size());
}

bool qzMultiScreenMetaData::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzMetadataInterface::Equals(other)) return false;
  const auto& screens = *static_cast<const qzMultiScreenMetaData*>(other);
  return mFirst == screens.mFirst && mSecond == screens.mSecond && mFirst.size() == mSecond.size() &&
         mTotalWidth == screens.mTotalWidth && mTotalHeight == screens.mTotalHeight;
}

bool qzMultiScreenMetaData::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzMultiScreenMetaData();
  if (!qzMetadataInterface::Clone(target)) return false;
  auto* screens = static_cast<qzMultiScreenMetaData*>(target);
  // Copied first because the target may be this very object: addCoordinates would then grow the
  // lists while the loop reads them. The pairs are appended to those the target already holds.
  const tCoordinates first = mFirst, second = mSecond;
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) screens->addCoordinates(first[i], second[i]);
  screens->setTotalSize(mTotalWidth, mTotalHeight);
  return true;
}

qzRttiInterface* qzMultiScreenMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzMultiScreenMetaData>(stream); }
void qzMultiScreenMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzMultiScreenMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
