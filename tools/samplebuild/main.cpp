// Writes the sample build: a packed build of a procedural machine
// assembly (2,304 component instances of 60 shapes), through the same
// writers the system's build files come from; with MACHINES, a plant of
// that many machines (for builds at scale).
//
//   samplebuild PACKAGE PASSPHRASE_FILE [MACHINES]
//
// The build database is made in a scratch database of the PostgreSQL
// server that PGHOST, PGPORT, PGUSER and PGPASSWORD name (loopback and the
// current user by default); the pass phrase is the first line of
// PASSPHRASE_FILE, never an argument, so that it does not show in the
// process list.

#include "SampleAssembly.h"
#include "SampleBuildWriter.h"

#include <LiveGenCore/UniversalQebDriver.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string environment(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PACKAGE PASSPHRASE_FILE [MACHINES]\n", argv[0]);
    return 2;
  }
  std::uint32_t machines = 1;
  if (argc == 4) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(argv[3], &end, 10);
    if (!end || *end || count < 1 || count > 2000) {
      std::fprintf(stderr, "samplebuild: MACHINES must be a number from 1 to 2000, not %s\n", argv[3]);
      return 2;
    }
    machines = std::uint32_t(count);
  }
  std::string passPhrase;
  {
    std::ifstream file(argv[2]);
    std::getline(file, passPhrase);
  }
  if (passPhrase.empty()) {
    std::fprintf(stderr, "samplebuild: no pass phrase in %s\n", argv[2]);
    return 2;
  }
  qz::pg::qzPostgreConnectionParameters server;
  server.mHost = environment("PGHOST", "127.0.0.1");
  server.mPort = std::uint32_t(std::strtoul(environment("PGPORT", "5432").c_str(), nullptr, 10));
  const passwd* user = ::getpwuid(::getuid());
  server.mUser = environment("PGUSER", user ? user->pw_name : "postgres");
  server.mPassword = environment("PGPASSWORD", "");
  server.mDbName = "postgres";

  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSceneGraph();
  of::initializeZeRirAro();
  const qz::sample::SampleAssembly assembly(machines);
  std::string error;
  const bool written = qz::sample::SampleBuildWriter(assembly).writePackage(server, argv[1], passPhrase, error);
  of::terminateZeRirAro();
  qz::terminateQzSceneGraph();
  qz::terminateQzSystem();
  if (!written) {
    std::fprintf(stderr, "samplebuild: %s\n", error.c_str());
    return 1;
  }
  std::printf("samplebuild: wrote %s (%u component instances)\n", argv[1], assembly.leafCount());
  return 0;
}
