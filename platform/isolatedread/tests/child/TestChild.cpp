// A reader program for the tests of IsolatedRead: the first argument of a
// read says what it does.
//   answer TEXT       answers TEXT
//   crash             aborts
//   exit N            ends with exit code N without an answer
//   grow MB           takes MB megabytes and keeps them, then waits
//   sleep MS          reports 0.5, waits MS milliseconds, then answers "slept"
//   progress          reports 0.25, then 0.5, then waits for ever
//   descriptors       answers the numbers of its open descriptors
//   pid               answers its process id
//   crash-if-reused [MS]
//                     waits MS milliseconds, then aborts in a worker that
//                     read before, else answers "fresh"
//   linger [KB]       answers "kept" (followed by KB kilobytes of '.'),
//                     leaving a process behind that then tries to shorten
//                     and rewrite the answer's file (an answer too large
//                     for the message goes in one; the process is forked as
//                     it is made, so that it holds it)
//   map-reply         answers "mapped" and 512 KB of '.', in a file it
//                     maps writable as it is made, a mapping it keeps
//   pages             answers how many shared pages of the caller's it maps
//   progress-raw V... stores each value V (nan, say) in the progress page as
//                     it is, 30 ms apart, then answers "done"
//   send HEX [fd] [exit]
//                     writes the bytes HEX gives on its channel to the
//                     caller, as an answer out of shape would come (with a
//                     pipe's end when fd is given), then waits for ever or
//                     ends
//   crash-if-reused-else-wait
//                     aborts in a worker that read before, else reports
//                     0.25 and waits for ever
#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

#include "ServiceChannel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The reads this process did before the current one.
int sEarlierReads = -1;

// What the making of an answer's file does besides (see memfd_create).
enum class AtAnswerFile { Nothing, Linger, MapWritable };
AtAnswerFile sAtAnswerFile = AtAnswerFile::Nothing;

// A process left behind holding file: it tries to shorten and rewrite it
// once the caller has had time to take the answer.
void leaveBehind(int file) {
  if (::fork() != 0) return;
  ::usleep(200000);
  (void)!::ftruncate(file, 0);
  (void)!::pwrite(file, "changed", 7, 0);
  std::_Exit(0);
}

} // namespace

// The reader library makes an answer's file through this: here, the
// system's call, with what the read asked done to the new file.
extern "C" int memfd_create(const char* name, unsigned int flags) noexcept {
  const int file = int(::syscall(SYS_memfd_create, name, flags));
  if (file < 0) return file;
  if (sAtAnswerFile == AtAnswerFile::Linger) leaveBehind(file);
  if (sAtAnswerFile == AtAnswerFile::MapWritable)
    (void)::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  return file;
}

namespace {

bool readAsAsked(const std::vector<std::string>& arguments, qz::isolated::ChildReply& reply) {
  ++sEarlierReads;
  const std::string what = arguments.empty() ? std::string() : arguments.front();
  const int number = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 0;
  if (what == "answer" && arguments.size() == 2) return reply.answer(arguments[1]);
  if (what == "crash") std::abort();
  if (what == "pid") return reply.answer(std::to_string(::getpid()));
  if (what == "crash-if-reused") {
    ::usleep(useconds_t(number) * 1000);
    if (sEarlierReads > 0) std::abort();
    return reply.answer("fresh");
  }
  if (what == "crash-if-reused-else-wait") {
    if (sEarlierReads > 0) std::abort();
    reply.progress(0.25f);
    for (;;) ::pause();
  }
  if (what == "exit") std::_Exit(number);
  if (what == "grow") {
    // Page by page through a volatile pointer, which the compiler keeps.
    const std::size_t bytes = std::size_t(number) << 20;
    volatile char* memory = static_cast<char*>(std::malloc(bytes));
    for (std::size_t i = 0; memory && i < bytes; i += 4096) memory[i] = 1;
    for (;;) ::pause();
  }
  if (what == "sleep") {
    reply.progress(0.5f);
    ::usleep(useconds_t(number) * 1000);
    return reply.answer("slept");
  }
  if (what == "descriptors") {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return false;
    std::string numbers;
    while (const dirent* entry = ::readdir(folder))
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
        numbers += (numbers.empty() ? "" : " ") + std::string(entry->d_name);
    ::closedir(folder);
    return reply.answer(numbers);
  }
  if (what == "map-reply") {
    sAtAnswerFile = AtAnswerFile::MapWritable;
    const bool answered = reply.answer("mapped" + std::string(std::size_t(512) << 10, '.'));
    sAtAnswerFile = AtAnswerFile::Nothing;
    return answered;
  }
  if (what == "linger") {
    sAtAnswerFile = AtAnswerFile::Linger;
    const bool answered = reply.answer("kept" + std::string(std::size_t(number) << 10, '.'));
    sAtAnswerFile = AtAnswerFile::Nothing;
    // An answer in the message: the process left behind holds the worker's
    // channel and descriptors only.
    if (answered && number < 256) leaveBehind(-1);
    return answered;
  }
  if (what == "pages") {
    std::ifstream maps("/proc/self/maps");
    int pages = 0;
    for (std::string line; std::getline(maps, line);) pages += line.find("qzIsolatedRead page") != std::string::npos;
    return reply.answer(std::to_string(pages));
  }
  if (what == "progress-raw") {
    // What a stray write into the page would leave there, past the checks
    // of ChildReply::progress.
    std::ifstream maps("/proc/self/maps");
    std::uintptr_t page = 0;
    for (std::string line; std::getline(maps, line) && page == 0;)
      if (line.find("qzIsolatedRead page") != std::string::npos) page = std::stoull(line, nullptr, 16);
    if (page == 0) return false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      reinterpret_cast<qz::isolated::impl::ProgressPage*>(page)->fraction.store(std::strtof(arguments[i].c_str(), nullptr));
      ::usleep(30000);
    }
    return reply.answer("done");
  }
  if (what == "send" && arguments.size() > 1) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < arguments[1].size(); i += 2)
      bytes += char(std::stoi(arguments[1].substr(i, 2), nullptr, 16));
    const auto flag = [&arguments](const char* name) {
      return std::find(arguments.begin() + 2, arguments.end(), name) != arguments.end();
    };
    int pipe[2] = {-1, -1};
    using qz::isolated::impl::kChannelDescriptor;
    const bool sent = flag("fd") && ::pipe(pipe) == 0
                          ? qz::isolated::impl::sendWithDescriptor(kChannelDescriptor, bytes.data(), bytes.size(), pipe[0])
                          : qz::isolated::impl::sendAll(kChannelDescriptor, bytes.data(), bytes.size());
    if (!sent) std::_Exit(9);
    if (flag("exit")) std::_Exit(0);
    for (;;) ::pause();
  }
  if (what == "progress") {
    reply.progress(0.25f);
    ::usleep(200000);
    reply.progress(0.5f);
    for (;;) ::pause();
  }
  return false;
}

} // namespace

int main(int argc, char** argv) { return qz::isolated::IsolatedRead::serve(argc, argv, readAsAsked); }
