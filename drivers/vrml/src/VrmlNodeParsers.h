#pragma once

// The node builders the reader registers by node type, and the reader
// functions they share. Each builder keeps state only from its init to
// its build for one node; what it builds is handed to the item it returns.

#include "IndexedFaceSetBuilder.h"
#include "UnifiedParser.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTextureState.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <string>
#include <vector>

namespace qz {

class qzImage;
class VrmlReaderOwner;
class VrmlReaderPrivate;

/// True, with the slot set to the node's array (null when it holds none),
/// when value is a list of exactly one node whose item has exactly kind;
/// else false and the slot as it was.
bool vrmlSingleArrayField(const tNodeBodyElement& value, std::uint32_t kind,
                          const qzTSharedArray<Wm4::Vector3<float>>*& slot);
/// A relative URL joined to the file's folder when that names a readable
/// file, else the URL as written.
std::string vrmlResolveUrl(VrmlReaderPrivate& reader, const std::string& url);
/// The image of a URL, loaded once per parse; null (reported with kind 3
/// and the URL as written) when it cannot be loaded.
qzImage* vrmlLoadImage(VrmlReaderPrivate& reader, const std::string& url,
                       const tVrmlLocation& location);
void vrmlReportMessage(VrmlReaderPrivate& reader, int kind, int line, const std::string& text);
/// The rotation by angle (radians) about a unit axis, as it turns column
/// vectors.
Wm4::Matrix3<float>& vrmlRotationMatrix(Wm4::Matrix3<float>& out, const Wm4::Vector3<float>& axis,
                                        float angle);
/// a × b in single precision.
Wm4::Matrix4<float>& vrmlMatrixProduct(const Wm4::Matrix4<float>& a, const Wm4::Matrix4<float>& b,
                                       Wm4::Matrix4<float>& out);

class AppearanceParser : public UnifiedParser {
public:
  AppearanceParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzMaterialState> mMaterial;
  qzPointer<qzTextureState> mTextures;
};

class BoxParser : public UnifiedParser {
public:
  BoxParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mSize[3] = {2.0f, 2.0f, 2.0f};
};

class CylinderParser : public UnifiedParser {
public:
  CylinderParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mHeight = 2.0f;
  float mRadius = 1.0f;
};

/// Also Anchor: its children are kept, its other fields dropped.
class GroupParser : public UnifiedParser {
public:
  explicit GroupParser(VrmlReaderPrivate& reader);

protected:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  qzPointer<qzNode> mNode;
};

class TransformParser : public GroupParser {
public:
  explicit TransformParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mCenter[3];
  float mRotation[4];
  float mScale[3];
  float mScaleOrientation[4];
  float mTranslation[3];
};

class ImageTextureParser : public UnifiedParser {
public:
  explicit ImageTextureParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  const std::vector<std::string>* mUrls = nullptr;
  bool mRepeatS = true;
  bool mRepeatT = true;
};

class IndexedFaceSetParser : public UnifiedParser, public IndexedFaceSetBuilder {
public:
  explicit IndexedFaceSetParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;
  void report(int kind, int line, const std::string& text) override;

  VrmlReaderPrivate& mReader;
};

/// Inline: unloaded external references to the resolved URLs.
class InlineParser : public UnifiedParser {
public:
  explicit InlineParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzSpatial> mNode;
  VrmlReaderPrivate& mReader;
};

/// LOD: a level-of-detail node whose levels are the spatials of "level",
/// numbered from 0 in order.
class LODParser : public UnifiedParser {
public:
  explicit LODParser(VrmlReaderPrivate& reader);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  VrmlReaderPrivate& mReader;
  qzPointer<qzLODNode> mNode;
  int mNextLevel = 0;
};

/// Materials start from a clone of the base material, which the reader
/// sets at each load; a node that changes nothing yields the base itself.
class MaterialParser : public UnifiedParser {
public:
  MaterialParser();

  /// Keeps a clone (a freshly built material for null).
  void setBaseMaterial(const qzMaterialState* material);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;
  /// The material a handler writes into: a clone of the base at the first.
  qzMaterialState& editCurrent();

  qzPointer<qzMaterialState> mBaseMaterial;
  qzPointer<qzMaterialState> mCurrent;
};

class ShapeParser : public UnifiedParser {
public:
  explicit ShapeParser(VrmlReaderOwner& owner);

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  qzPointer<qzMaterialState> mMaterial;
  qzPointer<qzTextureState> mTextures;
  VrmlReaderOwner& mOwner;
  qzPointer<qzBaseGeometry> mGeometry;
};

class SphereParser : public UnifiedParser {
public:
  SphereParser();

private:
  void init() override;
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  float mRadius = 1.0f;
};

/// Switch and everything in it is left out of the scene (what it DEFs
/// stays available to USE).
class SwitchParser : public UnifiedParser {
private:
  void init() override {}
  std::unique_ptr<tNodeItem> build(const tVrmlLocation&) override { return nullptr; }
};

/// Color, Coordinate and Normal (three numbers a vector) and
/// TextureCoordinate (two): the numbers of one field as an array, numbers
/// past the last whole vector left out; fewer than one vector gives none.
template <class Vector, int N> class VecArrayParser : public UnifiedParser {
public:
  VecArrayParser(const std::string& field, std::uint32_t kind);

private:
  void init() override {}
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  std::uint32_t mKind;
  qzPointer<qzTSharedArray<Vector>> mArray;
};

using Vec3fArrayParser = VecArrayParser<Wm4::Vector3<float>, 3>;
using Vec2fArrayParser = VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace qz
