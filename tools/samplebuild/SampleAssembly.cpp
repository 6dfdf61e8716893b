#include "SampleAssembly.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace qz::sample {

namespace {

constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();
constexpr int kSizes = 10;
/// Of the assembly levels: groups, units, stations, the machine.
constexpr std::size_t kMachineLevel = 3;

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

/// The sizes of shape `i` (0..9) of a family, in millimetres.
ShapeSpec makeShape(ShapeSpec::Family family, int i) {
  ShapeSpec shape;
  shape.mFamily = family;
  const float k = float(i);
  switch (family) {
  case ShapeSpec::Plate: shape.mSizes = {40 + 6 * k, 30 + 4 * k, 4 + k, 0}; break;
  case ShapeSpec::Shaft: shape.mSizes = {4 + k, 40 + 5 * k, 0, 0}; break;
  case ShapeSpec::Tube: shape.mSizes = {9 + 1.5f * k, 6 + k, 12 + 2 * k, 0}; break;
  case ShapeSpec::Ring: shape.mSizes = {12 + 2 * k, 2 + 0.3f * k, 0, 0}; break;
  case ShapeSpec::Nut: shape.mSizes = {6 + k, 5 + 0.6f * k, 0, 0}; break;
  case ShapeSpec::Gear: shape.mSizes = {18 + 2.5f * k, 15 + 2 * k, 6 + k, 10 + 2 * k}; break;
  default: break;
  }
  // Half as large again: the parts fill their places on the grid (the
  // gear's tooth count stays).
  for (int size = 0; size < 3; ++size) shape.mSizes[std::size_t(size)] *= 1.5f;
  return shape;
}

/// The component's name from its family and sizes.
std::string componentName(const ShapeSpec& shape) {
  const auto& s = shape.mSizes;
  switch (shape.mFamily) {
  case ShapeSpec::Plate: return format("Plate %.0fx%.0fx%.0f", s[0], s[1], s[2]);
  case ShapeSpec::Shaft: return format("Shaft D%.0f L%.0f", 2 * s[0], s[1]);
  case ShapeSpec::Tube: return format("Bushing D%.0f/%.0f L%.0f", 2 * s[0], 2 * s[1], s[2]);
  case ShapeSpec::Ring: return format("O-ring D%.0f x %.1f", 2 * s[0], 2 * s[1]);
  case ShapeSpec::Nut: return format("Hex nut S%.0f H%.1f", 2 * s[0], s[1]);
  case ShapeSpec::Gear: return format("Spur gear Z%.0f D%.0f", s[3], 2 * s[0]);
  default: return "Component";
  }
}

/// Material of component `i` of a family, an index into the materials.
int componentMaterial(ShapeSpec::Family family, int i) {
  switch (family) {
  case ShapeSpec::Plate: return i % 3 == 0 ? 1 : (i % 3 == 1 ? 4 : 5);
  case ShapeSpec::Shaft: return 0;
  case ShapeSpec::Tube: return i % 2 ? 3 : 2;
  case ShapeSpec::Ring: return 7;
  case ShapeSpec::Nut: return i % 2 ? 2 : 0;
  case ShapeSpec::Gear: return i % 2 ? 6 : 0;
  default: return 0;
  }
}

std::string partNumber(const char* prefix, std::uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s-%04u", prefix, value);
  return text;
}

} // namespace

