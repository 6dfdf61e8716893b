// The kit's face tessellations into geometries: a body's faces are grouped
// by material (groups ordered by lessMaterial), each group becomes one
// geometry over one vertex buffer and one 32-bit index buffer sized from the
// kit's counts, and single-face groups are cached per face so that a face
// met again is an instance sharing its buffers.
//
// Every face record is checked before it is copied: the counts come from
// the kit (and so from the file), and one index beyond the face's vertices
// would send every later reader of the buffer outside it.

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <map>

namespace qz {

namespace {

// Data-type codes of the kit interface.
constexpr int kU8 = 1;
// Of these types buildFace accepts kU8, kU16 and kU32 for indices, kI16 and kFloat for normals,
// and kFloat and kDouble for positions. A face with any other type is refused.
constexpr int kI8 = 2;
constexpr int kU16 = 3;
constexpr int kI16 = 4;
constexpr int kU32 = 5;
constexpr int kFloat = 9;
constexpr int kDouble = 10;

// The buffers count in int.
constexpr std::uint64_t kMaxBufferCount = std::uint64_t(std::numeric_limits<int>::max());

// The layout every buffer here shares. buildFace writes through Position3 and Normal3, which need
// three channels each.
qzAttributes positionsAndNormals() {
  qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  return attributes;
}

// Buffers of exactly these counts, or false when they cannot be had (the
// buffers stay empty rather than fail when memory runs out).
bool makeBuffers(std::uint64_t vertexCount, std::uint64_t indexCount, qzPointer<qzVertexBuffer>& vertices,
                 qzPointer<qzIndexBuffer>& indices) {
  // The counts are compared as 64-bit values before they are narrowed. A count of 3,000,000,000
  // would not fit in an int, so it is refused here.
  if (vertexCount > kMaxBufferCount || indexCount > kMaxBufferCount) return false;
  qzPointer<qzVertexBuffer> newVertices = new qzVertexBuffer(positionsAndNormals(), int(vertexCount));
  qzPointer<qzIndexBuffer> newIndices = new qzIndexBuffer(int(indexCount), qzIndexBuffer::IBT_32);
  // Success is read off the finished objects: the counts must match the request, and a non-zero
  // count must have memory behind it. The caller's pointers are set only after that, so a failure
  // leaves them as they were.
  if (std::uint64_t(newVertices->GetVertexQuantity()) != vertexCount ||
      std::uint64_t(newIndices->GetIndexQuantity()) != indexCount ||
      (vertexCount && !newVertices->getDataByte()) || (indexCount && !newIndices->getData()))
    return false;
  vertices = std::move(newVertices);
  indices = std::move(newIndices);
  return true;
}

// Reads element i, not byte i, of an untyped array: element 5 of a double array starts at byte 40.
// Copying with memcpy avoids any demand on the array's alignment. Doubles lose precision on the
// way to float.
template <class T> float element(const void* array, std::size_t i) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(array) + i * sizeof(T), sizeof(T));
  return static_cast<float>(value);
}

template <class T> std::uint64_t indexAt(const void* array, std::size_t i) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(array) + i * sizeof(T), sizeof(T));
  return static_cast<std::uint64_t>(value);
}

// An unsupported type returns false and leaves index unchanged. buildFace checks the type
// beforehand and therefore ignores the result.
bool readIndex(int type, const void* array, std::size_t i, std::uint64_t& index) {
  switch (type) {
  case kU8: index = indexAt<std::uint8_t>(array, i); return true;
  case kU16: index = indexAt<std::uint16_t>(array, i); return true;
  case kU32: index = indexAt<std::uint32_t>(array, i); return true;
  default: return false;
  }
}

int compareColor(const Wm4::ColorRGB& a, const Wm4::ColorRGB& b) {
  return std::memcmp(static_cast<const float*>(a), static_cast<const float*>(b), 3 * sizeof(float));
}

struct MaterialOrder {
  bool operator()(const qzMaterialState* a, const qzMaterialState* b) const {
    return qzCaoMeshDriver::lessMaterial(a, b);
  }
};

void refuseFace(const char* why) { std::cout << "qzCaoMeshDriver::addFace : Ignoring face, " << why << std::endl; }

} // namespace

