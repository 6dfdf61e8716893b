/*
 * Turns the parsed fields of VRML nodes into scene graph objects, one builder class per kind of
 * node. A constructor registers a handler per field name; init sets defaults, the handlers store
 * or attach what they accept, and build wraps the result in an item tagged with its kind. Such
 * items arrive in turn as field values of enclosing nodes: materials and textures go into an
 * appearance, appearance and geometry into a shape, shapes and nodes into groups. Some builders
 * keep pointers into field values, which must therefore live until build has run.
 */
#include "VrmlNodeParsers.h"

#include "VrmlReaderPrivate.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <climits>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace qz {

namespace {

// Value readers: each answers null or false when the value is not of the
// kind and count asked, and the handler then changes nothing.

const tNumericArrayElement* numbersOf(const tNodeBodyElement& value) {
  // The kind tag is what makes the cast valid, so it is tested before the cast.
  return value.is(ParseKind::kNumbers) ? static_cast<const tNumericArrayElement*>(&value) : nullptr;
}

bool readFloats(const tNodeBodyElement& value, std::size_t count, float* out) {
  const tNumericArrayElement* numbers = numbersOf(value);
  // The count is tested before the first write, so on false out keeps its old content. The radius
  // and height handlers rely on this when they pass their field directly.
  if (!numbers || numbers->size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) out[i] = numbers->at(i);
  return true;
}

const bool* boolOf(const tNodeBodyElement& value) {
  // A pointer rather than a bool, so that a value of another kind (null) can be told from a false
  // one.
  return value.is(ParseKind::kBool) ? &static_cast<const tBoolElement&>(value).mValue : nullptr;
}

const std::vector<std::string>* stringsOf(const tNodeBodyElement& value) {
  return value.is(ParseKind::kStrings) ? &static_cast<const tStringArrayElement&>(value).mStrings
                                       : nullptr;
}

/// The integer list of a value whose numbers are all integers.
const std::vector<std::int64_t>* integersOf(const tNodeBodyElement& value) {
  const tNumericArrayElement* numbers = numbersOf(value);
  // The list is not copied. IndexedFaceSetParser keeps this pointer until its build, so value must
  // live that long.
  return numbers && numbers->mAllIntegers ? &numbers->mIntegers : nullptr;
}

/// The item of a list of exactly one node of exactly kind.
const tNodeItem* singleItem(const tNodeBodyElement& value, std::uint32_t kind) {
  if (!value.is(ParseKind::kNodeArray)) return nullptr;
  const auto& nodes = static_cast<const tNodeArray&>(value).mNodes;
  // The kind must be equal here, while forEachChild only tests for bits. A list of two nodes is
  // refused as a whole, not cut down to its first.
  if (nodes.size() != 1 || !nodes.front()->mItem || nodes.front()->mItem->mKind != kind)
    return nullptr;
  return nodes.front()->mItem.get();
}

template <class T> T* objectAs(const tNodeItem* item) {
  qzObject* object = item ? item->object() : nullptr;
  // The item's kind alone does not prove the class of its object, so the run-time type is asked
  // before the cast. A null item or an empty one gives null too.
  return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

/// The spatials of a list of nodes that a group takes as children. A
/// spatial has one parent: one that already has one (named twice in one
/// list, or taken by another group since its USE) is given as the owner's
/// copy, counted like the copies of USE; past their budget the parse stops.
template <class Visit>
void forEachChild(VrmlReaderPrivate& reader, const tNodeBodyElement& value, Visit visit) {
  if (!value.is(ParseKind::kNodeArray)) return;
  for (const auto& node : static_cast<const tNodeArray&>(value).mNodes) {
    const tNodeItem* item = node->mItem.get();
    // Either bit is enough. An entry without an item or with neither bit is passed over, and the
    // rest of the list still counts.
    if (!item || !(item->mKind & (ItemKind::kObject | ItemKind::kShape))) continue;
    auto* spatial = objectAs<qzSpatial>(item);
    if (!spatial) continue;
    // visit has to attach the child at once: when a list names one spatial twice, it is the parent
    // gained on the first turn that sends the second turn to the copy below.
    if (!spatial->getParent()) {
      visit(spatial);
      continue;
    }
    if (reader.mExhausted) return;
    // The budget is charged before the copy is made, so a copy that would pass it is never built.
    // Once mExhausted is set, a list ends at its first child that needs a copy, while children
    // without a parent before it still go through.
    if (!reader.spendUseCopies(*spatial)) {
      reader.mExhausted = true;
      return;
    }
    // Held by a counted pointer while visit runs, so that a copy nobody attaches is released at
    // the end of the turn.
    const qzPointer<qzSpatial> copy = reader.mOwner.instanciateComponent(spatial);
    if (copy) visit(copy.get());
  }
}

// The vertex layout shared by box, cylinder and sphere: three components each for normal and
// position, and two for texture coordinate set 0.
qzAttributes primitiveLayout() {
  qzAttributes attributes;
  attributes.SetNormalChannels(3);
  attributes.SetPositionChannels(3);
  attributes.SetTCoordChannels(0, 2);
  return attributes;
}

/// The built object in an item of kind; the builder forgets it.
template <class T> std::unique_ptr<tNodeItem> handOver(qzPointer<T>& built, std::uint32_t kind) {
  if (!built) return nullptr;
  // The item has to be made first, since clearing built before would hand it null. Clearing it
  // afterwards makes a second build without an init answer null rather than put one object into
  // two items.
  auto item = std::make_unique<tNodeItemQz>(kind, built.get());
  built = nullptr;
  return item;
}

std::unique_ptr<tNodeItem> geometryItem(qzGeometry* geometry) {
  return std::make_unique<tNodeItemQz>(ItemKind::kGeometry, geometry);
}

/// The unit axis of a rotation; false for a zero axis (no rotation).
bool unitAxis(const float* rotation, Wm4::Vector3<float>& axis) {
  const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                 rotation[2] * rotation[2]);
  // Written as a negated test so that NaN is refused like zero; an infinite length is refused
  // because dividing by it would give no unit axis. For example (0, 3, 4) has length 5 and gives
  // (0, 0.6, 0.8).
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  axis = Wm4::Vector3<float>(rotation[0] / length, rotation[1] / length, rotation[2] / length);
  return true;
}

Wm4::Matrix4<float> identity4() {
  // The matrix starts out all zero, so only the diagonal has to be set.
  Wm4::Matrix4<float> m(true);
  for (int i = 0; i < 4; ++i) m(i, i) = 1.0f;
  return m;
}

Wm4::Matrix4<float> translation4(float x, float y, float z) {
  Wm4::Matrix4<float> m = identity4();
  // The offset goes into the last column because points are column vectors: the product with (p,
  // 1) adds it to p.
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

// Widens a 3×3 matrix to a 4×4 without translation, so that it can be a factor in
// vrmlMatrixProduct.
Wm4::Matrix4<float> linear4(const Wm4::Matrix3<float>& linear) {
  Wm4::Matrix4<float> m = identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = linear(i, j);
  return m;
}

// The way back from linear4: keeps rotation and scale and drops the translation column, which
// TransformParser::build sets separately.
Wm4::Matrix3<float> upperLeft(const Wm4::Matrix4<float>& m) {
  Wm4::Matrix3<float> out(true);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out(i, j) = m(i, j);
  return out;
}

} // namespace

bool vrmlSingleArrayField(const tNodeBodyElement& value, std::uint32_t kind,
                          const qzTSharedArray<Wm4::Vector3<float>>*& slot) {
  const tNodeItem* item = singleItem(value, kind);
  if (!item) return false;
  // The slot is overwritten even with null, when the object is not an array of Vector3. It is a
  // plain pointer that keeps nothing alive, so the node's array must last until the slot has been
  // used.
  slot = objectAs<qzTSharedArray<Wm4::Vector3<float>>>(item);
  return true;
}

std::string vrmlResolveUrl(VrmlReaderPrivate& reader, const std::string& url) {
  // A url that is not relative comes back untested. With mFolder "/a", the url "b.wrl" gives
  // "/a/b.wrl" if that can be opened, and "b.wrl" as it stands if not.
  if (!qzDirUtils::IsPathRelativeUtf8(url)) return url;
  const std::string candidate = reader.mFolder + "/" + url;
  // Only the system call gets the local code page; the path returned stays in UTF-8.
  const std::string local =
      qzStringUtils::convertCharset(candidate, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  // Opened without waiting, so that a pipe named by the file does not hold
  // the load; nothing is read.
  const int file = ::open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return url;
  ::close(file);
  return candidate;
}

qzImage* vrmlLoadImage(VrmlReaderPrivate& reader, const std::string& url,
                       const tVrmlLocation& location) {
  // Unlike vrmlResolveUrl, this joins a relative url to the folder without testing first whether
  // the file opens. The joined path is also the cache key, so two spellings of one file are loaded
  // separately.
  const std::string path =
      qzDirUtils::IsPathRelativeUtf8(url) ? reader.mFolder + "/" + url : url;
  // One lookup both finds and reserves the slot: for a new path added is true and the entry is
  // still null, ready for loadImage to fill. The same path named again leaves at the next line
  // with the image already loaded.
  const auto [entry, added] = reader.mImageCache.try_emplace(path);
  if (!added && entry->second) return entry->second.get();
  bool loaded = false;
  if (qzIoManager::exists()) {
    loaded = qzIoManager::get().getImageIOManager().loadImage(
        entry->second,
        qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE),
        qzDirUtils::ExtractFileBaseName(path), static_cast<qzImage::FormatMode>(36));
  }
  if (!loaded || !entry->second) {
    // Without this a null entry would stay behind. A path that failed is tried again when it is
    // next named, and reported with that line. Having no qzIoManager ends here as well, since
    // loaded is still false.
    reader.mImageCache.erase(entry);
    reader.mOwner.addErrorMessage(3, location.first_line, url);
    return nullptr;
  }
  return entry->second.get();
}

void vrmlReportMessage(VrmlReaderPrivate& reader, int kind, int line, const std::string& text) {
  reader.mOwner.addErrorMessage(kind, line, text);
}

Wm4::Matrix3<float>& vrmlRotationMatrix(Wm4::Matrix3<float>& out, const Wm4::Vector3<float>& axis,
                                        float angle) {
  // The axis must have length 1, which callers ensure through unitAxis or a constant. With (2, 0,
  // 0) and a quarter turn, element (0, 0) would be 4 instead of 1, adding a stretch to the
  // rotation.
  const float x = axis[0], y = axis[1], z = axis[2];
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  out(0, 0) = x * x * t + c;
  out(0, 1) = x * y * t - z * s;
  out(0, 2) = x * z * t + y * s;
  out(1, 0) = x * y * t + z * s;
  out(1, 1) = y * y * t + c;
  out(1, 2) = y * z * t - x * s;
  out(2, 0) = x * z * t - y * s;
  out(2, 1) = y * z * t + x * s;
  out(2, 2) = z * z * t + c;
  return out;
}

Wm4::Matrix4<float>& vrmlMatrixProduct(const Wm4::Matrix4<float>& a, const Wm4::Matrix4<float>& b,
                                       Wm4::Matrix4<float>& out) {
  Wm4::Matrix4<float> product(true);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
      product(i, j) = sum;
    }
  // Copied only when complete: TransformParser::build passes its matrix m both as a and as out.
  out = product;
  return out;
}

