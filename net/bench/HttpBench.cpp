// Keep-alive GETs, one large body and a 16-slot multi driver on our loopback
// test server, each beside raw libcurl doing the same transfers on the same
// URLs. The benchmark starts its own server (tools/httpkit_test_server.py).

#include "BenchServers.h"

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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kGets = 10000;
constexpr std::uint64_t kBigBody = std::uint64_t(256) << 20;

using qzbench::TheServer;

// The raw loops send what our connections send (the same header lines and
// offered encodings), so that the server does the same work for both.
curl_slist* SameHeaders() {
  static curl_slist* const list = curl_slist_append(
      curl_slist_append(nullptr, "Content-Type:application/octet-stream"), "Connection: Keep-Alive");
  return list;
}

void LikeOurs(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, SameHeaders());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A raw easy handle for the URL whose body goes to `body`.
CURL* RawHandle(const std::string& url, std::string& body) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  LikeOurs(curl);
  return curl;
}

void BM_HttpKitKeepAliveGets(benchmark::State& state) {
  const qz::Url url(TheServer().url("bytes/1024"));
  qz::http::HttpConnection connection;
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  for (auto _ : state)
    for (int i = 0; i < kGets; ++i)
      if (!qz::http::HttpHelpers::HttpGet(connection, url, &result)) state.SkipWithError("GET");
  state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_CurlKeepAliveGets(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/1024");
  std::string body;
  CURL* curl = RawHandle(url, body);
  for (auto _ : state)
    for (int i = 0; i < kGets; ++i) {
      body.clear();
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("GET");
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
    if (!qz::http::HttpHelpers::HttpGet(connection, url, &result)) state.SkipWithError("GET");
  state.SetBytesProcessed(state.iterations() * kBigBody);
}

void BM_CurlBigBody(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/" + std::to_string(kBigBody));
  std::string body;
  CURL* curl = RawHandle(url, body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("GET");
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(state.iterations() * kBigBody);
}

void Count(qz::http::HttpMultiConnection&, long status, const std::string&,
           const qz::qzVariant::qzVariantMapImpl&, std::vector<char>&, void* done, void*) {
  if (status == 200) ++*static_cast<int*>(done);
}

void BM_HttpKitMulti16(benchmark::State& state) {
  const qz::Url url(TheServer().url("bytes/1024"));
  qz::http::HttpMultiConnection driver(16);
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
  if (done != kGets * int(state.iterations())) state.SkipWithError("lost requests");
  state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_CurlMulti16(benchmark::State& state) {
  const std::string url = TheServer().url("bytes/1024");
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles(16);
  std::vector<std::string> bodies(16);
  for (int i = 0; i < 16; ++i) {
    handles[i] = RawHandle(url, bodies[i]);
  }
  for (auto _ : state) {
    int started = 0, finished = 0;
    for (int i = 0; i < 16 && started < kGets; ++i, ++started)
      curl_multi_add_handle(multi, handles[i]);
    while (finished < kGets) {
      int running = 0;
      curl_multi_perform(multi, &running);
      curl_multi_wait(multi, nullptr, 0, 5, nullptr);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        curl_multi_remove_handle(multi, easy);
        ++finished;
        const auto slot = std::find(handles.begin(), handles.end(), easy) - handles.begin();
        bodies[slot].clear();
        if (started < kGets) {
          curl_multi_add_handle(multi, easy);
          ++started;
        }
      }
    }
  }
  for (CURL* easy : handles) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  state.SetItemsProcessed(state.iterations() * kGets);
}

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
const Library sLibrary;

} // namespace

BENCHMARK(BM_HttpKitKeepAliveGets)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlKeepAliveGets)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HttpKitBigBody)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlBigBody)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HttpKitMulti16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlMulti16)->Unit(benchmark::kMillisecond)->Iterations(1);