// A strict ordering by content, so two different state objects with equal values count as the same
// key and their faces share a group. Null sorts after every material. The first field that differs
// decides, with the ambient colour last.
bool qzCaoMeshDriver::lessMaterial(const qzMaterialState* a, const qzMaterialState* b) {
  if (a == b || !a) return false;
  if (!b) return true;
  if (const int c = compareColor(a->getDiffuse(), b->getDiffuse())) return c < 0;
  if (const int c = compareColor(a->getSpecular(), b->getSpecular())) return c < 0;
  // Both directions are tested because equal values must fall through to the next field.
  for (auto field : {&qzMaterialState::getShininess, &qzMaterialState::getAlpha, &qzMaterialState::getSpecularLevel}) {
    const float x = (a->*field)(), y = (b->*field)();
    if (x < y) return true;
    if (y < x) return false;
  }
  return compareColor(a->getAmbient(), b->getAmbient()) < 0;
}

// Asks the kit for each face's tessellation and makes one pair of buffers for the whole group.
// Faces with 4 vertices and 6 indices and with 3 vertices and 3 indices lead to buffers of 7 and
// 9. faceInfos keeps the order of faces, which buildFace relies on through its position argument.
// The buffers are only sized here; buildFace fills them.
bool qzCaoMeshDriver::Session::buildBuffersAndInitializeTesselation(const std::vector<std::uint64_t>& faces,
                                                                    qzPointer<qzVertexBuffer>& vertices,
                                                                    qzPointer<qzIndexBuffer>& indices) {
  faceInfos.assign(faces.size(), qzCt::qzFaceInfo());
  if (faces.empty()) {
    std::cout << "qzCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, trying to build geometry with "
                 "no face"
              << std::endl;
    return false;
  }
  faceInfos[0].mFaceId = faces[0];
  if (!ctInterface->askFaceTesselation(faceInfos[0])) return false;
  // The totals are 64-bit so that adding up many faces cannot wrap before makeBuffers compares
  // them with the int limit.
  std::uint64_t vertexTotal = faceInfos[0].mVertexCount;
  std::uint64_t indexTotal = faceInfos[0].mIndexCount;
  for (std::size_t i = 1; i < faces.size(); ++i) {
    qzCt::qzFaceInfo& info = faceInfos[i];
    info.mFaceId = faces[i];
    if (!ctInterface->askFaceTesselation(info)) {
      std::cout << "qzCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, error with "
                   "CT_FACE_IO::AskTesselation "
                << std::endl;
      return false;
    }
    // All faces of a group go into one buffer, so a single face whose mKitFlag differs from the
    // first one's refuses the entire group.
    if (info.mKitFlag != faceInfos[0].mKitFlag) {
      std::cout << "qzCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, inconsistent VBuffer format "
                << std::endl;
      return false;
    }
    vertexTotal += info.mVertexCount;
    indexTotal += info.mIndexCount;
  }
  // A group without vertices or indices is no error: the result is true but both pointers stay as
  // they came in. The caller has to test the buffers as well as the result.
  if (vertexTotal == 0 || indexTotal == 0) return true;
  if (!makeBuffers(vertexTotal, indexTotal, vertices, indices)) {
    std::cout << "qzCaoMeshDriver::Session::buildBuffersAndInitializeTesselation, no buffers for " << vertexTotal
              << " vertices and " << indexTotal << " indices" << std::endl;
    return false;
  }
  return true;
}

// The single-face variant used by buildGeometry. The face's record is entry 0, so buildFace must
// be called with position 0. Unlike the group variant, it makes buffers even when the counts are
// zero.
bool qzCaoMeshDriver::Session::buildFaceBuffers(std::uint64_t face, qzPointer<qzVertexBuffer>& vertices,
                                                qzPointer<qzIndexBuffer>& indices) {
  faceInfos.assign(1, qzCt::qzFaceInfo());
  faceInfos[0].mFaceId = face;
  if (!ctInterface->askFaceTesselation(faceInfos[0])) return false;
  if (!makeBuffers(faceInfos[0].mVertexCount, faceInfos[0].mIndexCount, vertices, indices)) {
    std::cout << "qzCaoMeshDriver::Session::buildFaceBuffers, no buffers for " << faceInfos[0].mVertexCount
              << " vertices and " << faceInfos[0].mIndexCount << " indices" << std::endl;
    return false;
  }
  return true;
}

