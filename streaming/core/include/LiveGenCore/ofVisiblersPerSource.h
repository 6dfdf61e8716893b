/*
 * Declares a map from source model build id to that model's boxes, filled through loadFromPg and
 * handed out read-only, with stream write and read on each entry.
 */
#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <Wm4/Box3.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

namespace qz::pg {
class qzPostgreSynchronousBinaryQuery;
}

namespace ofVisibler {

/// Every source model's visibler boxes, as the build's generation data holds
/// them.
class LIVEGENCORE_EXPORT ofVisiblersPerSource {
public:
  struct LIVEGENCORE_EXPORT VisiblerPerSource {
    // Compares the id alone: two entries with the same id and different boxes count as equal.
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
