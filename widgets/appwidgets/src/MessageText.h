#pragma once

// How the message widgets read the values of a server message.

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace kv::client::impl {

/// The value as text: a string as it is, another type converted; empty when
/// the key is absent.
inline std::string messageText(const qz::qzVariant::qzVariantMapImpl& message, const char* key) {
  const auto found = message.find(key);
  if (found == message.end()) return std::string();
  return found->second.getType() == qz::qzVariant::STRING ? found->second.getString() : found->second.toString();
}

} // namespace kv::client::impl
