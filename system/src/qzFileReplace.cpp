#include <qzSystem/qzFileReplace.h>

#include "qzProcFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace qz {

bool qzFileReplace::ReplaceBesideUtf8(const std::string& targetUtf8, const tFill& fill, tStep* failedStep) {
  tStep step = StepNone;
  const auto fail = [&](tStep at) {
    if (failedStep) *failedStep = at;
    return false;
  };
  if (failedStep) *failedStep = StepNone;
  if (targetUtf8.empty()) {
    errno = ENOENT;
    return fail(StepCreate);
  }
  // A native path: only "/" separates, a backslash is part of a name.
  const std::size_t slash = targetUtf8.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string()
                                                        : targetUtf8.substr(0, slash);
  std::string name = slash == std::string::npos ? targetUtf8 : targetUtf8.substr(slash + 1);
  // The rename would refuse such a name only after the whole fill.
  if (name.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return fail(StepCreate);
  }
  // "." before and ".XXXXXX" after: a name near the length limit is cut,
  // before a whole character, so that a folder that takes only valid UTF-8
  // names (a strict case-folding one) takes the fresh file's too.
  constexpr std::size_t kAdded = sizeof(".XXXXXX");
  if (name.size() > NAME_MAX - kAdded) {
    std::size_t cut = NAME_MAX - kAdded;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(StepCreate);
  try {
    if (!fill(fd)) step = StepFill;
  } catch (...) {
    // The descriptor and the fresh file are this function's whatever the
    // fill does: neither outlives an exception that passes through.
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  int saved = errno;
  if (::close(fd) != 0 && step == StepNone) {
    step = StepClose;
    saved = errno;
  }
  if (step == StepNone) {
    if (::rename(temporary.c_str(), targetUtf8.c_str()) == 0) return true;
    step = StepRename;
    saved = errno;
  }
  ::unlink(temporary.c_str());
  errno = saved;
  return fail(step);
}

mode_t qzFileReplace::NewFileMode() {
  const std::string status = impl::ReadWholeFile("/proc/self/status");
  const std::string_view text = impl::ProcStatusValue(status, "Umask");
  unsigned mask = 022;
  if (std::from_chars(text.data(), text.data() + text.size(), mask, 8).ec != std::errc())
    mask = 022;
  return 0666 & ~static_cast<mode_t>(mask);
}

} // namespace qz
