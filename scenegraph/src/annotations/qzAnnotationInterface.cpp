/*
 * Keeps the data that text and raster annotations share (name, colour, position, flags, leaders,
 * child annotations, metadata) and moves it to and from a versioned binary stream and a keyed
 * variant map. Both readers create each child from its stored type and recurse into it, with one
 * per-thread depth counter capping the nesting. A parent owns its list of children, allocated on
 * first edit; a childless annotation hands out one shared empty list instead. Copying clones the
 * child tree through cloneAnnotation.
 */
#include <qzSceneGraph/qzAnnotationInterface.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSystem/qzLogObject.h>

#include "qzAnnotationKeywords.h"

#include <cstdio>
#include <cstdlib>

namespace qz {

using namespace annotation_detail;

qzAnnotationInterface::tSubAnnots* qzAnnotationInterface::msDummySubAnnots = nullptr;

namespace {

// Nesting of the child tree being read on this thread: the readers recurse
// through the kinds' virtual load, so the depth travels beside the call.
thread_local int tLoadDepth = 0;
// Set when a document's tree was too deep: the whole tree is refused, not
// only the part below the cap.
thread_local bool tTooDeep = false;

// The destructor undoes the increment on each of the readers' many early returns; a missed
// decrement would leave later loads on this thread starting too deep. Copying is deleted so that
// one increment is matched by exactly one decrement.
struct DepthScope {
  DepthScope() { ++tLoadDepth; }
  ~DepthScope() { --tLoadDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// Returns a new object for the caller to own, or null for a type it doesn't know, which both
// readers must check before loading into it.
qzAnnotationInterface* newOfType(int type) {
  if (type == qzAnnotationInterface::TYPE_TEXT) return new qzAnnotationText();
  if (type == qzAnnotationInterface::TYPE_RASTER) return new qzAnnotationRaster();
  return nullptr;
}

const char* typeKeyword(int type) {
  if (type == qzAnnotationInterface::TYPE_TEXT) return "text";
  if (type == qzAnnotationInterface::TYPE_RASTER) return "raster";
  return nullptr;
}

// Layout thresholds: 6.15 is the oldest binary layout handled, 6.17 adds measure leaders and is
// the oldest version the variant reader accepts, 6.22 adds children, metadata and one more byte
// per leader and measure leader.
const qzStreamVersion kV6_15(6, 15), kV6_17(6, 17), kV6_22(6, 22);

} // namespace

qzAnnotationInterface::qzAnnotationInterface(Type type) : mType(type) {}

// The type is set here because the assignment below leaves mType alone: an object's type is fixed
// at construction and has to keep matching its real class.
qzAnnotationInterface::qzAnnotationInterface(const qzAnnotationInterface& other)
    : qzObjectWithoutControllers<qzObject>(), mType(other.mType) {
  *this = other;
}

qzAnnotationInterface& qzAnnotationInterface::operator=(const qzAnnotationInterface& other) {
  if (this == &other) return *this;
  mName = other.mName;
  mLeaders = other.mLeaders;
  mMeasureLeaders = other.mMeasureLeaders;
  mPosition = other.mPosition;
  mColor = other.mColor;
  mFlags = other.mFlags;
  mMetadata = other.mMetadata;
  // The source may be one of our own children, held only by the list being
  // replaced: the new list is complete before the old one lets go of it.
  tSubAnnots* copies = nullptr;
  if (other.mSubAnnots) {
    for (const SubAnnot& entry : *other.mSubAnnots) {
      SubAnnot copy;
      copy.mAnchor = entry.mAnchor;
      qzAnnotationInterface* child = entry.mAnnot.get();
      // cloneAnnotation goes through the copy constructor, which comes back to this operator, so
      // the whole subtree is duplicated.
      qzAnnotationInterface* deep = child ? child->cloneAnnotation() : nullptr;
      // A kind that can't be cloned yields null; the copy then shares the source's child instead
      // of losing it.
      copy.mAnnot = deep ? deep : child;
      if (!copies) copies = new tSubAnnots();
      copies->push_back(std::move(copy));
    }
  }
  tSubAnnots* old = mSubAnnots;
  mSubAnnots = copies;
  delete old;
  return *this;
}

qzAnnotationInterface::~qzAnnotationInterface() { removeSubAnnots(); }

void qzAnnotationInterface::SetName(const std::string& name) {
  if (&name != &mName) mName = name;
}

Wm4::ColorRGB qzAnnotationInterface::getColorF() const {
  return Wm4::ColorRGB(mColor[0] / 255.0f, mColor[1] / 255.0f, mColor[2] / 255.0f);
}

// The product is truncated, not rounded: 1.0 gives 255 and 0.5 gives 127 (from 127.5).
void qzAnnotationInterface::setColorF(const Wm4::ColorRGB& color) {
  for (int i = 0; i < 3; ++i) mColor[i] = static_cast<unsigned char>(static_cast<int>(color[i] * 255.0f) & 0xFF);
}

const qzAnnotationInterface::tSubAnnots& qzAnnotationInterface::getSubAnnots() const {
  if (mSubAnnots) return *mSubAnnots;
  // Callers always get a list to walk, also when the library was not
  // initialised (the shared list is then made on first use).
  if (!msDummySubAnnots) InitDummySubAnnots();
  return *msDummySubAnnots;
}

// Allocates the list on demand, so calling this just to look costs an allocation; readers use
// getSubAnnots instead.
qzAnnotationInterface::tSubAnnots& qzAnnotationInterface::editSubAnnots() {
  if (!mSubAnnots) mSubAnnots = new tSubAnnots();
  return *mSubAnnots;
}

// Deleting the list also drops its references to the children. Resetting the pointer lets this be
// called repeatedly and lets getSubAnnots fall back to the shared list.
void qzAnnotationInterface::removeSubAnnots() {
  delete mSubAnnots;
  mSubAnnots = nullptr;
}

void qzAnnotationInterface::InitDummySubAnnots() {
  if (!msDummySubAnnots) msDummySubAnnots = new tSubAnnots();
}

// References that getSubAnnots gave out for childless annotations point at this list and dangle
// afterwards; the next such call creates a new one.
void qzAnnotationInterface::ClearDummySubAnnots() {
  delete msDummySubAnnots;
  msDummySubAnnots = nullptr;
}

// The casts rely on mType matching the object's real class. A new kind needs a branch here as well
// as in newOfType and typeKeyword.
qzAnnotationInterface* qzAnnotationInterface::cloneAnnotation() const {
  if (mType == TYPE_TEXT) return new qzAnnotationText(static_cast<const qzAnnotationText&>(*this));
  if (mType == TYPE_RASTER) return new qzAnnotationRaster(static_cast<const qzAnnotationRaster&>(*this));
  return nullptr;
}

void qzAnnotationInterface::transform(const qzGenericTransformation<float>& t) {
  for (Leader& leader : mLeaders) leader.mPosition = t.ApplyForward(leader.mPosition, true);
  for (MeasureLeader& measure : mMeasureLeaders) {
    measure.mPointA = t.ApplyForward(measure.mPointA, true);
    measure.mPointB = t.ApplyForward(measure.mPointB, true);
    // An offset is a displacement, not a place, hence false where the points pass true.
    measure.mOffset = t.ApplyForward(measure.mOffset, false);
  }
  mPosition = t.ApplyForward(mPosition, true);
}

// ------------------------------------------------------------------ binary form

void qzAnnotationInterface::save(qzBaseStream& stream) const {
  // Fields are written in exactly the order load reads them, with the same version checks; a
  // change to one side has to be mirrored in the other.
  const qzStreamVersion version = stream.GetVersion();
  if (version < kV6_15) {
    stream.setStreamError();
    return;
  }
  stream.Write(mName);
  stream.Write(std::uint32_t(mLeaders.size()));
  for (const Leader& leader : mLeaders) leader.save(stream);
  if (version >= kV6_17) {
    stream.Write(std::uint32_t(mMeasureLeaders.size()));
    for (const MeasureLeader& measure : mMeasureLeaders) measure.save(stream);
  }
  stream.Write(mPosition);
  const unsigned char rgb[3] = {mColor[0], mColor[1], mColor[2]};
  stream.Write(3, rgb);
  stream.Write(mFlags);
  if (version < kV6_22) return;
  stream.Write(std::uint32_t(getSubAnnotsCount()));
  for (const SubAnnot& entry : getSubAnnots()) {
    stream.Write(std::uint8_t(entry.mAnchor));
    // Type 0 marks an entry without an annotation: nothing follows it, and load keeps the entry
    // with its anchor and moves on.
    stream.Write(std::uint8_t(entry.mAnnot ? entry.mAnnot->mType : 0));
    if (entry.mAnnot) entry.mAnnot->save(stream);
  }
  qzSemanticMetaData::SaveVariantMap(stream, mMetadata);
}

void qzAnnotationInterface::load(qzBaseStream& stream) {
  const qzStreamVersion version = stream.GetVersion();
  if (version < kV6_15) return;
  stream.Read(mName);
  std::uint32_t count = 0;
  stream.Read(count);
  // The count comes from the stream, so it is checked against the bytes left before the resize; 12
  // is the smallest size of a stored leader. A corrupt count thus can't trigger a huge allocation.
  if (!stream.checkRemaining(std::int64_t(count), 12, "annotation leaders")) return;
  mLeaders.resize(count);
  for (Leader& leader : mLeaders) leader.load(stream);
  if (version >= kV6_17) {
    stream.Read(count);
    // 36 bytes are two points and an offset, three floats of four bytes each.
    if (!stream.checkRemaining(std::int64_t(count), 36, "annotation measure leaders")) return;
    mMeasureLeaders.resize(count);
    for (MeasureLeader& measure : mMeasureLeaders) measure.load(stream);
  }
  stream.Read(mPosition);
  stream.Read(3, &mColor[0]);
  stream.Read(mFlags);
  if (version < kV6_22) return;
  // Loading into an annotation that already has children replaces them.
  removeSubAnnots();
  stream.Read(count);
  // Even an empty entry takes two bytes, anchor and type, so a count of 5 needs at least 10 bytes.
  if (!stream.checkRemaining(std::int64_t(count), 2, "annotation children")) return;
  // The top annotation loads at depth 0 and its children at 1. With a cap of 2, grandchildren
  // would still load, but one that has children of its own would be refused; leaves at the cap are
  // fine.
  if (count > 0 && tLoadDepth >= kMaxChildDepth) {
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "annotation children nested deeper than " << kMaxChildDepth << " levels at offset "
        << stream.GetBufferNext() << ": the stream is refused";
    stream.setStreamError();
    return;
  }
  if (count > 0) editSubAnnots().resize(count);
  DepthScope scope;
  for (SubAnnot& entry : editSubAnnots()) {
    std::uint8_t anchor = 0, type = 0;
    stream.Read(anchor);
    stream.Read(type);
    // Stops at the first failed read, including one inside the previous child, so no child is
    // created from bytes that were never read.
    if (stream.isStreamError()) return;
    entry.mAnchor = AnchorLocation(anchor);
    if (type == 0) continue;
    qzAnnotationInterface* child = newOfType(type);
    if (!child) {
      qzLogObject(WARNING, "qzstream", qzLog::editPtr())
          << "unknown annotation type " << int(type) << " at offset " << stream.GetBufferNext();
      stream.setStreamError();
      return;
    }
    // The entry takes ownership before the child loads, so a child whose load fails is still
    // released with the list.
    entry.mAnnot = child;
    child->load(stream);
  }
  qzSemanticMetaData::LoadVariantMap(stream, mMetadata);
}

// Has to follow save field by field. For version 6.17, the name "ab", one leader and no measure
// leaders: 4+2 for the name, 4+12 for leaders, 4 for the empty measure list and the fixed 16, 42
// bytes in all.
int qzAnnotationInterface::getDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version < kV6_15) return 0;
  const bool heads = version >= kV6_22;
  std::int64_t size = 4 + std::int64_t(mName.size()) + 4 + std::int64_t(mLeaders.size()) * (heads ? 13 : 12);
  if (version >= kV6_17) size += 4 + std::int64_t(mMeasureLeaders.size()) * (heads ? 37 : 36);
  // Position takes 12 bytes, colour 3 and flags 1.
  size += 16;
  if (heads) {
    size += 4;
    for (const SubAnnot& entry : getSubAnnots()) size += 2 + (entry.mAnnot ? entry.mAnnot->getDiskUsed(stream) : 0);
    size += qzSemanticMetaData::GetDiskUsedVariantMap(stream, mMetadata);
  }
  // The sum is kept in 64 bits so that a total too large for int is detected and reported as -1
  // rather than wrapping.
  return size > INT32_MAX ? -1 : int(size);
}

// ------------------------------------------------------------------ variant form

bool qzAnnotationInterface::saveToVariant(tMap& out) const {
  out["name"] = GetName();
  // Six hex digits and the terminator need 7 of the 8 bytes; each channel is an unsigned char, so
  // it never prints more than two digits.
  char color[8];
  std::snprintf(color, sizeof color, "%02x%02x%02x", mColor[0], mColor[1], mColor[2]);
  out["color"] = color;
  out["position"] = Vector3fToJson(mPosition);
  tList leaders, measures;
  // push_back returns the stored element, so each leader fills its slot in place.
  for (const Leader& leader : mLeaders) leader.saveToVariant(leaders.push_back(qzVariant()));
  for (const MeasureLeader& measure : mMeasureLeaders) measure.saveToVariant(measures.push_back(qzVariant()));
  out["leaders"] = std::move(leaders);
  out["measures"] = std::move(measures);
  out["isframelocked"] = (mFlags & FLAG_FRAME_LOCKED) != 0;
  out["isscalelocked"] = (mFlags & FLAG_SCALE_LOCKED) != 0;
  out["isignoreztest"] = (mFlags & FLAG_IGNORE_Z_TEST) != 0;
  // Shape 15 has no keyword of its own.
  const int shape = mFlags & FRAME_SHAPE_MASK;
  out["frameshape"] = shape < FRAME_SHAPE_MASK ? kFrameShapes[shape] : "rectangle";
  if (getSubAnnotsCount() > 0) {
    tList children;
    for (const SubAnnot& entry : getSubAnnots()) {
      qzVariant& element = children.push_back(qzVariant());
      if (!entry.mAnnot) continue;
      element.setType(qzVariant::MAP);
      tMap& child = element.editMap();
      entry.mAnnot->saveToVariant(child);
      // The anchor belongs to the parent's entry and the type is needed before a child object
      // exists, so the parent adds both to the map the child has just filled.
      child["anchorloc"] = keywordOf(kAnchors, entry.mAnchor);
      if (const char* type = typeKeyword(entry.mAnnot->mType)) child["type"] = type;
    }
    out["children"] = std::move(children);
  }
  out["metadata"] = mMetadata;
  return true;
}

namespace {

// strtol in base 16 after lower-casing, as documents of other programs
// expect; zero is a colour only when spelt "000000".
bool parseColor(const std::string& text, Wm4::Vector3<unsigned char>& color) {
  if (text.size() != 6) return false;
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const long value = std::strtol(lower.c_str(), nullptr, 16);
  // strtol also returns 0 when it can't parse anything, so "zzzzzz" is rejected here while
  // "000000" passes as black. "ff8000" becomes 255, 128, 0.
  if (value == 0 && lower != "000000") return false;
  color = Wm4::Vector3<unsigned char>((unsigned char)((value >> 16) & 0xFF), (unsigned char)((value >> 8) & 0xFF),
                                      (unsigned char)(value & 0xFF));
  return true;
}

// A missing key leaves the list empty without an error. A bad element is reported and skipped, and
// the good ones around it are kept.
template <class Element>
void readElements(const qzVariant::qzVariantMapImpl& in, const char* key, const qzStreamVersion& version,
                  std::vector<Element>& out, std::vector<std::string>& errors) {
  out.clear();
  const qzVariant* value = findValue(in, key);
  if (!value) return;
  const std::string field = std::string("invalid '") + key + "' field";
  if (value->getType() != qzVariant::LIST) {
    errors.push_back(field);
    return;
  }
  for (const qzVariant& element : value->getList()) {
    Element item;
    if (item.loadFromVariant(element, version))
      out.push_back(item);
    else
      errors.push_back(field + " content");
  }
}

} // namespace

bool qzAnnotationInterface::loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors) {
  // Depth 0 means a new document, so a refusal left over from an earlier one is forgotten; nested
  // calls must not reset the flag.
  if (tLoadDepth == 0) tTooDeep = false;
  if (version < kV6_17) {
    errors.emplace_back("invalid version for annotation interface");
    return false;
  }
  SetName(stringValue(in, "name"));
  const std::string color = stringValue(in, "color");
  if (!color.empty() && !parseColor(color, mColor)) errors.emplace_back("invalid 'color' field");
  // A missing position is accepted and leaves the current value; only a malformed one ends the
  // load.
  if (!ParseVector3f(in, "position", mPosition)) {
    errors.emplace_back("invalid 'position' field");
    return false;
  }
  readElements(in, "leaders", version, mLeaders, errors);
  readElements(in, "measures", version, mMeasureLeaders, errors);
  mFlags = 0;
  if (boolValue(in, "isframelocked")) mFlags |= FLAG_FRAME_LOCKED;
  if (boolValue(in, "isscalelocked")) mFlags |= FLAG_SCALE_LOCKED;
  if (boolValue(in, "isignoreztest")) mFlags |= FLAG_IGNORE_Z_TEST;
  const std::string shape = stringValue(in, "frameshape");
  // The shape's table index goes into the low bits of the flags, which were zeroed above. A
  // missing or unknown keyword gives a rectangle.
  mFlags |= std::uint8_t(keywordIndex(kFrameShapes, shape, FRAME_RECTANGLE));
  if (version < kV6_22) return true;

  const qzVariant* children = findValue(in, "children");
  // The alternative key is consulted only when "children" is absent.
  if (!children) children = findValue(in, "childs");
  if (children && children->getType() == qzVariant::LIST && !children->getList().empty()) {
    if (tLoadDepth >= kMaxChildDepth) {
      tTooDeep = true;
      errors.push_back("annotation children nested deeper than " + std::to_string(kMaxChildDepth) + " levels");
      return false;
    }
    DepthScope scope;
    for (const qzVariant& element : children->getList()) {
      if (element.getType() != qzVariant::MAP) return false;
      const tMap& map = element.getMap();
      const std::string type = stringValue(map, "type");
      qzPointer<qzAnnotationInterface> child =
          newOfType(type == "text" ? TYPE_TEXT : type == "raster" ? TYPE_RASTER : 0);
      if (!child) {
        errors.emplace_back("invalid annotation type");
        continue;
      }
      if (!child->loadFromVariant(map, version, errors)) {
        // An ordinary failure costs only that child and its siblings still load; excessive depth
        // is passed up through every level so that the top call fails too.
        if (tTooDeep) return false;
        continue;
      }
      SubAnnot entry;
      entry.mAnnot = child;
      entry.mAnchor = AnchorLocation(keywordIndex(kAnchors, stringValue(map, "anchorloc"), ANCHOR_ABS));
      editSubAnnots().push_back(std::move(entry));
    }
  }
  const qzVariant* metadata = findValue(in, "metadata");
  if (!metadata)
    mMetadata.clear();
  else if (metadata->getType() == qzVariant::MAP)
    mMetadata = metadata->getMap();
  else
    mMetadata = metadata->toMap();
  return true;
}

