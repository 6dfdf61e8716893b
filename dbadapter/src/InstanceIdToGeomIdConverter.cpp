#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>

#include <TaskCore/IdVectors.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzUnitPrefixFormat.h>

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace kv::client {

InstanceIdToGeomIdConverter::InstanceIdToGeomIdConverter(const InstanceIdToGeomIdCache* cache) : mCache(cache) {}

InstanceIdToGeomIdConverter::~InstanceIdToGeomIdConverter() = default;

void InstanceIdToGeomIdConverter::prepareForTag(std::uint32_t maxGeometryId) {
  // Between calls the buffer is all zeros: each call clears the words it
  // touched while it reads them out, so that a small conversion on a build
  // of 10^8 geometry instances does not clear 12.5 MB.
  if (maxGeometryId == mTagBufferSize && !mTagBuffer.empty()) return;
  std::vector<std::uint64_t>().swap(mTagBuffer);
  mTagBufferSize = maxGeometryId;
  mTagBuffer.assign(std::size_t(maxGeometryId) / 64 + 1, 0);
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "InstanceIdToGeomIdConverter tag buffer use "
      << qz::impl::formatMemorySize(std::uint64_t(mTagBuffer.size()) * 8) << "B of memory";
}

bool InstanceIdToGeomIdConverter::getGeomIdFromInstanceIdArray(const std::vector<int>& ids, InputArrayType type,
                                                               tGIIDVector& out, std::uint64_t* weightSum,
                                                               const std::vector<unsigned int>* weights) {
  if (!mCache || !mCache->isCacheAvailable()) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "InstanceIdToGeomIdConverter is not available";
    return false;
  }
  if (ids.empty()) {
    out.clearAll();
    return true;
  }
  if (type != IdArray && type != MixedArray && type != RangeArray) return false;
  if (type == RangeArray && ids.size() % 2 != 0) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "InstanceIdToGeomIdConverter invalid range array";
    return false;
  }
  if (weightSum) *weightSum = 0;
  // The bit set covers the ids the table can give: sized by M alone, a
  // 12-byte file declaring M = 2^32 - 1 made every runner take 512 MiB.
  prepareForTag(std::min(mCache->getMaxGeometryInstanceId(), mCache->getGreatestTableGeometryId()));

  const std::vector<std::uint32_t>& table = mCache->getGeometryIdByInstanceId();
  const std::uint64_t instanceCount = mCache->getInstanceCount();
  const bool weighted = weightSum && weights;
  std::uint64_t lowWord = mTagBuffer.size();
  std::uint64_t highWord = 0;
  std::uint64_t counted = 0;
  std::uint64_t skipped = 0;
  // Tags the part instance `instanceId` listed `times` times in the input:
  // its weight counts once per listing. Ids come from the server and
  // geometry ids from a file: an id outside either table is skipped, never
  // used as an index.
  auto tag = [&](std::uint64_t instanceId, std::uint64_t times) {
    if (instanceId == 0 || instanceId > instanceCount) {
      skipped += times;
      return;
    }
    const std::uint32_t geometryId = table[instanceId];
    // The bit set's last word reaches past M: its spare bits are no ids.
    if (geometryId > mTagBufferSize) {
      skipped += times;
      return;
    }
    const std::uint64_t word = geometryId / 64;
    const std::uint64_t bit = std::uint64_t(1) << (geometryId % 64);
    if (!(mTagBuffer[word] & bit)) {
      mTagBuffer[word] |= bit;
      ++counted;
    }
    if (weighted && geometryId < weights->size()) *weightSum += times * (*weights)[geometryId];
    lowWord = std::min(lowWord, word);
    highWord = std::max(highWord, word);
  };
  // Ranges are gathered, then swept once in id order with the number of
  // ranges covering each stretch: ranges that cover the same ids again and
  // again cost those ids once, not once per range, while each still counts
  // in the weights.
  std::vector<std::pair<std::int64_t, std::int64_t>> bounds; // (id, +1 at a start, -1 past an end)
  auto tagRange = [&](std::int64_t first, std::int64_t last) {
    if (first < 0) first = 0;
    // Nothing beyond the table can be tagged: the walk stops there, so a
    // huge range costs no more than the table.
    last = std::min<std::int64_t>(last, std::int64_t(instanceCount));
    if (first > last) return;
    bounds.emplace_back(first, 1);
    bounds.emplace_back(last + 1, -1);
  };
  auto tagRanges = [&] {
    std::sort(bounds.begin(), bounds.end());
    std::int64_t covering = 0;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      covering += bounds[i].second;
      const std::int64_t end = i + 1 < bounds.size() ? bounds[i + 1].first : bounds[i].first;
      if (covering <= 0) continue;
      for (std::int64_t id = bounds[i].first; id < end; ++id) tag(std::uint64_t(id), std::uint64_t(covering));
    }
  };

  if (type == IdArray) {
    for (int id : ids) {
      if (id < 0) ++skipped;
      else tag(std::uint64_t(id), 1);
    }
  } else if (type == MixedArray) {
    for (std::size_t i = 1; i < ids.size(); ++i) {
      if (ids[i] >= 0) {
        tag(std::uint64_t(ids[i]), 1);
      } else if (i + 1 < ids.size()) {
        tagRange(std::int64_t(std::uint32_t(ids[i]) & 0x7fffffffu), ids[i + 1]);
        ++i;
      } else {
        ++skipped; // a range start without its last id
      }
    }
  } else {
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2) tagRange(ids[i], ids[i + 1]);
  }
  tagRanges();
  if (skipped > 0)
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
        << "InstanceIdToGeomIdConverter skipped " << skipped << " ids outside the instance table";

  out.clearAll();
  if (counted == 0) return true;
  std::vector<std::uint32_t>& list = out.editList(kv::BuildSource);
  list.resize(counted);
  std::size_t at = 0;
  for (std::uint64_t word = lowWord; word <= highWord; ++word) {
    for (std::uint64_t bits = mTagBuffer[word]; bits; bits &= bits - 1)
      list[at++] = std::uint32_t(word * 64 + std::uint64_t(std::countr_zero(bits)));
    mTagBuffer[word] = 0;
  }
  return true;
}

} // namespace kv::client
