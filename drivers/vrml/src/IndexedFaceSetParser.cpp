/*
 * Collects the fields of one node in the builder's members and then runs the builder's steps. The
 * handlers store pointers into the parsed values, and plain flags, without looking at how they fit
 * together, as the fields may come in any order. The work is done in build: the faces are laid out
 * first, the attribute checks run against those faces, and their verdicts decide what the geometry
 * step uses. The members are reset before and after each node.
 */
#include "IndexedFaceSetParser.h"

#include "VrmlFieldValues.h"

#include <qzSceneGraph/qzGeometry.h>

namespace qz {

// The handlers capture nothing, as tHandler is a plain function pointer. They get the parser as
// its UnifiedParser base and cast it back, which holds because parse passes *this.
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
    if (const tNodeItem* item = vrmlSingleItem(value, ItemKind::kTexCoords))
      static_cast<IndexedFaceSetParser&>(builder).mTexCoords =
          vrmlObjectAs<qzTSharedArray<Wm4::Vector2<float>>>(item);
  };
  handlerFor("colorIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = vrmlIntegersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mColorIndices = list;
  };
  handlerFor("coordIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = vrmlIntegersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mCoordIndices = list;
  };
  handlerFor("normalIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = vrmlIntegersOf(value)) static_cast<IndexedFaceSetParser&>(builder).mNormalIndices = list;
  };
  handlerFor("texCoordIndex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const auto* list = vrmlIntegersOf(value))
      static_cast<IndexedFaceSetParser&>(builder).mTexCoordIndices = list;
  };
  handlerFor("colorPerVertex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = vrmlBoolOf(value)) static_cast<IndexedFaceSetParser&>(builder).mColorPerVertex = *flag;
  };
  handlerFor("convex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = vrmlBoolOf(value))
      static_cast<IndexedFaceSetParser&>(builder).mConvex = *flag;
  };
  handlerFor("normalPerVertex") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = vrmlBoolOf(value)) static_cast<IndexedFaceSetParser&>(builder).mNormalPerVertex = *flag;
  };
}

// Runs before the handlers, so a field that this node lacks cannot keep a pointer from the node
// before.
void IndexedFaceSetParser::init() { resetFields(); }

void IndexedFaceSetParser::report(int kind, int line, const std::string& text) {
  mReader.mOwner.addErrorMessage(kind, line, text);
}

std::unique_ptr<tNodeItem> IndexedFaceSetParser::build(const tVrmlLocation& location) {
  std::vector<tFace> faces;
  int triangles = 0;
  std::int64_t largest = 0;
  qzGeometry* geometry = nullptr;
  // The checks need the faces and the largest index that buildFaces fills in, so they run only
  // once it has succeeded. Otherwise geometry stays null and the node gives no item.
  if (buildFaces(faces, triangles, largest, location)) {
    const bool normals = checkNormals(faces, largest);
    const bool colors = checkColors(faces, largest);
    const bool texCoords = checkTexCoords(largest);
    geometry = buildGeometry(faces, normals, colors, texCoords, triangles, location);
  }
  // Done on success and failure alike, since the pointers lead into this node's parse elements and
  // must not outlive them.
  resetFields();
  if (!geometry) return nullptr;
  geometry->setDirty(qzSpatial::SF_RENDER_STATE, false, false);
  // The geometry comes from buildGeometry without a reference held, so it goes straight into the
  // item.
  return std::make_unique<tNodeItemQz>(ItemKind::kGeometry, geometry);
}

} // namespace qz