// ---------------------------------------------------------------- Appearance

AppearanceParser::AppearanceParser() {
  // The builder arrives as its base class. The cast down holds because each handler is registered
  // in the constructor of the class it casts to, or of a base of the object being built.
  handlerFor("material") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // An item of the right kind whose object has another class sets the field to null; a value of
    // another kind or count leaves it alone.
    if (const tNodeItem* item = singleItem(value, ItemKind::kMaterial))
      static_cast<AppearanceParser&>(builder).mMaterial = objectAs<qzMaterialState>(item);
  };
  handlerFor("texture") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const tNodeItem* item = singleItem(value, ItemKind::kTextures))
      static_cast<AppearanceParser&>(builder).mTextures = objectAs<qzTextureState>(item);
  };
}

void AppearanceParser::init() {
  mMaterial = nullptr;
  mTextures = nullptr;
}

std::unique_ptr<tNodeItem> AppearanceParser::build(const tVrmlLocation&) {
  // One of the two is enough, and the other is then null in the item.
  if (!mMaterial && !mTextures) return nullptr;
  auto item = std::make_unique<tNodeItemAppearance>(mMaterial.get(), mTextures.get());
  init();
  return item;
}

// ---------------------------------------------------------------- primitives

BoxParser::BoxParser() {
  handlerFor("size") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float size[3];
    if (readFloats(value, 3, size))
      std::copy(size, size + 3, static_cast<BoxParser&>(builder).mSize);
  };
}

