// Annotation views of a component: the kit's views and annotations into
// qzAnnotationView and qzAnnotationInterface objects, and the numbering of
// annotations that point at the same geometry.

#include <qzCoreTechno/HBranchSaxParserToVariant.h>
#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <cmath>
#include <list>
#include <set>

namespace qz {

namespace {

/// The vector scaled to length 1 in single precision; the zero vector when
/// its length is 0 or its inverse overflows.
qzAnnotationView::tVector unitVector(const float v[3]) {
  // For (3, 0, 4) the length is 5 and the inverse 0.2, which gives (0.6, 0, 0.8).
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float inverse = 1.0f / length;
  // A NaN component makes both length and inverse NaN, so the finite test turns that input into
  // the zero vector as well.
  if (length == 0.0f || !std::isfinite(inverse)) return qzAnnotationView::tVector(0.0f, 0.0f, 0.0f);
  return qzAnnotationView::tVector(v[0] * inverse, v[1] * inverse, v[2] * inverse);
}

} // namespace

// Walks the component's views and keeps those that end up with at least one annotation. The
// metadata object is created as soon as a view list exists, so it can come back non-null with no
// views in it; createSpatialMetadatas tests for that before attaching it.
void qzCaoMeshDriver::readAnnotationMetadata(std::uint64_t componentId, qzPointer<qzAnnotationMetaData>& metadata) {
  if (!mSession || !mSession->loadAnnotations || !mCtInterface) return;
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  const std::uint32_t views = kit.askComponentViews(componentId);
  if (views == 0) return;
  if (!metadata) metadata = new qzAnnotationMetaData();
  for (std::uint64_t viewId = kit.nextListItem(views); viewId != 0; viewId = kit.nextListItem(views)) {
    if (!kit.isView(viewId)) continue;
    qzPointer<qzAnnotationView> view = new qzAnnotationView();
    const char* name = kit.askName(viewId);
    view->SetName(name ? name : "");
    float origin[3], normal[3], axis[3];
    kit.askViewPlane(viewId, origin, normal, axis);
    view->mOrigin = qzAnnotationView::tVector(origin[0], origin[1], origin[2]);
    view->mNormal = unitVector(normal);
    view->mAxis = unitVector(axis);
    const std::uint32_t annotations = kit.askViewAnnotations(viewId);
    // A zero handle means there is no list, so nothing has to be walked or released before going
    // on.
    if (annotations == 0) continue;
    qzVariant::qzVariantListImpl* rawMaps = nullptr;
    // The pointer leads into the view's own "hbranch" list, so parseAnnotation appends raw maps
    // directly to the view's metadata. It stays null when the option is off, and no raw copy is
    // kept then.
    if (mSession->returnOriginalAnnotationData) {
      qzVariant& list = view->mMetadata.editValue("hbranch", qzVariant(qzVariant::LIST));
      if (list.getType() == qzVariant::LIST) rawMaps = &list.editList();
    }
    for (std::uint64_t id = kit.nextListItem(annotations); id != 0; id = kit.nextListItem(annotations))
      parseAnnotation(id, view->mAnnotations, rawMaps);
    kit.releaseList(annotations);
    if (view->mAnnotations.empty()) continue;
    // This runs once per view, so group numbers restart at 1 in each view and are unique only
    // inside it.
    updateAnnotationGeometryReferences(view->mAnnotations);
    metadata->editViews().push_back(view);
  }
  kit.releaseList(views);
}

// Replays the branch through the parser into a variant map, lets MarkupReader turn that map into
// an annotation, then adds colour and referenced geometry. Nothing is appended to annotations when
// the id is no annotation branch, the reader yields nothing, or the text is empty and has no
// leaders.
void qzCaoMeshDriver::parseAnnotation(std::uint64_t annotationId,
                                      std::vector<qzPointer<qzAnnotationInterface>>& annotations,
                                      qzVariant::qzVariantListImpl* rawMaps) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  if (!kit.isAnnotationBranch(annotationId)) return;
  qzVariant::qzVariantMapImpl branch;
  {
    HBranchSaxParserToVariant parser(&kit);
    qzVariant::qzVariantMapImpl attributes;
    readNamedValueAttributes(annotationId, 7, attributes);
    readNamedValueAttributes(annotationId, 5, attributes);
    const char* name = kit.askName(annotationId);
    const std::string nameText = name ? name : "";
    const char* typeName = kit.askNodeTypeName(annotationId);
    const std::string typeText = typeName ? typeName : "";
    parser.onBranchStart(nameText.c_str(), attributes, typeText.c_str(), annotationId);
    const int count = kit.askBranchNodeCount(annotationId);
    for (int i = 0; i < count; ++i) {
      std::uint64_t node = 0;
      // A node the kit cannot deliver is skipped, while a node the parser rejects ends the loop.
      // The branch is closed in both cases, so the map keeps what was read until then.
      if (kit.askBranchNode(annotationId, i, node) && !parser.parseNode(node)) break;
    }
    parser.onBranchEnd(annotationId);
    branch = parser.getMap();
  }
  // The raw map is stored before the annotation is read, so the raw list can be longer than the
  // annotation list and their positions need not match.
  if (rawMaps) rawMaps->push_back(qzVariant(branch));

