/*
 * Offers one-call GET, HEAD, DELETE, POST and PUT on top of HttpConnection. Each helper fills a
 * CallRecord on its stack and passes it through Call to GenericCall, which starts the transfer
 * with CallRecord::Setup as setup function. Setup installs the static callbacks, and libcurl hands
 * them the record back, so body, headers, cancel flag and progress of the transfer meet in that
 * one object. GenericCall then checks that the reply was whole, restores the connection's
 * parameters and copies the outcome to the caller's result.
 */
#include "HttpConnectionAccess.h"
#include "HttpHeaderBlock.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpMultiConnection.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace qz::http {

namespace {
enum Method { M_Get = 1, M_Put = 2, M_Post = 3, M_Delete = 4, M_Head = 5 };
}

// Handed to libcurl as the transfer's user data; lives on the helper's stack.
struct HttpHelpers::CallRecord {
  // The pointers in this record are borrowed and must stay valid until the transfer ends. A null
  // one means that the caller does not want that part or did not give it.
  std::map<std::string, std::string>* mHeaders = nullptr;
  const tHeaders* mExtraHeaders = nullptr;
  const char* mBody = nullptr;
  std::uint64_t mBodyLength = 0;
  // Moved on by Reader and set back by Seek.
  std::uint64_t mReadPosition = 0;
  // Counts bytes as they arrive, before they are stored, so after a failed device write it can
  // exceed what the device took.
  std::uint64_t mReceivedBytes = 0;
  std::string* mBodyString = nullptr;
  qz::qzIoDevice* mBodyDevice = nullptr;
  int mMethod = M_Get;
  bool mJson = false;
  const bool* mCancel = nullptr;
  impl::HeaderBlock mHeaderBlock;

  // Another thread may raise the flag during the transfer.
  bool cancelled() const { return qzCancelFlag::IsRaised(mCancel); }

  // Stores a piece of the body in the string, the device or both. A return value other than the
  // piece's size makes libcurl end the transfer with a write error, which is also how a raised
  // cancel flag stops it.
  static size_t Sink(char* data, size_t size, size_t count, void* self) {
    auto* record = static_cast<CallRecord*>(self);
    const size_t bytes = size * count;
    record->mReceivedBytes += bytes;
    if (bytes != 0) {
      if (record->mBodyString != nullptr) record->mBodyString->append(data, bytes);
      // A device that takes less (full, or at the caller's limit) ends the
      // transfer as failed: what follows would be lost.
      if (record->mBodyDevice != nullptr && record->mBodyDevice->writeBytes(data, bytes) != bytes) return 0;
    }
    return record->cancelled() ? 0 : bytes;
  }

  static size_t Reader(char* buffer, size_t size, size_t count, void* self) {
    auto* record = static_cast<CallRecord*>(self);
    // The min keeps the unsigned subtraction from wrapping: a position beyond the length gives 0
    // bytes left, not a huge number.
    const std::uint64_t left = record->mBodyLength - std::min(record->mReadPosition,
                                                              record->mBodyLength);
    // For a body of 20000 bytes and a buffer of 16384, the calls return 16384, then 3616, then 0,
    // which marks the end.
    const size_t bytes = static_cast<size_t>(std::min<std::uint64_t>(size * count, left));
    // The body pointer may be null when the length is 0, so nothing is copied then.
    if (bytes != 0) std::memcpy(buffer, record->mBody + record->mReadPosition, bytes);
    record->mReadPosition += bytes;
    return record->cancelled() ? CURL_READFUNC_ABORT : bytes;
  }

  // libcurl rewinds the body when it must send it again (a redirection or an
  // authentication round).
  static int Seek(void* self, curl_off_t offset, int origin) {
    auto* record = static_cast<CallRecord*>(self);
    // An offset equal to the length is accepted: the next read then returns 0. On refusal libcurl
    // cannot send the body again that way.
    if (origin != SEEK_SET || offset < 0 || std::uint64_t(offset) > record->mBodyLength)
      return CURL_SEEKFUNC_CANTSEEK;
    record->mReadPosition = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer.
    return static_cast<CallRecord*>(self)->cancelled() ? 1 : 0;
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto* record = static_cast<CallRecord*>(self);
    // Comes before the early return, because GenericCall needs to know that the block ended even
    // when the caller wants no headers.
    record->mHeaderBlock.see(data, size * count);
    if (record->mHeaders == nullptr) return size * count;
    std::string name, value;
    HttpMultiConnection::ParseHttpHeader(data, size * count, name, value);
    // The first value of a name is kept; later lines with the same name are dropped.
    if (!name.empty() && record->mHeaders->find(name) == record->mHeaders->end())
      record->mHeaders->emplace(std::move(name), std::move(value));
    return size * count;
  }

