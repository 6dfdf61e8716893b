#pragma once

// A loopback HTTP/1.1 server for the client benchmarks, small enough never to
// be what they measure: one thread per connection, blocking calls, keep-alive,
// no parsing beyond the request line and Content-Length. It answers
// "GET /bytes/N" with N bytes of a fixed pattern (byte i is i mod 251, so a
// lost, repeated or shifted piece shows), in one send with its header for
// small bodies. Any other request goes to the handler given at construction
// (head and body in, the whole body of a 200 answer out, which the server
// sends without copying; null for a 404); without one it gets 404. The
// handler runs on the connections' threads at once.
//
// Owned by the benchmark; the destructor stops the listener and every
// connection, then joins their threads. Not for use outside benchmarks: it
// trusts its clients.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzbench {

class LoopbackHttpServer {
public:
  static constexpr std::uint32_t kPeriod = 251;
  using tHandler = std::function<std::shared_ptr<const std::string>(const std::string& head, const std::string& body)>;

  explicit LoopbackHttpServer(tHandler handler = {}) : mHandler(std::move(handler)), mPattern(kPeriod * 4096) {
    for (std::size_t i = 0; i < mPattern.size(); ++i) mPattern[i] = char(i % kPeriod);
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(mListener, 1024) != 0 ||
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    mPort = ntohs(address.sin_port);
    mAcceptor = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackHttpServer() {
    mStopping = true;
    ::shutdown(mListener, SHUT_RDWR);
    mAcceptor.join();
    ::close(mListener);
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      for (int fd : mConnections) ::shutdown(fd, SHUT_RDWR);
      threads.swap(mThreads);
    }
    for (std::thread& thread : threads) thread.join();
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return mPort; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + "/" + path;
  }

  /// Whether `size` bytes at `data` are a whole body of that size.
  bool isBody(const char* data, std::size_t size) const {
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = std::min(size - at, mPattern.size() - kPeriod);
      if (std::memcmp(data + at, mPattern.data() + at % kPeriod, piece) != 0) return false;
      at += piece;
    }
    return true;
  }

private:
  void acceptLoop() {
    while (!mStopping) {
      const int fd = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (mStopping) return;
        continue;
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      std::lock_guard<std::mutex> lock(mMutex);
      mConnections.push_back(fd);
      mThreads.emplace_back([this, fd] {
        serve(fd);
        // Closed under the lock, so that the destructor never shuts down a
        // number that another connection has taken since.
        std::lock_guard<std::mutex> closing(mMutex);
        mConnections.erase(std::find(mConnections.begin(), mConnections.end(), fd));
        ::close(fd);
      });
    }
  }

  static bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= std::size_t(sent);
    }
    return true;
  }

  /// Answers requests until the peer closes or the server stops.
  void serve(int fd) {
    std::string in;
    std::string out;
    char buffer[16384];
    for (;;) {
      std::size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        in.append(buffer, std::size_t(got));
      }
      const std::string head = in.substr(0, end + 4);
      in.erase(0, end + 4);
      std::size_t bodySize = 0;
      for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"})
        if (const std::size_t at = head.find(name); at != std::string::npos)
          bodySize = std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
      // Clients that wait for leave before sending a body get it at once.
      if (bodySize > in.size() && (head.find("\r\nExpect: 100-continue") != std::string::npos ||
                                   head.find("\r\nExpect: 100-Continue") != std::string::npos)) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll(fd, kContinue, sizeof(kContinue) - 1)) return;
      }
      while (in.size() < bodySize) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        in.append(buffer, std::size_t(got));
      }
      const std::string body = in.substr(0, bodySize);
      in.erase(0, bodySize);
      if (!answer(fd, head, body, out)) return;
    }
  }

  bool answer(int fd, const std::string& head, const std::string& body, std::string& out) const {
    static const char kPrefix[] = "GET /bytes/";
    if (head.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
      const std::shared_ptr<const std::string> answer = mHandler ? mHandler(head, body) : nullptr;
      if (!answer) {
        static const char kMissing[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return sendAll(fd, kMissing, sizeof(kMissing) - 1);
      }
      out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(answer->size()) + "\r\n\r\n";
      return sendAll(fd, out.data(), out.size()) && sendAll(fd, answer->data(), answer->size());
    }
    const std::uint64_t size = std::strtoull(head.c_str() + sizeof(kPrefix) - 1, nullptr, 10);
    out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
          std::to_string(size) + "\r\n\r\n";
    const std::size_t window = mPattern.size() - kPeriod;
    if (size <= 65536) {
      out.append(mPattern.data(), std::size_t(size));
      return sendAll(fd, out.data(), out.size());
    }
    if (!sendAll(fd, out.data(), out.size())) return false;
    for (std::uint64_t at = 0; at < size;) {
      const std::size_t piece = std::size_t(std::min<std::uint64_t>(size - at, window));
      if (!sendAll(fd, mPattern.data() + at % kPeriod, piece)) return false;
      at += piece;
    }
    return true;
  }

  tHandler mHandler;
  std::vector<char> mPattern;
  int mListener = -1;
  std::uint16_t mPort = 0;
  std::atomic<bool> mStopping{false};
  std::thread mAcceptor;
  std::mutex mMutex;
  std::vector<int> mConnections;
  std::vector<std::thread> mThreads;
};

} // namespace qzbench
