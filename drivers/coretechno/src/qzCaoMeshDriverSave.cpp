// Writing a scene through the CAD kit: the subtree is rebuilt as kit
// components, instances, triangle bodies, materials and attributes, and the
// kit saves the model in the format of the file's extension.

#include "CaoHelpers.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <cctype>
#include <cstring>

namespace qz {

namespace {

void logSave(const std::string& message) { qzLogObject(DEBUG, "ct", qzLog::editPtr()) << message; }

/// The node's first metadata of the exact type, or null.
template <class T> const T* firstMetadata(const qzSpatial& spatial) {
  // Only an exact type match counts, so metadata of a class derived from T is passed over and the
  // static_cast is valid. The caller gets a borrowed pointer, good as long as the node keeps that
  // metadata.
  for (std::uint32_t i = 0; i < spatial.getMetadataQuantity(); ++i) {
    const qzMetadataInterface* metadata = spatial.getMetadataAt(i);
    if (metadata && metadata->IsExactly(T::TYPE)) return static_cast<const T*>(metadata);
  }
  return nullptr;
}

/// The local transformation as 16 doubles, translation in elements 12 to 14.
void homogeneous(const qzSpatial& spatial, double out[16]) {
  qzGenericTransformation<float>::tMatrix4 matrix;
  spatial.getLocalTransform().GetHomogeneous(matrix);
  const float* entries = matrix;
  // Widened entry by entry because the kit's create calls take doubles; the element order stays as
  // it is.
  for (int i = 0; i < 16; ++i) out[i] = double(entries[i]);
}

/// The map's leaves under their "/"-joined key paths. Lists are leaves
/// here, as they stand: the kit declares their elements one by one under
/// the list's key and refuses a list that holds a map.
/// (qzVariantMapImpl::toFlattenMap also opens lists, under "key/".)
void flattenMaps(const qzVariant::qzVariantMapImpl& map, const std::string& prefix, qzVariant::qzVariantMapImpl& out) {
  for (const auto& [key, value] : map) {
    // {"a": {"b": 1, "c": {"d": 2}}} becomes "a/b" = 1 and "a/c/d" = 2. An empty map leaves no
    // entry.
    if (value.getType() == qzVariant::MAP)
      flattenMaps(value.getMap(), prefix + key + "/", out);
    else
      out.multiInsert(prefix + key, value, false);
  }
}

/// A name that ends in "(digits)" or "()".
bool isNumbered(const std::string& name) {
  // "bolt(12)" passes: the last "(" is at position 4 and the loop tests positions 5 and 6.
  // "bolt()" passes because there is nothing to test; "bolt(a)" and "bolt(1" fail.
  if (name.empty() || name.back() != ')') return false;
  const std::size_t open = name.rfind('(');
  if (open == std::string::npos) return false;
  // The bound i + 1 < size stops before the closing parenthesis. The cast keeps bytes above 127
  // within the range isdigit accepts.
  for (std::size_t i = open + 1; i + 1 < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

} // namespace

bool qzCaoMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                 qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl&,
                                 bool append) const {
  // Exactly one object can be saved, since it becomes the root component whose id saveModel
  // receives. Appending to a file is refused.
  if (append || objects.size() != 1 || !objects[0] || !objects[0]->IsDerived(qzSpatial::TYPE)) return false;
  // Like a load, a save keeps its kit in the driver (one at a time).
  auto& self = const_cast<qzCaoMeshDriver&>(*this);
  self.mCtInterface = getCoreTechnoInterface();
  if (!self.mCtInterface) return false;
  qzCt::qzCoreTechnoInterface& kit = *self.mCtInterface;
  CTSaveCtx context;
  context.progress = notifier;
  std::uint64_t rootId = 0;
  // The root has no parent component, which is passed as id 0.
  const bool built = self.buildCtSaveModelRecurse(static_cast<const qzSpatial*>(objects[0].get()), rootId, 0, context);
  // saveModel answers true for a failure. The model goes in every case, so
  // that a failed build leaves nothing behind for the next load or save.
  const bool saved = built && !kit.saveModel(path.c_str(), rootId);
  kit.unloadModel();
  return saved;
}

// Creates the component for one node and recurses into its children. A node whose instance
// definition already has a component only gets a new instance of it: its children, mesh and
// semantic metadata are not visited again. componentId receives the component used, and false
// abandons the whole save.
bool qzCaoMeshDriver::buildCtSaveModelRecurse(const qzSpatial* spatial, std::uint64_t& componentId,
                                              std::uint64_t parentComponentId, CTSaveCtx& context) {
  if (context.progress && context.progress->shouldCancel()) return false;
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  componentId = 0;
  const qzInstanceMetaData* instance = firstMetadata<qzInstanceMetaData>(*spatial);
  const qzInstanceDefId* definition = instance ? instance->getInstanceDefId().get() : nullptr;
  // emplace leaves an existing entry alone, so the first node of a definition reads 0 and builds
  // the component, while later ones read the id stored further down. Without a definition the id
  // stays 0 and a component is always built.
  if (definition) componentId = context.instanceDefinitions.emplace(definition, 0).first->second;
  double matrix[16];
  homogeneous(*spatial, matrix);
  std::uint64_t instanceId = 0;

  if (componentId != 0) {
    if (!kit.createInstance(parentComponentId, componentId, instanceId, matrix)) {
      logSave("Fail to create instance");
      return false;
    }
  } else {
    const std::string name = makeUniqueComponentName(context, spatial->GetName());
    if (!kit.createComponent(parentComponentId, componentId, instanceId, matrix, name.c_str())) {
      logSave("Fail to create component");
      return false;
    }
    // Stored before the children are walked, so every node met from here on with this definition
    // is placed as an instance.
    if (definition) context.instanceDefinitions[definition] = componentId;
    if (const qzSemanticMetaData* semantic = firstMetadata<qzSemanticMetaData>(*spatial)) {
      if (!writeSemanticMetadata(componentId, semantic->get())) {
        logSave("Fail to declare metadata on component");
        return false;
      }
    }
    // The exact types are asked for, so a class derived from qzNode is not descended into and
    // falls to the unhandled branch below.
    if (spatial->IsExactly(qzNode::TYPE) || spatial->IsExactly(qzScene::TYPE)) {
      const auto& node = static_cast<const qzNode&>(*spatial);
      // The limit applies only to nodes that have children, so a leaf at the last level is still
      // written. Deeper trees fail the save instead of being cut short.
      if (node.getNbChildren() > 0 && context.depth >= cao::kMaxTreeDepth) {
        logSave("Fail to create component: " + node.GetName() + " is nested deeper than " +
                std::to_string(cao::kMaxTreeDepth) + " levels");
        return false;
      }
      // The counter lives in the shared context and must return to its old value before the next
      // sibling. The failing returns in the loop leave it raised, which has no effect because the
      // whole save stops there.
      ++context.depth;
      for (int i = 0; i < node.getNbChildren(); ++i) {
        const qzSpatial* child = node.getChild(i);
        std::uint64_t childId = 0;
        if (child && !buildCtSaveModelRecurse(child, childId, componentId, context)) return false;
      }
      --context.depth;
    } else if (!spatial->IsDerived(qzTriMesh::TYPE)) {
      // Only a log line: the component created above stays in the model without a body, and the
      // save goes on.
      logSave(std::string("qzCaoSaveMeshDriver unhandled spatial type ") + spatial->GetType().GetName());
    } else if (!addMeshBody(static_cast<const qzTriMesh&>(*spatial), componentId, context)) {
      return false;
    }
  }

  // Instance metadata belongs to this one placement, so it goes on the instance; the component
  // takes it only when the kit gave no instance id.
  if (instance && !instance->getInstanceMd().empty() &&
      !writeSemanticMetadata(instanceId != 0 ? instanceId : componentId, instance->getInstanceMd())) {
    logSave("Fail to declare metadata on instance");
    return false;
  }
  // This is the node's own name, without the number makeUniqueComponentName may have added to the
  // component. It follows the metadata because writeStandardAttribute can set attribute 11 as
  // well.
  if (instanceId != 0) kit.setAttributeFromVariant(instanceId, 11, qzVariant(spatial->GetName()));
  return true;
}

bool qzCaoMeshDriver::addMeshBody(const qzTriMesh& mesh, std::uint64_t componentId, CTSaveCtx& context) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  // A mesh without buffers is no failure; its component just stays without a body.
  if (!vertices || !indices) return true;

