#include <qzIsolatedRead/ChildReply.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qz::isolated {

namespace {

bool writeAt(int file, const char* bytes, std::uint64_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t written = ::pwrite(file, bytes, count, off_t(offset));
    if (written <= 0) return false;
    bytes += written;
    count -= std::uint64_t(written);
    offset += std::uint64_t(written);
  }
  return true;
}

} // namespace

ChildReply::ChildReply(const std::string& path)
    : ChildReply(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}

ChildReply::ChildReply(int descriptor) : mFile(descriptor) {
  const char header[kHeaderBytes] = {};
  if (mFile >= 0 && (::ftruncate(mFile, 0) != 0 || !writeAt(mFile, header, kHeaderBytes, 0))) {
    ::close(mFile);
    mFile = -1;
  }
}

ChildReply::~ChildReply() {
  if (mFile >= 0) ::close(mFile);
}

void ChildReply::progress(float fraction) {
  if (mFile < 0 || !(fraction >= 0.0f)) return;
  const float clamped = fraction > 1.0f ? 1.0f : fraction;
  // The caller looks every few milliseconds: steps finer than this are not
  // worth a write each (a small file's read reports dozens).
  constexpr float kStep = 0.05f;
  if (clamped != 1.0f && clamped >= mWritten && clamped < mWritten + kStep) return;
  mWritten = clamped;
  char bytes[sizeof clamped];
  std::memcpy(bytes, &clamped, sizeof clamped);
  writeAt(mFile, bytes, sizeof bytes, 0);
}

bool ChildReply::answer(const std::string& bytes) {
  if (mFile < 0 || !writeAt(mFile, bytes.data(), bytes.size(), kHeaderBytes)) return false;
  const std::uint64_t length = std::uint64_t(bytes.size()) + 1;
  char field[sizeof length];
  std::memcpy(field, &length, sizeof length);
  return writeAt(mFile, field, sizeof field, 4);
}

void ChildReply::handedOver() {
  if (!mAfterAnswer) return;
  const std::function<void()> work = std::move(mAfterAnswer);
  mAfterAnswer = nullptr;
  work();
}

void ChildReply::finish(bool answered) { ::_exit(answered ? 0 : 1); }

} // namespace qz::isolated