void BoxParser::init() { mSize[0] = mSize[1] = mSize[2] = 2.0f; }

std::unique_ptr<tNodeItem> BoxParser::build(const tVrmlLocation&) {
  // Negating "all positive" refuses NaN along with zero and negative edges.
  if (!(mSize[0] > 0.0f && mSize[1] > 0.0f && mSize[2] > 0.0f)) return nullptr;
  const qzStandardMesh generator(primitiveLayout(), false, nullptr);
  // The generator takes half edges: the default size of 2 becomes 1 on each axis.
  qzGeometry* box = generator.Box(mSize[0] / 2.0f, mSize[1] / 2.0f, mSize[2] / 2.0f);
  auto item = geometryItem(box);
  if (box) box->UpdateMS(false, -2);
  return item;
}

CylinderParser::CylinderParser() {
  handlerFor("radius") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    readFloats(value, 1, &static_cast<CylinderParser&>(builder).mRadius);
  };
  handlerFor("height") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    readFloats(value, 1, &static_cast<CylinderParser&>(builder).mHeight);
  };
}

void CylinderParser::init() {
  mHeight = 2.0f;
  mRadius = 1.0f;
}

std::unique_ptr<tNodeItem> CylinderParser::build(const tVrmlLocation&) {
  if (!(mRadius > 0.0f)) return nullptr;
  // The generator's axis is Z; VRML's is Y.
  Wm4::Matrix3<float> rotation(true);
  // A turn of -90° about X has c = 0 and s = -1, so element (1, 2) is 1 and (2, 1) is -1: +Z lands
  // on +Y, and +Y on -Z.
  vrmlRotationMatrix(rotation, Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), -float(M_PI) / 2.0f);
  qzGenericTransformation<float> transformation;
  transformation.SetRotate(rotation);
  // The generator is given the address of transformation, which therefore has to outlive the
  // Cylinder call.
  const qzStandardMesh generator(primitiveLayout(), false, &transformation);
  qzGeometry* cylinder = generator.Cylinder(1, 32, mRadius, mHeight, false);
  auto item = geometryItem(cylinder);
  if (cylinder) {
    cylinder->UpdateMS(false, -2);
    cylinder->setDirty(qzSpatial::SF_RENDER_STATE, false, false);
  }
  return item;
}

