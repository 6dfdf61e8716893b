#pragma once

#include <set>
#include <string>
#include <vector>

namespace programstest {

/// True when the PostgreSQL server on 127.0.0.1:`port` lets `role` in with
/// `password` and answers a query; else false with the reason in `error`.
bool PostgresAnswers(int port, const std::string& role, const std::string& password, std::string& error);

/// True when `query` ran on database `database` of that server; `value` is
/// then its first row's first column as text (empty without rows).
bool PostgresValue(int port, const std::string& role, const std::string& password, const std::string& database,
                   const std::string& query, std::string& value, std::string& error);

/// True when the search node on 127.0.0.1:`port` answers its health request
/// with a usable status (yellow or green); else false with the reason.
bool SearchNodeAnswers(int port, std::string& error);

/// The local addresses ("127.0.0.1", "::1", "0.0.0.0", ...) on which a TCP
/// socket of this machine listens on `port`.
std::vector<std::string> ListeningAddresses(int port);

/// The processes of this user, this one left out, whose command line or
/// environment holds `text`: "pid: command line" each.
std::vector<std::string> ProcessesNaming(const std::string& text);

/// Kills (SIGKILL) the processes that ProcessesNaming(`text`) lists.
void KillProcessesNaming(const std::string& text);

/// The processes of this user whose program file is `program` and whose
/// environment holds `text`.
std::vector<int> ProcessesOf(const std::string& program, const std::string& text);

/// True when process `pid` has `file` mapped (a library it loaded).
bool HasMapped(int pid, const std::string& file);

/// The files below `prefix` (a folder and the start of a name) that process
/// `pid` has mapped.
std::set<std::string> MappedFilesUnder(int pid, const std::string& prefix);

/// What processes hold that must go with them: the TCP ports on which they
/// listen and the shared-memory files (/dev/shm) they map or keep open.
struct HeldResources {
  std::set<int> ports;
  std::set<std::string> sharedMemory;
};
/// Adds to `held` what the processes of this user whose command line or
/// environment holds `text` hold now.
void NoteHeldResources(const std::string& text, HeldResources& held);

} // namespace programstest
