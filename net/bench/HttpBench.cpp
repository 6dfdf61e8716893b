// Keep-alive GETs, one large body and the multi driver with 16 and 64
// connections, each beside raw libcurl doing the same transfers on the same
// URLs. The server is a loopback one in this process (QzLoopbackHttpServer.h),
// a thread per connection, so that the clients, not the server, are what is
// timed; every body is checked byte for byte on both sides.

#include <QzLoopbackHttpServer.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/HttpMultiConnection.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>


namespace {

// Times the same transfers through HttpKit and through raw libcurl: many small GETs on one
// connection, one large body, and many small GETs spread over parallel connections. All of them
// talk to one server in this process, and each received body is compared with what the server
// should have sent. A lost or wrong body turns the benchmark into an error instead of a figure.
// The libcurl side shares a handle builder that gives it the same headers, and a static object
// holds the libraries initialized around it all.
constexpr int kGets = 10000;
constexpr std::uint64_t kBigBody = std::uint64_t(256) << 20;

const qzbench::LoopbackHttpServer& TheServer() {
  static const qzbench::LoopbackHttpServer server;
  return server;
}

// Must agree with the "bytes/1024" in the URLs below; if only one of them changes, each body check
// fails.
constexpr std::size_t kSmallBody = 1024;

// The raw loops send what our connections send (the same header lines and
// offered encodings), so that the server does the same work for both.
curl_slist* SameHeaders() {
  // libcurl doesn't copy a header list, it keeps the pointer. One list that is never freed
  // therefore serves all handles for the life of the process.
  static curl_slist* const list = curl_slist_append(
      curl_slist_append(nullptr, "Content-Type:application/octet-stream"), "Connection: Keep-Alive");
  return list;
}

void LikeOurs(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, SameHeaders());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
}

/// The time of this check is in both sides' figures alike.
bool IsBody(const std::string& body, std::size_t size) {
  // The length is compared first, so the server's check only runs on a body that really has that
  // many bytes.
  return body.size() == size && TheServer().isBody(body.data(), size);
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any other count as a write error and aborts the transfer.
  return size * count;
}

// A raw easy handle for the URL whose body goes to `body`.
CURL* RawHandle(const std::string& url, std::string& body) {
  // The handle keeps the address of the caller's string, which must neither move nor die before
  // the handle does. The URL text is copied by libcurl. The caller cleans up the handle.
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  LikeOurs(curl);
  return curl;
}

