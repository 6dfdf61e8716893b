// The standard updater: scene graph -> flat scene. Instances are kept in a
// table sorted by (vertex buffer, index buffer) and, within one buffer pair
// (a source model), by placement, so that each update is one traversal of
// binary searches, and hierarchies are built only for what changed.

#include <qzSoftwareRenderer/qzGenericBVHWrapper.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLODPolicy.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sr {

namespace {

using tTransformation = qz::qzGenericTransformation<float>;

constexpr unsigned kSceneBitsPerAxis = 10;
constexpr unsigned kScenePrimitivesPerLeaf = 1;
constexpr unsigned kModelBitsPerAxis = 20;
constexpr unsigned kModelPrimitivesPerLeaf = 16;
constexpr std::uint32_t kNotDrawn = 0xFFFFFFFFu;

// The twelve entries of the homogeneous matrix that a placement is made of,
// in storage order, as bit patterns.
constexpr int kPlacementEntries[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

struct tPlacement {
  std::uint32_t hash = 0;
  std::uint32_t entries[12] = {};

  // Equal hashes do not make equal placements: two parts of one mesh whose
  // placements collide would otherwise become one instance and one part
  // would be lost. The hash still leads, so the order is the hash order.
  auto operator<=>(const tPlacement& other) const {
    if (auto c = hash <=> other.hash; c != 0) return c;
    for (int i = 0; i < 12; ++i)
      if (auto c = entries[i] <=> other.entries[i]; c != 0) return c;
    return std::strong_ordering::equal;
  }
  bool operator==(const tPlacement& other) const { return (*this <=> other) == 0; }
};

tPlacement placementOf(const tTransformation& transformation) {
  Wm4::Matrix4<float> homogeneous;
  transformation.GetHomogeneous(homogeneous);
  const float* m = homogeneous;
  tPlacement placement;
  std::uint32_t h = 0;
  for (int i = 0; i < 12; ++i) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(m[kPlacementEntries[i]]);
    placement.entries[i] = x;
    h = (h ^ x) * 1103515245u + 12345u;
  }
  placement.hash = h;
  return placement;
}

struct tBufferPair {
  const qz::qzVertexBuffer* vertices;
  const qz::qzIndexBuffer* indices;

  // Ordered by the buffers' object identifiers, not their addresses, so
  // that source models and instances (and the identifiers drawn into the
  // identifier channel) come in the same order on every run.
  static std::uint64_t key(const qz::qzObject* object) { return object ? object->GetID() + 1 : 0; }
  auto operator<=>(const tBufferPair& other) const {
    if (vertices != other.vertices) return key(vertices) <=> key(other.vertices);
    if (indices != other.indices) return key(indices) <=> key(other.indices);
    return std::strong_ordering::equal;
  }
  bool operator==(const tBufferPair& other) const = default;
};

struct tInstance {
  const tTransformation* transformation;
  tPlacement placement;
  const qz::qzMaterialState* material;
  std::uint64_t objectId;
  std::uint32_t excludedCutPlaneFlags;
  bool ghost;
  bool seen;
};

struct tPending {
  tBufferPair buffers;
  tInstance instance;
};

struct tSourceModel {
  tBufferPair buffers;
  qz::qzPointer<qzGenericBVHWrapper> wrapper;
  // References on the buffers: while the model lives, their addresses (its
  // key) cannot pass to new buffers, which would then be drawn with this
  // model's corners, checked against other vertices. They also keep the
  // flat scenes' buffer pointers valid until the next update.
  qz::qzPointer<qz::qzVertexBuffer> heldVertices;
  qz::qzPointer<qz::qzIndexBuffer> heldIndices;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  // False when its buffers were not both in memory when it was made, it has
  // no triangle, or an index names a vertex the vertex buffer lacks.
  bool drawable = false;
};

std::uint32_t toByte(float v) { return std::uint32_t(std::max(0.0f, std::min(v, 255.0f))); }

/// The index buffer's entries as 32-bit values, whatever their width.
std::vector<std::uint32_t> readIndices(const qz::qzIndexBuffer& indices) {
  const int count = indices.GetIndexQuantity();
  std::vector<std::uint32_t> out(std::size_t(std::max(count, 0)));
  if (indices.GetIndexType() == qz::qzIndexBuffer::IBT_16) {
    const std::uint16_t* data = indices.GetShortData();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = data[i];
  } else {
    const std::int32_t* data = indices.getData();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint32_t(data[i]);
  }
  return out;
}

/// The box of `box` placed by `m` (row vectors, translation in row 3).
qzBBox transformBox(const qzBBox& box, const Wm4::Matrix4<float>& m) {
  const Wm4::Vector3<float>& lo = box.getMinPoint();
  const Wm4::Vector3<float>& hi = box.getMaxPoint();
  Wm4::Vector3<float> outLo, outHi;
  for (int j = 0; j < 3; ++j) {
    float a = m(3, j), b = m(3, j);
    for (int i = 0; i < 3; ++i) {
      const float p = m(i, j) * lo[i], q = m(i, j) * hi[i];
      a += std::min(p, q);
      b += std::max(p, q);
    }
    outLo[j] = a;
    outHi[j] = b;
  }
  return qzBBox::Make(outLo, outHi);
}

} // namespace