  // getHttpDataImpl calls this before the transfer, and again if the call is retried. The handle
  // may come from a request of another method, so the options are first put back to a plain GET
  // and then changed for this one. A non-zero result fails the call before anything is sent.
  static int Setup(void* handle, void* self, std::list<std::string>& lines) {
    CURL* curl = static_cast<CURL*>(handle);
    auto* record = static_cast<CallRecord*>(self);
    if (record->mExtraHeaders != nullptr)
      lines.insert(lines.end(), record->mExtraHeaders->begin(), record->mExtraHeaders->end());
    int result = 0;
    result |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink);
    result |= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    result |= curl_easy_setopt(curl, CURLOPT_XFERINFODATA, record);
    if (record->mJson) {
      lines.push_back("Content-Type:application/json");
    } else if (std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                 return qzStringUtils::Contains(line, "Content-Type:", false);
               })) {
      lines.push_back("Content-Type:application/octet-stream");
    }
    // The progress callback is the only place that sees a raised cancel
    // flag while no data moves (a server that stalls after its headers);
    // without a flag it has nothing to watch.
    result |= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, record->mCancel != nullptr ? 0L : 1L);
    // The handle is reused: undo what an earlier request set. The reader
    // stays ours (libcurl's default would fread from our record).
    result |= curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    // Together with NOBODY above, these return the handle to a plain GET, from which the switch
    // below starts.
    result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    result |= curl_easy_setopt(curl, CURLOPT_POST, 0L);
    result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    result |= curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Reader);
    result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    // Always: whether the header block ended is seen there.
    result |= curl_easy_setopt(curl, CURLOPT_HEADERDATA, record);
    result |= curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
    result |= curl_easy_setopt(curl, CURLOPT_SEEKDATA, record);
    result |= curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &Seek);
    // The record starts each attempt with an open header block; only a blank line seen by Header
    // closes it.
    record->mHeaderBlock.reset();
    const auto length = static_cast<curl_off_t>(record->mBodyLength);
    switch (record->mMethod) {
    case M_Get:
      // A GET with a body is sent as an upload. Upload alone would put PUT in the request line, so
      // the verb is set back to GET.
      if (record->mBodyLength != 0 && record->mBody != nullptr) {
        result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        result |= curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, length);
        result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
      }
      break;
    case M_Put:
      // The body comes through Reader and its length is announced beforehand; a length of 0 sends
      // an empty body.
      result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      result |= curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, length);
      break;
    case M_Post:
      // No post fields are given, so libcurl fetches the body through Reader, up to the length set
      // here.
      result |= curl_easy_setopt(curl, CURLOPT_POST, 1L);
      result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, length);
      break;
    // Only the verb changes: the request has no body, and a body in the reply still goes to Sink.
    case M_Delete: result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case M_Head:
      // Without NOBODY libcurl would wait for a body that a HEAD reply announces but never sends.
      result |= curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
      break;
    default: return 2;
    }
    return result;
  }
};

// Run before each transfer, so that nothing of an earlier call is left if this one fails early.
// What a device already holds is not touched.
void HttpHelpers::HttpResult::clearResultAttributes() {
  if (mBody != nullptr) mBody->clear();
  if (mErrorMessage != nullptr) mErrorMessage->clear();
  if (mHeaders != nullptr) mHeaders->clear();
  mHttpCode = 0;
}

// The message is written after a success too, when it holds the status text.
void HttpHelpers::HttpResult::setResults(const HttpConnection& connection) {
  mHttpCode = connection.getLastHttpReturnCode();
  if (mErrorMessage != nullptr) *mErrorMessage = connection.getLastErrorMsg();
}