SphereParser::SphereParser() {
  handlerFor("radius") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    readFloats(value, 1, &static_cast<SphereParser&>(builder).mRadius);
  };
}

void SphereParser::init() { mRadius = 1.0f; }

std::unique_ptr<tNodeItem> SphereParser::build(const tVrmlLocation&) {
  // A radius of zero, below zero or NaN gives no item at all.
  if (!(mRadius > 0.0f)) return nullptr;
  const qzStandardMesh generator(primitiveLayout(), false, nullptr);
  qzGeometry* sphere = generator.Sphere(32, 32, mRadius);
  auto item = geometryItem(sphere);
  if (sphere) {
    sphere->UpdateMS(false, -2);
    sphere->setDirty(qzSpatial::SF_RENDER_STATE, false, false);
  }
  return item;
}

// ---------------------------------------------------------------- grouping

GroupParser::GroupParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("children") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<GroupParser&>(builder);
    qzNode* node = self.mNode.get();
    // Children are attached while the field is read, before build. Without a node, that is before
    // init or after build, the list is dropped.
    if (node) forEachChild(self.mReader, value, [node](qzSpatial* child) { node->attachChild(child); });
  };
}

// Each init needs a fresh node: the last one left with its item, and using it again would add
// children to a finished group.
void GroupParser::init() { mNode = new qzNode(); }

std::unique_ptr<tNodeItem> GroupParser::build(const tVrmlLocation&) {
  return handOver(mNode, ItemKind::kNode);
}

TransformParser::TransformParser(VrmlReaderPrivate& reader) : GroupParser(reader) {
  // Gives the fields their defaults so that they are never read unset, then drops the node init
  // made, so that build answers null until init is called for a real node.
  TransformParser::init();
  mNode = nullptr;
  handlerFor("center") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[3];
    if (readFloats(value, 3, v)) std::copy(v, v + 3, static_cast<TransformParser&>(builder).mCenter);
  };
  handlerFor("rotation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[4];
    if (readFloats(value, 4, v))
      std::copy(v, v + 4, static_cast<TransformParser&>(builder).mRotation);
  };
  handlerFor("scale") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[3];
    if (readFloats(value, 3, v)) std::copy(v, v + 3, static_cast<TransformParser&>(builder).mScale);
  };
  handlerFor("scaleOrientation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[4];
    if (readFloats(value, 4, v))
      std::copy(v, v + 4, static_cast<TransformParser&>(builder).mScaleOrientation);
  };
  handlerFor("translation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[3];
    if (readFloats(value, 3, v))
      std::copy(v, v + 3, static_cast<TransformParser&>(builder).mTranslation);
  };
}

