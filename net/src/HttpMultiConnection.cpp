#include "CurlTrace.h"
#include "HttpHeaderBlock.h"

#include <HttpKit/HttpMultiConnection.h>
#include <HttpKit/HttpProxyFinder.h>
#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace qz::http {

static const char* const kCookieJar = "/dev/null";

struct HttpMultiConnection::Slot {
  HttpMultiConnection* mDriver = nullptr;
  HttpProxyFinder mProxyFinder;
  curl_slist* mHeaderList = nullptr;
  CURL* mCurl = nullptr;
  CURLM* mAttachedTo = nullptr;
  char mErrorBuffer[CURL_ERROR_SIZE + 1] = {};
  qz::qzVariant::qzVariantMapImpl mHeaders;
  std::vector<char> mBody;
  std::size_t mReadPosition = 0;
  std::unique_ptr<Request> mRequest;
  impl::HeaderBlock mHeaderBlock;
  bool mActivity = false;
  bool mCancel = false;

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto* slot = static_cast<Slot*>(self);
    slot->mHeaderBlock.see(data, size * count);
    std::string name, value;
    ParseHttpHeader(data, size * count, name, value);
    if (!name.empty()) slot->mHeaders[name] = qz::qzVariant(value);
    slot->mActivity = true;
    return slot->mCancel ? 0 : size * count;
  }

  static size_t Body(char* data, size_t size, size_t count, void* self) {
    auto* slot = static_cast<Slot*>(self);
    slot->mActivity = true;
    slot->mBody.insert(slot->mBody.end(), data, data + size * count);
    return slot->mCancel ? 0 : size * count;
  }

  static size_t Reader(char* buffer, size_t size, size_t count, void* self) {
    auto* slot = static_cast<Slot*>(self);
    if (slot->mCancel) return CURL_READFUNC_ABORT;
    if (!slot->mRequest) return 0;
    const std::vector<char>& data = slot->mRequest->mData;
    const size_t left = data.size() - std::min(slot->mReadPosition, data.size());
    const size_t bytes = std::min(size * count, left);
    if (bytes != 0) std::memcpy(buffer, data.data() + slot->mReadPosition, bytes);
    slot->mReadPosition += bytes;
    return bytes;
  }

  static int Probe(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Slot*>(self)->mCancel ? 1 : 0;
  }

  // A level-2 trace is logged, masked, as it comes: nothing reaches stderr.
  static int Trace(CURL*, curl_infotype kind, char* data, size_t size, void* self) {
    auto* slot = static_cast<Slot*>(self);
    if (slot->mDriver->mParameters.mVerboseLevel != 2) return 0;
    const std::string entry = impl::MakeTraceEntry(kind, data, size);
    if (!entry.empty()) qzLogObject(DEBUG, "curl", qzLog::editPtr()) << entry;
    return 0;
  }

  void reset() {
    mRequest.reset();
    mHeaders.clear();
    mBody.clear();
    if (mBody.capacity() > kBodyCapacity) std::vector<char>().swap(mBody);
    mBody.reserve(kBodyCapacity);
    mErrorBuffer[0] = '\0';
    mHeaderBlock.reset();
    mActivity = false;
    mCancel = false;
    mReadPosition = 0;
    if (mAttachedTo != nullptr) {
      curl_multi_remove_handle(mAttachedTo, mCurl);
      mAttachedTo = nullptr;
    }
  }
};

struct HttpMultiConnection::Impl {
  std::vector<std::unique_ptr<Slot>> mSlots;
  std::deque<std::unique_ptr<Request>> mQueue;
  CURLM* mMulti = nullptr;
};

HttpMultiConnection::HttpMultiConnection(int slots) : mImpl(std::make_unique<Impl>()) {
  mImpl->mMulti = curl_multi_init();
  for (int i = 0; i < std::max(slots, 1); ++i) {
    auto slot = std::make_unique<Slot>();
    slot->mDriver = this;
    CURL* curl = slot->mCurl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, slot.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Slot::Header);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, slot.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Slot::Body);
    curl_easy_setopt(curl, CURLOPT_READDATA, slot.get());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Slot::Reader);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Slot::Probe);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, slot.get());
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, slot->mErrorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Slot::Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, slot.get());
    curl_easy_setopt(curl, CURLOPT_COOKIEJAR, kCookieJar);
    slot->mBody.reserve(kBodyCapacity);
    mImpl->mSlots.push_back(std::move(slot));
  }
}

HttpMultiConnection::~HttpMultiConnection() {
  for (auto& slot : mImpl->mSlots) {
    slot->reset();
    curl_slist_free_all(slot->mHeaderList);
    curl_easy_cleanup(slot->mCurl);
  }
  mImpl->mSlots.clear();
  if (const CURLMcode code = curl_multi_cleanup(mImpl->mMulti); code != CURLM_OK)
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "Error (" << int(code) << ") while releasing curl multi handle";
}

void HttpMultiConnection::addRequest(std::unique_ptr<Request>& request) {
  if (request) mImpl->mQueue.push_back(std::move(request));
}

void HttpMultiConnection::cancelRequests(bool onlyWaiting) {
  mImpl->mQueue.clear();
  if (!onlyWaiting)
    for (auto& slot : mImpl->mSlots) slot->mCancel = true;
}

bool HttpMultiConnection::isAllRequestsDone() const {
  if (!mImpl->mQueue.empty()) return false;
  return std::none_of(mImpl->mSlots.begin(), mImpl->mSlots.end(),
                      [](const auto& slot) { return slot->mRequest != nullptr; });
}