void BM_HttpKitKeepAliveGets(benchmark::State& state) {
  const qz::Url url(TheServer().url("bytes/1024"));
  // Created outside the loop, so that all GETs can reuse its connection.
  qz::http::HttpConnection connection;
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  for (auto _ : state)
    for (int i = 0; i < kGets; ++i)
      if (!qz::http::HttpHelpers::HttpGet(connection, url, &result) || !IsBody(body, kSmallBody)) {
        state.SkipWithError("GET");
        return;
      }
  state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_CurlKeepAliveGets(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/1024");
  std::string body;
  CURL* curl = RawHandle(url, body);
  for (auto _ : state)
    for (int i = 0; i < kGets; ++i) {
      // Append only adds to the string: without this, the second body would make it 2048 bytes
      // long and fail the check.
      body.clear();
      if (curl_easy_perform(curl) != CURLE_OK || !IsBody(body, kSmallBody)) {
        state.SkipWithError("GET");
        break;
      }
    }
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_HttpKitBigBody(benchmark::State& state) {
  const qz::Url url(TheServer().url("bytes/" + std::to_string(kBigBody)));
  qz::http::HttpConnection connection;
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  for (auto _ : state)
    if (!qz::http::HttpHelpers::HttpGet(connection, url, &result) || !IsBody(body, kBigBody)) {
      state.SkipWithError("GET");
      return;
    }
  state.SetBytesProcessed(state.iterations() * kBigBody);
}

void BM_CurlBigBody(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/" + std::to_string(kBigBody));
  std::string body;
  CURL* curl = RawHandle(url, body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK || !IsBody(body, kBigBody)) {
      state.SkipWithError("GET");
      // Leaves the loop rather than the function, so that the handle is still cleaned up.
      break;
    }
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(state.iterations() * kBigBody);
}

void Count(qz::http::HttpMultiConnection&, long status, const std::string&,
           const qz::qzVariant::qzVariantMapImpl&, std::vector<char>& body, void* done, void*) {
  // Runs for each finished request and counts only complete, correct bodies; the benchmark
  // compares the total with the number of requests it queued.
  if (status == 200 && body.size() == kSmallBody && TheServer().isBody(body.data(), body.size()))
    ++*static_cast<int*>(done);
}

void BM_HttpKitMulti(benchmark::State& state) {
  const qz::Url url(TheServer().url("bytes/1024"));
  // The argument, 16 or 64, is the number of connections. The driver outlives the passes, so later
  // ones can find connections already open.
  qz::http::HttpMultiConnection driver(int(state.range(0)));
  int done = 0;
  driver.setCallback(&Count, &done);
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i) {
      auto request = std::make_unique<qz::http::HttpMultiConnection::Request>();
      request->mUrl = url;
      driver.addRequest(request);
    }
    while (!driver.isAllRequestsDone()) driver.updateConnection(100);
  }
  if (done != kGets * int(state.iterations())) state.SkipWithError("lost or wrong bodies");
  state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_CurlMulti(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/1024");
  const auto slots = std::size_t(state.range(0));
  CURLM* multi = curl_multi_init();
  // Lets the cache hold one connection per slot, so a handle that is added again can reuse an open
  // one.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(slots));
  std::vector<CURL*> handles(slots);
  // Sized once and never resized, because each handle holds the address of its own element.
  std::vector<std::string> bodies(slots);
  for (std::size_t i = 0; i < slots; ++i) handles[i] = RawHandle(url, bodies[i]);
  int good = 0;
  for (auto _ : state) {
    int started = 0, finished = 0;
    // Fills the slots once; after that each finished transfer starts the next. With 16 slots, 16
    // GETs start here and the other 9984 further down.
    for (std::size_t i = 0; i < slots && started < kGets; ++i, ++started)
      curl_multi_add_handle(multi, handles[i]);
    while (finished < kGets) {
      int running = 0;
      curl_multi_perform(multi, &running);
      // Sleeps until a socket is ready, for 5 ms at most, so the loop doesn't spin; the next
      // perform call does the work.
      curl_multi_wait(multi, nullptr, 0, 5, nullptr);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        // Copied before the handle is removed, because the message is no longer valid after that.
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi, easy);
        ++finished;
        // Handles and bodies share their index, so the handle's position finds its body.
        const auto slot = std::size_t(std::find(handles.begin(), handles.end(), easy) - handles.begin());
        good += result == CURLE_OK && IsBody(bodies[slot], kSmallBody);
        bodies[slot].clear();
        // Once 10000 GETs have started, finished handles stay out and the remaining transfers run
        // down until all are finished.
        if (started < kGets) {
          curl_multi_add_handle(multi, easy);
          ++started;
        }
      }
    }
  }
  // All handles have left the multi handle by now, so they can be freed before it.
  for (CURL* easy : handles) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  if (good != kGets * int(state.iterations())) state.SkipWithError("lost or wrong bodies");
  state.SetItemsProcessed(state.iterations() * kGets);
}

// Terminates in the reverse order of initialization, HttpKit before the system library it was
// initialized after.
struct Library {
  Library() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  }
  ~Library() {
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }
};
// Constructed before main, so the libraries are ready for the first benchmark. The server is
// created later, during a benchmark, and is therefore destroyed before they are terminated.
const Library sLibrary;

} // namespace

BENCHMARK(BM_HttpKitKeepAliveGets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlKeepAliveGets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpKitBigBody)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlBigBody)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpKitMulti)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
