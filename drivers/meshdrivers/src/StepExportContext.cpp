// The product structure of a scene as AP242 entities.
//
// Every distinct node is a product with its definition, definition shape
// and shape representation; every parent-child link a next assembly usage
// occurrence whose context-dependent shape representation places the
// child's shape representation in the parent's through an item-defined
// transformation (the child's axis placement relative to the identity
// placement). This is the assembly structure that AP214 and AP242
// readers recognise. External references become document files with a
// document reference; semantic metadata becomes property definitions with
// representation items.

#include "StepExportContext.h"

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <cmath>
#include <ctime>

namespace qz::step {

namespace {

using tRef = Part21WriterUserData;
using tValues = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;

// Turns a scene graph into entity lines that refer to one another by id. writeHeaderBlock has to
// run first, because the tree refers to its contexts, units and identity placement;
// writeCategoryBlock runs last, because it lists the products gathered on the way. In between,
// writeTree drives an explicit stack: enter opens a node, writeLink ties a finished child to its
// parent, and finishNode closes the node. An entity that must be referenced before its content is
// complete gets a reserved id and is written later under it. Many write results are not tested on
// the spot, since the writer remembers a failure and enter asks for it at each node.
tValues values(std::initializer_list<std::pair<const char*, qzVariant>> entries) {
  tValues map;
  for (const auto& [name, value] : entries) map[name] = value;
  return map;
}

// For attributes that hold an aggregate: even a single reference has to be written as (#5) and not
// as #5.
qzVariant refs(std::initializer_list<tRef> references) {
  tList list;
  for (const tRef& reference : references) list.push_back(qzVariant(reference));
  return qzVariant(std::move(list));
}

// Matrix components arrive as float and widen to double without rounding. The writer then prints
// the exact value, so 0.1f appears as 0.100000001490116119384765625.
qzVariant reals(double x, double y, double z) {
  const double components[3] = {x, y, z};
  return qzVariant(components, 3);
}

qzVariant enumeration(const char* item) { return qzVariant(tRef(std::string(item))); }

// The SI prefix of the scene's length unit, empty for the metre.
const char* lengthPrefix(const double* worldUnits) {
  // A scene without a unit entry is taken to be in metres, and no warning is given.
  if (worldUnits == nullptr) return "";
  const double v = *worldUnits;
  // Each tolerance is a thousandth of the unit it tests, so the ranges cannot overlap: 0.0010005
  // still counts as MILLI. A unit of 0.0254 matches none of them and ends in the warning. Only the
  // declared unit is chosen here; no coordinate is rescaled.
  if (std::fabs(v - 1) < 0.001) return "";
  if (std::fabs(v - 0.1) < 0.0001) return "DECI";
  if (std::fabs(v - 0.01) < 0.00001) return "CENTI";
  if (std::fabs(v - 0.001) < 0.000001) return "MILLI";
  qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Fail to deduce scene unit, file will be exported in meter";
  return "";
}

// Instances placing one part share the product of their definition.
const void* definitionKey(const qzNode& node) {
  // The first instance metadata that has a definition decides. The address serves as identity, so
  // the scene's objects have to stay alive and in place while mRecords is in use.
  for (std::uint32_t i = 0; i < node.getMetadataQuantity(); ++i) {
    const qzMetadataInterface* metadata = node.getMetadataAt(i);
    if (metadata != nullptr && metadata->IsDerived(qzInstanceMetaData::TYPE)) {
      const qzInstanceDefId* definition = static_cast<const qzInstanceMetaData*>(metadata)->getInstanceDefId().get();
      if (definition != nullptr) return definition;
    }
  }
  // Without a definition the node stands for itself. A node reached through two parents still
  // gives the same key and so shares one product.
  return &node;
}

// The properties of a node: nested maps give way to their entries under
// "/"-joined keys, every other value (a list too) stays whole, so that a
// list becomes one property with one item per element. The walk keeps its
// own stack: a map nested as deep as a file makes it is flattened all the
// same.
tValues flattenProperties(const tValues& map) {
  // One map being walked, with the position reached and the path that leads to it. The pointers
  // and iterators refer to the caller's maps, which must not change during the walk.
  struct Level {
    const tValues* map;
    tValues::const_iterator next;
    std::string prefix;
  };
  tValues flat;
  std::vector<Level> levels{{&map, map.begin(), std::string()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.map->end()) {
      levels.pop_back();
      continue;
    }
    // The iterator moves on before the entry is handled, because push_back below may relocate the
    // levels and make "level" dangle. Key and value refer into the source maps and are not
    // affected.
    const auto& [key, value] = *level.next++;
    std::string path = level.prefix + key;
    if (value.getType() == qzVariant::MAP) {
      const tValues& inner = value.getMap();
      // The slash is added once here, so entries only append their own key: b inside a becomes
      // a/b, and d inside c inside a becomes a/c/d. An empty map adds no property.
      levels.push_back({&inner, inner.begin(), std::move(path) + '/'});
    } else {
      flat.multiInsert(path, value, false);
    }
  }
  return flat;
}

// The first semantic metadata found is used and later ones are ignored; null means the node has
// none. The pointer still refers to the object attached to the spatial.
const qzSemanticMetaData* semanticMetadata(const qzSpatial& spatial) {
  for (std::uint32_t i = 0; i < spatial.getMetadataQuantity(); ++i) {
    const qzMetadataInterface* metadata = spatial.getMetadataAt(i);
    if (metadata != nullptr && metadata->IsDerived(qzSemanticMetaData::TYPE))
      return static_cast<const qzSemanticMetaData*>(metadata);
  }
  return nullptr;
}

} // namespace

// Returns the id even if the line could not be written. The caller may go on using it, because the
// writer refuses further entities after a failure and the export ends as failed.
tRef StepMeshDriver::ExportContext::write(const char* entity, const tValues& values) {
  const tRef id = mWriter.generateEntityId();
  mWriter.writeEntity(entity, values, id);
  return id;
}

tRef StepMeshDriver::ExportContext::write(std::initializer_list<std::string> entities, const tValues& values) {
  const tRef id = mWriter.generateEntityId();
  mWriter.writeEntity(entities, values, id);
  return id;
}

// Writes what the rest of the export shares and keeps the ids in members. It is meant to run once
// per file: mUnits is appended to, and a second run would replace the reserved assignment id
// before its entity was written.
void StepMeshDriver::ExportContext::writeHeaderBlock(const double* worldUnits) {
  const tRef application = write("application_context", values({{"application", "digital mock up"}}));
  write("application_protocol_definition", values({{"status", "international standard"},
                                                   {"application_interpreted_model_schema_name", "automotive_design"},
                                                   {"application_protocol_year", 2003},
                                                   {"application", application}}));
  mProductContext = write("product_context", values({{"name", "VAZ"},
                                                     {"discipline_type", "visualization"},
                                                     {"frame_of_reference", application}}));
  mProductDefinitionContext = write("product_definition_context", values({{"name", "part definition"},
                                                                          {"life_cycle_stage", "support"},
                                                                          {"frame_of_reference", application}}));
  mOrganization = write("organization", values({{"name", "QUORZEL"}}));
  mOrganizationRole = write("organization_role", values({{"name", "id owner"}}));
  // The assignment's items are a SET [1:?] of what the organisation owns,
  // the products: it is written once they are known (an empty set is not
  // valid, and Open CASCADE's reader crashes on it).
  mOrganizationAssignment = mWriter.generateEntityId();
  write("document_type", values({{"product_data_type", "geometry"}}));
  write("object_role", values({{"name", "mandatory"}}));
  mExternalSource = write("external_source", values({{"source_id", qzVariant(tRef(tRef::IdentifierDot))}}));

  tValues length = values({{"name", enumeration("METRE")}});
  // For metres the key is left out instead of being set to an empty name, so the writer puts the
  // mark for an absent optional attribute in its place.
  if (const char* prefix = lengthPrefix(worldUnits); *prefix != '\0') length["prefix"] = enumeration(prefix);
  // Both names describe one instance, which the writer prints as a single complex entity. The same
  // holds for the two angle units and the context below.
  mUnits.push_back(qzVariant(write({"length_unit", "si_unit"}, length)));
  mUnits.push_back(qzVariant(write({"plane_angle_unit", "si_unit"}, values({{"name", enumeration("RADIAN")}}))));
  mUnits.push_back(qzVariant(write({"solid_angle_unit", "si_unit"}, values({{"name", enumeration("STERADIAN")}}))));
  // Shape representations all refer to this one context, which is how the length unit chosen above
  // applies to their coordinates.
  mRepresentationContext = write({"geometric_representation_context", "global_unit_assigned_context"},
                                 values({{"context_identifier", ""},
                                         {"context_type", ""},
                                         {"coordinate_space_dimension", 3},
                                         {"units", qzVariant(mUnits)}}));

  mZeroPoint = write("cartesian_point", values({{"name", "zero_3d_point"}, {"coordinates", reals(0, 0, 0)}}));
  const tRef zAxis = write("direction", values({{"name", ""}, {"direction_ratios", reals(0, 0, 1)}}));
  const tRef xAxis = write("direction", values({{"name", ""}, {"direction_ratios", reals(1, 0, 0)}}));
  // Only z and x are given; the y direction follows from them. Nodes list this placement among
  // their items, and transformations start from it.
  mIdentityPlacement = write("axis2_placement_3d", values({{"name", "identity"},
                                                           {"location", mZeroPoint},
                                                           {"axis", zAxis},
                                                           {"ref_direction", xAxis}}));
  // Shared by links whose child has an identity transform, which saves writing four equal entities
  // for each of them.
  mIdentityTransformation = write("item_defined_transformation", values({{"name", ""},
                                                                         {"transform_item_1", mIdentityPlacement},
                                                                         {"transform_item_2", mIdentityPlacement}}));
  mDocumentType = write("document_type", values({{"product_data_type", "geometry"}}));
  mIdentificationRole =
      write("identification_role", values({{"name", "file system"}, {"description", "access context"}}));
  mObjectRole = write("object_role", values({{"name", "mandatory"}}));
}

// Returns false on cancellation, on a writer error seen on entering a node, or on a property that
// cannot be written. A root of unsupported type is skipped and still gives true, without any
// product. An error in the last lines written is not noticed here; it shows when endWritePart21
// refuses the footer.
bool StepMeshDriver::ExportContext::writeTree(const qzSpatial& root) {
  // Depth first without recursion: an assembly chain as deep as the scene
  // allows must not exhaust the stack. A frame's child is linked once the
  // child's own subtree is written, as in the recursive order.
  std::vector<NodeFrame> frames;
  // Carries a finished child from one step to the next. For a root with one leaf child, the leaf's
  // frame is finished and popped with its record left here, and the next pass, now back at the
  // root's frame, writes the link. For the root itself it stays unused.
  const ProductRecord* written = nullptr;
  // A root that is an external reference is finished inside enter and pushes no frame, so the loop
  // does not run.
  if (enter(root, frames, written) == Visit::Failed) return false;
  while (!frames.empty()) {
    NodeFrame& frame = frames.back();
    if (written != nullptr) {
      // Has to come before mChild is moved on, because the link takes the transform, name and
      // index from the child the frame still points to.
      writeLink(frame, *written);
      written = nullptr;
    }
    frame.mChild = nullptr;
    // Empty child slots are passed over but still counted, so the index used in names is the
    // position in the scene and not a running number of links.
    while (frame.mChild == nullptr && frame.mNextChild < frame.mNode->getNbChildren()) {
      frame.mChildIndex = frame.mNextChild++;
      frame.mChild = frame.mNode->getChild(frame.mChildIndex);
    }
    if (frame.mChild == nullptr) {
      // The result refers to the entry in mRecords and not to the frame, so it outlives the pop.
      // For the same reason mRecords must keep its entries at fixed addresses while new ones are
      // added.
      written = &finishNode(frame);
      frames.pop_back();
      continue;
    }
    // May push a frame: `frame` is not used past this point.
    if (enter(*frame.mChild, frames, written) == Visit::Failed) return false;
  }
  return true;
}

// Opens a node and reports how far it got. Entered means a frame was pushed and its children are
// still to come; Written means record points to a product that can be linked now; Skipped and
// Failed leave record null.
StepMeshDriver::ExportContext::Visit StepMeshDriver::ExportContext::enter(const qzSpatial& spatial,
                                                                         std::vector<NodeFrame>& frames,
                                                                         const ProductRecord*& record) {
  record = nullptr;
  if (mProgress != nullptr && mProgress->shouldCancel()) return Visit::Failed;
  // This is where earlier unchecked writes take effect: a failure anywhere in the previous node
  // stops the walk here.
  if (mWriter.isWriteError()) return Visit::Failed;
  if (!spatial.IsDerived(qzNode::TYPE)) {
    qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Step driver : Unsupported spatial " << spatial.GetType().GetName();
    return Visit::Skipped;
  }
  const qzNode& node = static_cast<const qzNode&>(spatial);
  // The entry is made before any output, so that further placements of the same part find it. A
  // part placed ten times gets one product and ten links; the product takes its name and
  // properties from the placement visited first.
  const auto [known, inserted] = mRecords.try_emplace(definitionKey(node));
  if (!inserted) {
    record = &known->second;
    return Visit::Written;
  }

  NodeFrame frame;
  frame.mNode = &node;
  frame.mRecord = &known->second;
  frame.mName = node.GetName();
  const std::string& name = frame.mName;
  const tRef product =
      write("product", values({{"id", name}, {"name", name}, {"frame_of_reference", refs({mProductContext})}}));
  mPartProducts.push_back(qzVariant(product));
  mDetailProducts.push_back(qzVariant(product));
  const tRef formation = write("product_definition_formation", values({{"id", name}, {"of_product", product}}));
  frame.mProductDefinition = write("product_definition", values({{"id", name},
                                                                 {"formation", formation},
                                                                 {"frame_of_reference", mProductDefinitionContext}}));
  // Links need this id after the frame is gone, including links from other parents, so it is kept
  // in the record.
  frame.mRecord->mProductDefinition = frame.mProductDefinition;

  if (const qzSemanticMetaData* semantic = semanticMetadata(node)) {
    for (const auto& [key, value] : flattenProperties(semantic->get())) {
      // Checked directly, because a property can fail before the writer has seen an error, for
      // example on a date out of range.
      if (!writeProperty(key, value, frame.mProductDefinition)) return Visit::Failed;
    }
  }
  frame.mDefinitionShape =
      write("product_definition_shape", values({{"name", name}, {"definition", frame.mProductDefinition}}));
  // The representation lists one placement per child, so it can only be written when the children
  // are done. Its id is needed earlier, by the links and by the property of an external reference.
  frame.mRepresentation = mWriter.generateEntityId();
  // Gives a node without children an item too, so its representation is not empty.
  frame.mItems.push_back(qzVariant(mIdentityPlacement));

  // An external file stands in for the node's content, so children are not walked and the node is
  // finished at once from the local frame.
  if (node.IsDerived(qzXRefNode::TYPE)) {
    writeExternalReference(static_cast<const qzXRefNode&>(node).getUtf8FilePath(), frame);
    record = &finishNode(frame);
    return Visit::Written;
  }
  // The frame is moved into the stack, so the local one must not be used afterwards.
  frames.push_back(std::move(frame));
  return Visit::Entered;
}

// Ties the file to the node's product definition through a document reference, and to its still
// unwritten representation through a property. The path serves as id, name and description and
// passes through the string encoder: a backslash is doubled, and a path that is not valid UTF-8
// fails the export.
void StepMeshDriver::ExportContext::writeExternalReference(const std::string& pathUtf8, NodeFrame& frame) {
  const tRef file = write("document_file", values({{"id", pathUtf8},
                                                   {"name", pathUtf8},
                                                   {"description", pathUtf8},
                                                   {"kind", mDocumentType}}));
  write("document_representation_type", values({{"name", "digital"}, {"represented_document", file}}));
  write("applied_external_identification_assignment", values({{"assigned_id", pathUtf8},
                                                              {"role", mIdentificationRole},
                                                              {"source", mExternalSource},
                                                              {"items", refs({file})}}));
  const tRef reference = write("applied_document_reference", values({{"source", pathUtf8},
                                                                     {"assigned_document", file},
                                                                     {"items", refs({frame.mProductDefinition})}}));
  write("role_association", values({{"role", mObjectRole}, {"item_with_role", reference}}));
  const tRef property = write("property_definition", values({{"name", "external ref"}, {"definition", file}}));
  write("property_definition_representation",
        values({{"definition", property}, {"used_representation", frame.mRepresentation}}));
}

// Writes the occurrence and its placement. The child's record has to be complete, since both its
// product definition and its shape representation are referenced.
void StepMeshDriver::ExportContext::writeLink(NodeFrame& frame, const ProductRecord& child) {
  const auto [transformation, placement] = writePlacement(frame.mChild->getLocalTransform());
  // The transformation refers to this placement as an item of the parent's representation, so it
  // must be on the parent's list before finishNode writes that list.
  frame.mItems.push_back(qzVariant(placement));
  const std::string index = std::to_string(frame.mChildIndex);
  const std::string& childName = frame.mChild->GetName();
  // The occurrence needs an id even when the child has no name: an unnamed child in the third slot
  // becomes NAUO_2.
  const std::string occurrenceId = childName.empty() ? "NAUO_" + index : childName;
  const tRef occurrence = write("next_assembly_usage_occurrence",
                                values({{"id", occurrenceId},
                                        {"name", occurrenceId},
                                        {"relating_product_definition", frame.mProductDefinition},
                                        {"related_product_definition", child.mProductDefinition}}));
  const tRef shape = write("product_definition_shape", values({{"name", "Link_" + frame.mName + "_" + index},
                                                               {"definition", occurrence}}));
  // The order matters: rep_1 is the child and rep_2 the parent, and the operator's two items are
  // read in relation to it. The parent's representation is only a reserved id at this point.
  const tRef relationship = write({"representation_relationship_with_transformation", "shape_representation_relationship"},
                                  values({{"name", ""},
                                          {"rep_1", child.mShapeRepresentation},
                                          {"rep_2", frame.mRepresentation},
                                          {"transformation_operator", transformation}}));
  write("context_dependent_shape_representation",
        values({{"representation_relation", relationship}, {"represented_product_relation", shape}}));
}

// Writes the entities that had to wait for the children and completes the record. The items are
// moved out, so it may run only once per frame; leaving it out would keep the reserved id without
// a line and make the footer fail.
const StepMeshDriver::ExportContext::ProductRecord& StepMeshDriver::ExportContext::finishNode(NodeFrame& frame) {
  mWriter.writeEntity("shape_representation",
                      values({{"name", frame.mName},
                              {"items", qzVariant(std::move(frame.mItems))},
                              {"context_of_items", mRepresentationContext}}),
                      frame.mRepresentation);
  frame.mRecord->mShapeRepresentation = frame.mRepresentation;
  write("shape_definition_representation",
        values({{"definition", frame.mDefinitionShape}, {"used_representation", frame.mRepresentation}}));
  return *frame.mRecord;
}

// Returns the transformation first and the child's placement second. The first goes into the
// relationship and the second into the parent's item list.
std::pair<tRef, tRef>
StepMeshDriver::ExportContext::writePlacement(const qzGenericTransformation<float>& transformation) {
  if (transformation.IsIdentity()) return {mIdentityTransformation, mIdentityPlacement};
  qzGenericTransformation<float>::tMatrix4 homogeneous;
  transformation.GetHomogeneous(homogeneous);
  // Four values per axis: x starts at 0, z at 8 and the origin at 12, so a pure shift by (10,0,5)
  // has h[12] = 10, h[13] = 0 and h[14] = 5. The y axis at 4 is not written, because the placement
  // derives it from z and x.
  const float* h = homogeneous;
  const tRef xAxis = write("direction", values({{"name", ""}, {"direction_ratios", reals(h[0], h[1], h[2])}}));
  const tRef zAxis = write("direction", values({{"name", ""}, {"direction_ratios", reals(h[8], h[9], h[10])}}));
  const tRef origin = write("cartesian_point", values({{"name", ""}, {"coordinates", reals(h[12], h[13], h[14])}}));
  const tRef placement = write("axis2_placement_3d", values({{"name", ""},
                                                             {"location", origin},
                                                             {"axis", zAxis},
                                                             {"ref_direction", xAxis}}));
  const tRef operation = write("item_defined_transformation", values({{"name", ""},
                                                                     {"transform_item_1", mIdentityPlacement},
                                                                     {"transform_item_2", placement}}));
  return {operation, placement};
}

// Attaches one property to a product definition. A list [1, 2.5, "a"] under the key dims gives
// three items, integer, real and descriptive, in one representation, while a single value gives
// one item. The key names both the property and its items.
bool StepMeshDriver::ExportContext::writeProperty(const std::string& key, const qzVariant& value,
                                                  const tRef& productDefinition) {
  const tRef context = write("representation_context", values({{"context_identifier", ""}, {"context_type", "external"}}));
  const tRef representation = mWriter.generateEntityId();
  tList items;
  // The id is put on the list before the item is written. The list is used only after all items
  // succeeded, so an id whose item failed does not end up in a representation.
  const auto addItem = [&](const qzVariant& itemValue) {
    const tRef item = mWriter.generateEntityId();
    items.push_back(qzVariant(item));
    return writeItem(key, itemValue, item);
  };
  if (value.getType() == qzVariant::LIST) {
    for (const qzVariant& element : value.getList()) {
      // Giving up here leaves reserved ids without lines, so the file cannot be completed any
      // more; the false result ends the whole walk.
      if (!addItem(element)) return false;
    }
  } else if (!addItem(value)) {
    return false;
  }
  mWriter.writeEntity("representation",
                      values({{"name", "value"}, {"items", qzVariant(std::move(items))}, {"context_of_items", context}}),
                      representation);
  const tRef property = write("property_definition", values({{"name", key}, {"definition", productDefinition}}));
  write("property_definition_representation",
        values({{"definition", property}, {"used_representation", representation}}));
  return true;
}

// The item id must be generated by the caller and not yet written. Each successful branch writes
// exactly one entity under it; the date branch writes its parts first under ids of their own.
bool StepMeshDriver::ExportContext::writeItem(const std::string& key, const qzVariant& value, const tRef& item) {
  switch (value.getType()) {
  case qzVariant::UNKNOWN:
    // A value of unknown type has no encoding in the writer, so it is represented by an item that
    // has a name and no value.
    return mWriter.writeEntity("null_representation_item", values({{"name", key}}), item);
  case qzVariant::INTEGER:
    return mWriter.writeEntity("integer_representation_item", values({{"name", key}, {"the_value", value}}), item);
  case qzVariant::REAL:
    return mWriter.writeEntity("real_representation_item", values({{"name", key}, {"the_value", value}}), item);
  case qzVariant::BOOL:
    return mWriter.writeEntity("boolean_representation_item", values({{"name", key}, {"the_value", value}}), item);
  case qzVariant::DATETIME: {
    // The source counts milliseconds and the calendar conversion takes whole seconds, so the
    // fraction is dropped: 1500 becomes 1.
    const std::time_t seconds = static_cast<std::time_t>(value.toDateTime().mMsecsSinceEpoch / 1000);
    std::tm utc{};
    // The conversion returns null when the year does not fit into the tm structure. No entity has
    // been written for this date yet, and the message gives the seconds that were refused.
    if (gmtime_r(&seconds, &utc) == nullptr) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Step driver : date of property " << key << " is out of range (" << seconds << " s)";
      return false;
    }
    // tm counts years from 1900 and months from 0, so 100 becomes 2000 and month 11 becomes 12.
    // The year is widened before the addition, because a year close to the limit of int would
    // overflow.
    const tRef date = write("calendar_date", values({{"year_component", std::int64_t(utc.tm_year) + 1900},
                                                     {"day_component", utc.tm_mday},
                                                     {"month_component", utc.tm_mon + 1}}));
    // The broken-down time is already UTC, so the offset is zero and its sense is EXACT.
    const tRef zone = write("coordinated_universal_time_offset",
                            values({{"hour_offset", 0}, {"sense", enumeration("EXACT")}}));
    const tRef time = write("local_time", values({{"hour_component", utc.tm_hour},
                                                  {"minute_component", utc.tm_min},
                                                  {"second_component", double(utc.tm_sec)},
                                                  {"zone", zone}}));
    return mWriter.writeEntity("date_time_representation_item",
                               values({{"name", key}, {"date_component", date}, {"time_component", time}}), item);
  }
  default:
    // Strings end up here, and so do vectors and lists or maps nested inside a list: they are
    // stored as their text form instead of failing the export.
    return mWriter.writeEntity("descriptive_representation_item",
                               values({{"name", key}, {"description", value.toString()}}), item);
  }
}

