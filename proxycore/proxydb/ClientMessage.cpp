#include <DaemonRelayCore/ClientMessage.h>

#include <HttpKit/Jwt.h>
#include <qzSystem/qzSystemUtils.h>

#include <tuple>
#include <utility>

namespace kv {
namespace {

constexpr const char* kStamp = "ts";
constexpr const char* kMsg = "msg";
constexpr const char* kValidFrom = "validfromts";
constexpr const char* kValidUntil = "validuntilts";
constexpr const char* kCritical = "critical";

bool SameContent(const ClientMessage::Content& first, const ClientMessage::Content& second) {
  return std::tie(first.mMsg, first.mValidFromTs, first.mValidUntilTs, first.mCritical) ==
         std::tie(second.mMsg, second.mValidFromTs, second.mValidUntilTs, second.mCritical);
}

// The value under `key`, null when the map has none.
const qz::qzVariant* Find(const qz::qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

} // namespace

ClientMessage::ClientMessage(const ClientMessage& other)
    : mStamp(other.mStamp),
      mContent(other.mContent ? std::make_unique<Content>(*other.mContent) : nullptr) {}

ClientMessage::ClientMessage(ClientMessage&& other) noexcept
    : mStamp(std::exchange(other.mStamp, 0)), mContent(std::move(other.mContent)) {}

ClientMessage& ClientMessage::operator=(ClientMessage other) noexcept {
  swap(*this, other);
  return *this;
}

ClientMessage::~ClientMessage() = default;

void ClientMessage::swap(ClientMessage& first, ClientMessage& second) noexcept {
  std::swap(first.mStamp, second.mStamp);
  std::swap(first.mContent, second.mContent);
}

void ClientMessage::updateStamp() { mStamp = qz::qzSystemUtils::GetSecElapsedSinceEpoch(); }

bool ClientMessage::isForNow() const {
  if (!mContent) return true;
  const std::int64_t now = qz::jwt::NowSec();
  return mContent->mValidFromTs <= now && now <= mContent->mValidUntilTs;
}

void ClientMessage::toVariantMap(qz::qzVariant::qzVariantMapImpl& map) const {
  map.clear();
  map[kStamp] = qz::qzVariant(mStamp);
  if (!mContent) return;
  map[kMsg] = qz::qzVariant(mContent->mMsg);
  map[kValidFrom] = qz::qzVariant(mContent->mValidFromTs);
  map[kValidUntil] = qz::qzVariant(mContent->mValidUntilTs);
  map[kCritical] = qz::qzVariant(mContent->mCritical);
}

void ClientMessage::updateContent(const std::string& msg, const std::int64_t& validFromTs,
                                  const std::int64_t& validUntilTs, bool critical) {
  Content content{msg, validFromTs, validUntilTs, critical};
  if (mContent && SameContent(*mContent, content)) return;
  mContent = std::make_unique<Content>(std::move(content));
  updateStamp();
}

bool ClientMessage::updateContent(const qz::qzVariant::qzVariantMapImpl& map) {
  if (map.empty()) {
    updateToNull();
    return true;
  }
  const qz::qzVariant* msg = Find(map, kMsg);
  const qz::qzVariant* from = Find(map, kValidFrom);
  const qz::qzVariant* until = Find(map, kValidUntil);
  const qz::qzVariant* critical = Find(map, kCritical);
  if (msg && from && until && critical && msg->getType() == qz::qzVariant::STRING &&
      from->isNumeric() && until->isNumeric() && critical->getType() == qz::qzVariant::BOOL) {
    updateContent(msg->toString(), from->toInteger(), until->toInteger(), critical->toBool());
    return true;
  }
  updateToNull();
  return false;
}

void ClientMessage::updateToNull() {
  mContent.reset();
  updateStamp();
}

bool ClientMessage::operator==(const ClientMessage& other) const {
  if (!mContent || !other.mContent) return !mContent && !other.mContent;
  return SameContent(*mContent, *other.mContent);
}

} // namespace kv
