/*
 * Brings the Elasticsearch indexes of one source database in line with their definitions and finds
 * the sequence from which the feed has to resume. CreateOrUpdateIndexes reads the live mapping and
 * settings of each index and compares them with the hashes, the descriptor and the compressed
 * mapping kept in the mapping's _meta. It then leaves the index alone, extends its mapping in
 * place, or drops and creates it anew. CompareMapping decides between the last two when the
 * mapping hash differs, and both ways of changing an index set its checkpoint back to 0.
 */
#include "EsIndexAdmin.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace qz::couch::impl {

namespace {

using qz::http::HttpHelpers;
using tMap = qzVariant::qzVariantMapImpl;

std::string PathText(const tMap& map, const std::string& path) {
  return map.getValuePath(path.c_str(), qzVariant(), '/').toString();
}

std::string Compact(const tMap& map) {
  std::string text;
  json::Json2Variant::Convert(map, text, false);
  return text;
}

} // namespace


// Identifies one incarnation of an index: an index dropped and created again under the same name
// gets another uuid. If either part is absent the result is empty, which the caller treats as a
// mismatch.
std::string ComputeCreationDescriptor(const std::string& indexName, const tMap& settings) {
  const std::string date = PathText(settings, indexName + "/settings/index/creation_date");
  const std::string uuid = PathText(settings, indexName + "/settings/index/uuid");
  return date.empty() || uuid.empty() ? std::string() : date + "_" + uuid;
}

// Hashes the compact JSON text, so the result depends on how the map is serialized. A SHA-1 digest
// has 20 bytes and gives 28 base64 characters; a failed hash gives an empty string.
std::string ComputeMapHash(const tMap& map) {
  const std::string text = Compact(map);
  std::vector<std::uint8_t> digest;
  std::string hash;
  if (ComputeHash(text, HASH_SHA1, digest))
    base64Encode(digest.data(), digest.size(), hash, BASE64_STANDARD);
  return hash;
}

// Stores the text length in four bytes, lowest first, followed by a zlib stream, all in base64.
// DecompressMapping reads the same layout, so both must change together.
void CompressMapping(const tMap& mapping, tMap& meta) {
  const std::string text = Compact(mapping);
  std::string zip;
  if (!text.empty()) {
    const std::size_t n = text.size();
    // Room for the length prefix, the text and 5 bytes for each full 16384 bytes of it, plus 15: a
    // text of 40000 bytes gets 4 + 40000 + 10 + 15 = 40029.
    std::vector<std::uint8_t> out(4 + n + (n / 16384) * 5 + 15);
    // A length of 300 (0x012C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      stream.avail_in = static_cast<uInt>(n);
      stream.next_out = out.data() + 4;
      stream.avail_out = static_cast<uInt>(out.size() - 4);
      // The whole text is compressed in one call; if the stream does not end in it, zip stays
      // empty and so does the stored value.
      if (deflate(&stream, Z_FINISH) == Z_STREAM_END)
        base64Encode(out.data(), 4 + stream.total_out, zip, BASE64_STANDARD);
      deflateEnd(&stream);
    }
  }
  meta["mappingzip"] = zip;
}

// Gives an empty map whenever the stored text is absent or unreadable. In CompareMapping a wanted
// attribute or properties field then counts as added, which leads to a new index.
tMap DecompressMapping(const tMap& meta) {
  tMap mapping;
  std::vector<std::uint8_t> bytes;
  const auto zip = meta.find("mappingzip");
  if (zip == meta.end() || !base64Decode(zip->second.toString(), bytes, BASE64_STANDARD) ||
      bytes.size() < 4)
    return mapping;
  const std::uint64_t length = std::uint64_t(bytes[0]) | std::uint64_t(bytes[1]) << 8 |
                               std::uint64_t(bytes[2]) << 16 | std::uint64_t(bytes[3]) << 24;
  // The length comes from outside: no zlib stream inflates beyond 1032 times
  // its size, and no mapping of ours comes near 64 MiB.
  const std::uint64_t compressed = bytes.size() - 4;
  // Checked before the text is allocated, as four bytes can announce almost 4 GiB. With 100
  // compressed bytes, anything above 103200 is refused.
  if (length > compressed * 1032 || length > (std::uint64_t(64) << 20)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "mappingzip announces " << length << " bytes for " << compressed
        << " compressed bytes, ignored";
    return mapping;
  }
  std::string text(length, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "DeCompressString init error";
    return mapping;
  }
  stream.next_in = bytes.data() + 4;
  stream.avail_in = static_cast<uInt>(compressed);
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(length);
  const int status = inflate(&stream, Z_FINISH);
  // Both conditions are needed: a stream that ends early gives fewer bytes than announced, and one
  // that is too long does not reach its end within the buffer.
  const bool whole = status == Z_STREAM_END && stream.total_out == length;
  inflateEnd(&stream);
  if (whole) json::Json2Variant::Convert(text.data(), text.size(), mapping);
  return mapping;
}