SampleAssembly::SampleAssembly(std::uint32_t machines) {
  mMaterials = {{"Steel", {0.62f, 0.64f, 0.67f}, 7.85e-6},
                {"Aluminium", {0.80f, 0.82f, 0.86f}, 2.70e-6},
                {"Brass", {0.85f, 0.65f, 0.20f}, 8.50e-6},
                {"Copper", {0.80f, 0.45f, 0.25f}, 8.96e-6},
                {"Painted steel, red", {0.78f, 0.10f, 0.10f}, 7.85e-6},
                {"Painted steel, blue", {0.10f, 0.30f, 0.78f}, 7.85e-6},
                {"Polyamide", {0.94f, 0.93f, 0.86f}, 1.14e-6},
                {"Rubber", {0.12f, 0.12f, 0.12f}, 1.20e-6}};

  // Components: one part per shape.
  for (int f = 0; f < ShapeSpec::FamilyCount; ++f)
    for (int i = 0; i < kSizes; ++i) {
      const auto family = ShapeSpec::Family(f);
      const ShapeSpec shape = makeShape(family, i);
      SamplePart part;
      part.mName = componentName(shape);
      part.mNumber = partNumber("QZC", std::uint32_t(100 * (f + 1) + i));
      part.mMaterialIndex = componentMaterial(family, i);
      part.mMaterial = mMaterials[std::size_t(part.mMaterialIndex)].mName;
      part.mMassKg = SampleShapes::Volume(shape) * mMaterials[std::size_t(part.mMaterialIndex)].mDensityKgPerMm3;
      part.mShape = int(mShapes.size());
      mShapes.push_back(shape);
      addPart(part);
    }
  // The assembly levels above the components: groups of eight components
  // (every shape in some group), units of eight groups, stations of six
  // units, the machine of six stations, and at scale the plant of the
  // machines (rows of a square's side, 10.5 m across and 6 m up apart).
  // Kind k of a level holds the kinds (k * stride + c) of the level below,
  // on an upright grid (columns along -y, rows up along z) centred on its
  // origin, every other child `lift` to the front (-x): the machine, and
  // the plant's wall of machines, stand as a panel facing the front view.
  struct Level {
    const char* mName;
    const char* mPrefix;
    int mKinds, mChildren, mColumns, mStride;
    float mPitchAcross, mPitchUp, mLift;
  };
  std::vector<Level> levels = {{"Group G", "QZG", 8, 8, 4, 8, 120, 120, 30},
                                {"Unit U", "QZU", 6, 8, 4, 1, 520, 250, 0},
                                {"Station S", "QZS", 3, 6, 2, 2, 2100, 500, 60},
                                {"Sample machine", "QZM", 1, 6, 2, 1, 4250, 1550, 0}};
  if (machines > 1) {
    int columns = 1;
    while (std::uint64_t(columns) * std::uint64_t(columns) < machines) ++columns;
    levels.push_back({"Sample plant", "QZP", 1, int(machines), columns, 1, 10500, 6000, 0});
    mMachineDepth = 1;
  }
  std::vector<std::uint32_t> below;
  std::vector<std::uint32_t> stationIds;
  std::uint32_t machineId = 0;
  for (std::uint32_t id = 1; id <= std::uint32_t(mShapes.size()); ++id) below.push_back(id);
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const Level& level = levels[l];
    std::vector<std::uint32_t> made;
    const int rows = (level.mChildren + level.mColumns - 1) / level.mColumns;
    for (int kind = 0; kind < level.mKinds; ++kind) {
      SamplePart part;
      part.mName = level.mKinds > 1 ? level.mName + std::to_string(kind + 1) : level.mName;
      part.mNumber = partNumber(level.mPrefix, std::uint32_t(kind + 1));
      for (int c = 0; c < level.mChildren; ++c)
        part.mChildren.push_back(
            {0, below[std::size_t(kind * level.mStride + c) % below.size()],
             {-float(c % 2) * level.mLift,
              float(level.mColumns - 1) * level.mPitchAcross / 2 - float(c % level.mColumns) * level.mPitchAcross,
              float(c / level.mColumns) * level.mPitchUp - float(rows - 1) * level.mPitchUp / 2},
             {}});
      made.push_back(addPart(part));
    }
    if (l == kMachineLevel - 1) stationIds = made;
    if (l == kMachineLevel) machineId = made.front();
    below = made;
  }
  const std::uint32_t rootId = below.front();

  // The product lines: the drive end is the machine's bottom row of
  // stations, the compact line its two lower rows, the full line all six.
  mConfigurations = {{"drive-end", "Drive end", "The bottom row of stations", "Drive"},
                     {"compact-line", "Compact line", "The two lower rows of stations", "Compact"},
                     {"full-line", "Full line", "Every station", "Full"}};
  SamplePart& machine = mParts[machineId - 1];
  for (std::size_t c = 0; c < machine.mChildren.size(); ++c) {
    const std::size_t row = c / 2, count = mConfigurations.size();
    for (std::size_t k = std::min(row, count - 1); k < count; ++k)
      machine.mChildren[c].mLines.push_back(mConfigurations[k].mLine);
  }

  // The notes: one before each station kind, above its first unit, and one
  // before the machine, below its drive end; all in front (-x) of the
  // panel, pointing at it.
  for (const std::uint32_t stationId : stationIds) {
    const SamplePart& station = mParts[stationId - 1];
    const std::array<float, 3> unit = station.mChildren.front().mOffset;
    mAnnotations.push_back({station.mPartId, "Inspection", station.mName + ": check the unit fixings before each run",
                            {unit[0] - 400, unit[1], unit[2] + 200}, unit});
  }
  const std::array<float, 3> drive = machine.mChildren.front().mOffset;
  mAnnotations.push_back({machine.mPartId, "Overview", "Sample machine: drive end, stations numbered from here",
                          {drive[0] - 600, drive[1], drive[2] - 400}, drive});

  // Masses bottom up: a definition only holds parts defined before it.
  for (SamplePart& part : mParts) {
    if (part.mShape >= 0) continue;
    part.mMaterial = "assembly";
    part.mMassKg = 0;
    for (const SampleLink& link : part.mChildren) part.mMassKg += mParts[link.mChildPart - 1].mMassKg;
  }
  instantiate(rootId, 0, 0, {0, 0, 0}, kNoParent);
  number();
}

