// Bytes per second through a local named pipe with its default 10 KiB
// buffers, one thread driving both ends as a polling owner does, beside the
// bare Unix stream socket pair moving the same pieces with send and recv.
// The ratio is the cost of the buffering and the polling. Run by hand:
//   build/dev/bin/qzSystemBench --benchmark_filter=Pipe

#include <qzSystem/qzNamedPipe.h>
#include <qzSystem/qzNamedPipeServer.h>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPiece = 10240;
constexpr std::size_t kTransfer = 64 << 20;

void BM_NamedPipeTransfer(benchmark::State& state) {
  qz::qzNamedPipeServer server;
  const std::string name = "bench." + std::to_string(::getpid());
  if (!server.listenUtf8(name)) {
    state.SkipWithError("cannot listen");
    return;
  }
  qz::qzNamedPipe client;
  bool timedOut = false;
  if (!client.connectToNamedPipeServerUtf8(name) || !server.waitForNewConnection(5000, &timedOut)) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::unique_ptr<qz::qzNamedPipe> accepted(server.getNextPendingConnection());
  std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    std::size_t sent = 0, received = 0;
    while (received < kTransfer) {
      if (sent < kTransfer) sent += client.writeNamedPipeData(piece.data(), kPiece);
      client.processNamedPipeEvents(0, false);
      accepted->processNamedPipeEvents(0, false);
      received += accepted->readNamedPipeData(piece.data(), kPiece);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransfer));
}
BENCHMARK(BM_NamedPipeTransfer)->Unit(benchmark::kMillisecond);

void BM_SocketPairTransfer(benchmark::State& state) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    std::size_t sent = 0, received = 0;
    while (received < kTransfer) {
      if (sent < kTransfer) {
        const ssize_t count = ::send(ends[0], piece.data(), kPiece, MSG_DONTWAIT);
        if (count > 0) sent += static_cast<std::size_t>(count);
      }
      const ssize_t count = ::recv(ends[1], piece.data(), kPiece, MSG_DONTWAIT);
      if (count > 0) received += static_cast<std::size_t>(count);
    }
  }
  ::close(ends[0]);
  ::close(ends[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransfer));
}
BENCHMARK(BM_SocketPairTransfer)->Unit(benchmark::kMillisecond);

} // namespace