// Returns true if wanted can be reached from current by additions alone, and collects these in
// update. On false, reason names the first obstacle and update may be partly filled, so it must
// not be used. The two dynamic flags are inherited from the parent level, and path only serves the
// messages.
bool CompareMapping(const tMap& current, const tMap& wanted, tMap& update, std::string& reason,
                    bool currentDynamic, bool wantedDynamic, const std::string& path) {
  const auto attribute = [](const std::string& key) {
    return key != "_meta" && key != "properties";
  };
  // Attributes: both maps walked together in key order.
  for (auto c = current.begin(), w = wanted.begin(); c != current.end() || w != wanted.end();) {
    // The skipped keys must be passed on both sides before the names are compared, or "_meta"
    // against another key would read as an attribute added or removed.
    if (c != current.end() && !attribute(c->first)) { ++c; continue; }
    if (w != wanted.end() && !attribute(w->first)) { ++w; continue; }
    // The walk relies on sorted keys: with {a,c} against {a,b,c}, the second step meets c and b,
    // and since b is smaller it can only be new.
    if (w == wanted.end() || (c != current.end() && c->first < w->first)) {
      reason = "property attribute '" + path + c->first + "' removed";
      return false;
    }
    if (c == current.end() || w->first < c->first) {
      reason = "property attribute '" + path + w->first + "' added";
      return false;
    }
    if (c->second != w->second) {
      reason = "property attribute '" + path + c->first + "' changed";
      return false;
    }
    ++c;
    ++w;
  }
  // A level without its own setting keeps the one of its parent, and the values found here are
  // passed down in the recursion.
  if (const auto d = current.find("dynamic"); d != current.end()) currentDynamic = d->second.toBool();
  if (const auto d = wanted.find("dynamic"); d != wanted.end()) wantedDynamic = d->second.toBool();
  const bool dynamic = currentDynamic || wantedDynamic;

  const auto cp = current.find("properties");
  const auto wp = wanted.find("properties");
  if (cp == current.end() && wp == wanted.end()) return true;
  if (wp == wanted.end()) {
    reason = "properties field removed from " + path;
    return false;
  }
  if (cp == current.end()) {
    // In a dynamic branch Elasticsearch may already have mapped such a field by itself from a
    // document, possibly with another type, so an addition is not treated as an in-place update.
    if (dynamic) {
      reason = "entry '" + path + "properties' added into a dynamic branch";
      return false;
    }
    update["properties"] = wp->second;
    return true;
  }
  if (cp->second.getType() != qzVariant::MAP || wp->second.getType() != qzVariant::MAP) {
    reason = "bad properties field type " + path;
    return false;
  }
  const tMap& cprops = cp->second.getMap();
  const tMap& wprops = wp->second.getMap();
  for (auto c = cprops.begin(), w = wprops.begin(); c != cprops.end() || w != wprops.end();) {
    if (w == wprops.end() || (c != cprops.end() && c->first < w->first)) {
      reason = "property '" + path + c->first + "' removed";
      return false;
    }
    if (c == cprops.end() || w->first < c->first) {
      if (dynamic) {
        reason = "property '" + path + w->first + "' added into a dynamic branch";
        return false;
      }
      // Creates the properties map on the first addition; the new property goes in with its full
      // definition, subproperties included.
      update.editValuePath("properties", tMap(), '/').editMap()[w->first] = w->second;
      ++w;
      continue;
    }
    if (c->second.getType() != qzVariant::MAP || w->second.getType() != qzVariant::MAP) {
      reason = "invalid property object '" + path + c->first + "'";
      return false;
    }
    tMap sub;
    // The path grows with the depth: starting from "/", the property user is compared under
    // "/properties/user/".
    if (!CompareMapping(c->second.getMap(), w->second.getMap(), sub, reason, currentDynamic,
                        wantedDynamic, path + "properties/" + c->first + "/"))
      return false;
    // Branches without additions stay out of the update, so an empty update at the top means there
    // is nothing to send.
    if (!sub.empty()) update.editValuePath("properties", tMap(), '/').editMap()[c->first] = sub;
    ++c;
    ++w;
  }
  return true;
}

