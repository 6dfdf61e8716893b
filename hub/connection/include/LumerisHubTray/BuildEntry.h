#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kv {

/// One build row of a project as the project and manage pages show it,
/// made from a directory build or an installed one. A plain value.
struct BuildEntry {
  enum : std::int32_t { kStatusPublished = 5 };
  /// Kind bits; 0 is a build on a distant server.
  enum : std::int32_t { kDistant = 0, kDownloaded = 1, kInstalledFromPack = 2 };

  QString mBuildId;
  QString mProjectId;
  QString mComment;
  QDateTime mGenerationDate;
  QDateTime mExpiryDate; ///< invalid when the build has no expiry
  std::int32_t mStatus = kStatusPublished;
  std::int32_t mKind = kDistant;
  bool mMayDownload = false;
  bool mHasPack = false;
};

} // namespace kv
