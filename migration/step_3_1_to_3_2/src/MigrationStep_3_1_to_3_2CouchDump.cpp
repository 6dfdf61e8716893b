// A package's "data.cdb" from project version 7.0 to 8.0: the pack format
// stays, the versioned configuration documents are stamped, and the link
// documents that carry no effectivity are listed for the build database.

#include "MigrationStep_3_1_to_3_2.h"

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

// The configuration documents that carry the project version.
bool IsVersioned(const std::string& id) {
  return id == "com.3davavi:indexmapping" || id == "com.3davavi:effectivities" ||
         id == "com.3davavi:scripts" || id == "com.3davavi:defaultsettings";
}

// Only documents that may be versioned or link documents are parsed; the
// markers are matched with their quotes so that a mere mention in a text
// value of another shape does not cost a parse.
bool NeedsParsing(std::string_view text) {
  return text.find("\"com.3davavi:") != std::string_view::npos ||
         text.find("\"linkmetadata\"") != std::string_view::npos;
}

} // namespace

bool MigrationStep_3_1_to_3_2::migrateCouchDbDump(
    const std::string& inputUtf8, const std::string& outputUtf8,
    std::vector<std::string>& unconfiguredLinkIds) const {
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
    Log(qz::CRITICAL) << "Invalid cdb dump version";
    return false;
  }
  if (words < 4 ||
      !mSourceVersions.containsExactlySameVersion(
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
    if (!NeedsParsing(std::string_view(record.mBytes, record.mSize))) return true;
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
    if (kv::migration::steps::getStringValue(document, "type", std::string()) ==
            "linkmetadata" &&
        !document.contains("effectivity"))
      unconfiguredLinkIds.push_back(id);
    // Only the stamped documents are written again; the others keep their
    // bytes.
    if (!IsVersioned(id)) return true;
    document["version"] = qz::qzVariant(versionText);
    if (!qz::json::Json2Variant::Convert(document, record.mText, false)) {
      Log(qz::CRITICAL) << "Json streaming error";
      return false;
    }
    record.mRewritten = true;
    return true;
  };
  DocumentPackRewriter::Settings settings;
  settings.mOrder = DocumentPackRewriter::Order::Reading;
  settings.mProjectDbMajor = static_cast<std::uint32_t>(project.getMajorAbs());
  settings.mProjectDbMinor = static_cast<std::uint32_t>(project.getMinorAbs());
  const bool ok = DocumentPackRewriter::Rewrite(input, outputUtf8, settings, rewrite);
  kv::migration::steps::Progress() << "migration of data.cdb done";
  return ok;
}