void TransformParser::init() {
  GroupParser::init();
  const float zero3[3] = {0.0f, 0.0f, 0.0f};
  const float one3[3] = {1.0f, 1.0f, 1.0f};
  // The angle of 0 is what means no rotation; the Z axis beside it merely keeps the axis from
  // being zero.
  const float noRotation[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  std::copy(zero3, zero3 + 3, mCenter);
  std::copy(noRotation, noRotation + 4, mRotation);
  std::copy(one3, one3 + 3, mScale);
  std::copy(noRotation, noRotation + 4, mScaleOrientation);
  std::copy(zero3, zero3 + 3, mTranslation);
}

std::unique_ptr<tNodeItem> TransformParser::build(const tVrmlLocation& location) {
  if (!mNode) return nullptr;
  // M = T × C × R × SR × S × SR⁻¹ × C⁻¹, leaving out the factors that are
  // the identity. A rotation about a zero axis is none; other axes are
  // made unit, so that R is a rotation.
  const auto isZero = [](const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; };
  const bool translate = !isZero(mTranslation);
  const bool center = !isZero(mCenter);
  Wm4::Vector3<float> axis, orientationAxis;
  // Angles up to 1e-6 count as none. The axis is filled only when rotate ends up true, so it must
  // not be read otherwise.
  const bool rotate = std::fabs(mRotation[3]) > 1e-6f && unitAxis(mRotation, axis);
  const bool scale = !(mScale[0] == 1.0f && mScale[1] == 1.0f && mScale[2] == 1.0f);
  // Without a scale between them, SR and SR⁻¹ cancel, so the orientation is then ignored. orient
  // therefore implies scale, which the choice of setters below depends on.
  const bool orient =
      scale && std::fabs(mScaleOrientation[3]) > 1e-6f && unitAxis(mScaleOrientation, orientationAxis);

  Wm4::Matrix3<float> rotation(true);
  if (rotate) vrmlRotationMatrix(rotation, axis, mRotation[3]);
  Wm4::Matrix4<float> m = identity4();
  // Factors are multiplied on the right, so the calls follow the order of the formula, and the
  // last one made is the first to act on a point.
  const auto times = [&m](const Wm4::Matrix4<float>& factor) { vrmlMatrixProduct(m, factor, m); };
  if (translate) times(translation4(mTranslation[0], mTranslation[1], mTranslation[2]));
  if (center) times(translation4(mCenter[0], mCenter[1], mCenter[2]));
  if (rotate) times(linear4(rotation));
  if (scale) {
    Wm4::Matrix3<float> orientation(true), inverse(true);
    if (orient) {
      vrmlRotationMatrix(orientation, orientationAxis, mScaleOrientation[3]);
      // Turning back about the same axis is the inverse, so no general matrix inversion is needed.
      vrmlRotationMatrix(inverse, orientationAxis, -mScaleOrientation[3]);
      times(linear4(orientation));
    }
    Wm4::Matrix4<float> s = identity4();
    for (int i = 0; i < 3; ++i) s(i, i) = mScale[i];
    times(s);
    if (orient) times(linear4(inverse));
  }
  // With center (1, 0, 0) and an x scale of 2, m(0, 3) ends as 1 + 2 × (-1) = -1: x becomes 2x -
  // 1, and the center x = 1 stays in place.
  if (center) times(translation4(-mCenter[0], -mCenter[1], -mCenter[2]));

  // The children are attached already. Their subtree is marked through the
  // remembered downward marking that attaching ran, so that a chain of
  // transforms built from the bottom marks each level once, not once per
  // level above it.
  qzGenericTransformation<float>& local = mNode->editLocalTransform(false);
  mNode->setDirty(0, true, true);
  // The setters below run only for the parts that are present, so the others must start as
  // identity.
  local.MakeIdentity();
  // A center alone needs this too, since turning or scaling about it leaves an offset in the last
  // column. The offset is read from the finished m, not from mTranslation.
  if (translate || center) local.SetTranslate(Wm4::Vector3<float>(m(0, 3), m(1, 3), m(2, 3)));
  if (orient) {
    // Here the linear part is R × SR × S × SR⁻¹, which in general is no rotation followed by a
    // scale along the axes, so it is set as a full matrix. In the other branch rotation and scale
    // stay separate.
    local.SetMatrix(upperLeft(m));
  } else {
    if (rotate) local.SetRotate(rotation);
    if (scale) {
      // The comparison is exact: (2, 2, 2) is uniform, (2, 2, 2.5) is not.
      if (mScale[0] == mScale[1] && mScale[1] == mScale[2])
        local.SetUniformScale(mScale[0]);
      else
        local.SetScale(Wm4::Vector3<float>(mScale[0], mScale[1], mScale[2]));
    }
  }
  return GroupParser::build(location);
}

InlineParser::InlineParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("url") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<InlineParser&>(builder);
    const std::vector<std::string>* urls = stringsOf(value);
    if (!urls) return;
    VrmlReaderOwner& owner = self.mReader.mOwner;
    // A single url gives the reference itself, with no node above it. If the owner answers null,
    // an empty node takes its place, so the node still yields an item.
    if (urls->size() == 1) {
      qzSpatial* reference = owner.addXRefComponent(vrmlResolveUrl(self.mReader, urls->front()));
      self.mNode = reference ? reference : new qzNode();
      return;
    }
    // Reached with several urls and also with an empty list, which gives a holder without
    // children. Urls for which the owner answers null are left out.
    auto* holder = new qzNode();
    self.mNode = holder;
    for (const std::string& url : *urls)
      if (qzSpatial* reference = owner.addXRefComponent(vrmlResolveUrl(self.mReader, url)))
        holder->attachChild(reference);
  };
}

