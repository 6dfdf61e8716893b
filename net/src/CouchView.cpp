/*
 * Reads a CouchDB view, or the list of all documents, and hands its rows to a callback while the
 * reply is still arriving. FetchCouchDbView builds the URL and an optional JSON body of keys, then
 * runs the transfer with Setup, which installs the libcurl callbacks on the connection. Stream
 * feeds the received bytes to the row splitter, Header watches the header block and ReadBody sends
 * the keys. After a timeout the request is repeated within a time budget, and rows already
 * delivered are skipped by count.
 */
#include "CouchViewRowSplitter.h"
#include "FormatDuration.h"
#include "HttpConnectionAccess.h"
#include "HttpHeaderBlock.h"

#include <HttpKit/CouchView.h>
#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonStreamer.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace qz::couch {


namespace {

// Lives for one attempt: a retry needs an empty splitter and a body read again from its start. The
// body is borrowed, and a null one selects a GET.
struct ViewFetchContext {
  ViewFetchContext(const std::vector<char>* body, tViewRowCallback callback, void* userData,
                   const bool* cancel)
      : mBody(body), mSplitter(callback, userData, cancel), mCancel(cancel) {}

  const std::vector<char>* mBody;
  std::uint64_t mBodyReadPosition = 0;
  impl::ViewRowSplitter mSplitter;
  const bool* mCancel;
  http::impl::HeaderBlock mHeaderBlock;
};

bool Cancelled(const bool* cancel) { return qz::qzCancelFlag::IsRaised(cancel); }

// libcurl aborts the transfer when the returned count differs from the one given. One more than
// received differs even for an empty block, where 0 would pass as success.
size_t Stream(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<ViewFetchContext*>(user);
  const size_t bytes = size * count;
  if (!context->mSplitter.feed(data, bytes) || Cancelled(context->mCancel)) return bytes + 1;
  return bytes;
}

size_t Header(char* line, size_t size, size_t count, void* user) {
  static_cast<ViewFetchContext*>(user)->mHeaderBlock.see(line, size * count);
  return size * count;
}

// Hands out the next part of the body, and 0 at its end tells libcurl that it is complete. A body
// of 100000 bytes read through a buffer of 65536 goes out as 65536, 34464 and 0.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* context = static_cast<ViewFetchContext*>(user);
  if (context->mBody == nullptr) return CURL_READFUNC_ABORT;
  const std::uint64_t left = context->mBody->size() - context->mBodyReadPosition;
  const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, size * count));
  if (n > 0) std::memcpy(buffer, context->mBody->data() + context->mBodyReadPosition, n);
  context->mBodyReadPosition += n;
  if (Cancelled(context->mCancel)) return CURL_READFUNC_ABORT;
  return n;
}

// Sets each option explicitly because the connection may carry settings from an earlier request.
// The result codes are combined with OR, so it is nonzero if any call failed, but is no longer a
// particular curl code.
int Setup(void* curl, void* user, std::list<std::string>& headers) {
  auto* context = static_cast<ViewFetchContext*>(user);
  int result = 0;
  result |= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Stream);
  result |= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  context->mHeaderBlock.reset();
  result |= curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
  result |= curl_easy_setopt(curl, CURLOPT_HEADERDATA, context);
  result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_READFUNCTION, static_cast<void*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
  if (context->mBody == nullptr) {
    // The method is chosen last, since clearing CURLOPT_UPLOAD and CURLOPT_NOBODY can change it in
    // libcurl.
    result |= curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // Without it libcurl declares a form body, which CouchDB refuses.
    headers.emplace_back("Content-Type: application/json");
    result |= curl_easy_setopt(curl, CURLOPT_POST, 1L);
    result |= curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBody);
    result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                               curl_off_t(context->mBody->size()));
  }
  return result;
}

