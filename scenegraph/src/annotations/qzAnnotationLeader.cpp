/*
 * Moves plain leaders and measure leaders between memory, binary streams and variants, and refits
 * measure offsets to the annotation's position. Version 6.22 divides the formats: from there on a
 * head or arrow byte follows the vectors. For each leader type, save, load and getDiskUsed must
 * agree on field order and size, or whatever follows in the stream is read from the wrong place.
 */
#include <qzSceneGraph/qzAnnotationInterface.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "qzAnnotationKeywords.h"

#include <cmath>

namespace qz {

using namespace annotation_detail;

namespace {
bool withHeads(const qzBaseStream& stream) { return stream.GetVersion() >= qzStreamVersion(6, 22); }
} // namespace

void qzAnnotationInterface::Leader::save(qzBaseStream& stream) const {
  stream.Write(mPosition);
  if (withHeads(stream)) stream.Write(std::uint8_t(mHead));
}

void qzAnnotationInterface::Leader::load(qzBaseStream& stream) {
  stream.Read(mPosition);
  if (withHeads(stream)) {
    std::uint8_t head = 0;
    stream.Read(head);
    mHead = HeadType(head);
  }
}

// Three 4-byte floats make 12 bytes, and the head adds one from 6.22.
int qzAnnotationInterface::Leader::getDiskUsed(const qzBaseStream& stream) const {
  return withHeads(stream) ? 13 : 12;
}

void qzAnnotationInterface::Leader::saveToVariant(qzVariant& out) const {
  out.setType(qzVariant::MAP);
  tMap& map = out.editMap();
  map["pos"] = Vector3fToJson(mPosition);
  map["head"] = keywordOf(kHeads, mHead);
}

// Before 6.22 the variant is the bare position vector and mHead keeps its value; later it is a
// map. The position is zeroed before parsing and the parse result is not checked, so a map without
// "pos" still loads.
bool qzAnnotationInterface::Leader::loadFromVariant(const qzVariant& in, const qzStreamVersion& version) {
  if (version < qzStreamVersion(6, 22)) return ParseVector3f(in, mPosition);
  if (in.getType() != qzVariant::MAP) return false;
  const tMap& map = in.getMap();
  mPosition = tVector(0.0f, 0.0f, 0.0f);
  ParseVector3f(map, "pos", mPosition);
  mHead = HeadType(keywordIndex(kHeads, stringValue(map, "head"), 0));
  return true;
}

void qzAnnotationInterface::MeasureLeader::save(qzBaseStream& stream) const {
  stream.Write(mPointA);
  stream.Write(mPointB);
  stream.Write(mOffset);
  if (withHeads(stream)) stream.Write(std::uint8_t(mArrowDirection));
}

void qzAnnotationInterface::MeasureLeader::load(qzBaseStream& stream) {
  stream.Read(mPointA);
  stream.Read(mPointB);
  stream.Read(mOffset);
  if (withHeads(stream)) {
    std::uint8_t direction = 0;
    stream.Read(direction);
    mArrowDirection = ArrowDirection(direction);
  }
}

int qzAnnotationInterface::MeasureLeader::getDiskUsed(const qzBaseStream& stream) const {
  return withHeads(stream) ? 37 : 36;
}

void qzAnnotationInterface::MeasureLeader::saveToVariant(qzVariant& out) const {
  out.setType(qzVariant::MAP);
  tMap& map = out.editMap();
  map["arrowdir"] = keywordOf(kArrows, mArrowDirection);
  map["A"] = Vector3fToJson(mPointA);
  map["B"] = Vector3fToJson(mPointB);
  map["V"] = Vector3fToJson(mOffset);
}

// "A", "B" and "V" are all required. They are stored one by one, so when "V" is missing the call
// returns false with both points already replaced.
bool qzAnnotationInterface::MeasureLeader::loadFromVariant(const qzVariant& in, const qzStreamVersion& version) {
  if (in.getType() != qzVariant::MAP) return false;
  const tMap& map = in.getMap();
  if (version >= qzStreamVersion(6, 22))
    mArrowDirection = ArrowDirection(keywordIndex(kArrows, stringValue(map, "arrowdir"), 0));
  for (auto [key, point] : {std::pair{"A", &mPointA}, std::pair{"B", &mPointB}, std::pair{"V", &mOffset}}) {
    const qzVariant* value = findValue(map, key);
    if (!value || !ParseVector3f(*value, *point)) return false;
  }
  return true;
}

// Projects the way from point A to the annotation onto the offset's direction, so the dimension
// line runs level with the annotation. With A at the origin, offset (0,1,0) and position (3,4,0),
// d is 4 and the offset becomes (0,4,0). A position on the other side gives a negative d and flips
// the offset.
void qzAnnotationInterface::recomputeOffsetVectorLength() {
  for (MeasureLeader& measure : mMeasureLeaders) {
    const float length = measure.mOffset.Length();
    const float reciprocal = 1.0f / length;
    tVector n(0.0f, 0.0f, 0.0f);
    // Without a usable direction n stays zero, and so does the new offset. The finite test also
    // rejects a length whose reciprocal overflows.
    if (length != 0.0f && std::isfinite(reciprocal)) n = measure.mOffset / length;
    const float d = (mPosition - measure.mPointA).Dot(n);
    measure.mOffset = n * d;
  }
}

} // namespace qz
