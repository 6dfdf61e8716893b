/*
 * Asks local servers whether they answer, and reads from /proc which processes, listening sockets
 * and shared memory belong to a run. The server questions go over loopback TCP, one through libpq,
 * one as a plain HTTP request. Processes are recognised by a text in their command line or
 * environment, and their socket descriptors are joined to the kernel's TCP tables by inode.
 * Nothing is cached: each call takes a new snapshot, and a process that ends during it simply
 * yields less text or no match.
 */
#include "ServerProbe.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace programstest {

bool PostgresValue(int port, const std::string& role, const std::string& password, const std::string& database,
                   const std::string& query, std::string& value, std::string& error) {
  const char* keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
  const std::string portText = std::to_string(port);
  const char* values[] = {"127.0.0.1", portText.c_str(), role.c_str(), password.c_str(), database.c_str(), "5",
                          nullptr};
  // The final 0 turns off the expansion of dbname, so a database name containing "=" is not read
  // as a connection string.
  PGconn* connection = PQconnectdbParams(keys, values, 0);
  bool answered = false;
  value.clear();
  if (PQstatus(connection) != CONNECTION_OK) {
    error = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, query.c_str());
    // Only a query that returns a row set counts as answered. With no rows the result is still
    // true and value stays empty, just as for an SQL NULL.
    answered = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!answered)
      error = PQerrorMessage(connection);
    else if (PQntuples(result) > 0 && PQnfields(result) > 0)
      value = PQgetvalue(result, 0, 0);
    PQclear(result);
  }
  // A failed connection has to be freed as well; its error text was copied above because it lives
  // in the connection.
  PQfinish(connection);
  return answered;
}

bool PostgresAnswers(int port, const std::string& role, const std::string& password, std::string& error) {
  std::string value;
  if (!PostgresValue(port, role, password, "postgres", "SELECT 1", value, error)) return false;
  if (value == "1") return true;
  error = "SELECT 1 answered \"" + value + "\"";
  return false;
}

bool SearchNodeAnswers(int port, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Limits each recv to five seconds, not the whole exchange; a timeout ends the read loop with
  // what has arrived.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = std::string("connect: ") + std::strerror(errno);
  } else {
    // HTTP/1.0 without keep-alive has the server close the connection after its reply, which is
    // what ends the read loop.
    const std::string request = "GET /_cluster/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (reply.empty()) {
    if (error.empty()) error = "no reply";
    return false;
  }
  // Yellow is enough, since a single node has nowhere to put replica shards; red fails. Both
  // spellings cover compact and spaced JSON.
  const bool ok = reply.rfind("HTTP/1.", 0) == 0 && reply.find(" 200 ") != std::string::npos &&
                  (reply.find("\"status\": \"yellow\"") != std::string::npos ||
                   reply.find("\"status\":\"yellow\"") != std::string::npos ||
                   reply.find("\"status\": \"green\"") != std::string::npos ||
                   reply.find("\"status\":\"green\"") != std::string::npos);
  if (!ok) error = "health reply: " + reply.substr(0, 300);
  return ok;
}

namespace {

// A listening TCP socket of this machine: its local address as the kernel
// writes it (hexadecimal), its port and its inode.
struct ListeningSocket {
  std::string address;
  int port;
  // Kept as text, to be compared with the digits in a descriptor's "socket:[...]" link.
  std::string inode;
};

std::vector<ListeningSocket> listeningSockets() {
  std::vector<ListeningSocket> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line of each table holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // Address and port are both hexadecimal: "0100007F:1538" splits into 0100007F and port 5432.
      const std::size_t colon = local.find(':');
      // 0A: listening.
      if (state == "0A" && colon != std::string::npos)
        sockets.push_back({local.substr(0, colon), std::stoi(local.substr(colon + 1), nullptr, 16), inode});
    }
  }
  return sockets;
}

} // namespace

std::vector<std::string> ListeningAddresses(int port) {
  std::vector<std::string> addresses;
  for (const ListeningSocket& socket : listeningSockets()) {
    if (socket.port != port) continue;
    const std::string& hex = socket.address;
    char text[INET6_ADDRSTRLEN] = {};
    if (hex.size() == 8) {
      // The kernel prints the address as a number in host byte order, so storing the parsed number
      // restores the network bytes: on a little-endian machine 0100007F becomes 7F 00 00 01, which
      // is 127.0.0.1.
      in_addr address{};
      address.s_addr = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
      inet_ntop(AF_INET, &address, text, sizeof text);
    } else if (hex.size() == 32) {
      in6_addr address{};
      // An IPv6 address is four such words, each swapped on its own; ::1 ends in 01000000 on a
      // little-endian machine.
      for (int word = 0; word < 4; ++word) {
        const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(hex.substr(word * 8, 8), nullptr, 16));
        std::memcpy(address.s6_addr + word * 4, &value, 4);
      }
      inet_ntop(AF_INET6, &address, text, sizeof text);
    }
    addresses.emplace_back(text);
  }
  return addresses;
}

