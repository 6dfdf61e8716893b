/*
 * Keeps a plane, a name, metadata and a list of text and raster annotations, and converts them to
 * and from variant maps and the versioned binary stream. Reading a variant map collects messages
 * in an error list, while the stream methods report through the stream's error flag. The stream
 * sums GetDiskUsed to size its buffer before it calls Save, so those two must agree byte for byte,
 * and Load must follow the same field order. RegisterFactory has to run before a load can build
 * views.
 */
#include <qzSceneGraph/qzAnnotationView.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzSemanticMetaData.h>

#include "../core/qzStreamFactory.h"
#include "qzAnnotationKeywords.h"

#include <climits>

namespace qz {

using namespace annotation_detail;

const qzRtti qzAnnotationView::TYPE("qzCore.qzAnnotationView", &qzObject::TYPE);

namespace {
using tMap = qzVariant::qzVariantMapImpl;
// 6.13 is the first stream version with a record, 6.15 adds the raster count, 6.17 is the oldest
// variant form accepted, 6.22 merges its two annotation lists into one, and 6.27 adds metadata to
// both forms.
const qzStreamVersion kV6_13(6, 13), kV6_15(6, 15), kV6_17(6, 17), kV6_22(6, 22), kV6_27(6, 27);

bool isKnownKind(const qzAnnotationInterface* annotation) {
  return annotation && (annotation->getAnnotationType() == qzAnnotationInterface::TYPE_TEXT ||
                        annotation->getAnnotationType() == qzAnnotationInterface::TYPE_RASTER);
}
} // namespace

qzAnnotationView::qzAnnotationView() = default;

// The base is default-constructed, not copied from other; only what copyFrom assigns carries over.
qzAnnotationView::qzAnnotationView(const qzAnnotationView& other) : qzObjectWithoutControllers<qzObject>() {
  copyFrom(other, CLONE_ANNOTATIONS);
}

qzAnnotationView& qzAnnotationView::operator=(const qzAnnotationView& other) {
  if (this != &other) copyFrom(other, CLONE_ANNOTATIONS);
  return *this;
}

qzAnnotationView::~qzAnnotationView() = default;
const qzRtti& qzAnnotationView::GetType() const { return TYPE; }

void qzAnnotationView::copyFrom(const qzAnnotationView& source, AnnotationCopyMode mode) {
  mName = source.mName;
  mOrigin = source.mOrigin;
  mNormal = source.mNormal;
  mAxis = source.mAxis;
  mMetadata = source.mMetadata;
  // The new list is built aside and swapped in at the end, so a clone that throws leaves the old
  // list in place. Null entries and clones that come back null are dropped; a mode other than the
  // two tested gives an empty list.
  tAnnotations annotations;
  if (mode == SHARE_ANNOTATIONS) {
    annotations = source.mAnnotations;
  } else if (mode == CLONE_ANNOTATIONS) {
    for (const auto& annotation : source.mAnnotations)
      if (qzAnnotationInterface* copy = annotation ? annotation->cloneAnnotation() : nullptr)
        annotations.emplace_back(copy);
  }
  mAnnotations.swap(annotations);
}

// The columns are the plane's x, y and z directions: normal (0,0,1) with axis (1,0,0) gives y =
// (0,1,0), hence the identity rotation. It is a true rotation only if mNormal and mAxis are
// perpendicular unit vectors, which is not checked here.
void qzAnnotationView::getPlaneTransform(qzGenericTransformation<float>& out) const {
  out.MakeIdentity();
  out.SetRotate(Wm4::Matrix3<float>(mAxis, mNormal.Cross(mAxis), mNormal, true));
  out.SetTranslate(mOrigin);
  out.SetUniformScale(1.0f);
}

void qzAnnotationView::transform(const qzGenericTransformation<float>& t) {
  mOrigin = t.ApplyForward(mOrigin, true);
  mNormal = t.ApplyForward(mNormal, false);
  mAxis = t.ApplyForward(mAxis, false);
}

// ------------------------------------------------------------------ variant form

void qzAnnotationView::toVariantMap(tMap& out) const {
  out.clear();
  // This version decides which branches FromVariantMap takes: it must stay at 6.27 or later for
  // the single list and the metadata written below to be read back.
  out["ver"] = "6.32";
  out["name"] = GetName();
  out["origin"] = qzAnnotationInterface::Vector3fToJson(mOrigin);
  out["normal"] = qzAnnotationInterface::Vector3fToJson(mNormal);
  out["axis"] = qzAnnotationInterface::Vector3fToJson(mAxis);
  out["metadata"] = mMetadata;
  qzVariant::qzVariantListImpl annotations;
  for (const auto& annotation : mAnnotations) {
    qzVariant& element = annotations.push_back(qzVariant(qzVariant::MAP));
    // An annotation of another kind, or a null one, leaves an empty map, so list positions still
    // match mAnnotations.
    if (!isKnownKind(annotation)) continue;
    tMap& map = element.editMap();
    annotation->saveToVariant(map);
    // Set after saveToVariant, so that nothing that call does to the map can drop or replace the
    // type.
    map["type"] = annotation->getAnnotationType() == qzAnnotationInterface::TYPE_TEXT ? "text" : "raster";
  }
  out["annotations"] = std::move(annotations);
}

namespace {

// Reads the maps of one list into annotations of the kind the map's "type"
// names (any kind when `only` is 0), appending those that read.
void readAnnotations(const qzVariant::qzVariantListImpl& list, int only, const qzStreamVersion& version,
                     qzAnnotationView::tAnnotations& out, std::vector<std::string>& errors,
                     const char* contentError) {
  for (const qzVariant& element : list) {
    if (element.getType() != qzVariant::MAP) {
      errors.emplace_back(contentError);
      continue;
    }
    const tMap& map = element.getMap();
    int kind = only;
    // Zero stands for "no kind", which relies on both TYPE constants being nonzero. With a fixed
    // kind, the map's "type" is not looked at.
    if (!kind) {
      const std::string type = stringValue(map, "type");
      kind = type == "text" ? qzAnnotationInterface::TYPE_TEXT : type == "raster" ? qzAnnotationInterface::TYPE_RASTER : 0;
    }
    qzPointer<qzAnnotationInterface> annotation;
    if (kind == qzAnnotationInterface::TYPE_TEXT)
      annotation = new qzAnnotationText();
    else if (kind == qzAnnotationInterface::TYPE_RASTER)
      annotation = new qzAnnotationRaster();
    if (!annotation) {
      errors.emplace_back("invalid annotation type");
      continue;
    }
    // One that fails to load is released with its pointer, and the loop goes on to the next
    // element.
    if (annotation->loadFromVariant(map, version, errors)) out.push_back(annotation);
  }
}

// The list under key, or null after the missing/invalid message.
const qzVariant::qzVariantListImpl* requiredList(const tMap& in, const std::string& key,
                                                 std::vector<std::string>& errors) {
  const qzVariant* value = findValue(in, key);
  if (!value) {
    errors.push_back("missing '" + key + "' field");
    return nullptr;
  }
  if (value->getType() != qzVariant::LIST) {
    errors.push_back("invalid '" + key + "' field");
    return nullptr;
  }
  // This points into the caller's map and is valid only as long as that map is unchanged.
  return &value->getList();
}

} // namespace

// Null comes back only for a version that is too old or a list that is missing or not a list.
// Other problems add a message and still return a view, so callers must look at errors as well as
// the pointer.
qzPointer<qzAnnotationView> qzAnnotationView::FromVariantMap(const tMap& in, std::vector<std::string>& errors) {
  const std::string text = stringValue(in, "ver");
  const qzStreamVersion version(text.c_str(), int(text.size()));
  if (version < kV6_17) {
    errors.push_back("invalid version " + text);
    return nullptr;
  }
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName(stringValue(in, "name"));
  for (auto [key, vector] : {std::pair{"origin", &view->mOrigin}, std::pair{"normal", &view->mNormal},
                             std::pair{"axis", &view->mAxis}})
    if (!qzAnnotationInterface::ParseVector3f(in, key, *vector))
      errors.push_back(std::string("invalid '") + key + "' field");
  // Older maps are not expected to hold metadata, so its absence is an error only from 6.27 on.
  if (version >= kV6_27) {
    const qzVariant* metadata = findValue(in, "metadata");
    if (metadata && metadata->getType() == qzVariant::MAP)
      view->mMetadata = metadata->getMap();
    else
      errors.emplace_back("invalid 'metadata' field");
  }
  // From 6.22 on each map names its own kind; before that the list it stands in decides. A 6.20
  // map therefore needs both "textannotations" and "rasterannotations", and its texts come first
  // in the view.
  if (version >= kV6_22) {
    const auto* list = requiredList(in, "annotations", errors);
    if (!list) return nullptr;
    readAnnotations(*list, 0, version, view->mAnnotations, errors, "invalid 'annotations' field content");
    return view;
  }
  const auto* texts = requiredList(in, "textannotations", errors);
  if (!texts) return nullptr;
  readAnnotations(*texts, qzAnnotationInterface::TYPE_TEXT, version, view->mAnnotations, errors,
                  "invalid 'annotations' field content");
  const auto* rasters = requiredList(in, "rasterannotations", errors);
  if (!rasters) return nullptr;
  readAnnotations(*rasters, qzAnnotationInterface::TYPE_RASTER, version, view->mAnnotations, errors,
                  "invalid 'rasterannotations' field content");
  return view;
}

// ------------------------------------------------------------------ stream

void qzAnnotationView::Save(qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version < kV6_27) {
    // GetDiskUsed counts a record from 6.13 that cannot be written here.
    if (version >= kV6_13) stream.setStreamError();
    return;
  }
  qzObject::Save(stream);
  stream.Write(mOrigin);
  stream.Write(mNormal);
  stream.Write(mAxis);
  std::uint32_t texts = 0, rasters = 0;
  for (const auto& annotation : mAnnotations) {
    if (!isKnownKind(annotation))
      stream.setStreamError();
    else if (annotation->getAnnotationType() == qzAnnotationInterface::TYPE_TEXT)
      ++texts;
    else
      ++rasters;
  }
  stream.Write(texts);
  stream.Write(rasters);
  // Records carry no kind that Load looks at; it takes the first ones as texts and the rest as
  // rasters. Hence one pass per kind: a list of raster, text, raster is written, and later loaded,
  // as text, raster, raster.
  for (auto kind : {qzAnnotationInterface::TYPE_TEXT, qzAnnotationInterface::TYPE_RASTER})
    for (const auto& annotation : mAnnotations)
      if (isKnownKind(annotation) && annotation->getAnnotationType() == kind) annotation->save(stream);
  qzSemanticMetaData::SaveVariantMap(stream, mMetadata);
}

