#pragma once

// Readers of the small files the kernel keeps about a process, shared by the
// machine facts and the process class.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::impl {

/// The whole content of a small file (a /proc or /etc file), empty when it
/// cannot be read.
std::string ReadWholeFile(const std::string& path);

/// The target of a symbolic link such as /proc/self/exe; empty when it
/// cannot be read or does not fit in PATH_MAX bytes (a cut path is no path).
std::string ReadLinkTarget(const std::string& path);

/// The text after "Name:" on its line of a /proc/<pid>/status file, without
/// the blanks before it; empty when the line is missing.
std::string_view ProcStatusValue(std::string_view status, std::string_view name);

/// A "Name:   1234 kB" line of a status file, in bytes; 0 when missing.
std::uint64_t ProcStatusBytes(std::string_view status, std::string_view name);

/// The private memory of the process whose status file this is: resident
/// and swapped-out anonymous pages ("RssAnon" + "VmSwap"), what it committed
/// itself, without the shared pages of libraries and mapped files.
std::uint64_t ProcStatusPrivateBytes(std::string_view status);

/// The arguments of a /proc/<pid>/cmdline file: the kernel keeps them as the
/// program received them, each ended by a zero byte, so nothing is split by
/// quoting rules and every argument comes back byte for byte.
std::vector<std::string> SplitProcCommandLine(const std::string& content);

} // namespace qz::impl