// Call this only after buildFace has copied the data, since the records point at arrays the kit
// provides. Once the records are cleared, buildFace refuses every position until the next
// tessellation is requested.
void qzCaoMeshDriver::Session::releaseTesselation() {
  for (const qzCt::qzFaceInfo& info : faceInfos) ctInterface->cleanFaceTesselation(info.mFaceId);
  faceInfos.clear();
}

// Returns false when the user has cancelled, and true when there is no notifier. Faces and
// components are weighted by their totals: 50 of 100 faces and 10 of 20 components give (50 + 10)
// / 120 = 0.5. The zero tests keep empty totals from dividing by zero.
bool qzCaoMeshDriver::Session::reportProgress() {
  if (!progress) return true;
  const float faces = float(faceTotal), components = float(componentTotal);
  const float f = faceTotal ? float(faceDone) / faces : 0.0f;
  const float c = componentTotal ? float(componentDone) / components : 0.0f;
  const float sum = faces + components;
  progress->setCurrentStepProgress(sum > 0 ? (faces * f + components * c) / sum : 0.0f);
  return !progress->shouldCancel();
}

// Copies one tessellated face into the group's buffers, starting at the two offsets, and moves
// them on for the next face. The offsets change only once the face is completely written. False
// means a refused face or a cancelled load; the callers treat both alike and give up the geometry.
bool qzCaoMeshDriver::buildFace(std::uint64_t, qzGeometry& geometry, std::uint32_t& vertexOffset,
                                std::uint32_t& indexOffset, std::size_t position) {
  if (!mSession || position >= mSession->faceInfos.size()) return false;
  const qzCt::qzFaceInfo& info = mSession->faceInfos[position];
  qzVertexBuffer* vertices = geometry.getVertexBuffer().get();
  qzIndexBuffer* indices = geometry.getIndexBuffer().get();
  const std::uint64_t vertexCount = info.mVertexCount;
  // A face its mesher left without a triangle (a sliver, or a piece split
  // off a surface) adds nothing; the other faces of its group still load.
  if (vertexCount == 0 && info.mIndexCount == 0) {
    ++mSession->faceDone;
    return mSession->reportProgress();
  }
  // The sums are formed in 64 bits, so an offset near the 32-bit limit cannot wrap and pass the
  // capacity test. The index buffer matters only for a face that delivers indices.
  if (!info.mVertices || info.mNormalType == 0 || vertexCount == 0 || !info.mNormals || !vertices ||
      std::uint64_t(vertexOffset) + vertexCount > std::uint64_t(vertices->GetVertexQuantity()) ||
      (info.mIndices && (!indices || std::uint64_t(indexOffset) + info.mIndexCount >
                                         std::uint64_t(indices->GetIndexQuantity())))) {
    refuseFace("no valid information");
    return false;
  }
  // Either each vertex has its own normal or a single normal serves the whole face; any other
  // count cannot be assigned to vertices.
  if (info.mNormalCount != info.mVertexCount && info.mNormalCount != 1) {
    refuseFace("normal number mismatch");
    return false;
  }
  // Indices are read and checked before anything is written, so that a
  // refused face leaves no index pointing outside it.
  if (info.mIndices) {
    if (info.mIndexType != kU8 && info.mIndexType != kU16 && info.mIndexType != kU32) {
      std::cout << "Tesselation index error (unknown format)" << std::endl;
      return false;
    }
    for (std::size_t i = 0; i < info.mIndexCount; ++i) {
      std::uint64_t index = 0;
      readIndex(info.mIndexType, info.mIndices, i, index);
      // Indices are local to the face at this point, so a face of 4 vertices may use 0 to 3.
      if (index >= vertexCount) {
        refuseFace("no valid information");
        return false;
      }
    }
  }
  const std::uint32_t v = vertexOffset;
  if (info.mNormalType == kI8) {
    std::cout << "Tesselation normal byte called (not supported)" << std::endl;
    return false;
  }
  if (info.mNormalType != kI16 && info.mNormalType != kFloat) {
    std::cout << "Tesselation normal error (unknown format)" << std::endl;
    return false;
  }
  for (std::size_t i = 0; i < vertexCount; ++i) {
    // With a single normal each vertex reads entry 0, which repeats that normal across the face.
    const std::size_t n = info.mNormalCount == 1 ? 0 : i;
    Wm4::Vector3<float>& normal = vertices->Normal3(int(v + i));
    for (int k = 0; k < 3; ++k)
      normal[k] = info.mNormalType == kI16 ? element<std::int16_t>(info.mNormals, 3 * n + k)
                                           : element<float>(info.mNormals, 3 * n + k);
  }
  if (info.mVertexType != kFloat && info.mVertexType != kDouble) {
    std::cout << "Tesselation vertex error (unknown format)" << std::endl;
    return false;
  }
  for (std::size_t i = 0; i < vertexCount; ++i) {
    Wm4::Vector3<float>& point = vertices->Position3(int(v + i));
    for (int k = 0; k < 3; ++k)
      point[k] = info.mVertexType == kFloat ? element<float>(info.mVertices, 3 * i + k)
                                            : element<double>(info.mVertices, 3 * i + k);
  }
  if (info.mIndices) {
    std::int32_t* out = indices->getData() + indexOffset;
    for (std::size_t i = 0; i < info.mIndexCount; ++i) {
      std::uint64_t index = 0;
      readIndex(info.mIndexType, info.mIndices, i, index);
      // Local indices are shifted to the face's place in the shared vertex buffer: if 4 vertices
      // precede the face, its index 2 is written as 6.
      out[i] = std::int32_t(index + v);
    }
    indexOffset += info.mIndexCount;
  }
  vertexOffset = v + info.mVertexCount;
  ++mSession->faceDone;
  return mSession->reportProgress();
}

