#pragma once

#include <QString>

#include <cstdint>

namespace kv {

/// A session the local VAZ manager opened on one installed build: the
/// temporary role the viewer logs in with and where the build lies. A plain
/// value.
struct LocalSession {
  QString mUserName;
  QString mDatabaseName; ///< the build id
  QString mSessionId;
  QString mRoleLogin;
  QString mRolePassword;
  QString mBuildFolder;
  QString mBuildComment;
  std::uint32_t mDatabasePort = 0;
};

} // namespace kv
