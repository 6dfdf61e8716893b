#pragma once

#include <LiveGenCore/ofBuildProperties.h>

#include <QDateTime>

#include <cstdint>

namespace kv {

/// One build installed in the local VAZ manager. A plain value.
struct LocalBuild {
  of::ofBuildProperties mProperties;
  QDateTime mExpiry; ///< invalid when the build has no expiry
  QDateTime mGenerationDate;
  std::int32_t mStatus = 0;    ///< the proxy database's build status; 5 published
  std::int32_t mBuildType = 0; ///< bits: 1 downloaded, 2 installed from a packed build
  bool mValid = false;
};

} // namespace kv