// Returns false when the body has no face list or a group cannot be built, and then the caller
// should not use out, which may already hold earlier groups. A body can succeed with an empty out
// when none of its groups has triangles.
bool qzCaoMeshDriver::buildGeometries(tGeometryList& out, std::uint64_t bodyId, const std::string& bodyName,
                                      std::int32_t bodyNumber, const qzPointer<qzMaterialState>& inherited) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  const std::uint32_t faceList = kit.askBodyFaces(bodyId);
  if (faceList == 0) return false;
  qzPointer<qzMaterialState> bodyMaterial;
  // A body without a material of its own takes the inherited one, then the session's default.
  // Faces without one fall back to this result in turn, so a face's own material has priority.
  if (!getMaterial(bodyId, bodyMaterial)) bodyMaterial = inherited ? inherited : mSession->defaultMaterial;

  // The group keeps the first material met; its key pointer stays alive
  // through the held list of material references.
  std::map<const qzMaterialState*, std::vector<std::uint64_t>, MaterialOrder> groups;
  std::vector<qzPointer<qzMaterialState>> held;
  for (std::uint64_t face = kit.nextListItem(faceList); face != 0; face = kit.nextListItem(faceList)) {
    qzPointer<qzMaterialState> material;
    if (!getMaterial(face, material)) material = bodyMaterial;
    held.push_back(material);
    groups[material.get()].push_back(face);
  }
  kit.releaseList(faceList);

  out.clear();
  out.reserve(groups.size());
  // The map is walked in lessMaterial order, so the positions in out, and with them the numbered
  // names, follow the materials and not the order of the faces.
  for (const auto& group : groups) {
    const qzMaterialState* material = group.first;
    const std::vector<std::uint64_t>& faces = group.second;
    qzPointer<qzGeometry> geometry;
    // Leaves geometry null, yet returns true, when the group has nothing to draw. When geometry
    // loading is off, an empty qzGeometry stands for the group. Otherwise the tessellation is
    // released on success and on failure alike.
    auto buildGroup = [&]() -> bool {
      if (!mLoadGeometry) {
        geometry = new qzGeometry();
        return true;
      }
      qzPointer<qzVertexBuffer> vertices;
      qzPointer<qzIndexBuffer> indices;
      bool built = mSession->buildBuffersAndInitializeTesselation(faces, vertices, indices);
      if (built && vertices && indices) {
        geometry = new qzGeometry(vertices.get(), indices.get());
        std::uint32_t vertexOffset = 0, indexOffset = 0;
        for (std::size_t i = 0; built && i < faces.size(); ++i)
          built = buildFace(faces[i], *geometry, vertexOffset, indexOffset, i);
      }
      mSession->releaseTesselation();
      return built;
    };
    // Only a group of one face can be cached under a face id; a geometry with several faces
    // belongs to no single one.
    if (faces.size() == 1) {
      const auto cached = mSession->faceGeometryCache.find(faces[0]);
      if (cached == mSession->faceGeometryCache.end()) {
        if (!buildGroup()) return false;
        // A null geometry is cached too, so a face without triangles is not tessellated again;
        // instanciateGeometry passes the null on and the group is skipped below.
        mSession->faceGeometryCache[faces[0]] = geometry;
      } else {
        geometry = instanciateGeometry(cached->second.get());
      }
    } else if (!buildGroup()) {
      return false;
    }
    if (!geometry) continue;
    // The material is set on instances as well, so the same cached face can share its buffers and
    // still show a different material in another body. The const_cast undoes the const of the map
    // key; the state object itself is shared.
    geometry->setMaterialState(const_cast<qzMaterialState*>(material), true);
    geometry->UpdateMS(false, -2);
    out.push_back(geometry);
  }

  // A single geometry carries the body's name alone, or "BODY-7" for an unnamed body with number
  // 7. Several get a suffix: "Arm-0" and "Arm-1", or "FACEGROUP-0" and "FACEGROUP-1" without a
  // body name.
  if (out.size() == 1) {
    out[0]->SetName(bodyName.empty() ? "BODY-" + std::to_string(bodyNumber) : bodyName);
  } else {
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i]->SetName((bodyName.empty() ? std::string("FACEGROUP") : bodyName) + "-" + std::to_string(i));
  }
  return true;
}

