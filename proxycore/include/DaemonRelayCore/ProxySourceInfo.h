#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreResult;
}

namespace kv::proxy {

/// What tProxySourceInfo::computeSignature makes of one source: its stored
/// form (the "proxysource" column) as a map and as compact JSON text, and
/// its 64-byte HMAC-SHA-512 signature (the "signature" column). A failed
/// computation leaves it partly filled: it must not be stored. A plain
/// value; `mExtraValue` belongs to the caller.
struct DAEMONRELAYCORE_EXPORT tProxySourceItem {
  qz::qzVariant::qzVariantMapImpl mContent;
  std::string mJsonText;
  std::int64_t mExtraValue = 0;
  std::vector<char> mSignature;
};

/// A server from which this proxy takes builds, as the table
/// "ProxyAdministration"."Sources" keeps it: JSON whose keys are written in
/// byte order, the password enciphered ("pgpwdciphered", Base64 of its
/// stored secret form), a signature over the JSON with the clear password
/// and the end of validity, keyed by the installation's cipher phrase
/// followed by a seed text that the caller gives (the same for writing and
/// reading). A plain value, one thread at a time; failures answer false
/// after a CRITICAL line where said.
struct DAEMONRELAYCORE_EXPORT tProxySourceInfo {
  /// The row's "proxysourceid" when read with it (plain layout), else 0.
  std::int64_t mProxySourceId = 0;
  /// Host, port, user and password travel in the JSON; the rest does not.
  qz::pg::qzPostgreConnectionParameters mConnectionParameters;
  /// Names the source; lists are matched by it.
  std::string mSourceDescriptor;
  std::vector<std::string> mTags;
  std::uint16_t mHttpPort = 0;
  std::uint16_t mCouchPort = 0;
  std::uint16_t mReplicationType = 3;
  /// The row's validity time had not passed when it was read.
  bool mIsValid = false;
  /// The row's signature matched when it was read.
  bool mIsSignatureValid = false;

  /// Fills `item` with the stored form and the signature for a validity
  /// that ends at `validUntilSec` (seconds since 1970-01-01 UTC). Without a
  /// usable cipher phrase the password's stored form is empty.
  bool computeSignature(const std::string& seed, std::uint64_t validUntilSec,
                        tProxySourceItem& item) const;
  /// Reads row `row` of `result`: the signed layout (proxysource text,
  /// signature bytes, end of validity as int8, still valid as bool) checks
  /// the signature; the plain one (proxysource, proxysourceid) does not.
  /// False, the record untouched, for another column count; false for a
  /// malformed row. True with only the source descriptor and the flags
  /// filled for an expired row, a signature mismatch or a password that
  /// cannot be deciphered; true with every field otherwise (the connection
  /// then requires TLS).
  bool updateFromResult(const qz::pg::qzPostgreResult& result, unsigned row,
                        const std::string& seed, bool signedLayout);
  /// The fields the stored form carries, the validity aside: descriptor,
  /// password, host, port, user, both ports, replication type and tags.
  bool equalsNoExpTime(const tProxySourceInfo& other) const;
};

/// Values that the proxy service program keeps about its sources; this
/// library only carries them.
struct DAEMONRELAYCORE_EXPORT tProxySource {
  std::uint64_t mFirstNumber = 0;
  std::uint64_t mSecondNumber = 0;
  std::uint64_t mThirdNumber = 0;
  std::int32_t mKind = 2;
  std::string mText;
  std::vector<std::string> mTextList;

  bool operator==(const tProxySource& other) const;
  bool operator!=(const tProxySource& other) const { return !(*this == other); }
};

struct DAEMONRELAYCORE_EXPORT tProxySourceBuildInfo {
  std::vector<std::string> mTextList;
  std::string mText;
  std::uint16_t mKind = 3;
};

struct DAEMONRELAYCORE_EXPORT tProxySourceInfoByServer {
  qz::pg::qzPostgreConnectionParameters mConnectionParameters;
  std::vector<std::string> mFirstTextList;
  std::vector<std::string> mSecondTextList;
  std::vector<tProxySourceBuildInfo> mBuildInfos;
  std::uint16_t mFirstPort = 0;
  std::uint16_t mSecondPort = 0;
};

} // namespace kv::proxy
