#pragma once

// What the river knows about the indexes it manages: their meta, whether an
// index can be kept, updated in place or must be recreated, and its creation.

#include "CouchToEsRiverRegistry.h"

#include <HttpKit/CouchToEsRiver.h>

#include <cstdint>
#include <map>
#include <string>

namespace qz::couch::impl {

/// "<creation_date>_<uuid>" of the index in a `_settings` answer, or empty.
std::string ComputeCreationDescriptor(const std::string& indexName,
                                      const qz::qzVariant::qzVariantMapImpl& settings);
/// Base64 of the SHA-1 of the map's compact JSON.
std::string ComputeMapHash(const qz::qzVariant::qzVariantMapImpl& map);
/// Writes "mappingzip" (Base64 of the text length, little-endian, and the
/// level-9 zlib stream of the text) of the mapping into `meta`.
void CompressMapping(const qz::qzVariant::qzVariantMapImpl& mapping,
                     qz::qzVariant::qzVariantMapImpl& meta);
/// The mapping of a meta's "mappingzip"; empty when missing, damaged, or when
/// the length it announces is beyond what the stream can hold.
qz::qzVariant::qzVariantMapImpl DecompressMapping(const qz::qzVariant::qzVariantMapImpl& meta);
/// True when `wanted` is reached from `current` by `update` (possibly empty);
/// false with the reason otherwise. The top call passes true, true and "/".
bool CompareMapping(const qz::qzVariant::qzVariantMapImpl& current,
                    const qz::qzVariant::qzVariantMapImpl& wanted,
                    qz::qzVariant::qzVariantMapImpl& update, std::string& reason,
                    bool currentDynamic, bool wantedDynamic, const std::string& path);
/// Keeps, updates or recreates every index of the database; `resumeSeq`
/// receives the smallest checkpoint of them. Call with the river's lock held.
bool CreateOrUpdateIndexes(qz::http::HttpConnection& connection, SourceDb& db,
                           const CouchToEsRiverManager::Parameters& parameters,
                           std::uint64_t& resumeSeq,
                           std::map<std::string, std::string>& creationDescriptors);

} // namespace qz::couch::impl
