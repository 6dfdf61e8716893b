// Mesh conversion: every polygon corner becomes a record of the eight
// indices it takes (control point, normal, tangent, binormal, four UV
// sets), polygons are fanned into triangles per material group, and the
// records are welded by sorting them (a least-significant-byte-first radix
// sort over the 64 record bytes, linear in the corner count) and numbering
// the distinct ones: corners that agree on every index share one vertex.

#include "qzFbxImportContextData.h"

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTextureState.h>

#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

/// An entry of an index array; -1 (not set) outside the array, where the
/// file names an entry that is not there.
std::int64_t entryAt(const FbxLayerElementArrayTemplate<int>& array, std::int64_t index) {
  if (index < 0 || index >= array.GetCount()) return -1;
  return std::int64_t(array.GetAt(int(index)));
}

/// The slot index of one corner in an element, -1 when the element does not
/// give the corner one.
std::int64_t cornerIndex(const FbxLayerElement& element, std::int64_t controlPoint, std::int64_t polygonVertex,
                         std::int64_t polygon) {
  const FbxLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
  const auto reference = element.GetReferenceMode();
  switch (element.GetMappingMode()) {
    case FbxLayerElement::eByControlPoint:
      if (reference == FbxLayerElement::eDirect) return controlPoint;
      return reference == FbxLayerElement::eIndexToDirect ? entryAt(indices, controlPoint) : -1;
    case FbxLayerElement::eByPolygonVertex:
      if (reference == FbxLayerElement::eDirect) return polygonVertex;
      return reference == FbxLayerElement::eIndexToDirect ? entryAt(indices, polygonVertex) : -1;
    case FbxLayerElement::eByPolygon:
      return reference == FbxLayerElement::eIndexToDirect ? entryAt(indices, polygon) : 0;
    case FbxLayerElement::eAllSame:
      return 0;
    default:
      return -1;
  }
}

/// A direct-array item at an index compared as unsigned, so -1 takes the
/// default too.
template <class T> bool directItem(const FbxLayerElementArrayTemplate<T>& array, std::int64_t index, T& item) {
  if (std::uint64_t(index) >= std::uint64_t(array.GetCount())) return false;
  item = array.GetAt(int(index));
  return true;
}

Wm4::Vector3<float> vectorOr(const FbxLayerElementTemplate<FbxVector4>* element, std::int64_t index,
                             const Wm4::Vector3<float>& fallback) {
  FbxVector4 item;
  if (!element || !directItem(element->GetDirectArray(), index, item)) return fallback;
  return Wm4::Vector3<float>(float(item[0]), float(item[1]), float(item[2]));
}

float finiteOrZero(double value) {
  const float converted = float(value);
  return std::isfinite(converted) ? converted : 0.0f;
}

} // namespace