// Runs after the tree, when the product lists are complete, and writes the assignment whose id
// writeHeaderBlock reserved. Without it that id would have no line and endWritePart21 would refuse
// the footer.
void StepMeshDriver::ExportContext::writeCategoryBlock() {
  // A file without any product (a root that is not a node) keeps the empty
  // set: its reserved id must be written.
  mWriter.writeEntity("applied_organization_assignment",
                      values({{"assigned_organization", mOrganization},
                              {"role", mOrganizationRole},
                              {"items", qzVariant(mPartProducts)}}),
                      mOrganizationAssignment);
  // The product list is passed on as it is and not moved, because the assignment above and this
  // category both need it.
  const tRef parts = write("product_related_product_category", values({{"name", "part"}, {"products", qzVariant(mPartProducts)}}));
  const tRef details =
      write("product_related_product_category", values({{"name", "detail"}, {"products", qzVariant(mDetailProducts)}}));
  const tRef assemblies =
      write("product_related_product_category", values({{"name", "assembly"}, {"products", qzVariant(mAssemblyProducts)}}));
  // The two relationships place "detail" and "assembly" below "part", so they need the category
  // ids from the writes above.
  write("product_category_relationship", values({{"name", ""}, {"category", parts}, {"sub_category", details}}));
  write("product_category_relationship", values({{"name", ""}, {"category", parts}, {"sub_category", assemblies}}));
}

} // namespace qz::step