void HttpMultiConnection::setCallback(tCallback callback, void* callbackData) {
  mCallback = callback;
  mCallbackData = callbackData;
}

void HttpMultiConnection::setConnectionParameters(
    const HttpConnection::ConnectionParameters& parameters) {
  mParameters = parameters;
}

void HttpMultiConnection::setCommonHeaders(const std::list<std::string>& lines) {
  if (&lines != &mCommonHeaders) mCommonHeaders = lines;
}

namespace {

// Starts the next waiting request on the slot; false when none was started.
template <class SlotT, class Queue, class Report>
bool StartRequest(SlotT& slot, Queue& queue, CURLM* multi,
                  const HttpConnection::ConnectionParameters& parameters,
                  const std::list<std::string>& commonHeaders, Report setupError) {
  slot.reset();
  if (queue.empty()) return false;
  slot.mRequest = std::move(queue.front());
  queue.pop_front();
  CURL* curl = slot.mCurl;
  const auto& request = *slot.mRequest;
  int result = parameters.applyParameters(curl, request.mUrl, slot.mProxyFinder);
  result |= curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  result |= curl_easy_setopt(curl, CURLOPT_POST, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  result |= curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.mData.size()));
  switch (request.mMethod) {
  case 0: break;
  case 1: result |= curl_easy_setopt(curl, CURLOPT_POST, 1L); break;
  case 2:
    result |= curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
    break;
  case 3: result |= curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L); break;
  case 4: result |= curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  default: setupError(slot); return true;
  }
  curl_slist_free_all(slot.mHeaderList);
  slot.mHeaderList = nullptr;
  for (const std::string& line : commonHeaders)
    slot.mHeaderList = curl_slist_append(slot.mHeaderList, line.c_str());
  slot.mHeaderList = curl_slist_append(slot.mHeaderList, "Connection: Keep-Alive");
  result |= curl_easy_setopt(curl, CURLOPT_HTTPHEADER, slot.mHeaderList);
  std::string encoded = request.mUrl.toEncodedUrl();
  result |= curl_easy_setopt(curl, CURLOPT_URL, encoded.c_str());
  qzStringUtils::SecureClear(encoded);
  if (result != 0) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to set easy handle options";
    setupError(slot);
    return true;
  }
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to add easy handle to multihandle";
    setupError(slot);
    return true;
  }
  slot.mAttachedTo = multi;
  return true;
}

} // namespace

void HttpMultiConnection::updateConnection(int budgetMs) {
  Impl& d = *mImpl;
  const auto setupError = [this](Slot& slot) {
    if (mCallback != nullptr)
      mCallback(*this, -1, "Setup error", slot.mHeaders, slot.mBody, mCallbackData,
                slot.mRequest->mUserData);
    slot.reset();
  };
  qzHighResTimer stopwatch;
  stopwatch.start();
  bool active = false;
  do {
    active = false;
    for (auto& slot : d.mSlots) {
      if (d.mQueue.empty()) break;
      if (!slot->mRequest &&
          StartRequest(*slot, d.mQueue, d.mMulti, mParameters, mCommonHeaders, setupError))
        active = true;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      int running = 0;
      const CURLMcode code = curl_multi_perform(d.mMulti, &running);
      if (code != CURLM_OK) {
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Multi perform error " << int(code);
        continue;
      }
      int ready = 0;
      curl_multi_wait(d.mMulti, nullptr, 0, 5, &ready);
      if (ready > 0) {
        active = true;
        break;
      }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(d.mMulti, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = std::find_if(d.mSlots.begin(), d.mSlots.end(), [&](const auto& slot) {
        return slot->mCurl == message->easy_handle;
      });
      if (found == d.mSlots.end()) {
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Unknown easy handle";
        break;
      }
      Slot& slot = **found;
      const CURLcode result = message->data.result;
      if (const CURLMcode code = curl_multi_remove_handle(d.mMulti, slot.mCurl); code != CURLM_OK)
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to remove handle " << int(code);
      slot.mAttachedTo = nullptr;
      long status = -1;
      std::string text;
      if (result != CURLE_OK) {
        slot.mErrorBuffer[CURL_ERROR_SIZE] = '\0';
        text = "Curl error " + std::to_string(int(result)) + " " + slot.mErrorBuffer;
      } else if (!slot.mHeaderBlock.isComplete()) {
        text = impl::HeaderBlock::kCutText;
      } else {
        curl_easy_getinfo(slot.mCurl, CURLINFO_RESPONSE_CODE, &status);
      }
      if (mCallback != nullptr)
        mCallback(*this, status, text, slot.mHeaders, slot.mBody, mCallbackData,
                  slot.mRequest->mUserData);
      StartRequest(slot, d.mQueue, d.mMulti, mParameters, mCommonHeaders, setupError);
      active = true;
    }
    for (const auto& slot : d.mSlots)
      if (slot->mActivity) {
        active = true;
        slot->mActivity = false;
      }
  } while (active && static_cast<int>(stopwatch.getElapsedTimeInMilliSec()) < budgetMs);
}

void HttpMultiConnection::ParseHttpHeader(const char* line, std::size_t length,
                                          std::string& name, std::string& value) {
  name.clear();
  value.clear();
  const std::string text(line, length);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    name = text;
    qzStringUtils::trim(name);
    return;
  }
  name = text.substr(0, colon);
  qzStringUtils::toLower(name);
  qzStringUtils::trim(name);
  value = text.substr(colon + 1);
  qzStringUtils::trim(value);
}

} // namespace qz::http