qzPointer<qzSpatial> qzFbxImportContext::tData::convertMesh(FbxMesh& mesh, const std::vector<tMaterialEntry>& entries) {
  qzPointer<qzSpatial> result;
  tMeshCacheEntry* entry = nullptr;
  if (const auto cached = meshCache.find(&mesh); cached != meshCache.end()) {
    entry = &cached->second;
    if (!entry->result) return nullptr;
    result = driver.instanciateComponent(entry->result.get());
    if (!result) return nullptr;
    // The clone took the first node's metadata (its instance definition and
    // values among them); the copy's node reads its own.
    result->clearAllMetadatas();
  } else {
    entry = &meshCache[&mesh];
    if (!mesh.ContentIsLoaded()) mesh.ContentLoad();
    if (!mesh.ContentIsLoaded()) {
      driver.addErrorMessage(1, -1, std::string());
      return nullptr;
    }
    normals = nullptr;
    tangents = nullptr;
    binormals = nullptr;
    materials = nullptr;
    diffuseUVSets.clear();
    for (int i = 0; i < mesh.GetLayerCount(); ++i) {
      if (cancelled()) {
        mesh.ContentUnload();
        return nullptr;
      }
      const FbxLayer* layer = mesh.GetLayer(i);
      if (!layer) continue;
      if (!normals) normals = layer->GetNormals();
      if (!tangents) tangents = layer->GetTangents();
      if (!binormals) binormals = layer->GetBinormals();
      if (!materials) materials = layer->GetMaterials();
      const std::vector<const FbxLayerElementUV*> sets = layer->GetUVSets();
      const std::vector<FbxLayerElement::EType> channels = layer->GetUVSetChannels();
      for (std::size_t j = 0; j < std::min(sets.size(), channels.size()); ++j) {
        if (!sets[j] || channels[j] != FbxLayerElement::eTextureDiffuse || diffuseUVSets.size() >= 4) continue;
        entry->uvSetNames[diffuseUVSets.size()] = sets[j]->GetName();
        diffuseUVSets.emplace_back(sets[j], int(FbxLayerElement::eTextureDiffuse));
      }
    }

    std::vector<tCornerGroup> groups(entries.size());
    const int polygons = mesh.GetPolygonCount();
    // Records for every group up front only when there is one: a node with
    // many material slots must not reserve the mesh once per slot. A polygon
    // of n corners fans into n - 2 triangles.
    if (groups.size() == 1) {
      std::size_t records = 0;
      for (int p = 0; p < polygons; ++p)
        if (const int size = mesh.GetPolygonSize(p); size >= 3) records += 3 * std::size_t(size - 2);
      groups.front().corners.reserve(records);
    }
    std::int64_t first = 0;
    std::vector<int> controlPoints;
    for (int p = 0; p < polygons; ++p) {
      const int size = mesh.GetPolygonSize(p);
      if (size < 3) {
        driver.addErrorMessage(0, -1, std::string());
      } else {
        controlPoints.resize(std::size_t(size));
        for (int k = 0; k < size; ++k) controlPoints[std::size_t(k)] = mesh.GetPolygonVertex(p, k);
        addPolygon(controlPoints, p, first, groups);
      }
      first += std::max(size, 0);
    }

    qzPointer<qzNode> several;
    qzPointer<qzSpatial> single;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].corners.empty()) continue;
      qzPointer<qzBaseGeometry> geometry = buildGroup(mesh, groups[g]);
      if (!geometry) continue;
      entry->groups.push_back(g);
      if (!single && !several) {
        single = geometry.get();
        continue;
      }
      if (!several) {
        several = new qzNode();
        several->attachChild(single.get());
      }
      several->attachChild(geometry.get());
    }
    mesh.ContentUnload();
    entry->result = several ? qzPointer<qzSpatial>(several.get()) : single;
    advance(100.0 / double(std::max<std::uint64_t>(meshCounter, 1)));
    result = entry->result;
  }
  if (!result) return nullptr;

  // Each geometry takes the node's entry of the group it was built from. A
  // copy on a node with fewer slots than that group takes slot 0, as a
  // material index beyond the slots does; left without one, the copy would
  // have no material at all.
  const auto apply = [&](qzSpatial* spatial, std::size_t group) {
    if (!spatial || !spatial->IsDerived(qzBaseGeometry::TYPE) || entries.empty()) return;
    const tMaterialEntry& slot = group < entries.size() ? entries[group] : entries.front();
    applyMaterialEntry(static_cast<qzBaseGeometry&>(*spatial), slot, entry->uvSetNames);
  };
  if (result->IsDerived(qzNode::TYPE)) {
    auto& node = static_cast<qzNode&>(*result);
    for (int i = 0; i < node.getNbChildren() && std::size_t(i) < entry->groups.size(); ++i)
      apply(node.getChild(i), entry->groups[std::size_t(i)]);
  } else if (!entry->groups.empty()) {
    apply(result.get(), entry->groups.front());
  }
  return result;
}