struct srStandardSceneHierarchyUpdater::tPrivate {
  qz::qzLODPolicy* lodPolicy = nullptr;
  const qz::qzCamera* camera = nullptr;
  srGhostGeometrySelector* ghostSelector = nullptr;
  qz::qzPointer<qz::qzSpatial> scene;

  qz::qzPointer<qzGenericBVHWrapper> mainSceneWrapper;
  qz::qzPointer<qzGenericBVHWrapper> ghostSceneWrapper;

  std::vector<tSourceModel> sourceModels;
  std::vector<tInstance> instances;
  std::vector<tPending> pending;
  qzLinearGenericBVHBuilder builder;

  std::uint64_t sceneBuilds = 0;
  std::uint64_t sourceModelBuilds = 0;
  bool rebuild = false;
  // Whether the last update had a ghost flat scene: switching it moves
  // instances between the flat scenes with the instance set unchanged.
  bool hadGhost = false;
  std::vector<qz::qzRenderableSpatial*>* visited = nullptr;

  void traverse(qz::qzSpatial* spatial);
  void visitGeometry(qz::qzGeometry& geometry);
  tSourceModel* findSourceModel(const tBufferPair& buffers);
  void removeUnseen();
  void mergePending();
  void makeSourceModel(tSourceModel& model);
  void buildSceneHierarchy(qzGenericBVHWrapper& wrapper, const srSceneHierarchy* flat);
};

void srStandardSceneHierarchyUpdater::tPrivate::traverse(qz::qzSpatial* root) {
  for (qz::qzSubtreeWalk walk(root); qz::qzSpatial* spatial = walk.next();) {
    if (spatial->getCullingMode() == qz::qzSpatial::CULL_ALWAYS) {
      walk.skipChildren();
    } else if (spatial->IsDerived(qz::qzLODNode::TYPE)) {
      auto* node = static_cast<qz::qzLODNode*>(spatial);
      qz::qzSpatial* shown = nullptr;
      // Without a camera the policy is asked directly, as it answers for none.
      if (lodPolicy && camera)
        node->computeVisibleLOD(*camera, *lodPolicy, shown);
      else if (lodPolicy)
        shown = lodPolicy->selectItem(*node, nullptr);
      walk.onlyInto(shown);
    } else if (!spatial->IsDerived(qz::qzNode::TYPE) && spatial->IsDerived(qz::qzGeometry::TYPE)) {
      visitGeometry(*static_cast<qz::qzGeometry*>(spatial));
    }
  }
}

tSourceModel* srStandardSceneHierarchyUpdater::tPrivate::findSourceModel(const tBufferPair& buffers) {
  auto it = std::lower_bound(sourceModels.begin(), sourceModels.end(), buffers,
                             [](const tSourceModel& model, const tBufferPair& key) { return model.buffers < key; });
  return it != sourceModels.end() && it->buffers == buffers ? &*it : nullptr;
}