// The common path of all helpers. It empties the result, ties its outputs to the record, runs the
// transfer under the given parameters or the connection's own, and reports the outcome.
bool HttpHelpers::GenericCall(HttpConnection& connection, const qz::Url& url, HttpResult& result,
                              const tParameters* parameters, const tHeaders* headers,
                              CallRecord& record, long expectedCode, const bool* cancel) {
  result.clearResultAttributes();
  record.mBodyString = result.mBody;
  record.mBodyDevice = result.mBodyDevice;
  record.mHeaders = result.mHeaders;
  record.mExtraHeaders = headers;
  record.mCancel = cancel;
  result.mReceivedBytes = 0;
  // Restored whatever happens, so that a change made during the call (the
  // switch to any address family after a retry, the one field a transfer
  // changes) does not outlive it.
  bool ok = false;
  if (parameters != nullptr) {
    // A full copy, not a reference, since the next line overwrites the connection's parameters.
    const tParameters saved = connection.getConnectionParameters();
    connection.setConnectionParameters(*parameters);
    ok = connection.getHttpData(url, std::string(), expectedCode, &CallRecord::Setup, &record);
    connection.setConnectionParameters(saved);
  } else {
    const auto saved = connection.getConnectionParameters().mHostNameResolutionPolicy;
    ok = connection.getHttpData(url, std::string(), expectedCode, &CallRecord::Setup, &record);
    connection.editConnectionParameters().mHostNameResolutionPolicy = saved;
  }
  // getHttpData does not make this check when it is given a setup function. A reply cut inside its
  // headers would otherwise count as a whole one without body.
  if (ok && !record.mHeaderBlock.isComplete()) {
    impl::ConnectionAccess::FailLastTransfer(connection, impl::HeaderBlock::kCutText);
    ok = false;
  }
  // Must follow the check above, so that the result shows the cut reply's text and status 0.
  result.setResults(connection);
  result.mReceivedBytes = record.mReceivedBytes;
  return ok;
}

// For methods whose cancel flag both stops the transfer and silences the log.
bool HttpHelpers::Run(const char* verb, HttpConnection& connection, const qz::Url& url,
                      HttpResult* result, const tParameters* parameters, const tHeaders* headers,
                      CallRecord& record, long expectedCode, const bool* cancel) {
  return Call(verb, connection, url, result, parameters, headers, record, expectedCode, cancel,
              cancel);
}

// Two flags come in: transferCancel can stop the transfer, cancel only decides whether a failure
// is logged. With out set, the body goes there, and a body string in the result gets a copy.
bool HttpHelpers::Call(const char* verb, HttpConnection& connection, const qz::Url& url,
                       HttpResult* result, const tParameters* parameters, const tHeaders* headers,
                       CallRecord& record, long expectedCode, const bool* transferCancel,
                       const bool* cancel, std::string* out) {
  // Stands in when the caller wants no result, so the code below needs no null checks.
  HttpResult temporary;
  HttpResult& used = result != nullptr ? *result : temporary;
  std::string* const callerBody = used.mBody;
  if (out != nullptr) used.mBody = out;
  const bool ok = GenericCall(connection, url, used, parameters, headers, record, expectedCode,
                              transferCancel);
  if (out != nullptr) {
    // The caller's own pointer is put back even after a failure, so the result does not keep
    // pointing at out.
    used.mBody = callerBody;
    // If both are the same string, the text is already there.
    if (callerBody != nullptr && callerBody != out) *callerBody = *out;
  }
  // Logged only when the caller took no result and so was not handed the message. A 404 and a
  // cancelled call are left out of the log.
  if (!ok && connection.getLastHttpReturnCode() != 404 && result == nullptr &&
      !qzCancelFlag::IsRaised(cancel)) {
    qzLogObject(DEBUG, "http", qzLog::editPtr())
        << "Http " << verb << " error " << connection.getLastErrorMsg();
  }
  return ok;
}

bool HttpHelpers::HttpGet(HttpConnection& connection, const qz::Url& url, HttpResult* result,
                          const tParameters* parameters, const tHeaders* headers,
                          const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Get;
  // The status must be exactly 200: a 204 makes the call return false, though the result still
  // shows it.
  return Run("GET", connection, url, result, parameters, headers, record, 200, cancel);
}

// HEAD and DELETE are short: the flag is not handed to the transfer and only
// takes part in the logging rule.
bool HttpHelpers::HttpHead(HttpConnection& connection, const qz::Url& url, HttpResult* result,
                           const tParameters* parameters, const tHeaders* headers,
                           const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Head;
  return Call("HEAD", connection, url, result, parameters, headers, record, 200, nullptr, cancel);
}