// Unlike GroupParser, this makes no node, so without an accepted url field build answers null.
void InlineParser::init() { mNode = nullptr; }

std::unique_ptr<tNodeItem> InlineParser::build(const tVrmlLocation&) {
  return handOver(mNode, ItemKind::kNode);
}

LODParser::LODParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("level") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    auto& self = static_cast<LODParser&>(builder);
    if (!self.mNode) return;
    // The level advances per child attached, not per list entry: if the second of three entries is
    // no spatial, the third becomes level 1. Only init sets the count back, so a further level
    // field continues it.
    forEachChild(self.mReader, value,
                 [&self](qzSpatial* child) { self.mNode->attachLODChild(self.mNextLevel++, child); });
  };
}

void LODParser::init() {
  mNode = new qzLODNode();
  mNextLevel = 0;
}

std::unique_ptr<tNodeItem> LODParser::build(const tVrmlLocation&) {
  return handOver(mNode, ItemKind::kNode);
}

// ---------------------------------------------------------------- appearance

MaterialParser::MaterialParser() {
  handlerFor("diffuseColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    // editCurrent is called only after the value has been accepted, so a malformed field does not
    // cause a clone.
    if (readFloats(value, 3, c))
      static_cast<MaterialParser&>(builder).editCurrent().setDiffuse(Wm4::ColorRGB(c[0], c[1], c[2]));
  };
  handlerFor("emissiveColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    if (readFloats(value, 3, c))
      static_cast<MaterialParser&>(builder).editCurrent().setEmissive(Wm4::ColorRGB(c[0], c[1], c[2]));
  };
  handlerFor("specularColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    if (!readFloats(value, 3, c)) return;
    qzMaterialState& material = static_cast<MaterialParser&>(builder).editCurrent();
    material.setSpecular(Wm4::ColorRGB(c[0], c[1], c[2]));
    // The level is set together with the color, so a material that gives no specularColor keeps
    // the level of the base.
    material.setSpecularLevel(1.0f);
  };
  handlerFor("shininess") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float x = 0.0f;
    // The field is scaled by 100, so 0.2 becomes 20.
    if (readFloats(value, 1, &x)) static_cast<MaterialParser&>(builder).editCurrent().setShininess(100.0f * x);
  };
  handlerFor("transparency") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float x = 0.0f;
    // Alpha is the complement: a transparency of 0.25 gives 0.75.
    if (readFloats(value, 1, &x)) static_cast<MaterialParser&>(builder).editCurrent().setAlpha(1.0f - x);
  };
}

// The caller's material is cloned, not kept. Null gives a base with the defaults of a new
// qzMaterialState. The next init takes up the new base.
void MaterialParser::setBaseMaterial(const qzMaterialState* material) {
  qzPointer<qzMaterialState> base = new qzMaterialState();
  if (material) {
    qzRttiInterface* target = base.get();
    material->Clone(target);
  }
  mBaseMaterial = base;
}

// The base is shared here, not copied; editCurrent recognizes this state by comparing the two
// pointers.
void MaterialParser::init() { mCurrent = mBaseMaterial; }

qzMaterialState& MaterialParser::editCurrent() {
  // Cloned on the first change: while mCurrent is null or the base itself, a clone takes its
  // place, so that edits for one node do not reach the base that the next one starts from. Later
  // fields of the same node find the clone and change it further.
  if (!mCurrent || mCurrent.get() == mBaseMaterial.get()) {
    qzPointer<qzMaterialState> clone = new qzMaterialState();
    if (mBaseMaterial) {
      qzRttiInterface* target = clone.get();
      mBaseMaterial->Clone(target);
    }
    mCurrent = clone;
  }
  return *mCurrent;
}