void srStandardSceneHierarchyUpdater::tPrivate::visitGeometry(qz::qzGeometry& geometry) {
  if (geometry.getGeometryType() != qz::qzBaseGeometry::GT_TRIMESH) return;
  const qz::qzVertexBuffer* vertices = geometry.getVertexBuffer().get();
  if (!vertices || vertices->GetAttributes().GetNormalChannels() <= 0) return;
  const tBufferPair buffers{vertices, geometry.getIndexBuffer().get()};

  // A source model's corner array holds all that drawing reads of the index
  // buffer, which may have been freed after the model was made: only a new
  // model needs the index data in memory.
  tSourceModel* model = buffers.indices ? findSourceModel(buffers) : nullptr;
  if (vertices->isCPUResident() && buffers.indices && (model || buffers.indices->isCPUResident())) {
    tInstance instance{&geometry.getWorldTransform(),
                       placementOf(geometry.getWorldTransform()),
                       geometry.getMaterialState(),
                       geometry.GetID(),
                       geometry.getExcludedCutPlaneFlags(),
                       ghostSelector ? ghostSelector->isGhostGeometry(geometry) : false,
                       true};
    tInstance* found = nullptr;
    if (model) {
      auto first = instances.begin() + model->first, last = first + model->count;
      auto it = std::lower_bound(first, last, instance.placement,
                                 [](const tInstance& a, const tPlacement& key) { return a.placement < key; });
      if (it != last && it->placement == instance.placement) found = &*it;
    }
    if (found) {
      if (found->ghost != instance.ghost) rebuild = true;
      *found = instance;
    } else {
      rebuild = true;
      pending.push_back({buffers, instance});
    }
  }
  if (visited) visited->push_back(&geometry);
}

void srStandardSceneHierarchyUpdater::tPrivate::removeUnseen() {
  std::uint32_t kept = 0;
  for (tSourceModel& model : sourceModels) {
    const std::uint32_t first = kept;
    for (std::uint32_t i = model.first; i < model.first + model.count; ++i) {
      if (!instances[i].seen) continue;
      instances[i].seen = false;
      instances[kept++] = instances[i];
    }
    if (kept - first != model.count) rebuild = true;
    model.first = first;
    model.count = kept - first;
  }
  instances.resize(kept);
}

void srStandardSceneHierarchyUpdater::tPrivate::mergePending() {
  // Two geometries of one key cannot be told apart: the last one visited
  // speaks for both, as it does when the key is already in the table.
  std::stable_sort(pending.begin(), pending.end(), [](const tPending& a, const tPending& b) {
    if (a.buffers != b.buffers) return a.buffers < b.buffers;
    return a.instance.placement < b.instance.placement;
  });
  std::size_t unique = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const bool lastOfKey = i + 1 == pending.size() || pending[i + 1].buffers != pending[i].buffers ||
                           pending[i + 1].instance.placement != pending[i].instance.placement;
    if (lastOfKey) pending[unique++] = pending[i];
  }
  pending.resize(unique);

  std::vector<tSourceModel> models;
  std::vector<tInstance> merged;
  models.reserve(sourceModels.size() + pending.size());
  merged.reserve(instances.size() + pending.size());
  std::size_t m = 0, p = 0;
  while (m < sourceModels.size() || p < pending.size()) {
    tSourceModel model;
    const bool fromTable = m < sourceModels.size() && (p == pending.size() || !(pending[p].buffers < sourceModels[m].buffers));
    if (fromTable) {
      model = std::move(sourceModels[m]);
      ++m;
    } else {
      model.buffers = pending[p].buffers;
      model.heldVertices = const_cast<qz::qzVertexBuffer*>(model.buffers.vertices);
      model.heldIndices = const_cast<qz::qzIndexBuffer*>(model.buffers.indices);
    }
    const std::uint32_t oldFirst = model.first, oldCount = fromTable ? model.count : 0;
    model.first = std::uint32_t(merged.size());
    std::uint32_t i = oldFirst;
    while (i < oldFirst + oldCount || (p < pending.size() && pending[p].buffers == model.buffers)) {
      const bool takeOld = i < oldFirst + oldCount &&
                           (p == pending.size() || pending[p].buffers != model.buffers ||
                            instances[i].placement < pending[p].instance.placement);
      if (takeOld) {
        merged.push_back(instances[i++]);
      } else {
        merged.push_back(pending[p++].instance);
        merged.back().seen = false;
      }
    }
    model.count = std::uint32_t(merged.size()) - model.first;
    // A model left without instances goes, and its hierarchy with it.
    if (model.count) models.push_back(std::move(model));
  }
  sourceModels = std::move(models);
  instances = std::move(merged);
  pending.clear();
}

