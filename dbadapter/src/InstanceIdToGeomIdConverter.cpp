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
  if (maxGeometryId != mTagBufferSize || mTagBuffer.empty()) {
    std::vector<std::uint64_t>().swap(mTagBuffer);
    mTagBufferSize = maxGeometryId;
    mTagBuffer.assign(std::size_t(maxGeometryId) / 64 + 1, 0);
    qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
        << "InstanceIdToGeomIdConverter tag buffer use "
        << qz::impl::formatMemorySize(std::uint64_t(mTagBuffer.size()) * 8) << "B of memory";
    return;
  }
  std::fill(mTagBuffer.begin(), mTagBuffer.end(), 0);
}

bool InstanceIdToGeomIdConverter::getGeomIdFromInstanceIdArray(const std::vector<int>& ids, InputArrayType type,
                                                               tGIIDVector& out, std::uint64_t* weightSum,
                                                               const std::vector<unsigned int>* weights) {
  if (!mCache || !mCache->isCacheAvailable()) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "InstanceIdToGeomIdConverter is not available";
    return false;
  }
  if (type != IdArray && type != MixedArray && type != RangeArray) return false;
  if (type == RangeArray && ids.size() % 2 != 0) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "InstanceIdToGeomIdConverter invalid range array";
    return false;
  }
  if (ids.empty()) {
    out.clearAll();
    return true;
  }
  if (weightSum) *weightSum = 0;
  prepareForTag(mCache->getMaxGeometryInstanceId());

  const std::vector<std::uint32_t>& table = mCache->getGeometryIdByInstanceId();
  const std::uint64_t instanceCount = mCache->getInstanceCount();
  const bool weighted = weightSum && weights;
  std::uint64_t lowWord = mTagBuffer.size();
  std::uint64_t highWord = 0;
  std::uint64_t counted = 0;
  std::uint64_t skipped = 0;
  // Ids come from the server and geometry ids from a file: an id outside
  // either table is skipped, never used as an index.
  auto tag = [&](std::uint64_t instanceId) {
    if (instanceId == 0 || instanceId > instanceCount) {
      ++skipped;
      return;
    }
    const std::uint32_t geometryId = table[instanceId];
    const std::uint64_t word = geometryId / 64;
    // The bit set's last word reaches past M: its spare bits are no ids.
    if (geometryId > mTagBufferSize) {
      ++skipped;
      return;
    }
    const std::uint64_t bit = std::uint64_t(1) << (geometryId % 64);
    if (!(mTagBuffer[word] & bit)) {
      mTagBuffer[word] |= bit;
      ++counted;
      // Each distinct geometry instance counts once: a triangle count that
      // a part instance listed twice would double is no count.
      if (weighted && geometryId < weights->size()) *weightSum += (*weights)[geometryId];
    }
    lowWord = std::min(lowWord, word);
    highWord = std::max(highWord, word);
  };
  // Ranges are gathered, then walked once merged: ranges that cover the
  // same ids again and again cost those ids once, not once per range.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  auto tagRange = [&](std::int64_t first, std::int64_t last) {
    if (first < 0) first = 0;
    // Nothing beyond the table can be tagged: the walk stops there, so a
    // huge range costs no more than the table.
    last = std::min<std::int64_t>(last, std::int64_t(instanceCount));
    if (first <= last) ranges.emplace_back(first, last);
  };
  auto tagRanges = [&] {
    std::sort(ranges.begin(), ranges.end());
    std::int64_t next = 0; // the first id not walked yet
    for (const auto& [first, last] : ranges) {
      for (std::int64_t id = std::max(first, next); id <= last; ++id) tag(std::uint64_t(id));
      next = std::max(next, last + 1);
    }
  };

  if (type == IdArray) {
    for (int id : ids) {
      if (id < 0) ++skipped;
      else tag(std::uint64_t(id));
    }
  } else if (type == MixedArray) {
    for (std::size_t i = 1; i < ids.size(); ++i) {
      if (ids[i] >= 0) {
        tag(std::uint64_t(ids[i]));
      } else if (i + 1 < ids.size()) {
        tagRange(std::int64_t(std::uint32_t(ids[i]) & 0x7fffffffu), ids[i + 1]);
        ++i;
      } else {
        ++skipped; // a range cut before its last id
      }
    }
  } else {
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2) tagRange(ids[i], ids[i + 1]);
  }
  tagRanges();
  if (skipped > 0)
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
        << "InstanceIdToGeomIdConverter skipped " << skipped << " ids outside the instance table";

  std::vector<std::uint32_t>& list = out.editList(kv::BuildSource);
  if (counted == 0) {
    out.clearAll();
    return true;
  }
  out.clearAll();
  list.resize(counted);
  std::size_t at = 0;
  for (std::uint64_t word = lowWord; word <= highWord; ++word) {
    for (std::uint64_t bits = mTagBuffer[word]; bits; bits &= bits - 1)
      list[at++] = std::uint32_t(word * 64 + std::uint64_t(std::countr_zero(bits)));
  }
  return true;
}

} // namespace kv::client
