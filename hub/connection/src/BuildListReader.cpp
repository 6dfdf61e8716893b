/*
 * Turns the JSON text of a build list into the project map, the user's tags and teams and the two
 * report flags. Read() converts the text, then works through flags, builds, tags and teams in that
 * order and stops at the first part that does not fit, returning its translated message; an empty
 * message means success. Nothing is rolled back on a failure, so the caller must discard what was
 * filled before it.
 */
#include <LumerisHubTray/BuildListReader.h>

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCoreApplication>

namespace kv {

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

// Uses the handler's translation context, because the handler shows these messages as its own.
QString tr(const char* text) { return QCoreApplication::translate("ConnectionHandler", text); }

// A missing key and a value of another type both give null, so callers treat them alike. The
// pointer points into `map` and ends with it.
const qz::qzVariant* member(const Map& map, const char* key, qz::qzVariant::Type type) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == type ? &found->second : nullptr;
}

bool optionalBool(const Map& map, const char* key) {
  const qz::qzVariant* value = member(map, key, qz::qzVariant::BOOL);
  return value && value->toBool();
}

// The required string members of a build, in the order they are checked.
QString readBuild(const qz::qzVariant& value, tProjectMap& projects) {
  if (value.getType() != qz::qzVariant::MAP) return tr("Failed to parse build, incorrect build type");
  const Map& map = value.getMap();
  DirectoryBuild build;
  const qz::qzVariant* text = member(map, "buildcomment", qz::qzVariant::STRING);
  if (!text) return tr("Failed to parse build, incorrect buildcomment");
  build.mBuildComment = text->getString();
  if (!(text = member(map, "buildid", qz::qzVariant::STRING))) return tr("Failed to parse build, incorrect buildid");
  build.mBuildId = text->getString();
  if (!(text = member(map, "generationdate", qz::qzVariant::STRING)))
    return tr("Failed to parse build, incorrect generationdate");
  build.mGenerationDate = text->getString();
  build.mMayDownload = optionalBool(map, "download");
  build.mHasPack = optionalBool(map, "haspack");
  const qz::qzVariant* projectId = member(map, "projectid", qz::qzVariant::STRING);
  if (!projectId) return tr("Failed to parse build, incorrect projectid");
  const qz::qzVariant* projectComment = member(map, "projectcomment", qz::qzVariant::STRING);
  if (!projectComment) return tr("Failed to parse build, incorrect projectcomment");

  // Both forms are accepted: the string "a,b" and the list ["a","b"] give the same two tags.
  const auto tags = map.find("tags");
  if (tags == map.end()) return tr("Failed to parse build, incorrect tags format");
  if (tags->second.getType() == qz::qzVariant::STRING) {
    build.mTags = qz::qzStringUtils::Split(tags->second.getString(), ',', true);
  } else if (tags->second.getType() == qz::qzVariant::LIST) {
    for (const qz::qzVariant& tag : tags->second.getList()) {
      if (tag.getType() != qz::qzVariant::STRING) return tr("Failed to parse build, incorrect tag format");
      build.mTags.push_back(tag.getString());
    }
  }
  // Any other type of "tags" gives a build without tags.

  ProjectBuilds& project = projects[QString::fromStdString(projectId->getString())];
  // The project entry is made after the last check, so a rejected build leaves no empty project
  // behind.
  project.mBuilds.push_back(std::move(build));
  project.mComment = QString::fromStdString(projectComment->getString());
  return {};
}

} // namespace

QString BuildListReader::Read(const std::string& text, tProjectMap& projects, tTags& tags, tTeams& teams,
                              bool& sendHardwareReport, bool& sendUsageReport) {
  sendHardwareReport = sendUsageReport = false;
  // Empty text counts as success and leaves projects, tags and teams as they were.
  if (text.empty()) return {};
  Map map;
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), map)) return tr("Failed to parse build list");
  if (const qz::qzVariant* value = member(map, "client_hardwarereport", qz::qzVariant::BOOL))
    sendHardwareReport = value->toBool();
  if (const qz::qzVariant* value = member(map, "client_usagereport", qz::qzVariant::BOOL))
    sendUsageReport = value->toBool();

  const qz::qzVariant* builds = member(map, "builds", qz::qzVariant::MAP);
  if (!builds) return tr("Failed to parse builds");
  // Builds are appended to what `projects` already holds: the caller passes an empty map, or a
  // second read would list the builds twice.
  for (const auto& entry : builds->getMap()) {
    const QString error = readBuild(entry.second, projects);
    if (!error.isEmpty()) return error;
  }

  const qz::qzVariant* tagList = member(map, "tags", qz::qzVariant::LIST);
  if (!tagList) return tr("Failed to parse user tags");
  // Cleared once the new list is known to be there; a reply without one leaves the old tags in
  // place.
  tags.clear();
  for (const qz::qzVariant& tag : tagList->getList()) {
    if (tag.getType() != qz::qzVariant::STRING) return tr("Failed to parse tags, incorrect tag format");
    tags.push_back(tag.getString());
  }

  const qz::qzVariant* teamMap = member(map, "teams", qz::qzVariant::MAP);
  if (!teamMap) return tr("Failed to parse user teams");
  teams.clear();
  // A team whose name is not a string is skipped, while a tag that is not a string ends the read.
  for (const auto& team : teamMap->getMap())
    if (team.second.getType() == qz::qzVariant::STRING) teams[team.first] = team.second.getString();
  return {};
}

} // namespace kv