void srStandardSceneHierarchyUpdater::tPrivate::makeSourceModel(tSourceModel& model) {
  model.wrapper = new qzGenericBVHWrapper;
  model.drawable = false;
  auto* vertices = const_cast<qz::qzVertexBuffer*>(model.buffers.vertices);
  auto* indices = const_cast<qz::qzIndexBuffer*>(model.buffers.indices);
  const bool loadedVertices = !vertices->hasToLoad();
  const bool loadedIndices = !indices->hasToLoad();
  if (loadedVertices) qz::qzRendererInterface::LoadCPUData(vertices);
  if (loadedIndices) qz::qzRendererInterface::LoadCPUData(indices);

  qzGenericBVHWrapper& wrapper = *model.wrapper;
  if (vertices->isCPUResident() && indices->isCPUResident()) {
    // Index buffers come from files and the rasteriser reads vertices at
    // them unchecked: a mesh naming a vertex it lacks is not drawn.
    const std::vector<std::uint32_t> corners = readIndices(*indices);
    const std::uint32_t noVertices = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
    const std::size_t noTriangles = corners.size() / 3;
    const bool valid = noTriangles > 0 && std::all_of(corners.begin(), corners.begin() + 3 * noTriangles,
                                                      [&](std::uint32_t v) { return v < noVertices; });
    if (valid) {
      ++sourceModelBuilds;
      builder.setMaxPrimitivesPerLeaf(kModelPrimitivesPerLeaf);
      builder.setPrimitives(qzBVHTriangleContainer(vertices, indices));
      builder.build(wrapper.bvh, nullptr, kModelBitsPerAxis);

      // Leaf by leaf, depth first, left first: each leaf's corners get
      // numbers contiguous within the leaf, one per distinct vertex, given in
      // corner order to the first corner that uses the vertex.
      wrapper.corners.assign(3 * noTriangles + 1, 0);
      wrapper.vertexRemap.clear();
      std::vector<std::uint64_t> keyed;
      std::vector<std::uint32_t> representative;
      std::vector<std::uint32_t> stack{0};
      std::uint32_t next = 0;
      while (!stack.empty() && wrapper.bvh.getNoNodes() > 0) {
        const qzGNode& node = wrapper.bvh.getNode(stack.back());
        stack.pop_back();
        if (!node.isLeaf()) {
          stack.push_back(node.getRightChildIdx());
          stack.push_back(node.getLeftChildIdx());
          continue;
        }
        const std::uint32_t start = node.getPrimStartIdx(), n = node.getNoPrimitives();
        const std::uint32_t noCorners = 3 * n;
        keyed.resize(noCorners);
        representative.resize(noCorners);
        for (std::uint32_t c = 0; c < noCorners; ++c) {
          const std::uint32_t triangle = wrapper.bvh.getPrimitive(start + c / 3);
          keyed[c] = std::uint64_t(corners[3 * std::size_t(triangle) + c % 3]) << 32 | c;
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::uint32_t k = 0, runStart = 0; k < noCorners; ++k) {
          if (k > 0 && (keyed[k] >> 32) != (keyed[k - 1] >> 32)) runStart = k;
          representative[std::uint32_t(keyed[k])] = std::uint32_t(keyed[runStart]);
        }
        std::uint32_t* out = wrapper.corners.data() + 3 * std::size_t(start);
        for (std::uint32_t c = 0; c < noCorners; ++c) {
          if (representative[c] == c) {
            out[c] = next++;
            wrapper.vertexRemap.push_back(corners[3 * std::size_t(wrapper.bvh.getPrimitive(start + c / 3)) + c % 3]);
          } else {
            out[c] = out[representative[c]];
          }
        }
      }
      wrapper.corners.back() = next;
      model.drawable = wrapper.bvh.getNoNodes() > 0 && wrapper.bvh.getNoPrimitives() > 0;
    }
  }
  if (loadedIndices) qz::qzRendererInterface::DeleteCPUData(indices, false);
}