void qzAnnotationView::Load(qzBaseStream& stream, qzLink* link) {
  const qzStreamVersion version = stream.GetVersion();
  // The object part first in every case: it hands the link to the stream.
  qzObject::Load(stream, link);
  // GetDiskUsed reports 0 bytes and Save writes nothing for these versions, so there is no record
  // to read.
  if (version < kV6_13) {
    stream.setStreamError();
    return;
  }
  stream.Read(mOrigin);
  stream.Read(mNormal);
  stream.Read(mAxis);
  // Before 6.15 the record has no raster count; rasters then stays 0 and the loop below builds
  // texts only.
  std::uint32_t texts = 0, rasters = 0;
  stream.Read(texts);
  if (version >= kV6_15) stream.Read(rasters);
  // Every annotation record takes well over 16 bytes.
  if (!stream.checkRemaining(std::int64_t(texts) + rasters, 16, "annotations")) return;
  // Reached only once the counts are known to fit the remaining bytes, so a damaged count neither
  // clears the list nor causes a huge reservation.
  mAnnotations.clear();
  mAnnotations.reserve(std::size_t(texts) + rasters);
  // The 32-bit sum cannot wrap, since checkRemaining refuses totals above INT_MAX.
  for (std::uint32_t i = 0; i < texts + rasters && !stream.isStreamError(); ++i) {
    qzPointer<qzAnnotationInterface> annotation;
    if (i < texts)
      annotation = new qzAnnotationText();
    else
      annotation = new qzAnnotationRaster();
    annotation->load(stream);
    mAnnotations.push_back(annotation);
  }
  if (version >= kV6_27) qzSemanticMetaData::LoadVariantMap(stream, mMetadata);
}