  std::uint64_t materialId = 0;
  if (const qzMaterialState* material = mesh.getMaterialState()) {
    // Materials are shared by address: meshes pointing at the same state get one kit material,
    // while two equal but separate states get two.
    const auto [entry, inserted] = context.materials.emplace(material, 0);
    if (inserted) {
      // The kit writes the new id straight into the map entry. On failure the entry is removed, so
      // that no id of 0 remains cached for this material.
      if (!kit.defineMaterial(entry->second, material->GetName().c_str(), material->getDiffuse(),
                              material->getAmbient(), material->getSpecular(), material->getShininess(),
                              material->getAlpha())) {
        context.materials.erase(entry);
        logSave("Fail to create material");
        return false;
      }
    }
    materialId = entry->second;
  }

  // Both loaders live until the function returns, which spans all the reads of buffer data below.
  const qzDataLoader verticesResident(vertices);
  const qzDataLoader indicesResident(indices);
  if (!vertices->isCPUResident() || !indices->isCPUResident()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to retrieve geometry data";
    return false;
  }
  const qzAttributes& attributes = vertices->GetAttributes();
  const int count = vertices->GetVertexQuantity();
  const int stride = vertices->GetVertexSizeByte();
  const int indexCount = indices->GetIndexQuantity();
  const std::byte* data = vertices->getDataByte();
  // Records the buffer does not hold, or positions that do not fit in a
  // record, cannot be read.
  const auto fits = [stride](int offset) { return offset >= 0 && offset + int(3 * sizeof(float)) <= stride; };
  // The size product is taken in 64 bits so that a large count cannot overflow it. With a stride
  // of 24, a position offset of 12 fits (12 + 12 = 24) and one of 16 does not (28).
  if (count < 0 || indexCount < 0 || (count > 0 && !data) ||
      std::int64_t(count) * stride > std::int64_t(vertices->GetChannelQuantityByte()) ||
      attributes.GetPositionChannels() < 3 || !fits(attributes.GetPositionOffsetByte()) ||
      (indexCount > 0 && indices->GetIndexSizeByte() == 0)) {
    logSave("Fail to create body");
    return false;
  }
  // Normals are optional: when they are absent or do not fit in the record, the kit receives
  // zeros.
  const bool withNormals = attributes.GetNormalChannels() >= 3 && fits(attributes.GetNormalOffsetByte());
  context.positions.resize(std::size_t(count) * 3);
  // The two arrays are reused from mesh to mesh. Positions are overwritten in full by the loop,
  // but normals may be left unwritten, so assign clears what the previous mesh put there.
  context.normals.assign(std::size_t(count) * 3, 0.0f);
  for (int i = 0; i < count; ++i) {
    const std::byte* record = data + std::size_t(i) * std::size_t(stride);
    // memcpy reads the floats from the interleaved record without asking for any alignment of the
    // byte address.
    std::memcpy(&context.positions[std::size_t(i) * 3], record + attributes.GetPositionOffsetByte(), 3 * sizeof(float));
    if (withNormals)
      std::memcpy(&context.normals[std::size_t(i) * 3], record + attributes.GetNormalOffsetByte(), 3 * sizeof(float));
  }
  // The kit takes 32-bit indices; a 16-bit buffer is widened, and an index
  // outside the vertices refuses the body.
  std::vector<std::uint32_t> corners(static_cast<std::size_t>(indexCount));
  const bool shortIndices = indices->GetIndexType() == qzIndexBuffer::IBT_16;
  for (int i = 0; i < indexCount; ++i) {
    const std::int64_t index =
        shortIndices ? std::int64_t(indices->GetShortData()[i]) : std::int64_t(indices->getData()[i]);
    if (index < 0 || index >= count) {
      logSave("Fail to create body");
      return false;
    }
    corners[std::size_t(i)] = std::uint32_t(index);
  }
  if (!kit.addMeshBody(componentId, std::uint32_t(count), context.positions.data(), context.normals.data(),
                       std::uint32_t(indexCount), corners.data(), materialId)) {
    logSave("Fail to create body");
    return false;
  }
  return true;
}

// The map holds the next number for each name, starting at 2: three nodes called "bolt" become
// "bolt", "bolt(2)" and "bolt(3)". A name that is already numbered gets a suffix even the first
// time, so a node called "bolt(2)" becomes "bolt(2)(2)" and cannot clash with a generated name.
std::string qzCaoMeshDriver::makeUniqueComponentName(CTSaveCtx& context, const std::string& name) {
  const auto [entry, inserted] = context.componentNames.emplace(name, 2);
  if (inserted && !isNumbered(name)) return name;
  return name + "(" + std::to_string(entry->second++) + ")";
}

bool qzCaoMeshDriver::writeSemanticMetadata(std::uint64_t objectId, const qzVariant::qzVariantMapImpl& map) {
  qzVariant::qzVariantMapImpl flat;
  flattenMaps(map, std::string(), flat);
  // Standard attributes go first and remove their entries from the flat copy; whatever is left is
  // declared as variant attributes. The indices are the ones readSemanticMetadata reads as
  // single-field types.
  for (int index : {4, 0, 11, 10, 12, 13}) writeStandardAttribute(objectId, index, flat);
  for (const auto& [key, value] : flat) {
    if (!writeVariantAttribute(value, key, objectId)) {
      logSave("Fail to declare variant metadata");
      return false;
    }
  }
  return true;
}

void qzCaoMeshDriver::writeStandardAttribute(std::uint64_t objectId, int attributeIndex,
                                             qzVariant::qzVariantMapImpl& flatMap) {
  std::uint16_t fieldCount = 0;
  const char* name = nullptr;
  if (!mCtInterface->askAttributeDefinition(attributeIndex, fieldCount, name) || fieldCount != 1 || !name) return;
  // The lookup uses the full path, so a top-level key equal to the type's name matches, while the
  // same key inside a nested map carries a prefix and does not.
  const auto found = flatMap.find(name);
  if (found == flatMap.end()) return;
  mCtInterface->setAttributeFromVariant(objectId, attributeIndex, found->second);
  // Removing the entry keeps the value from being declared a second time as a variant attribute.
  flatMap.erase(found);
}

bool qzCaoMeshDriver::writeVariantAttribute(const qzVariant& value, const std::string& key, std::uint64_t objectId) {
  if (value.getType() == qzVariant::MAP) return false;
  // The list [1, [2, 3]] under "k" declares three attributes named "k", with 1, 2 and 3. An empty
  // list declares nothing and succeeds.
  if (value.getType() == qzVariant::LIST) {
    const qzVariant::qzVariantListImpl& items = value.getList();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!writeVariantAttribute(items[i], key, objectId)) return false;
    return true;
  }
  return mCtInterface->addVariantAttribute(objectId, key, value);
}

} // namespace qz