void srStandardSceneHierarchyUpdater::tPrivate::buildSceneHierarchy(qzGenericBVHWrapper& wrapper,
                                                                    const srSceneHierarchy* flat) {
  builder.setMaxPrimitivesPerLeaf(kScenePrimitivesPerLeaf);
  const std::uint32_t n = flat ? flat->getNoInstances() : 0;
  builder.noItems = n;
  builder.sceneBBox = qzBBox();
  builder.itemBBoxes.resize(n);
  builder.itemCenters.resize(n);
  builder.items.resize(n);
  Wm4::Matrix4<float> homogeneous;
  for (std::uint32_t i = 0; i < n; ++i) {
    const srSceneHierarchy::tInstanceData& instance = flat->getInstance(i);
    const qzGenericBVH& model = *flat->getSrcModel(instance.srcModel).triangleBVH;
    instance.worldTransformation->GetHomogeneous(homogeneous);
    const qzBBox box = transformBox(model.getNode(0).getBBox(), homogeneous);
    builder.itemBBoxes[i] = box;
    builder.itemCenters[i] = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
    builder.items[i] = i;
    builder.sceneBBox.selfUnion(box);
  }
  builder.build(wrapper.bvh, nullptr, kSceneBitsPerAxis);
}

// ---------------------------------------------------------------------------

srStandardSceneHierarchyUpdater::srStandardSceneHierarchyUpdater() : d(new tPrivate) {}

srStandardSceneHierarchyUpdater::~srStandardSceneHierarchyUpdater() { delete d; }

void srStandardSceneHierarchyUpdater::setCurrentScene(qz::qzSpatial* scene) {
  if (d->scene.get() != scene) d->scene = scene;
}

void srStandardSceneHierarchyUpdater::setLODPolicy(qz::qzLODPolicy* policy) { d->lodPolicy = policy; }

void srStandardSceneHierarchyUpdater::setCamera(const qz::qzCamera* camera) { d->camera = camera; }

void srStandardSceneHierarchyUpdater::setGhostGeometrySelector(srGhostGeometrySelector* selector) {
  d->ghostSelector = selector;
}

bool srStandardSceneHierarchyUpdater::shouldUpdate() { return false; }

std::uint64_t srStandardSceneHierarchyUpdater::getNoSceneBuilds() const { return d->sceneBuilds; }

std::uint64_t srStandardSceneHierarchyUpdater::getNoSourceModelBuilds() const { return d->sourceModelBuilds; }

srSceneHierarchy::tMaterialData srStandardSceneHierarchyUpdater::PackMaterial(const qz::qzMaterialState* material) {
  if (!material) return {{0x80808080u, 0x64000000u}};
  const Wm4::ColorRGB& diffuse = material->getDiffuse();
  const Wm4::ColorRGB& specular = material->getSpecular();
  const std::uint32_t red = toByte(diffuse.R() * 255.0f), green = toByte(diffuse.G() * 255.0f),
                      blue = toByte(diffuse.B() * 255.0f);
  const float specularMean = (specular.R() + specular.G() + specular.B()) / 3.0f;
  const std::uint32_t strength = toByte(specularMean * material->getSpecularLevel() * 255.0f);
  const std::uint32_t shininess = toByte(material->getShininess() / 4.0f);
  return {{red << 16 | green << 8 | blue | (shininess ? strength << 24 : 0u), shininess << 24}};
}