int qzAnnotationView::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  if (version < kV6_13) return 0;
  // Three vectors of three floats take 36 bytes and each count 4: 44 in all, or 40 before 6.15
  // with the text count alone. The sum is 64-bit so that the INT_MAX test at the end sees the real
  // total.
  std::int64_t size = std::int64_t(qzObject::GetDiskUsed(stream)) + (version >= kV6_15 ? 44 : 40);
  for (const auto& annotation : mAnnotations) {
    if (!isKnownKind(annotation)) return 0;
    const int used = annotation->getDiskUsed(stream);
    // A negative size makes the stream give up the save before anything is written.
    if (used < 0) return -1;
    size += used;
  }
  if (version >= kV6_27) size += qzSemanticMetaData::GetDiskUsedVariantMap(stream, mMetadata);
  return size > INT_MAX ? -1 : int(size);
}

bool qzAnnotationView::Clone(qzRttiInterface*& target) const {
  // A target of an unrelated type is refused before it is touched; a null one is replaced by a new
  // view.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzAnnotationView();
  return qzObject::Clone(target);
}

qzRttiInterface* qzAnnotationView::Factory(qzBaseStream& stream) { return loadFromStream<qzAnnotationView>(stream); }
// The stream looks factories up by the type name in each record. Without this registration, a load
// skips view records from version 6.0 on and fails on older ones.
void qzAnnotationView::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzAnnotationView::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
