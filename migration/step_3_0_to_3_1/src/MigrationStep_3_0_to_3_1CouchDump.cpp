// A package's "data.cdb" from project version 6.0 to 7.0: the pack format
// stays, a few configuration documents change, the default settings gain
// the dynamic low-definition profiles.

#include "MigrationStep_3_0_to_3_1.h"

#include "BuildFolderReader.h"
#include "DocumentPackRecords.h"
#include "DocumentPackRewriter.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <JsonKit/Json2Variant.h>

#include <string_view>

using kv::migration::steps::DocumentPackRecords;
using kv::migration::steps::DocumentPackRewriter;
using kv::migration::steps::Log;

namespace {

// Of the project documents, these two are left out; the others are stamped
// with the produced project version.
bool IsDropped(const std::string& id) {
  return id == "com.3davavi:converterscripts" || id == "com.3davavi:projectstatus";
}

// The default settings' profiles of the dynamic low definition.
qz::qzVariant::qzVariantMapImpl DynamicLowDefProfiles() {
  qz::qzVariant::qzVariantMapImpl profiles;
  profiles["standard"] = qz::qzVariant(std::int64_t(1048576));
  profiles["high"] = qz::qzVariant(std::int64_t(2097152));
  return profiles;
}

} // namespace

bool MigrationStep_3_0_to_3_1::migrateCouchDbDump(const std::string& inputUtf8,
                                                  const std::string& outputUtf8) const {
  kv::migration::steps::Progress() << "started migration of data.cdb";
  if (kv::migration::steps::isDestinationTheSource(inputUtf8, outputUtf8)) return false;
  // Dump version, compression, project major and minor.
  std::uint32_t header[4] = {};
  const int words = DocumentPackRecords::ReadHeaderWords(inputUtf8, header, 4);
  if (words < 1) {
    Log(qz::CRITICAL) << "Fail to open input file " << inputUtf8;
    return false;
  }
  if (header[0] != 3) {
    Log(qz::CRITICAL) << "Invalid dump version";
    return false;
  }
  if (words < 4) return false;
  if (!mSourceVersions.containsExactlySameVersion(
          kv::migration::steps::StoredMarkVersion("KV_PROJECT_DB", header[2], header[3]))) {
    Log(qz::CRITICAL) << "Invalid project db version";
    return false;
  }
  // The engine's reader caps a record at 256 MiB and grows its buffer only
  // with the bytes that arrive, so a forged size cannot make it allocate.
  DocumentPackRecords input;
  if (!input.open(inputUtf8, 3)) return false;

  const kv::migration::Version project = mTargetVersions.getVersion("KV_PROJECT_DB");
  const std::string versionText = project.toSignedVersionString();
  const auto rewrite = [&](DocumentPackRewriter::Record& record) {
    const std::string_view text(record.mBytes, record.mSize);
    if (text.find("com.3davavi:") == std::string_view::npos) return true;
    qz::qzVariant::qzVariantMapImpl document;
    if (!qz::json::Json2Variant::Convert(record.mBytes, record.mSize, document)) {
      Log(qz::CRITICAL) << "Json parsing error";
      return false;
    }
    const auto found = document.find("id");
    if (found == document.end() || found->second.getType() != qz::qzVariant::STRING) {
      Log(qz::CRITICAL) << "id is missing";
      return false;
    }
    const std::string id = found->second.getString();
    if (IsDropped(id)) {
      record.mDrop = true;
      return true;
    }
    if (id == "com.3davavi:defaultsettings") {
      const auto settings = document.find("settings");
      if (settings == document.end() || settings->second.getType() != qz::qzVariant::MAP) {
        Log(qz::CRITICAL)
            << "Missing or invalid 'settings' in 'com.3davavi:defaultsettings' document";
        return false;
      }
      qz::qzVariant::qzVariantMapImpl& map = settings->second.editMap();
      if (!map.contains("dynamiclowdefprofiles"))
        map["dynamiclowdefprofiles"] = qz::qzVariant(DynamicLowDefProfiles());
    }
    if (DocumentPackRecords::IsProjectDocument(id)) document["version"] = qz::qzVariant(versionText);
    record.mRewritten = qz::json::Json2Variant::Convert(document, record.mText, false);
    if (!record.mRewritten) Log(qz::CRITICAL) << "Json streaming error";
    record.mKey = id;
    return record.mRewritten;
  };
  DocumentPackRewriter::Settings settings;
  settings.mOrder = DocumentPackRewriter::Order::Reading;
  settings.mProjectDbMajor = static_cast<std::uint32_t>(project.getMajorAbs());
  settings.mProjectDbMinor = static_cast<std::uint32_t>(project.getMinorAbs());
  const bool ok = DocumentPackRewriter::Rewrite(input, outputUtf8, settings, rewrite);
  kv::migration::steps::Progress() << "migration of data.cdb done";
  return ok;
}