std::uint32_t srStandardSceneHierarchyUpdater::TransformHash(const qz::qzGenericTransformation<float>& transformation) {
  return placementOf(transformation).hash;
}

bool srStandardSceneHierarchyUpdater::updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                                                           std::vector<qz::qzRenderableSpatial*>* visited) {
  if (visited) visited->clear();
  d->visited = visited;
  d->pending.clear();
  d->rebuild = !d->mainSceneWrapper || d->hadGhost != (ghost != nullptr);
  d->hadGhost = ghost != nullptr;

  d->traverse(d->scene.get());
  d->removeUnseen();
  const bool emptied = std::any_of(d->sourceModels.begin(), d->sourceModels.end(),
                                   [](const tSourceModel& model) { return model.count == 0; });
  if (emptied || !d->pending.empty()) d->mergePending();
  for (tSourceModel& model : d->sourceModels)
    if (!model.wrapper) d->makeSourceModel(model);

  // Source models as the flat scenes see them: the drawable ones, in order.
  std::vector<std::uint32_t> flatIndex(d->sourceModels.size(), kNotDrawn);
  std::vector<srSceneHierarchy::tSrcModelData>& srcModels = main.editSrcModels();
  srcModels.clear();
  // Read through their remaps: no position tables.
  main.editSrcModelPositions().clear();
  if (ghost) ghost->editSrcModelPositions().clear();
  for (std::size_t m = 0; m < d->sourceModels.size(); ++m) {
    const tSourceModel& model = d->sourceModels[m];
    if (!model.drawable) continue;
    flatIndex[m] = std::uint32_t(srcModels.size());
    const qzGenericBVHWrapper& w = *model.wrapper;
    srcModels.push_back({model.buffers.vertices, model.buffers.indices, &w.bvh, w.corners.data(),
                         w.vertexRemap.data(), nullptr, nullptr});
  }

  main.editInstances().clear();
  if (ghost) ghost->editInstances().clear();
  std::vector<srSceneHierarchy::tMaterialData>& materials = main.editMaterials();
  materials.clear();
  std::unordered_map<const qz::qzMaterialState*, std::uint32_t> materialIndex;
  for (std::size_t m = 0; m < d->sourceModels.size(); ++m) {
    const tSourceModel& model = d->sourceModels[m];
    if (flatIndex[m] == kNotDrawn) continue;
    for (std::uint32_t i = model.first; i < model.first + model.count; ++i) {
      const tInstance& instance = d->instances[i];
      auto [it, added] = materialIndex.try_emplace(instance.material, std::uint32_t(materials.size()));
      if (added) materials.push_back(PackMaterial(instance.material));
      srSceneHierarchy& target = ghost && instance.ghost ? *ghost : main;
      target.editInstances().push_back({flatIndex[m], i + 1, instance.excludedCutPlaneFlags,
                                        srSceneHierarchy::tInstanceData::drawn | it->second,
                                        instance.transformation});
    }
  }
  if (ghost) {
    ghost->editSrcModels() = srcModels;
    ghost->editMaterials() = materials;
  }

  if (d->rebuild) {
    if (!d->mainSceneWrapper) d->mainSceneWrapper = new qzGenericBVHWrapper;
    if (!d->ghostSceneWrapper) d->ghostSceneWrapper = new qzGenericBVHWrapper;
    d->buildSceneHierarchy(*d->mainSceneWrapper, &main);
    d->buildSceneHierarchy(*d->ghostSceneWrapper, ghost);
    ++d->sceneBuilds;
  }
  main.setSceneBVH(&d->mainSceneWrapper->bvh);
  if (ghost) ghost->setSceneBVH(&d->ghostSceneWrapper->bvh);
  d->visited = nullptr;
  return true;
}

qz::qzObject* srStandardSceneHierarchyUpdater::getObjectFromId(std::uint32_t id) const {
  if (!d->scene || id == 0 || id > d->instances.size()) return nullptr;
  return d->scene->GetObjectByID(d->instances[id - 1].objectId);
}

} // namespace sr
