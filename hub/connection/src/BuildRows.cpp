/*
 * Merges the directory's projects with the builds held locally into what the hub lists: the
 * ordered project set and the rows of one project. The functions keep no state and read just their
 * arguments, so they must be called again after either source changes.
 */
#include <LumerisHubTray/BuildRows.h>

#include <QHash>

#include <algorithm>
#include <set>

namespace kv {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

} // namespace

// A project known to both sources under the same name and id appears once; under two names it
// gives two pairs, one for each name.
tProjectSet BuildRows::MakeProjectSet(const tProjectMap& projects, const std::vector<LocalProjectBuilds>& local) {
  tProjectSet set;
  for (const auto& [id, project] : projects) set.emplace(project.mComment, id);
  for (const LocalProjectBuilds& project : local) set.emplace(project.mProjectName, project.mProjectId);
  return set;
}

std::vector<BuildEntry> BuildRows::MakeRows(const tProjectMap& projects, const std::vector<LocalProjectBuilds>& local,
                                            const QString& projectId, bool preferLocal) {
  std::vector<BuildEntry> rows;
  // The may-download of the last row made for each build id: a local copy
  // inherits it.
  QHash<QString, bool> mayDownload;
  const auto directory = projects.find(projectId);
  if (directory != projects.end()) {
    std::set<std::string> taken;
    const QDateTime now = QDateTime::currentDateTime();
    for (const DirectoryBuild& build : directory->second.mBuilds) {
      // When the directory repeats a build id, the first entry wins and later ones make no row.
      if (!taken.insert(build.mBuildId).second) continue;
      BuildEntry row;
      row.mBuildId = fromUtf8(build.mBuildId);
      row.mProjectId = projectId;
      row.mComment = fromUtf8(build.mBuildComment);
      row.mGenerationDate = QDateTime::fromString(fromUtf8(build.mGenerationDate), Qt::ISODate);
      // The directory sends no expiry, so its rows carry the time of this call, read once before
      // the loop to be the same in each.
      row.mExpiryDate = now;
      row.mStatus = BuildEntry::kStatusPublished;
      row.mKind = BuildEntry::kDistant;
      row.mMayDownload = build.mMayDownload;
      row.mHasPack = build.mHasPack;
      mayDownload.insert(row.mBuildId, row.mMayDownload);
      rows.push_back(std::move(row));
    }
  }

  const auto localProject = std::find_if(local.begin(), local.end(), [&projectId](const LocalProjectBuilds& project) {
    return project.mProjectId == projectId;
  });
  if (localProject != local.end()) {
    for (const LocalBuild& build : localProject->mBuilds) {
      BuildEntry row;
      row.mBuildId = fromUtf8(build.mProperties.getBuildId());
      row.mProjectId = projectId;
      row.mComment = fromUtf8(build.mProperties.getBuildComment());
      row.mGenerationDate = build.mGenerationDate;
      row.mExpiryDate = build.mExpiry;
      row.mStatus = build.mStatus;
      row.mKind = build.mBuildType;
      // A local build whose id the directory does not list gets false.
      row.mMayDownload = mayDownload.value(row.mBuildId, false);
      row.mHasPack = false;
      mayDownload.insert(row.mBuildId, row.mMayDownload);
      rows.push_back(std::move(row));
    }
  }

  // Newest first, then by comment. The kind decides between rows equal in both, such as a
  // directory build and its local copy: preferLocal puts the larger kind value first, otherwise
  // the smaller one leads.
  std::sort(rows.begin(), rows.end(), [preferLocal](const BuildEntry& a, const BuildEntry& b) {
    if (a.mGenerationDate != b.mGenerationDate) return a.mGenerationDate > b.mGenerationDate;
    if (a.mComment != b.mComment) return a.mComment < b.mComment;
    return preferLocal ? a.mKind > b.mKind : a.mKind < b.mKind;
  });
  return rows;
}

// Local builds do not count: a project present just on this computer is empty here.
bool BuildRows::IsProjectEmpty(const tProjectMap& projects, const QString& projectId) {
  const auto found = projects.find(projectId);
  return found == projects.end() || found->second.mBuilds.empty();
}

} // namespace kv