void qzFbxImportContext::tData::addPolygon(const std::vector<int>& controlPoints, std::int64_t polygon,
                                           std::int64_t first, std::vector<tCornerGroup>& groups) {
  std::int64_t group = 0;
  if (materials) {
    const FbxLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    const bool indexToDirect = materials->GetReferenceMode() == FbxLayerElement::eIndexToDirect;
    switch (materials->GetMappingMode()) {
      case FbxLayerElement::eByControlPoint:
        group = indexToDirect ? entryAt(indices, controlPoints.front()) : 0;
        break;
      case FbxLayerElement::eByPolygonVertex:
        group = indexToDirect ? entryAt(indices, first) : 0;
        break;
      case FbxLayerElement::eByPolygon:
        group = entryAt(indices, indexToDirect ? polygon : 0);
        break;
      case FbxLayerElement::eAllSame:
        group = entryAt(indices, 0);
        break;
      default:
        break;
    }
  }
  if (group < 0 || std::uint64_t(group) >= groups.size()) group = 0;
  if (groups.empty() || controlPoints.size() < 2) {
    driver.addErrorMessage(0, -1, std::string());
    return;
  }
  tCornerGroup& target = groups[std::size_t(group)];
  std::vector<tCornerRecord>& corners = polygonCorners;
  corners.assign(controlPoints.size(), tCornerRecord());
  for (std::size_t k = 0; k < corners.size(); ++k) corners[k].index[kControlPoint] = controlPoints[k];
  resolveCornerIndices(corners, polygon, first, target);
  for (std::size_t k = 0; k + 2 < corners.size(); ++k) {
    target.corners.push_back(corners[0]);
    target.corners.push_back(corners[k + 1]);
    target.corners.push_back(corners[k + 2]);
  }
}

void qzFbxImportContext::tData::resolveCornerIndices(std::vector<tCornerRecord>& corners, std::int64_t polygon,
                                                     std::int64_t first, tCornerGroup& group) {
  const FbxLayerElement* elements[7] = {normals, tangents, binormals, nullptr, nullptr, nullptr, nullptr};
  for (std::size_t set = 0; set < diffuseUVSets.size() && set < 4; ++set) elements[3 + set] = diffuseUVSets[set].first;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    tCornerRecord& corner = corners[k];
    for (int e = 0; e < 7; ++e) {
      if (!elements[e]) continue;
      const std::int64_t index =
          cornerIndex(*elements[e], corner.index[kControlPoint], first + std::int64_t(k), polygon);
      if (index < 0) continue;
      corner.index[1 + e] = index;
      group.present[e] = true;
    }
  }
}

std::vector<std::uint32_t> qzFbxImportContext::tData::sortCornerRecords(const std::vector<tCornerRecord>& records) {
  constexpr int kBytes = int(sizeof(tCornerRecord));
  const std::size_t n = records.size();
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  if (n < 2) return order;
  // A byte that every record shares leaves the order as it is: the bytes
  // that differ somewhere are found first, and only theirs are counted
  // (in one pass) and scattered.
  std::uint64_t differs[8] = {};
  for (const tCornerRecord& record : records)
    for (int w = 0; w < 8; ++w) differs[w] |= std::uint64_t(record.index[w] ^ records.front().index[w]);
  std::vector<int> positions;
  for (int b = 0; b < kBytes; ++b)
    if ((differs[b / 8] >> (8 * (b % 8))) & 0xff) positions.push_back(b);
  if (positions.empty()) return order;
  // The counting pass also copies each differing byte out, so that the
  // scatter passes read one byte per record instead of its whole line.
  std::vector<std::uint32_t> counts(positions.size() * 256, 0);
  std::vector<unsigned char> keys(positions.size() * n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(records[i].index);
    for (std::size_t p = 0; p < positions.size(); ++p) {
      const unsigned char key = bytes[positions[p]];
      keys[p * n + i] = key;
      ++counts[p * 256 + key];
    }
  }
  std::vector<std::uint32_t> scratch(n);
  for (std::size_t p = 0; p < positions.size(); ++p) {
    std::uint32_t* histogram = &counts[p * 256];
    std::uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      const std::uint32_t count = histogram[v];
      histogram[v] = sum;
      sum += count;
    }
    const unsigned char* key = &keys[p * n];
    for (const std::uint32_t i : order) scratch[histogram[key[i]]++] = i;
    order.swap(scratch);
  }
  return order;
}