bool HttpHelpers::HttpDelete(HttpConnection& connection, const qz::Url& url, HttpResult* result,
                             const tParameters* parameters, const tHeaders* headers,
                             const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Delete;
  return Call("DELETE", connection, url, result, parameters, headers, record, 200, nullptr,
              cancel);
}

// An expectedCode of 0 accepts any status; the 8-bit type holds values up to 255. The body is not
// copied and must stay valid during the call.
bool HttpHelpers::HttpPost(const char* body, std::uint64_t length, HttpConnection& connection,
                           const qz::Url& url, std::uint8_t expectedCode, HttpResult* result,
                           const tParameters* parameters, const tHeaders* headers,
                           const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Post;
  record.mBody = body;
  // A null body counts as empty whatever length says, so Reader never reads through it.
  record.mBodyLength = body != nullptr ? length : 0;
  return Run("POST", connection, url, result, parameters, headers, record, expectedCode, cancel);
}

bool HttpHelpers::HttpPost(HttpConnection& connection, const qz::Url& url,
                           const std::string& body, std::uint8_t expectedCode, HttpResult* result,
                           const tParameters* parameters, const tHeaders* headers,
                           const bool* cancel) {
  // The size goes along with the pointer, so zero bytes inside the string are sent as well.
  return HttpPost(body.data(), body.size(), connection, url, expectedCode, result, parameters,
                  headers, cancel);
}

bool HttpHelpers::HttpPostJson(HttpConnection& connection, const qz::Url& url, const char* body,
                               std::uint64_t length, std::uint8_t expectedCode,
                               HttpResult* result, const tParameters* parameters,
                               const tHeaders* headers, const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Post;
  record.mBody = body;
  record.mBodyLength = body != nullptr ? length : 0;
  // Makes Setup send the JSON content type without looking for one among the caller's headers. The
  // body itself is not checked.
  record.mJson = true;
  return Run("POST", connection, url, result, parameters, headers, record, expectedCode, cancel);
}

bool HttpHelpers::HttpPut(HttpConnection& connection, const qz::Url& url, const std::string& body,
                          std::uint8_t expectedCode, HttpResult* result,
                          const tParameters* parameters, const tHeaders* headers,
                          const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Put;
  record.mBody = body.data();
  // An empty string still makes a PUT, with a body of length 0.
  record.mBodyLength = body.size();
  return Run("PUT", connection, url, result, parameters, headers, record, expectedCode, cancel);
}

bool HttpHelpers::HttpPutJson(HttpConnection& connection, const qz::Url& url, const char* body,
                              std::uint64_t length, std::uint8_t expectedCode, HttpResult* result,
                              const tParameters* parameters, const tHeaders* headers,
                              const bool* cancel) {
  CallRecord record;
  record.mMethod = M_Put;
  record.mBody = body;
  record.mBodyLength = body != nullptr ? length : 0;
  record.mJson = true;
  return Run("PUT", connection, url, result, parameters, headers, record, expectedCode, cancel);
}

// Fetches the reply text into out, which is emptied first and also receives the body of an error
// reply. The text is not parsed. An optional body is sent along with the GET.
bool HttpHelpers::HttpGetJson(HttpConnection& connection, const qz::Url& url, std::string& out,
                              HttpResult* result, const tParameters* parameters,
                              const tHeaders* headers, const bool* cancel, const char* body,
                              std::uint64_t length, bool jsonBody) {
  CallRecord record;
  record.mMethod = M_Get;
  // Both a pointer and a length are needed. Without a body jsonBody has no effect, and Setup falls
  // back to its default content type.
  if (body != nullptr && length != 0) {
    record.mBody = body;
    record.mBodyLength = length;
    record.mJson = jsonBody;
  }
  return Call("GET", connection, url, result, parameters, headers, record, 200, cancel, cancel,
              &out);
}

bool HttpHelpers::HttpGetJson(HttpConnection& connection, const qz::Url& url, std::string& out,
                              HttpResult* result, const tParameters* parameters,
                              const tHeaders* headers, const bool* cancel,
                              const std::string* body, bool jsonBody) {
  // A null string pointer means no body, and an empty string has the same effect, since a length
  // of 0 is ignored.
  return HttpGetJson(connection, url, out, result, parameters, headers, cancel,
                     body != nullptr ? body->data() : nullptr, body != nullptr ? body->size() : 0,
                     jsonBody);
}

} // namespace qz::http
