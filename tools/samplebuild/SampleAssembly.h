#pragma once

#include "SampleShapes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::sample {

/// A material of the sample: its name, colour and density.
struct SampleMaterial {
  std::string mName;
  std::array<float, 3> mColour{};
  double mDensityKgPerMm3 = 0;
};

/// A child of an assembly's definition: the link id (unique in the build)
/// and the child part placed at a translation from the assembly's origin.
/// `mLines`: the values of the effectivity key `SampleAssembly::kLineKey`
/// under which the child is used; empty for a child used in every
/// configuration.
struct SampleLink {
  std::uint32_t mLinkId = 0;
  std::uint32_t mChildPart = 0;
  std::array<float, 3> mOffset{};
  std::vector<std::string> mLines;
};

/// A named configuration of the build: it accepts the children whose
/// lines hold `mLine`.
struct SampleConfiguration {
  std::string mId;
  std::string mName;
  std::string mDescription;
  std::string mLine;
};

/// A part definition: an assembly (children, no shape) or a component
/// (a shape, id 1 + its index, made of one material).
struct SamplePart {
  std::uint32_t mPartId = 0;
  std::string mName;
  std::string mNumber;
  std::string mMaterial; ///< the material's name, "assembly" for assemblies
  double mMassKg = 0;    ///< an assembly's is the sum of its children's
  int mShape = -1;       ///< index into the shapes, -1 for an assembly
  int mMaterialIndex = -1;
  std::vector<SampleLink> mChildren;
};

/// One instance of the product structure. Leaves are numbered 1..L in
/// depth-first order (so every node's leaves are one range), nodes L+1..
/// in pre-order; the root's parent is 0. A leaf's geometry instance id is
/// its instance id; a node has none (0).
struct SampleInstance {
  std::uint32_t mInstanceId = 0;
  std::uint32_t mParentId = 0;
  std::uint32_t mPartId = 0;
  std::uint32_t mLinkId = 0;
  std::uint32_t mDepth = 0;
  std::uint32_t mSubLeafMin = 0;
  std::uint32_t mSubLeafMax = 0;
  std::array<float, 3> mPosition{}; ///< of its origin, in the build's frame
  bool mLeaf = false;
};

/// An annotation view on a part definition: one text note in the part's
/// frame with a leader to a point of it. Every instance of the part shows it.
struct SampleAnnotation {
  std::uint32_t mPartId = 0;
  std::string mViewName;
  std::string mText;
  std::array<float, 3> mPosition{};
  std::array<float, 3> mLeader{};
};

/// The sample build's content: a machine of stations, units, groups and
/// components (five levels), made of procedural shapes, with the metadata
/// of every part; for builds at scale, a plant of many such machines above
/// them. Deterministic: every build of it is the same. A plain value; any
/// thread.
class SampleAssembly {
public:
  /// The effectivity key of the configurations.
  static constexpr const char* kLineKey = "Line";

  /// The standard sample (one machine): 60 shapes, 2,304 component
  /// instances. `machines` above 1 places that many machines on a grid
  /// under a plant, 2,304 component instances each.
  explicit SampleAssembly(std::uint32_t machines = 1);

  /// The depth of the machines' instances: 0, or 1 under a plant.
  std::uint32_t machineDepth() const { return mMachineDepth; }

  const std::vector<ShapeSpec>& shapes() const { return mShapes; }
  const std::vector<SampleMaterial>& materials() const { return mMaterials; }
  /// Nested ones: each holds the stations of the one before it, and the
  /// last the whole machine.
  const std::vector<SampleConfiguration>& configurations() const { return mConfigurations; }
  /// The annotated parts' views: the machine's and each station kind's,
  /// in the order of their part ids.
  const std::vector<SampleAnnotation>& annotations() const { return mAnnotations; }
  /// Indexed by part id - 1.
  const std::vector<SamplePart>& parts() const { return mParts; }
  /// Indexed by instance id - 1: the leaves first, then the nodes.
  const std::vector<SampleInstance>& instances() const { return mInstances; }
  std::uint32_t leafCount() const { return mLeafCount; }
  /// The root instance: the first node.
  const SampleInstance& root() const { return mInstances.at(mLeafCount); }
  const SamplePart& part(std::uint32_t partId) const { return mParts.at(partId - 1); }
  /// The shape of a leaf instance.
  const ShapeSpec& shapeOf(const SampleInstance& leaf) const;
  /// World box (min x, y, z, max x, y, z) of a leaf instance.
  std::array<float, 6> leafBox(const SampleInstance& leaf) const;
  /// The box of every leaf.
  std::array<float, 6> fullBox() const;

private:
  std::uint32_t addPart(SamplePart part);
  void instantiate(std::uint32_t partId, std::uint32_t linkId, std::uint32_t depth, std::array<float, 3> position,
                   std::uint32_t parentIndex);
  void number();

  std::vector<ShapeSpec> mShapes;
  std::vector<SampleMaterial> mMaterials;
  std::vector<SampleConfiguration> mConfigurations;
  std::vector<SampleAnnotation> mAnnotations;
  std::vector<SamplePart> mParts;
  std::vector<SampleInstance> mInstances;
  std::uint32_t mLeafCount = 0;
  std::uint32_t mNextLinkId = 1;
  std::uint32_t mMachineDepth = 0;
};

} // namespace qz::sample