qzPointer<qzBaseGeometry> qzFbxImportContext::tData::buildGroup(const FbxMesh& mesh, const tCornerGroup& group) {
  const std::vector<tCornerRecord>& corners = group.corners;
  if (corners.size() > std::size_t(INT_MAX)) return nullptr;
  const int n = int(corners.size());
  qzPointer<qzIndexBuffer> indices = new qzIndexBuffer(n, qzIndexBuffer::IBT_32);
  if (indices->GetIndexQuantity() != n || !indices->getData()) return nullptr;

  const bool hasNormals = group.present[0];
  qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  if (group.present[1]) attributes.SetTangentChannels(3);
  if (group.present[2]) attributes.SetBitangentChannels(3);
  for (int set = 0; set < 4; ++set)
    if (group.present[3 + set]) attributes.SetTCoordChannels(set, 2);

  // Vertex numbers in ascending record order; the first corner of each
  // distinct record opens its vertex.
  const std::vector<std::uint32_t> order = sortCornerRecords(corners);
  std::vector<std::uint32_t> opener;
  opener.reserve(std::size_t(n));
  std::int32_t* vertexOf = indices->getData();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint32_t corner = order[i];
    if (opener.empty() ||
        std::memcmp(corners[corner].index, corners[opener.back()].index, sizeof(tCornerRecord)) != 0)
      opener.push_back(corner);
    vertexOf[corner] = std::int32_t(opener.size() - 1);
  }

  qzPointer<qzVertexBuffer> vertices = new qzVertexBuffer(attributes, int(opener.size()));
  if (vertices->GetVertexQuantity() != int(opener.size()) || (!opener.empty() && !vertices->getDataByte()))
    return nullptr;
  const FbxVector4* points = mesh.GetControlPoints();
  const std::uint64_t pointCount = std::uint64_t(std::max(mesh.GetControlPointsCount(), 0));
  for (std::size_t v = 0; v < opener.size(); ++v) {
    const std::int64_t* index = corners[opener[v]].index;
    const int i = int(v);
    const std::uint64_t point = std::uint64_t(index[kControlPoint]);
    vertices->Position3(i) = point < pointCount ? Wm4::Vector3<float>(finiteOrZero(points[point][0]),
                                                                      finiteOrZero(points[point][1]),
                                                                      finiteOrZero(points[point][2]))
                                                : Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    if (hasNormals) vertices->Normal3(i) = vectorOr(normals, index[kNormal], Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
    if (group.present[1])
      vertices->Tangent3(i) = vectorOr(tangents, index[kTangent], Wm4::Vector3<float>(0.0f, 1.0f, 0.0f));
    if (group.present[2])
      vertices->Bitangent3(i) = vectorOr(binormals, index[kBinormal], Wm4::Vector3<float>(0.0f, 0.0f, 1.0f));
    for (std::size_t set = 0; set < 4; ++set) {
      if (!group.present[3 + set]) continue;
      FbxVector2 uv;
      Wm4::Vector2<float> coordinates(0.0f, 0.0f);
      if (set < diffuseUVSets.size() &&
          directItem(diffuseUVSets[set].first->GetDirectArray(), index[kUV0 + set], uv))
        coordinates = Wm4::Vector2<float>(float(uv[0]), float(uv[1]));
      vertices->TCoord2(int(set), i) = coordinates;
    }
  }
  qzPointer<qzGeometry> geometry = new qzGeometry(vertices.get(), indices.get());
  if (!hasNormals) qzMeshUtils::RecomputeNormals(*geometry);
  return qzPointer<qzBaseGeometry>(geometry.get());
}

} // namespace qz