std::unique_ptr<tNodeItem> MaterialParser::build(const tVrmlLocation&) {
  // A material without an accepted field hands over the base itself, so several items may share
  // that object and it must not be edited through them.
  return handOver(mCurrent, ItemKind::kMaterial);
}

ImageTextureParser::ImageTextureParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("url") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // Keeps a pointer to the value's own list, which has to stay alive until build reads it.
    if (const std::vector<std::string>* urls = stringsOf(value))
      static_cast<ImageTextureParser&>(builder).mUrls = urls;
  };
  handlerFor("repeatS") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = boolOf(value)) static_cast<ImageTextureParser&>(builder).mRepeatS = *flag;
  };
  handlerFor("repeatT") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = boolOf(value)) static_cast<ImageTextureParser&>(builder).mRepeatT = *flag;
  };
}

void ImageTextureParser::init() {
  mUrls = nullptr;
  mRepeatS = mRepeatT = true;
}

std::unique_ptr<tNodeItem> ImageTextureParser::build(const tVrmlLocation& location) {
  if (!mUrls) return nullptr;
  std::vector<qzPointer<qzImage>> images;
  // A url that fails is reported by vrmlLoadImage and skipped, and the others keep their order:
  // three urls with the second unreadable give two textures.
  for (const std::string& url : *mUrls)
    if (qzImage* image = vrmlLoadImage(mReader, url, location)) images.emplace_back(image);
  // Cleared ahead of both returns, so that the pointer is not kept beyond the value it points
  // into.
  mUrls = nullptr;
  if (images.empty()) return nullptr;
  qzPointer<qzTextureState> textures = new qzTextureState();
  for (const auto& image : images) {
    auto* texture = new qzTexture(image->GetName().c_str(), image.get(), qzTexture::CT_STANDARD, true);
    texture->setBaseTexType(1);
    texture->SetChannel(1);
    // Index 0 takes the repeatS flag and index 1 the repeatT flag; each stays at REPEAT unless its
    // field is false.
    texture->SetWrapType(0, mRepeatS ? qzTexture::REPEAT : qzTexture::CLAMP);
    texture->SetWrapType(1, mRepeatT ? qzTexture::REPEAT : qzTexture::CLAMP);
    textures->addTexture(texture);
  }
  return std::make_unique<tNodeItemQz>(ItemKind::kTextures, textures.get());
}

ShapeParser::ShapeParser(VrmlReaderOwner& owner) : mOwner(owner) {
  handlerFor("appearance") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    const tNodeItem* item = singleItem(value, ItemKind::kAppearance);
    if (!item) return;
    auto& self = static_cast<ShapeParser&>(builder);
    const auto* appearance = static_cast<const tNodeItemAppearance*>(item);
    // Both are replaced together, null included, so a second appearance leaves nothing of the
    // first.
    self.mMaterial = appearance->mMaterial;
    self.mTextures = appearance->mTextures;
  };
  handlerFor("geometry") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // An item whose object is no qzBaseGeometry leaves mGeometry as it was, where the appearance
    // handlers would store null.
    if (const tNodeItem* item = singleItem(value, ItemKind::kGeometry))
      if (auto* geometry = objectAs<qzBaseGeometry>(item))
        static_cast<ShapeParser&>(builder).mGeometry = geometry;
  };
}

void ShapeParser::init() {
  mMaterial = nullptr;
  mTextures = nullptr;
  mGeometry = nullptr;
}

std::unique_ptr<tNodeItem> ShapeParser::build(const tVrmlLocation&) {
  if (!mGeometry) {
    // Lets go of an appearance that was read without a geometry.
    init();
    return nullptr;
  }
  mGeometry->setMaterialState(mMaterial.get(), true);
  mGeometry->setTextureState(mTextures.get(), true);
  qzSpatial* shape = mGeometry.get();
  // The owner decides whether the geometry stands alone or below a node of its own. In both cases
  // the material and texture states stay on the geometry.
  if (mOwner.shouldLoadShapeAsNode()) {
    auto* holder = new qzNode();
    holder->attachChild(shape);
    shape = holder;
  }
  auto item = std::make_unique<tNodeItemShape>(shape);
  // Comes after the item is made, because until then the builder's own reference may be the only
  // one to the geometry.
  init();
  return item;
}

// ---------------------------------------------------------------- face sets

