#pragma once

// What the library's own transfer callers, and its tests, reach of a
// connection beyond its public face.

#include <HttpKit/HttpConnection.h>

#include <string>

namespace qz::http::impl {

struct ConnectionAccess {
  /// For callers that see more than libcurl does (a reply cut inside its
  /// header block): the last call failed, `why` is its error text and its
  /// status is 0.
  static void FailLastTransfer(HttpConnection& connection, const std::string& why);
  /// The URL of the connection's last transfer: empty for a connection that
  /// never made one.
  static const qz::Url& LastUrl(const HttpConnection& connection) { return connection.getLastUrl(); }
};

} // namespace qz::http::impl
