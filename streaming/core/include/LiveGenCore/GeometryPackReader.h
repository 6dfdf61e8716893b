#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <vector>

namespace of {

class GeometryPackHeader;

/// Reads blocks through a loaded header, with all its files open (one seek
/// and one read per block). A reader has its own handles: one reader per
/// thread, over a shared header. Not copyable.
class LIVEGENCORE_EXPORT GeometryPackReader {
public:
  GeometryPackReader();
  ~GeometryPackReader();
  GeometryPackReader(const GeometryPackReader&) = delete;
  GeometryPackReader& operator=(const GeometryPackReader&) = delete;

  /// Closes what was open, keeps the header (not owned; null: nothing is
  /// opened) and opens its files 0 .. getMaxPackFileId for reading.
  void init(const GeometryPackHeader* header);
  /// The block of id into data (resized to its length). False, data
  /// untouched, for an id beyond the index, no block, a file that failed to
  /// open, or an entry that reaches past the end of its file.
  bool getGeometryData(std::uint32_t sourceModelBuildId, std::vector<char>& data) const;
  void clear();

private:
  const GeometryPackHeader* mHeader = nullptr;
  std::vector<int> mHandles;
  std::vector<std::uint64_t> mSizes; // of each file when it was opened
};

} // namespace of