// Builds one face as a geometry of its own, using the same cache as buildGeometries. On a cache
// hit the instance keeps the material its source has, and faceName and faceNumber are not applied.
bool qzCaoMeshDriver::buildGeometry(qzPointer<qzGeometry>& out, std::uint64_t faceId, const std::string& faceName,
                                    std::int32_t faceNumber) {
  const auto cached = mSession->faceGeometryCache.find(faceId);
  if (cached != mSession->faceGeometryCache.end()) {
    out = instanciateGeometry(cached->second.get());
    return true;
  }
  if (mLoadGeometry) {
    qzPointer<qzVertexBuffer> vertices;
    qzPointer<qzIndexBuffer> indices;
    bool built = mSession->buildFaceBuffers(faceId, vertices, indices);
    if (built && vertices && indices) {
      out = new qzGeometry(vertices.get(), indices.get());
      std::uint32_t vertexOffset = 0, indexOffset = 0;
      built = buildFace(faceId, *out, vertexOffset, indexOffset, 0);
    } else {
      out = new qzGeometry();
    }
    // The release comes before the result is examined, so a failed face gives its tessellation
    // back too.
    mSession->releaseTesselation();
    if (!built) {
      // A failed face is not entered in the cache, so a later request tries it again.
      out = nullptr;
      return false;
    }
    out->UpdateMS(false, -2);
  } else {
    out = new qzGeometry();
  }
  // The cache holds the same object as out, so the material set below also belongs to the cached
  // geometry and is passed on to later instances.
  mSession->faceGeometryCache[faceId] = out;
  qzPointer<qzMaterialState> material;
  if (!getMaterial(faceId, material)) material = mSession->defaultMaterial;
  out->setMaterialState(material.get(), true);
  out->SetName(faceName.empty() ? "FACE-" + std::to_string(faceNumber) : faceName);
  return true;
}

