// A package's "data.cdb" from pack version 2 to 3: its documents lose their
// CouchDB identity fields, gain a timestamp, and are stored grouped by type.

#include "MigrationStep_2_2_to_3_0.h"

#include "DocumentPackRecords.h"
#include "DocumentPackRewriter.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <JsonKit/Json2Variant.h>

#include <algorithm>
#include <array>
#include <map>

using kv::migration::steps::DocumentPackRecords;
using kv::migration::steps::DocumentPackRewriter;
using kv::migration::steps::Log;

namespace {

constexpr std::array<const char*, 2> kDropped = {"com.3davavi:converterscripts",
                                                 "com.3davavi:projectstatus"};
constexpr std::array<const char*, 4> kVersioned = {
    "com.3davavi:indexmapping", "com.3davavi:effectivities", "com.3davavi:scripts",
    "com.3davavi:defaultsettings"};

template <std::size_t N> bool IsIn(const std::array<const char*, N>& set, const std::string& id) {
  return std::any_of(set.begin(), set.end(), [&](const char* known) { return id == known; });
}

// The document type codes, which are also the build database's doctypeid.
bool TypeCode(const std::string& type, std::int32_t& code) {
  static const std::map<std::string, std::int32_t> kCodes = {{"projectdocument", 1},
                                                             {"attacheddocument", 2},
                                                             {"partmetadata", 3},
                                                             {"linkmetadata", 4},
                                                             {"conf", 5}};
  const auto found = kCodes.find(type);
  if (found == kCodes.end()) return false;
  code = found->second;
  return true;
}

// The id of a version 2 document: its "_id", else its "id"; the first of
// them present must be a string.
bool DocumentId(const qz::qzVariant::qzVariantMapImpl& document, std::string& id,
                bool& fromCouch) {
  auto found = document.find("_id");
  fromCouch = found != document.end();
  if (!fromCouch) found = document.find("id");
  if (found == document.end() || found->second.getType() != qz::qzVariant::STRING) return false;
  id = found->second.getString();
  return true;
}

// The configuration documents of one run, one entry per id: a document read
// again takes the place of the earlier one, which is marked and dropped at
// the end (a conf document listed twice would be inserted twice).
class ConfList {
public:
  void add(std::int64_t ts, const std::string& id) {
    const auto [at, fresh] = mIndex.try_emplace(id, mEntries.size());
    if (!fresh) {
      mEntries[at->second].mLive = false;
      at->second = mEntries.size();
    }
    mEntries.push_back({ts, id, true});
  }
  MigrationStep_2_2_to_3_0::tConfDocuments take() {
    MigrationStep_2_2_to_3_0::tConfDocuments list;
    for (Entry& entry : mEntries)
      if (entry.mLive) list.emplace_back(entry.mTs, std::move(entry.mId));
    return list;
  }

private:
  struct Entry {
    std::int64_t mTs;
    std::string mId;
    bool mLive;
  };
  std::vector<Entry> mEntries;
  std::map<std::string, std::size_t> mIndex;
};

} // namespace

bool MigrationStep_2_2_to_3_0::migrateCouchDbDump(const std::string& inputUtf8,
                                                  const std::string& outputUtf8) {
  kv::migration::steps::Progress() << "started migration of data.cdb";
  mConfDocuments.clear();
  if (kv::migration::steps::isDestinationTheSource(inputUtf8, outputUtf8)) return false;
  std::uint32_t compression = 0;
  switch (DocumentPackRecords::ReadHeader(inputUtf8, compression)) {
  case DocumentPackRecords::Header::Unreadable:
    return false;
  case DocumentPackRecords::Header::OtherVersion:
    Log(qz::CRITICAL) << "Invalid dump version";
    return false;
  case DocumentPackRecords::Header::Version2:
    break;
  }
  // The engine's reader caps a record at 256 MiB and grows its buffer only
  // with the bytes that arrive, so a forged size cannot make it allocate.
  DocumentPackRecords input;
  if (!input.open(inputUtf8)) return false;

  const kv::migration::Version project = mTargetVersions.getVersion("KV_PROJECT_DB");
  const std::string versionText = project.toSignedVersionString();
  ConfList conf;
  const auto rewrite = [&](DocumentPackRewriter::Record& record) {
    qz::qzVariant::qzVariantMapImpl document;
    std::string id;
    bool fromCouch = false;
    if (!qz::json::Json2Variant::Convert(record.mBytes, record.mSize, document) ||
        !DocumentId(document, id, fromCouch))
      return false;
    if (IsIn(kDropped, id)) {
      record.mDrop = true;
      return true;
    }
    if (fromCouch) {
      document.erase(document.find("_id"));
      document["id"] = qz::qzVariant(id);
    }
    if (IsIn(kVersioned, id)) document["version"] = qz::qzVariant(versionText);
    if (!document.contains("ts")) document["ts"] = qz::qzVariant(std::int64_t(0));
    const auto type = document.find("type");
    if (type == document.end()) return false;
    if (type->second.getType() == qz::qzVariant::STRING && type->second.getString() == "conf")
      conf.add(document["ts"].toInteger(), id);
    if (!TypeCode(type->second.toString(), record.mGroup)) return false;
    if (const auto revision = document.find("_rev"); revision != document.end())
      document.erase(revision);
    record.mRewritten = qz::json::Json2Variant::Convert(document, record.mText, false);
    record.mKey = std::move(id);
    return record.mRewritten;
  };
  DocumentPackRewriter::Settings settings;
  settings.mOrder = DocumentPackRewriter::Order::ByKey;
  settings.mProjectDbMajor = static_cast<std::uint32_t>(project.getMajorAbs());
  settings.mProjectDbMinor = static_cast<std::uint32_t>(project.getMinorAbs());
  const bool ok = DocumentPackRewriter::Rewrite(input, outputUtf8, settings, rewrite);
  if (ok) mConfDocuments = conf.take();
  kv::migration::steps::Progress() << "migration of data.cdb done";
  return ok;
}
