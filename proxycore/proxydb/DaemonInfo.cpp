// The status record of a running daemon.

#include <DaemonRelayCore/ProxyDbExtended.h>

#include <array>
#include <tuple>
#include <utility>

namespace kv::proxy {
namespace {

using DaemonInfo = ProxyDbExtended::DaemonInfo;

// The text fields, in declaration order.
std::array<std::string*, 12> Texts(DaemonInfo& info) {
  return {&info.mPgServerVersion,     &info.mHttpServerVersion, &info.mElasticServerVersion,
          &info.mCouchServerVersion,  &info.mDaemonVersion,     &info.mSoftwareVersion,
          &info.mHardwareInfo,        &info.mProxyDbVersion,    &info.mDaemonRuntimeSecret,
          &info.mFileServerHttpUri,   &info.mCouchDbHttpUri,    &info.mElasticHttpUri};
}

// Every field that equality compares.
auto Compared(const DaemonInfo& info) {
  return std::tie(info.mPgServerVersion, info.mHttpServerVersion, info.mElasticServerVersion,
                  info.mCouchServerVersion, info.mDaemonVersion, info.mProxyDbVersion,
                  info.mDaemonRuntimeSecret, info.mFileServerHttpUri, info.mCouchDbHttpUri,
                  info.mElasticHttpUri, info.mProxyRole, info.mIsHttpOnline, info.mIsCouchOnline,
                  info.mIsElasticOnline, info.mIsAlive, info.mIsCompatible);
}

// Takes every field of `from`, whose texts are left empty.
void Take(DaemonInfo& to, DaemonInfo& from) {
  const std::array<std::string*, 12> targets = Texts(to);
  const std::array<std::string*, 12> sources = Texts(from);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    *targets[i] = std::move(*sources[i]);
    sources[i]->clear();
  }
  to.mProxyRole = from.mProxyRole;
  to.mIsHttpOnline = from.mIsHttpOnline;
  to.mIsCouchOnline = from.mIsCouchOnline;
  to.mIsElasticOnline = from.mIsElasticOnline;
  to.mIsAlive = from.mIsAlive;
  to.mIsCompatible = from.mIsCompatible;
}

} // namespace

DaemonInfo::DaemonInfo(DaemonInfo&& other) noexcept { Take(*this, other); }

DaemonInfo& DaemonInfo::operator=(DaemonInfo&& other) noexcept {
  if (this != &other) Take(*this, other);
  return *this;
}

void DaemonInfo::clearDaemonInfo() { *this = DaemonInfo(); }

bool DaemonInfo::operator==(const DaemonInfo& other) const {
  return Compared(*this) == Compared(other);
}

} // namespace kv::proxy
