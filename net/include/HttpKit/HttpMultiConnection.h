#pragma once

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Url.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <qzSystem/qzVariantMapImpl.h>

namespace qz::http {

/// Many requests at once on the thread that drives it, over libcurl's multi
/// interface: a fixed number of slots, each with its own easy handle kept for
/// the driver's life (so connections stay open), and a queue of waiting
/// requests. The owner calls updateConnection repeatedly; each finished
/// request is reported once through the callback.
///
/// Not thread-safe: construction, addRequest, cancelRequests,
/// updateConnection and destruction on one thread; the callback runs inside
/// updateConnection on that thread and must not destroy the driver.
/// Transfer and setup failures arrive through the callback (status -1 and
/// "Curl error ...", "Setup error", or "the reply ended inside its header
/// block" for a connection closed before the headers were whole); HTTP error
/// statuses as themselves.
class HTTPKIT_EXPORT HttpMultiConnection {
public:
  struct Request {
    qz::Url mUrl{qz::Url::CS_Empty};
    /// 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 DELETE.
    int mMethod = 0;
    std::vector<char> mData;
    void* mUserData = nullptr;
  };

  /// The body may be taken (moved from) by the callee.
  using tCallback = void (*)(HttpMultiConnection& driver, long status, const std::string& message,
                             const qz::qzVariant::qzVariantMapImpl& headers,
                             std::vector<char>& body, void* callbackData, void* userData);

  /// At least one slot.
  explicit HttpMultiConnection(int slots);
  ~HttpMultiConnection();
  HttpMultiConnection(const HttpMultiConnection&) = delete;
  HttpMultiConnection& operator=(const HttpMultiConnection&) = delete;

  /// Takes the request (the pointer becomes null); nothing is sent before updateConnection.
  void addRequest(std::unique_ptr<Request>& request);
  /// Drops the waiting requests without callback; with false also aborts the
  /// running ones (their callback reports the libcurl error).
  void cancelRequests(bool onlyWaiting);
  bool isAllRequestsDone() const;
  void setCallback(tCallback callback, void* callbackData);

  void setConnectionParameters(const HttpConnection::ConnectionParameters& parameters);
  const HttpConnection::ConnectionParameters& getConnectionParameters() const {
    return mParameters;
  }
  HttpConnection::ConnectionParameters& editConnectionParameters() { return mParameters; }

  /// Appends, duplicates allowed.
  void addCommonHeader(const std::string& line) { mCommonHeaders.push_back(line); }
  void setCommonHeaders(const std::list<std::string>& lines);
  const std::list<std::string>& getCommonHeaders() const { return mCommonHeaders; }

  /// Drives the transfers until a pass moves nothing or `budgetMs` is spent.
  void updateConnection(int budgetMs);

  /// "Name: value" -> lower-cased trimmed name and trimmed value; a line
  /// without colon becomes a trimmed name with an empty value.
  static void ParseHttpHeader(const char* line, std::size_t length, std::string& name,
                              std::string& value);

  /// Capacity every slot's receive buffer keeps between requests.
  static constexpr std::size_t kBodyCapacity = 262144;

private:
  struct Slot;
  struct Impl;

  HttpConnection::ConnectionParameters mParameters;
  std::list<std::string> mCommonHeaders;
  tCallback mCallback = nullptr;
  void* mCallbackData = nullptr;
  std::unique_ptr<Impl> mImpl;
};

} // namespace qz::http
