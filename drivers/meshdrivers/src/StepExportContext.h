#pragma once

#include <qzMeshDrivers/Part21Writer.h>
#include <qzMeshDrivers/StepMeshDriver.h>

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzVariant.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {
class qzNode;
class qzSpatial;
class qzProgressNotifierInterface;
} // namespace qz

namespace qz::step {

/// The state of one STEP export: the writer of the file, the entities of
/// the header block that later entities refer to, the products written so
/// far by definition key, and the product lists of the category block.
///
/// Entity ids come from the writer in strictly increasing order, so the
/// order of the writing steps fixes every id of the file. Made for one save
/// on the saving thread and destroyed when it returns.
struct StepMeshDriver::ExportContext {
  using tRef = Part21WriterUserData;
  using tValues = qzVariant::qzVariantMapImpl;

  /// What the links to a written node refer to.
  struct ProductRecord {
    tRef mProductDefinition;
    tRef mShapeRepresentation;
  };

  explicit ExportContext(qzProgressNotifierInterface* progress) : mProgress(progress) {}

  /// The contexts, units, origin, identity placement and the roles of
  /// external references; worldUnits is the root's unit in metres, or
  /// null without world-units metadata.
  void writeHeaderBlock(const double* worldUnits);
  /// Every node of the tree under root, depth first. False when cancelled,
  /// at a write error or when a property cannot be written.
  bool writeTree(const qzSpatial& root);
  /// The organisation's assignment to every product written (its id was
  /// reserved in the header block) and the product categories.
  void writeCategoryBlock();

  std::map<const void*, ProductRecord> mRecords;
  Part21Writer mWriter;
  tRef mProductContext;
  tRef mProductDefinitionContext;
  tRef mRepresentationContext;
  tRef mZeroPoint;
  tRef mIdentityPlacement;
  tRef mIdentityTransformation;
  tRef mDocumentType;
  tRef mIdentificationRole;
  tRef mExternalSource;
  tRef mObjectRole;
  tRef mOrganization;
  tRef mOrganizationRole;
  tRef mOrganizationAssignment;
  qzVariant::qzVariantListImpl mUnits;
  qzVariant::qzVariantListImpl mPartProducts;
  qzVariant::qzVariantListImpl mDetailProducts;
  qzVariant::qzVariantListImpl mAssemblyProducts;
  qzProgressNotifierInterface* mProgress;

private:
  /// A node being written: what the links to its children need.
  struct NodeFrame {
    const qzNode* mNode;
    ProductRecord* mRecord;
    std::string mName;
    tRef mProductDefinition;
    tRef mDefinitionShape;
    tRef mRepresentation;
    qzVariant::qzVariantListImpl mItems;
    int mNextChild = 0;
    /// The child whose subtree is being written, and its index.
    const qzSpatial* mChild = nullptr;
    int mChildIndex = 0;
  };
  enum class Visit { Failed, Skipped, Written, Entered };

  tRef write(const char* entity, const tValues& values);
  tRef write(std::initializer_list<std::string> entities, const tValues& values);
  /// Steps into a spatial: a non-node is skipped, a node met before gives
  /// its record, a new node is written up to its children (an external
  /// reference entirely). Entered pushes the node's frame.
  Visit enter(const qzSpatial& spatial, std::vector<NodeFrame>& frames, const ProductRecord*& record);
  /// The link from frame's node to its current child.
  void writeLink(NodeFrame& frame, const ProductRecord& child);
  /// The node's shape representation, once all its items are known.
  const ProductRecord& finishNode(NodeFrame& frame);
  void writeExternalReference(const std::string& pathUtf8, NodeFrame& frame);
  /// The operator and the placement of a child's local transformation.
  std::pair<tRef, tRef> writePlacement(const qzGenericTransformation<float>& transformation);
  bool writeProperty(const std::string& key, const qzVariant& value, const tRef& productDefinition);
  bool writeItem(const std::string& key, const qzVariant& value, const tRef& item);
};

} // namespace qz::step
