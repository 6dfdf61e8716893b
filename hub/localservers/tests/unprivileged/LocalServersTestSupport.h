#pragma once

// A private folder for one test of the local servers, removed at its end
// after any cluster or node still running in it is ended, with the database
// and server folders the hub's settings name.

#include <string>

namespace localserverstest {

class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& root() const { return mRoot; }
  std::string databasePath() const { return mRoot + "/databases"; }
  std::string serverPath() const { return mRoot + "/servers"; }

private:
  std::string mRoot;
};

/// A loopback TCP port below the ephemeral range that nothing listened on a
/// moment ago and that no other call, in this process or another, has been
/// given while the process that got it still runs: a test process starts
/// its server on a port a while after choosing it, and many choose at once
/// under ctest. The reservation is a lock on the port's file in
/// kPortReservations, held until the process ends; tools/pgtestcluster.sh
/// passes over the ports held there too. Not thread-safe.
unsigned FreePort();
/// The folder of the reservations' lock files, one per port, named by it.
inline constexpr const char* kPortReservations = "/tmp/qzlocalservers-ports";

/// Something accepts connections on the loopback port.
bool Listens(unsigned port);

/// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644);

} // namespace localserverstest