namespace {

// Calls `visit` with the id and /proc folder of each process of this user
// but this one.
template <class Visit> void forEachOwnProcess(Visit visit) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" or "net" leave `end` on a letter and are skipped.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    struct stat info {};
    // stat also fails for a process that ended after readdir listed it.
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    visit(static_cast<int>(pid), folder);
  }
  ::closedir(proc);
}

// A /proc file with its zero bytes as blanks; what could be read of it when
// its process ends meanwhile (a read then fails with ESRCH, which a file
// stream would throw from its buffer).
std::string readProcFile(const std::string& folder, const char* name) {
  std::string bytes;
  const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Arguments and variables are separated by zero bytes; as blanks they allow a search text that
  // spans two arguments.
  for (char& c : bytes)
    if (c == '\0') c = ' ';
  return bytes;
}

} // namespace

std::vector<int> ProcessesOf(const std::string& program, const std::string& text) {
  std::vector<int> found;
  forEachOwnProcess([&](int pid, const std::string& folder) {
    char target[4096];
    // The link holds the resolved path, so `program` must be absolute and free of symbolic links.
    // readlink adds no terminating zero, hence the explicit length.
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != program) return;
    if (readProcFile(folder, "environ").find(text) != std::string::npos) found.push_back(pid);
  });
  return found;
}

bool HasMapped(int pid, const std::string& file) {
  // A plain substring search: "/a/x.so" is also found in "/a/x.so.1". A process that has ended
  // gives false.
  return readProcFile("/proc/" + std::to_string(pid), "maps").find(file) != std::string::npos;
}

std::set<std::string> MappedFilesUnder(int pid, const std::string& prefix) {
  std::set<std::string> files;
  std::istringstream maps(readProcFile("/proc/" + std::to_string(pid), "maps"));
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    // The path is the last field of a maps line, so the rest of the line is the file name. A file
    // mapped in several parts has several lines, which the set merges.
    std::string file = line.substr(at);
    const std::size_t deleted = file.find(" (deleted)");
    if (deleted != std::string::npos) file.erase(deleted);
    files.insert(file);
  }
  return files;
}

std::vector<std::string> ProcessesNaming(const std::string& text) {
  std::vector<std::string> found;
  forEachOwnProcess([&](int pid, const std::string& folder) {
    const std::string line = readProcFile(folder, "cmdline");
    // Children usually inherit the environment, so a folder named in HOME also finds processes
    // whose command line does not mention it. The pid must stay first in the entry, because
    // KillProcessesNaming parses it from there.
    if (line.find(text) != std::string::npos || readProcFile(folder, "environ").find(text) != std::string::npos)
      found.push_back(std::to_string(pid) + ": " + line);
  });
  return found;
}

// Adds to `held` without clearing it, so repeated calls gather what was held at different times.
void NoteHeldResources(const std::string& text, HeldResources& held) {
  std::set<std::string> sockets;
  forEachOwnProcess([&](int pid, const std::string& folder) {
    if (readProcFile(folder, "cmdline").find(text) == std::string::npos &&
        readProcFile(folder, "environ").find(text) == std::string::npos)
      return;
    // A mapping outlives its closed descriptor, and a descriptor can be open without a mapping, so
    // both are looked at.
    const std::set<std::string> mapped = MappedFilesUnder(pid, "/dev/shm/");
    held.sharedMemory.insert(mapped.begin(), mapped.end());
    DIR* descriptors = ::opendir((folder + "/fd").c_str());
    if (!descriptors) return;
    while (const dirent* entry = ::readdir(descriptors)) {
      char target[4096];
      const ssize_t length = ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target - 1);
      if (length <= 0) continue;
      const std::string name(target, static_cast<std::size_t>(length));
      // "socket:[" has 8 characters and "]" one: "socket:[12345]" has 14, and substr(8, 5) leaves
      // 12345.
      if (name.rfind("socket:[", 0) == 0) sockets.insert(name.substr(8, name.size() - 9));
      if (name.rfind("/dev/shm/", 0) == 0) held.sharedMemory.insert(name.substr(0, name.find(" (deleted)")));
    }
    ::closedir(descriptors);
  });
  // A descriptor reveals only the inode; the port comes from the table. Sockets that are not
  // listening find no match and add nothing.
  for (const ListeningSocket& socket : listeningSockets())
    if (sockets.count(socket.inode)) held.ports.insert(socket.port);
}

void KillProcessesNaming(const std::string& text) {
  // stoi stops at the colon, so "4711: /x/server" gives 4711. This is a single pass that does not
  // wait for the processes to end.
  for (const std::string& process : ProcessesNaming(text)) ::kill(std::stoi(process), SIGKILL);
}

} // namespace programstest