  MarkupReader reader(mMarkupTexts, branch);
  qzPointer<qzAnnotationInterface> annotation = reader.readAnnotation();
  if (!annotation) return;
  std::uint8_t rgb[3];
  if (kit.askColor(annotationId, rgb)) annotation->setColor(Wm4::Vector3<unsigned char>(rgb[0], rgb[1], rgb[2]));

  // The set sorts the ids and drops repeats: 9, 4, 9 is stored as 4, 9.
  std::set<std::uint64_t> referenced;
  const std::uint32_t geometry = kit.askReferencedGeometry(annotationId);
  for (std::uint64_t id = kit.nextListItem(geometry); id != 0; id = kit.nextListItem(geometry)) referenced.insert(id);
  kit.releaseList(geometry);
  qzVariant entities;
  entities.setType(qzVariant::LIST);
  for (std::uint64_t id : referenced) entities.editList().push_back(qzVariant(static_cast<std::int64_t>(id)));
  annotation->mMetadata[sReferencedEntities] = std::move(entities);

  if (reader.text) {
    reader.text->trim(false, true);
    if (reader.text->mLines.empty() && annotation->mLeaders.empty() && annotation->mMeasureLeaders.empty()) return;
  }
  annotations.push_back(annotation);
}

// Joins annotations that share geometry directly or through others. With A on {1, 2}, B on {3} and
// C on {2, 3}, C reaches both earlier groups and merges them, so all three get the same number.
void qzCaoMeshDriver::updateAnnotationGeometryReferences(std::vector<qzPointer<qzAnnotationInterface>>& annotations) {
  struct Group {
    std::set<std::int64_t> ids;
    std::vector<qzAnnotationInterface*> members;
  };
  // The groups sit in a list because groupOfId and reached hold their addresses, which must
  // survive the adding of further groups.
  std::list<Group> groups;
  std::map<std::int64_t, Group*> groupOfId;
  for (const auto& annotation : annotations) {
    const auto found = annotation->mMetadata.find(sReferencedEntities);
    if (found == annotation->mMetadata.end() || found->second.getType() != qzVariant::LIST) continue;
    const qzVariant::qzVariantListImpl& list = found->second.getList();
    if (list.size() == 0) continue;
    Group* target = nullptr;
    std::set<Group*> reached;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto known = groupOfId.find(list[i].toInteger());
      if (known != groupOfId.end()) reached.insert(known->second);
    }
    if (reached.empty()) {
      target = &groups.emplace_back();
    } else {
      target = *reached.begin();
      for (Group* other : reached) {
        if (other == target) continue;
        // Each id of the absorbed group is redirected before that group is emptied; otherwise a
        // later annotation would find the empty group through it. Emptied groups stay in the list
        // and drop out at the size test below.
        for (std::int64_t id : other->ids) groupOfId[id] = target;
        target->ids.insert(other->ids.begin(), other->ids.end());
        target->members.insert(target->members.end(), other->members.begin(), other->members.end());
        other->ids.clear();
        other->members.clear();
      }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int64_t id = list[i].toInteger();
      target->ids.insert(id);
      groupOfId[id] = target;
    }
    target->members.push_back(annotation.get());
  }
  std::int64_t number = 0;
  for (const Group& group : groups) {
    // An annotation that shares its geometry with no other gets no number, and skipped groups
    // leave no gap in the numbering.
    if (group.members.size() < 2) continue;
    ++number;
    for (qzAnnotationInterface* member : group.members) member->mMetadata[sAnnotationGroup] = qzVariant(number);
  }
}

} // namespace qz
