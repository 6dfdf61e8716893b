#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

/// The dated message that clients are to be shown: a text valid between two
/// times, possibly critical, with a change stamp by which readers notice a
/// new message. A plain value owned by its holder; no lock of its own.
class DAEMONRELAYCORE_EXPORT ClientMessage {
public:
  struct Content {
    std::string mMsg;
    std::int64_t mValidFromTs = 0;  // seconds since the epoch
    std::int64_t mValidUntilTs = 0; // seconds since the epoch
    bool mCritical = false;
  };

  /// No content, stamp 0.
  ClientMessage() = default;
  ClientMessage(const ClientMessage& other);
  /// Leaves `other` with stamp 0 and no content.
  ClientMessage(ClientMessage&& other) noexcept;
  ClientMessage& operator=(ClientMessage other) noexcept;
  ~ClientMessage();

  /// Null when there is no message.
  const Content* getContent() const { return mContent.get(); }
  /// Seconds since the epoch of the last change; 0 for a new message.
  std::int64_t getStamp() const { return mStamp; }
  /// True without content, else when now lies in the validity, both ends included.
  bool isForNow() const;
  /// True when `stamp` differs from this message's stamp.
  bool isNewerThan(std::int64_t stamp) const { return stamp != mStamp; }

  /// "ts" always; "msg", "validfromts", "validuntilts" and "critical" with content.
  void toVariantMap(qz::qzVariant::qzVariantMapImpl& map) const;
  /// Equal values leave the message and its stamp as they are; otherwise
  /// they replace the content and the stamp becomes now.
  void updateContent(const std::string& msg, const std::int64_t& validFromTs,
                     const std::int64_t& validUntilTs, bool critical);
  /// An empty map clears the message (true); a map of the four keys with
  /// their types (the times numbers) sets it (true); anything else clears
  /// it and answers false.
  bool updateContent(const qz::qzVariant::qzVariantMapImpl& map);
  /// No content, stamp now.
  void updateToNull();

  /// Equal contents, or neither has one; the stamps are not compared.
  bool operator==(const ClientMessage& other) const;
  bool operator!=(const ClientMessage& other) const { return !(*this == other); }

private:
  DAEMONRELAYCORE_NO_EXPORT void updateStamp();
  DAEMONRELAYCORE_NO_EXPORT static void swap(ClientMessage& first, ClientMessage& second) noexcept;

  std::int64_t mStamp = 0;
  std::unique_ptr<Content> mContent;
};

} // namespace kv
