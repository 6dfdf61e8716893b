#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <vector>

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

} // namespace ofVisibler