// ------------------------------------------------------------------ vectors

namespace {
// All elements are checked before the first is written, so a refused list leaves out untouched.
// Integers and reals may be mixed: [1, 2.5, 3] is a valid position.
template <class Vector> bool parseList(const qzVariant& value, Vector& out, std::size_t n) {
  if (value.getType() != qzVariant::LIST || value.getList().size() != n) return false;
  const auto& list = value.getList();
  for (const qzVariant& element : list)
    if (element.getType() != qzVariant::INTEGER && element.getType() != qzVariant::REAL) return false;
  for (std::size_t i = 0; i < n; ++i) out[int(i)] = float(list[i].toReal());
  return true;
}
} // namespace

bool qzAnnotationInterface::ParseVector3f(const qzVariant& value, tVector& out) { return parseList(value, out, 3); }

// True means "not malformed" rather than "found": with the key absent, out keeps its value.
bool qzAnnotationInterface::ParseVector3f(const tMap& map, const std::string& key, tVector& out) {
  const qzVariant* value = findValue(map, key);
  return !value || ParseVector3f(*value, out);
}

bool qzAnnotationInterface::ParseVector2f(const qzVariant& value, Wm4::Vector2<float>& out) {
  return parseList(value, out, 2);
}

qzAnnotationInterface::tList qzAnnotationInterface::Vector3fToJson(const tVector& v) {
  tList list;
  for (int i = 0; i < 3; ++i) list.push_back(qzVariant(double(v[i])));
  return list;
}

qzAnnotationInterface::tList qzAnnotationInterface::Vector2fToJson(const Wm4::Vector2<float>& v) {
  tList list;
  for (int i = 0; i < 2; ++i) list.push_back(qzVariant(double(v[i])));
  return list;
}

} // namespace qz
