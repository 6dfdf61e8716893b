#include <LumerisPlugin/MeasureThread.h>

#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenCore/ofInstanceTransform.h>
#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kv::client {

namespace {

struct Box {
  Wm4::Vector3<float> min;
  Wm4::Vector3<float> max;
};

/// The diagonal of the box holding both boxes: no two points of the two
/// objects lie farther apart.
float UnionDiagonal(const Box& a, const Box& b) {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float side = std::max(a.max[k], b.max[k]) - std::min(a.min[k], b.min[k]);
    sum += side * side;
  }
  return std::sqrt(sum);
}

/// False for the empty box the cache answers for an unknown id (minimum
/// above maximum) and for a box with a NaN corner.
bool HoldsPoints(const Box& box) {
  for (int k = 0; k < 3; ++k)
    if (!(box.min[k] <= box.max[k])) return false;
  return true;
}

/// The gap between two boxes (0 when they touch or overlap).
float BoxGap(const Box& a, const Box& b) {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float gap = std::max({0.0f, a.min[k] - b.max[k], b.min[k] - a.max[k]});
    sum += gap * gap;
  }
  return std::sqrt(sum);
}

/// The tri-meshes under spatial, depth first in child order; an ignored
/// spatial hides its whole subtree.
void CollectMeshes(qz::qzSpatial* root, std::vector<qz::qzTriMesh*>& meshes) {
  for (qz::qzSubtreeWalk walk(root); qz::qzSpatial* spatial = walk.next();) {
    if (spatial->isIgnored()) walk.skipChildren();
    else if (auto* mesh = dynamic_cast<qz::qzTriMesh*>(spatial)) meshes.push_back(mesh);
  }
}

/// Moves the mesh's vertex positions to world coordinates in place (row
/// vectors, translation in the fourth row); other attributes stay.
void BakeWorldTransform(qz::qzTriMesh& mesh) {
  Wm4::Matrix4<float> m;
  mesh.getWorldTransform().GetHomogeneous(m);
  const float* entries = m;
  const float* identity = Wm4::Matrix4<float>::IDENTITY;
  if (std::memcmp(entries, identity, 16 * sizeof(float)) == 0) return;
  qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  if (!vertices) return;
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
    float* p = vertices->PositionTuple(i);
    if (!p) return;
    const float x = p[0], y = p[1], z = p[2];
    p[0] = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    p[1] = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    p[2] = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
  }
}

MeasureThread::Sources PluginSources(kal::qzDMIApplication* application) {
  MeasureThread::Sources sources;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (!plugin) return sources;
  sources.cache = plugin->editGeometricDbCache();
  if (KevraneDisplay* display = plugin->editKevraneDisplay()) sources.requestClient = display->editOFResourceRequestClient();
  return sources;
}

} // namespace

struct MeasureThread::Private {
  /// One loaded object: its node (never attached to a scene) and its
  /// meshes with their hierarchies.
  struct Side {
    std::vector<std::uint32_t> ids;
    qz::qzPointer<qz::qzNode> node;
    std::vector<qzMeshAndBVH> meshes;
  };

  bool load(Side& side, std::size_t index, ofLoader::GeometricDataRetrieverInterface::tBuffers& buffers);

  tSourcesReader reader;
  of::ofGeometricDbCache* cache = nullptr;
  ofLoader::ResourceRequestClient* requestClient = nullptr;
  ofLoader::GeometricDataRetrieverInterface* retriever = nullptr;
  Side sideA;
  Side sideB;
  std::vector<std::uint8_t> placement;
};

bool MeasureThread::Private::load(Side& side, std::size_t index,
                                  ofLoader::GeometricDataRetrieverInterface::tBuffers& buffers) {
  const std::uint32_t id = side.ids[index];
  // The hierarchies point into the meshes of the node about to be
  // replaced: they go first.
  side.meshes.clear();
  qz::qzPointer<qz::qzSpatial> spatial;
  const auto fetched = retriever->getGeometricDataNoCache(cache->getSourceModelBuildId(id), buffers, &spatial,
                                                          of::ofBuildProperties::NF_Invalid);
  side.node = fetched == ofLoader::GeometricDataRetrieverInterface::GDR_Success
                  ? qz::qzPointer<qz::qzNode>(dynamic_cast<qz::qzNode*>(spatial.get()))
                  : qz::qzPointer<qz::qzNode>();
  if (!side.node) return false;
  cache->getXForm(id, placement);
  of::decodeInstanceTransform(placement.data(), placement.size(), side.node->editLocalTransform(true));
  side.node->UpdateGS(true);
  std::vector<qz::qzTriMesh*> meshes;
  CollectMeshes(side.node.get(), meshes);
  for (qz::qzTriMesh* mesh : meshes) BakeWorldTransform(*mesh);
  qzContactFaces::InitializeBVHList(meshes, side.meshes);
  return true;
}