std::uint32_t SampleAssembly::addPart(SamplePart part) {
  part.mPartId = std::uint32_t(mParts.size() + 1);
  for (SampleLink& link : part.mChildren) link.mLinkId = mNextLinkId++;
  mParts.push_back(std::move(part));
  return mParts.back().mPartId;
}

void SampleAssembly::instantiate(std::uint32_t partId, std::uint32_t linkId, std::uint32_t depth,
                                 std::array<float, 3> position, std::uint32_t parentIndex) {
  const SamplePart& part = mParts[partId - 1];
  SampleInstance instance;
  instance.mParentId = parentIndex; // an index into mInstances until number()
  instance.mPartId = partId;
  instance.mLinkId = linkId;
  instance.mDepth = depth;
  instance.mPosition = position;
  instance.mLeaf = part.mShape >= 0;
  const std::uint32_t index = std::uint32_t(mInstances.size());
  mInstances.push_back(instance);
  const std::vector<SampleLink> children = part.mChildren; // mParts does not change, mInstances grows
  for (const SampleLink& link : children)
    instantiate(link.mChildPart, link.mLinkId, depth + 1,
                {position[0] + link.mOffset[0], position[1] + link.mOffset[1], position[2] + link.mOffset[2]}, index);
}

void SampleAssembly::number() {
  std::vector<std::uint32_t> ids(mInstances.size());
  std::uint32_t leaves = 0;
  for (const SampleInstance& instance : mInstances)
    if (instance.mLeaf) ++leaves;
  mLeafCount = leaves;
  std::uint32_t nextLeaf = 1, nextNode = leaves + 1;
  for (std::size_t i = 0; i < mInstances.size(); ++i) ids[i] = mInstances[i].mLeaf ? nextLeaf++ : nextNode++;
  for (std::size_t i = 0; i < mInstances.size(); ++i) {
    SampleInstance& instance = mInstances[i];
    instance.mInstanceId = ids[i];
    instance.mSubLeafMin = instance.mLeaf ? ids[i] : std::numeric_limits<std::uint32_t>::max();
    instance.mSubLeafMax = instance.mLeaf ? ids[i] : 0;
  }
  // Each leaf widens the ranges of its ancestors (parents come first).
  for (std::size_t i = 0; i < mInstances.size(); ++i) {
    if (!mInstances[i].mLeaf) continue;
    for (std::uint32_t up = mInstances[i].mParentId; up != kNoParent; up = mInstances[up].mParentId) {
      SampleInstance& node = mInstances[up];
      node.mSubLeafMin = std::min(node.mSubLeafMin, ids[i]);
      node.mSubLeafMax = std::max(node.mSubLeafMax, ids[i]);
    }
  }
  for (SampleInstance& instance : mInstances)
    instance.mParentId = instance.mParentId == kNoParent ? 0 : ids[instance.mParentId];
  std::sort(mInstances.begin(), mInstances.end(),
            [](const SampleInstance& a, const SampleInstance& b) { return a.mInstanceId < b.mInstanceId; });
}

const ShapeSpec& SampleAssembly::shapeOf(const SampleInstance& leaf) const {
  return mShapes.at(std::size_t(part(leaf.mPartId).mShape));
}

std::array<float, 6> SampleAssembly::leafBox(const SampleInstance& leaf) const {
  const std::array<float, 3> half = SampleShapes::HalfExtents(shapeOf(leaf));
  std::array<float, 6> box{};
  for (int k = 0; k < 3; ++k) {
    box[std::size_t(k)] = leaf.mPosition[std::size_t(k)] - half[std::size_t(k)];
    box[std::size_t(k + 3)] = leaf.mPosition[std::size_t(k)] + half[std::size_t(k)];
  }
  return box;
}

std::array<float, 6> SampleAssembly::fullBox() const {
  std::array<float, 6> full{};
  bool first = true;
  for (const SampleInstance& instance : mInstances) {
    if (!instance.mLeaf) continue;
    const std::array<float, 6> box = leafBox(instance);
    for (int k = 0; k < 3; ++k) {
      full[std::size_t(k)] = first ? box[std::size_t(k)] : std::min(full[std::size_t(k)], box[std::size_t(k)]);
      full[std::size_t(k + 3)] =
          first ? box[std::size_t(k + 3)] : std::max(full[std::size_t(k + 3)], box[std::size_t(k + 3)]);
    }
    first = false;
  }
  return full;
}

} // namespace qz::sample