IndexedFaceSetParser::IndexedFaceSetParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("color") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlSingleArrayField(value, ItemKind::kColors, static_cast<IndexedFaceSetParser&>(builder).mColors);
  };
  handlerFor("coord") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlSingleArrayField(value, ItemKind::kCoordinates,
                         static_cast<IndexedFaceSetParser&>(builder).mCoordinates);
  };
  handlerFor("normal") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlSingleArrayField(value, ItemKind::kNormals, static_cast<IndexedFaceSetParser&>(builder).mNormals);
  };
  handlerFor("texCoord") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // Written out because vrmlSingleArrayField handles arrays of Vector3 only, and texture
    // coordinates are Vector2.
    if (const tNodeItem* item = singleItem(value, ItemKind::kTexCoords))
      static_cast<IndexedFaceSetParser&>(builder).mTexCoords =
          objectAs<qzTSharedArray<Wm4::Vector2<float>>>(item);
  };
  handlerFor("colorIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // As for the other index fields, only a pointer into the value is kept, and a list with a
    // number that is no integer is ignored as a whole.
    if (const auto* list = integersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mColorIndices = list;
  };
  handlerFor("coordIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = integersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mCoordIndices = list;
  };
  handlerFor("normalIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = integersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mNormalIndices = list;
  };
  handlerFor("texCoordIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = integersOf(value))
      static_cast<IndexedFaceSetParser&>(builder).mTexCoordIndices = list;
  };
  handlerFor("colorPerVertex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = boolOf(value)) static_cast<IndexedFaceSetParser&>(builder).mColorPerVertex = *flag;
  };
  handlerFor("normalPerVertex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = boolOf(value)) static_cast<IndexedFaceSetParser&>(builder).mNormalPerVertex = *flag;
  };
}

void IndexedFaceSetParser::init() { resetFields(); }

void IndexedFaceSetParser::report(int kind, int line, const std::string& text) {
  vrmlReportMessage(mReader, kind, line, text);
}

std::unique_ptr<tNodeItem> IndexedFaceSetParser::build(const tVrmlLocation& location) {
  std::vector<tFace> faces;
  int triangles = 0;
  std::int64_t largest = 0;
  qzGeometry* geometry = nullptr;
  // buildFaces has to come first: it is given faces, triangles and largest to fill, and the checks
  // and buildGeometry work from them. If it answers false, no geometry is made.
  if (buildFaces(faces, triangles, largest, location)) {
    // The three answers are independent flags for buildGeometry; a false one does not stop the
    // geometry.
    const bool normals = checkNormals(faces, largest);
    const bool colors = checkColors(faces, largest);
    const bool texCoords = checkTexCoords(largest);
    geometry = buildGeometry(faces, normals, colors, texCoords, triangles);
  }
  // Runs on both paths and before the null return, so a face set that failed is reset like one
  // that was built.
  resetFields();
  if (!geometry) return nullptr;
  geometry->setDirty(qzSpatial::SF_RENDER_STATE, false, false);
  return geometryItem(geometry);
}

// ---------------------------------------------------------------- arrays

template <class Vector, int N>
VecArrayParser<Vector, N>::VecArrayParser(const std::string& field, std::uint32_t kind)
    : mKind(kind) {
  handlerFor(field) = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    const tNumericArrayElement* numbers = numbersOf(value);
    // Fewer than N numbers change nothing. The number of vectors must also fit an int, which is
    // how the array below takes its size.
    if (!numbers || numbers->size() < std::size_t(N) ||
        numbers->size() / N > std::size_t(INT_MAX))
      return;
    // The division drops an incomplete last vector: 7 numbers with N = 3 give two vectors, and the
    // seventh number is ignored.
    const std::size_t count = numbers->size() / N;
    auto* data = new Vector[count];
    // The numbers lie one vector after another: with N = 3, vector 1 reads numbers 3, 4 and 5.
    for (std::size_t i = 0; i < count; ++i)
      for (int k = 0; k < N; ++k) data[i][k] = numbers->at(N * i + std::size_t(k));
    static_cast<VecArrayParser&>(builder).mArray = new qzTSharedArray<Vector>(int(count), data);
  };
}

template <class Vector, int N>
std::unique_ptr<tNodeItem> VecArrayParser<Vector, N>::build(const tVrmlLocation&) {
  // The array type is the same for every use with Vector3, so mKind is what lets a handler tell
  // coordinates, normals and colors apart.
  return handOver(mArray, mKind);
}

// The member bodies are in this source file, so other sources can link only to the versions
// instantiated here. A new pair of vector type and size needs its own line.
template class VecArrayParser<Wm4::Vector3<float>, 3>;
template class VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace qz