// Finds the object's own material and returns false when it has none, which tells the caller to
// use its fallback. A material id takes precedence over a colour id. Objects with the same id
// share one state object, so editing it changes them all.
bool qzCaoMeshDriver::getMaterial(std::uint64_t objectId, qzPointer<qzMaterialState>& material) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  int materialId = 0;
  std::uint32_t colorId = 0;
  if (!kit.askMaterialAndColor(objectId, materialId, colorId) || (materialId == 0 && colorId == 0)) return false;
  const qzMaterialState* defaults = mSession->defaultMaterial.get();
  if (materialId != 0) {
    auto [entry, added] = mSession->materialCache.try_emplace(materialId);
    // The kit is asked only when the id is met for the first time; afterwards the cached state is
    // returned.
    if (added) {
      float diffuse[3] = {}, ambient[3] = {}, specular[3] = {};
      float shininess = 0, alpha = 1, unused = 0;
      int texture = 0;
      if (!kit.askMaterial(materialId, diffuse, ambient, specular, shininess, alpha, unused, texture)) return false;
      entry->second = createMaterial(Wm4::ColorRGB(diffuse), Wm4::ColorRGB(ambient), Wm4::ColorRGB(specular),
                                     shininess, alpha, unused);
    }
    material = entry->second;
    return true;
  }
  auto [entry, added] = mSession->colorCache.try_emplace(colorId);
  if (added) {
    float rgb[3] = {};
    if (!kit.askIndexedColor(int(colorId), rgb)) return false;
    // A colour id supplies only the diffuse colour. Ambient, specular, shininess and specular
    // level come from the session's default material, which must therefore be set, and the result
    // is opaque.
    auto* state = new qzMaterialState();
    state->setDiffuse(Wm4::ColorRGB(rgb));
    state->setAmbient(defaults->getAmbient());
    state->setSpecular(defaults->getSpecular());
    state->setShininess(defaults->getShininess());
    state->setAlpha(1.0f);
    state->setSpecularLevel(defaults->getSpecularLevel());
    entry->second = state;
  }
  material = entry->second;
  return true;
}

// The last parameter is ignored. The specular level is taken from the session's default material,
// from the driver's own default when there is no session, and from a newly constructed state when
// neither exists.
qzMaterialState* qzCaoMeshDriver::createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                                                 const Wm4::ColorRGB& specular, float shininess, float alpha,
                                                 float) {
  auto* state = new qzMaterialState();
  state->setDiffuse(diffuse);
  state->setAmbient(ambient);
  state->setSpecular(specular);
  state->setShininess(shininess);
  state->setAlpha(alpha);
  const qzMaterialState* defaults = mSession ? mSession->defaultMaterial.get() : mDefaultMaterial.get();
  state->setSpecularLevel(defaults ? defaults->getSpecularLevel() : qzMaterialState().getSpecularLevel());
  return state;
}

// Rebuilds out from scratch in a fixed order: semantic, annotation, then instance metadata.
// Semantic and annotation entries are added only if they hold something, and annotations do not
// depend on loadMetadata.
void qzCaoMeshDriver::createSpatialMetadatas(std::uint64_t objectId, tMetadataList& out, bool withAnnotations,
                                             const qzVariant::qzVariantMapImpl* instanceAttributes) {
  out.clear();
  qzPointer<qzSemanticMetaData> semantic;
  if (mSession && mSession->loadMetadata) {
    semantic = new qzSemanticMetaData();
    readSemanticMetadata(objectId, semantic->edit());
    if (!semantic->get().empty()) out.emplace_back(semantic.get());
  }
  if (withAnnotations) {
    qzPointer<qzAnnotationMetaData> annotations;
    readAnnotationMetadata(objectId, annotations);
    if (annotations && !annotations->getViews().empty()) out.emplace_back(annotations.get());
  }
  if (mSession && mSession->loadMetadata && instanceAttributes) {
    auto* instance = new qzInstanceMetaData();
    qzVariant::qzVariantMapImpl& attributes = instance->editInstanceMd();
    // semantic cannot be null here, because this branch requires the same session and loadMetadata
    // conditions that created it. It is compared even when it was empty and left out of the list.
    const qzVariant::qzVariantMapImpl& known = semantic->get();
    for (const auto& [key, value] : *instanceAttributes) {
      const auto same = known.find(key);
      // Only what the semantic data does not already say is kept: with Mass = 5 in both, Mass is
      // dropped, while an instance Mass of 6 is stored. instanciateComponent applies the same rule
      // to later instances, so the two must be changed together.
      if (same == known.end() || !(same->second == value)) attributes.insert({key, value});
    }
    // The record is added even when no attribute is left, because instanciateComponent stores
    // attributes only on clones whose source carries one.
    out.emplace_back(instance);
  }
}

} // namespace qz