MeasureThread::MeasureThread(kal::qzDMIApplication* application)
    : MeasureThread([application] { return PluginSources(application); }) {}

MeasureThread::MeasureThread(tSourcesReader reader) : d(std::make_unique<Private>()) {
  d->reader = std::move(reader);
}

MeasureThread::~MeasureThread() {
  // No job may run against the state below once it goes.
  stopThread();
}

void MeasureThread::onReset() {
  const Sources sources = d->reader ? d->reader() : Sources();
  d->cache = sources.cache;
  d->requestClient = sources.requestClient;
  d->retriever = sources.retriever;
}

std::unique_ptr<WorkerThread::ResultInterface> MeasureThread::processJob(JobInterface& job) {
  if (!d->retriever && d->requestClient) d->retriever = d->requestClient->getDataRetriever(false);
  if (!d->retriever || !d->cache) {
    pluginlog::Line(qz::CRITICAL) << "MeasureThread, loader is not ready";
    return std::make_unique<MeasureResult>(0);
  }
  auto* measure = dynamic_cast<MeasureJob*>(&job);
  if (!measure) return std::make_unique<MeasureResult>(0);
  auto result = std::make_unique<MeasureResult>(1);
  qz::qzProgressNotifier* notifier = getProgressNotifier();
  d->sideA.ids = measure->mIdsA.getList(kv::BuildSource);
  d->sideB.ids = measure->mIdsB.getList(kv::BuildSource);
  const std::vector<std::uint32_t>& idsA = d->sideA.ids;
  const std::vector<std::uint32_t>& idsB = d->sideB.ids;
  if (idsA.empty() || idsB.empty()) return std::make_unique<MeasureResult>(0);

  std::vector<Box> boxesA(idsA.size());
  std::vector<Box> boxesB(idsB.size());
  for (std::size_t i = 0; i < idsA.size(); ++i) d->cache->getBBox(idsA[i], boxesA[i].min, boxesA[i].max);
  for (std::size_t j = 0; j < idsB.size(); ++j) d->cache->getBBox(idsB[j], boxesB[j].min, boxesB[j].max);
  float bound = std::numeric_limits<float>::max();
  // Only two boxes that hold their objects bound the distance: the empty
  // box of an unknown id would give the other box's diagonal alone.
  for (const Box& a : boxesA)
    for (const Box& b : boxesB)
      if (HoldsPoints(a) && HoldsPoints(b)) bound = std::min(bound, UnionDiagonal(a, b));
  pluginlog::Line(qz::DEBUG) << "MeasureThread min distance " << bound;
  notifier->setCurrentStepMaxProgress(double(idsA.size()) * double(idsB.size()));

  float best = std::numeric_limits<float>::max();
  bool found = false;
  ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
  for (std::size_t i = 0; i < idsA.size(); ++i) {
    bool loadedA = false;
    for (std::size_t j = 0; j < idsB.size(); ++j) {
      // Two objects whose boxes lie farther apart than the bound cannot
      // hold the minimum.
      if (BoxGap(boxesA[i], boxesB[j]) <= bound) {
        if ((!loadedA && !d->load(d->sideA, i, buffers)) || !d->load(d->sideB, j, buffers)) {
          pluginlog::Line(qz::WARNING) << "Network error: cannot retrieve geometry from proxy";
          return std::make_unique<MeasureResult>(0);
        }
        loadedA = true;
        qzContactFaces contact(nullptr, nullptr, std::numeric_limits<float>::infinity());
        for (const qzMeshAndBVH& meshA : d->sideA.meshes)
          for (const qzMeshAndBVH& meshB : d->sideB.meshes) {
            contact.mMeshA = &meshA;
            contact.mMeshB = &meshB;
            Wm4::Vector3<float> pointA;
            Wm4::Vector3<float> pointB;
            const float distance = contact.computeMinDistance(pointA, pointB);
            if (distance < best) {
              result->mPointA = pointA;
              result->mPointB = pointB;
              best = distance;
              found = true;
              pluginlog::Line(qz::DEBUG) << "Measure thread got a result [" << pointA.X() << " " << pointA.Y()
                                         << " " << pointA.Z() << "] <= " << distance << " => [" << pointB.X()
                                         << " " << pointB.Y() << " " << pointB.Z() << "]";
            }
          }
      }
      notifier->incrementCurrentStepProgress(1.0);
    }
  }
  if (found) return result;
  pluginlog::Line(qz::WARNING) << "Measure failed";
  return std::make_unique<MeasureResult>(0);
}

} // namespace kv::client
