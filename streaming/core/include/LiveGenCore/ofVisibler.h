#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreSynchronousBinaryQuery;
}

namespace ofVisibler {

/// The geometry-instance ids of every visibler in one packed array: a
/// visibler's record is a count k then k ids, reached through its offset.
class LIVEGENCORE_EXPORT ofVisiblerIdTranslator {
public:
  void clear();
  /// The visibler must be below the visibler count (a loaded translator is
  /// checked: every record lies inside the packed array).
  void getGeomIdOfVisibler(std::uint32_t visibler, const std::uint32_t*& begin, const std::uint32_t*& end) const;
  void getGeomIdOfVisibler(std::uint32_t visibler, std::vector<std::uint32_t>& out) const;
  std::uint32_t getVisiblerQuantity() const { return std::uint32_t(mVisiblerOffsets.size()); }
  std::uint64_t getMemoryConsumption() const;
  /// Every offset below the packed length and every record inside it.
  bool isValid() const;

  std::vector<std::uint32_t> mVisiblerOffsets;
  std::vector<std::uint32_t> mPackedGeomIds;
};

class LIVEGENCORE_EXPORT FileStreaming {
public:
  static constexpr std::uint32_t sVisiblersFileVersion = 3;

  /// Either destination may be null: its part of the file is skipped.
  static bool LoadVisiblers(std::istream& input, of::ofBuildProperties::CompressionMethod method,
                            ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes);
  static bool LoadVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes);
  /// Writes the translator and its first getVisiblerQuantity() boxes; fewer
  /// boxes than visiblers is refused.
  static bool SaveVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                const ofVisiblerIdTranslator& translator, const std::vector<Wm4::Box3<float>>& boxes);
};

/// Boxes sharing one orientation and size, one centre each.
struct LIVEGENCORE_EXPORT VoxelGroup {
  void toByteArray(std::vector<char>& out) const;
  bool fromByteArray(const std::vector<char>& bytes);
  void clearVoxelGroup();

  Wm4::Vector3<float> mAxes[3];
  float mExtents[3] = {0, 0, 0};
  std::vector<Wm4::Vector3<float>> mCenters;
};

/// Every source model's visibler boxes, as the build's generation data holds
/// them.
class LIVEGENCORE_EXPORT ofVisiblersPerSource {
public:
  struct LIVEGENCORE_EXPORT VisiblerPerSource {
    bool operator==(const VisiblerPerSource& other) const { return mSourceModelBuildId == other.mSourceModelBuildId; }
    void write(std::ostream& output) const;
    void read(std::istream& input);

    std::uint32_t mSourceModelBuildId = 0;
    std::vector<Wm4::Box3<float>> mBoxes;
  };

  bool loadFromPg(qz::pg::qzPostgreSynchronousBinaryQuery& query);
  const std::map<std::uint32_t, VisiblerPerSource>& getSourceVisiblers() const { return mSourceVisiblers; }

private:
  std::map<std::uint32_t, VisiblerPerSource> mSourceVisiblers;
};

} // namespace ofVisibler