// Builds a body such as {"keys":["a","b"]}. Null means either no keys or a failed conversion, so
// the caller has to look at the keys again to tell them apart.
std::unique_ptr<std::vector<char>> KeysBody(const std::vector<std::string>* keys) {
  if (keys == nullptr || keys->empty()) return nullptr;
  auto body = std::make_unique<std::vector<char>>();
  std::size_t reserve = 22;
  for (const auto& key : *keys) reserve += json::JsonStreamer::ConvertToJsonStringSize(key) + 3;
  body->reserve(reserve);
  qzIoDeviceByteContainer<std::vector<char>> device(*body);
  json::JsonStreamer writer(&device, false);
  bool ok = writer.begin(json::LEVEL_OBJECT);
  writer.arrayBegin("keys");
  for (const auto& key : *keys) writer.arrayString(key);
  writer.arrayEnd();
  // end comes first in the expression so that it runs even when begin has failed.
  ok = writer.end() && ok && writer.isStreamOk();
  if (!ok) return nullptr;
  return body;
}

} // namespace

bool FetchCouchDbView(qz::http::HttpConnection& connection,
                      const CouchConnectionParameters& server, const std::string& db,
                      const std::string& design, const std::string& view,
                      const std::vector<std::string>* keys, tViewRowCallback callback,
                      void* userData, std::int64_t limit, std::uint32_t timeoutBudgetMs,
                      const bool* cancel) {
  static const bool kNeverCancelled = false;
  if (cancel == nullptr) cancel = &kNeverCancelled;
  qz::Url url = server.toDatabaseUrl(db, {});
  // Only when both names are empty are all documents listed; one name alone still gives a view
  // path.
  if (!design.empty() || !view.empty()) {
    url.editPath().emplace_back("_design");
    url.editPath().push_back(design);
    url.editPath().emplace_back("_view");
    url.editPath().push_back(view);
  } else {
    url.editPath().emplace_back("_all_docs");
  }
  // A negative limit means no limit, while 0 is sent as it is.
  if (limit >= 0) url.editUrlParameters().emplace_back("limit", std::to_string(limit));
  const std::unique_ptr<std::vector<char>> body = KeysBody(keys);
  if (body == nullptr && keys != nullptr && !keys->empty()) {
    // A walk of every row in place of the keys asked for would hand over
    // rows the caller never wanted.
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Error while fetching view " << view << " of document " << design
        << " invalid keys (not UTF-8)";
    return false;
  }

  qzTimer timer(true);
  std::uint64_t delivered = 0;
  for (;;) {
    ViewFetchContext context(body.get(), callback, userData, cancel);
    // If the first attempt delivered 120 rows, the next one counts from 1 again and calls back
    // from row 121. The maximum taken below keeps 120 even if a retry breaks off earlier.
    context.mSplitter.setRowsToSkip(delivered);
    bool ok = connection.getHttpData(url, "", 200, &Setup, &context);
    // A transfer reported as good but with an incomplete header block is turned into a failed one
    // and goes through the error checks below.
    if (ok && !context.mHeaderBlock.isComplete()) {
      http::impl::ConnectionAccess::FailLastTransfer(connection, http::impl::HeaderBlock::kCutText);
      ok = false;
    }
    delivered = std::max(delivered, context.mSplitter.deliveredRows());
    if (ok) {
      qzLogObject(DEBUG, "couchdb", qzLog::editPtr())
          << "Fetch " << context.mSplitter.rowCount() << " doc(s) from view _design/" << design
          << "/_view/" << view << " in "
          << http::impl::formatDuration(timer.getElapsedMs(), 1, true);
      return true;
    }
    // A cancel also ends the transfer with an error, so it is checked first and returns without a
    // log entry.
    if (Cancelled(cancel)) return false;
    if (connection.isLastCallTimedOut()) {
      // The budget spans all attempts but is checked only after a timeout, so the last attempt can
      // run past it. With a budget of 0 the first timeout returns false without a retry or a log
      // entry.
      if (timer.getElapsedMs() < static_cast<std::int64_t>(timeoutBudgetMs)) {
        qzThread::msleep(250);
        continue;
      }
      if (timeoutBudgetMs != 0) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Timeout while fetching view " << view << " of document " << design;
      }
      return false;
    }
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Error while fetching view " << view << " of document " << design << " "
        << connection.getLastErrorMsg();
    return false;
  }
}

} // namespace qz::couch
