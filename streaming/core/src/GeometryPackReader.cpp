#include <LiveGenCore/GeometryPackHeader.h>
#include <LiveGenCore/GeometryPackReader.h>

#include "GeometryPackFileIo.h"

#include <fcntl.h>
#include <unistd.h>

namespace of {

using impl::fileSize;
using impl::preadAll;

GeometryPackReader::GeometryPackReader() = default;

GeometryPackReader::~GeometryPackReader() { clear(); }

void GeometryPackReader::clear() {
  for (int handle : mHandles)
    if (handle >= 0) ::close(handle);
  mHandles.clear();
  mSizes.clear();
  mHeader = nullptr;
}

void GeometryPackReader::init(const GeometryPackHeader* header) {
  clear();
  mHeader = header;
  if (!header) return;
  for (std::uint64_t k = 0; k <= header->getMaxPackFileId(); ++k) {
    int handle = ::open(header->getPackFilePathUtf8(std::uint32_t(k)).c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t size = 0;
    // A file whose size is unknown cannot bound its entries: it counts as
    // one that did not open.
    if (handle >= 0 && !fileSize(handle, size)) {
      ::close(handle);
      handle = -1;
    }
    mHandles.push_back(handle);
    mSizes.push_back(size);
  }
}

bool GeometryPackReader::getGeometryData(std::uint32_t sourceModelBuildId, std::vector<char>& data) const {
  if (!mHeader || mHeader->empty() || sourceModelBuildId > mHeader->getMaxSourceModelBuildId()) return false;
  const GeometryPackHeader::HeaderEntry& entry = (*mHeader)[sourceModelBuildId];
  if (entry.mLength == 0 || entry.mPackFileId >= mHandles.size() || mHandles[entry.mPackFileId] < 0) return false;
  // A damaged entry must not size the vector beyond what the file holds.
  if (std::uint64_t(entry.mOffset) + entry.mLength > mSizes[entry.mPackFileId]) return false;
  data.resize(entry.mLength);
  return preadAll(mHandles[entry.mPackFileId], data.data(), entry.mLength, entry.mOffset);
}

} // namespace of
