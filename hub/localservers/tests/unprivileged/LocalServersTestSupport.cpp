#include "LocalServersTestSupport.h"

#include "StaleElasticKiller.h"

#include <qzSystem/qzProcess.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace localserverstest {

ScratchFolder::ScratchFolder() {
  std::string pattern = "/tmp/qzlocalservers.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
  mRoot = pattern;
  std::filesystem::create_directories(databasePath());
  std::filesystem::create_directories(serverPath());
}

ScratchFolder::~ScratchFolder() {
  // A test that failed half-way may have left its cluster or node running:
  // neither outlives the folder.
  const std::string cluster = databasePath() + "/postgres";
  if (std::filesystem::exists(cluster + "/postmaster.pid")) {
    qz::qzProcess stop;
    if (stop.startProcess("/usr/lib/postgresql/15/bin/pg_ctl", {"stop", "-D", cluster, "-w", "-m", "i"}, false,
                          qz::qzProcess::Inherit))
      stop.waitForFinished(30000);
  }
  kv::StaleElasticKiller::KillNodesOf(databasePath() + "/elasticsearch/config");
  std::error_code ignored;
  std::filesystem::remove_all(mRoot, ignored);
}

namespace {

// Binds the loopback port (0: one the kernel picks) and gives the port bound,
// 0 when it is taken.
unsigned BindLoopback(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof(address);
  unsigned bound = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    bound = ntohs(address.sin_port);
  ::close(fd);
  return bound;
}

// Takes the reservation of the port: the descriptor that holds it, -1 when
// another call holds it. Kept open, the descriptor holds it to the end of
// the process, however that ends.
int Reserve(unsigned port) {
  // Sticky and open to all: test programs run as root and as the clusters'
  // user, and each needs to lock the files of the others.
  if (::mkdir(kPortReservations, 01777) == 0) ::chmod(kPortReservations, 01777);
  const std::string path = std::string(kPortReservations) + "/" + std::to_string(port);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

unsigned FreePort() {
  // Below the kernel's ephemeral range (32768 and up by default): a port the
  // kernel handed out would soon be given again as the local end of some
  // other test's connection, and a server started on it a moment later
  // fails to bind.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<unsigned> pick(20000, 32000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const unsigned port = pick(random);
    const int reservation = Reserve(port);
    if (reservation < 0) continue;
    if (BindLoopback(port)) return port;
    ::close(reservation);
  }
  return BindLoopback(0);
}

bool Listens(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text, unsigned mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

} // namespace localserverstest