namespace {

// False covers a failed request as well as a body that is not valid JSON. The status is set either
// way, which lets callers tell a 404 from other failures.
bool GetJsonAt(http::HttpConnection& connection, const Url& url, tMap& out, long& status) {
  std::string text;
  HttpHelpers::HttpResult result;
  const bool ok = HttpHelpers::HttpGetJson(connection, url, text, &result) &&
                  json::Json2Variant::Convert(text.data(), text.size(), out);
  status = result.mHttpCode;
  return ok;
}

} // namespace

// Stops at the first index that fails and returns false; indexes handled before it keep their
// changes, and resumeSeq is then not final. The entries in db.mIndexes receive their descriptor
// and last sequence along the way.
bool CreateOrUpdateIndexes(http::HttpConnection& connection, SourceDb& db,
                           const CouchToEsRiverManager::Parameters& parameters,
                           std::uint64_t& resumeSeq,
                           std::map<std::string, std::string>& creationDescriptors) {
  const auto& es = parameters.mESParameters;
  // Starting value for the minimum taken at the end of each turn; it is also what the caller gets
  // when the database has no indexes.
  resumeSeq = std::numeric_limits<std::uint64_t>::max();
  for (auto& [name, state] : db.mIndexes) {
    const auto& definition = state.mDefinition;
    const std::string mappingHash = ComputeMapHash(definition.mMapping);
    const std::string settingsHash = ComputeMapHash(definition.mSettings);
    tMap answer;
    long status = 0;
    // A 404 is no error here: the index does not exist yet and is created further down.
    if (!GetJsonAt(connection, es.toUrl(name, "_mapping", {}), answer, status) && status != 404) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while retrieving current index meta info " << connection.getLastErrorMsg();
      return false;
    }
    const qzVariant metaValue = answer.getValuePath((name + "/mappings/_doc/_meta").c_str(),
                                                    qzVariant(), '/');
    const tMap meta = metaValue.getType() == qzVariant::MAP ? metaValue.getMap() : tMap();
    const tMap currentMapping = DecompressMapping(meta);

    bool recreate = status != 200;
    if (!recreate) {
      tMap settings;
      long settingsStatus = 0;
      if (!GetJsonAt(connection, es.toUrl(name, "_settings", {}), settings, settingsStatus) &&
          settingsStatus != 404) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Error while retrieving current index settings " << connection.getLastErrorMsg();
        return false;
      }
      const std::string live = ComputeCreationDescriptor(name, settings);
      creationDescriptors[name] = live;
      const std::string stored = meta.getValue("creationdescriptor", "").toString();
      state.mCreationDescriptor = stored;
      // The check for an empty descriptor matters: without it, unreadable settings and a meta that
      // lacks a descriptor would compare as equal.
      if (live.empty() || live != stored) {
        qzLogObject(WARNING, "", qzLog::editPtr())
            << "creationdescriptor missmatch for index '" << name << "' got '" << live
            << "' / '" << stored << "'";
        recreate = true;
      }
    }
    // A change in any of these three values has no in-place path and leads to a new index,
    // whatever the mapping looks like.
    if (!recreate && (meta.getValue("applicationversion", "").toString() !=
                          definition.mApplicationVersion ||
                      meta.getValue("sourcedbname", "").toString() != db.mName ||
                      meta.getValue("settingshash", "").toString() != settingsHash)) {
      qzLogObject(DEBUG, "esriver", qzLog::editPtr())
          << db.mName << " => index should be recreated, settings or version were updated "
          << name;
      recreate = true;
    }
    if (!recreate && meta.getValue("mappinghash", "").toString() != mappingHash) {
      tMap update;
      std::string reason;
      // Both flags start as true, which is Elasticsearch's default for a mapping without a dynamic
      // setting.
      if (!CompareMapping(currentMapping, definition.mMapping, update, reason, true, true, "/")) {
        qzLogObject(DEBUG, "esriver", qzLog::editPtr())
            << db.mName << " => index '" << name << "' should be recreated, reason : " << reason;
        recreate = true;
      } else if (!update.empty()) {
        // Starts from the stored meta so that the descriptor, source name, settings hash and
        // version compared above are carried along unchanged.
        tMap newMeta = meta;
        newMeta["mappinghash"] = mappingHash;
        newMeta["mappingrevision"] = definition.mMappingRevision;
        CompressMapping(definition.mMapping, newMeta);
        // Documents indexed earlier do not get the added fields by themselves, so the checkpoint
        // returns to 0 and the feed is replayed.
        newMeta["lastrefreshseq"] = std::int64_t(0);
        newMeta["lastrefreshdate"] = std::string();
        update["_meta"] = newMeta;
        resumeSeq = 0;
        qzLogObject(DEBUG, "esriver", qzLog::editPtr())
            << db.mName << " => update idx '" << name << "' with mapping " << Compact(update);
        if (!http::HttpPutJsonMap(connection, es.toUrl(name, "_mapping", "_doc", {}), update,
                                  200)) {
          qzLogObject(WARNING, "", qzLog::editPtr())
              << "Fail to update mapping ! " << connection.getLastErrorMsg();
          // A refused update is not fatal; the index is rebuilt below instead.
          recreate = true;
        }
      }
    }
    if (recreate) {
      resumeSeq = 0;
      // Also reached when the index was just reported as absent, so this call runs for a first
      // creation too.
      if (!CouchToEsRiverManager::DeleteIndex(name, connection, es, 5000)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to drop previous index " << connection.getLastErrorMsg();
        return false;
      }
      tMap mapping = definition.mMapping;
      // Refers into mapping, so its values have to be set before mapping is assigned to the body.
      tMap& newMeta = mapping.editValuePath("_meta", tMap(), '/').editMap();
      newMeta["lastrefreshseq"] = std::int64_t(0);
      newMeta["lastrefreshdate"] = std::string();
      // The uuid and creation date exist only once the index does. Should the run end before the
      // descriptor is stored, the empty text will not match the live one and the next run builds
      // the index again.
      if (newMeta.getValue("creationdescriptor", qzVariant()).getType() != qzVariant::STRING)
        newMeta["creationdescriptor"] = std::string();
      newMeta["sourcedbname"] = db.mName;
      newMeta["mappinghash"] = mappingHash;
      newMeta["settingshash"] = settingsHash;
      newMeta["applicationversion"] = definition.mApplicationVersion;
      newMeta["mappingrevision"] = definition.mMappingRevision;
      // Compresses the definition rather than mapping, which by now contains the meta itself;
      // mappingHash was computed from the same definition.
      CompressMapping(definition.mMapping, newMeta);
      tMap body;
      body["settings"] = definition.mSettings;
      body.editValuePath("mappings/_doc", tMap(), '/') = mapping;
      qzLogObject(DEBUG, "esriver", qzLog::editPtr())
          << db.mName << " => create idx " << name << " with mapping " << Compact(body);
      std::string response;
      HttpHelpers::HttpResult result;
      result.mBody = &response;
      if (!http::HttpPutJsonMap(connection, es.toUrl(name, {}), body, 200, &result)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to create index " << connection.getLastErrorMsg() << ", es response : "
            << response;
        return false;
      }
      tMap settings;
      long settingsStatus = 0;
      if (!GetJsonAt(connection, es.toUrl(name, "_settings", {}), settings, settingsStatus)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to retrieve index settings " << connection.getLastErrorMsg();
        return false;
      }
      const std::string live = ComputeCreationDescriptor(name, settings);
      creationDescriptors[name] = live;
      state.mCreationDescriptor = live;
      tMap descriptor;
      // Second write of the meta, now with the real descriptor; the rest is repeated as it was
      // sent at creation.
      tMap storedMeta = newMeta;
      storedMeta["creationdescriptor"] = live;
      descriptor["_meta"] = storedMeta;
      if (!http::HttpPutJsonMap(connection, es.toUrl(name, "_mapping", "_doc", {}), descriptor,
                                200)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to store creation descriptor " << connection.getLastErrorMsg();
        return false;
      }
    }
    // Reads the mapping back, so one path serves all outcomes: an untouched index yields its
    // stored checkpoint, a changed one yields 0, and so does a missing value.
    tMap checkpoint;
    long checkpointStatus = 0;
    if (!GetJsonAt(connection, es.toUrl(name, "_mapping", {}), checkpoint, checkpointStatus)) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Fail to retrieve mapping " << connection.getLastErrorMsg();
      return false;
    }
    const qzVariant seq = checkpoint.getValuePath(
        (name + "/mappings/_doc/_meta/lastrefreshseq").c_str(), std::int64_t(0), '/');
    state.mLastSeq = static_cast<std::uint64_t>(seq.toInteger());
    // The feed has to start at the index furthest behind: with checkpoints 120 and 80 it resumes
    // at 80, while each entry keeps its own value in mLastSeq.
    resumeSeq = std::min(resumeSeq, state.mLastSeq);
  }
  return true;
}

} // namespace qz::couch::impl
