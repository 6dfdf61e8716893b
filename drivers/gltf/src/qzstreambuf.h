#pragma once

// A standard character stream over a qzIoDevice, for libraries that write to
// (or read from) std::ostream while the I/O manager hands drivers devices.
//
// qzstreambuf moves bytes through one small fixed buffer shared by the put
// and the get area, so one buffer serves one direction at a time. Put area:
// the first 255 bytes; the 256th stays free so that the character handed to
// overflow always fits, and a full buffer reaches the device as one write of
// 256 bytes. Get area: bytes 4 to 255 receive each read of up to 252 bytes;
// the 4 bytes before them keep the last characters read, for putting back.
//
// Pending bytes reach the device when the put area overflows, on sync (the
// stream's flush) and, unchecked, at destruction: callers that need to know
// flush first and look at the stream's state. A device that writes short
// makes overflow and sync fail (the stream turns bad) and leaves the pending
// bytes in place. The device is not owned and must outlive the buffer; one
// thread at a time.

#include <array>
#include <istream>
#include <ostream>
#include <streambuf>

namespace qz {

class qzIoDevice;

class qzstreambuf : public std::streambuf {
public:
  static constexpr int kBufferSize = 256;
  static constexpr int kPutBackSize = 4;

  /// A null device reads nothing and writes nothing.
  explicit qzstreambuf(qzIoDevice* device);
  ~qzstreambuf() override;

  qzstreambuf(const qzstreambuf&) = delete;
  qzstreambuf& operator=(const qzstreambuf&) = delete;

protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int sync() override;

private:
  /// The pending count, or -1 when the device took fewer bytes (the put area
  /// then stays as it was).
  int flushBuffer();

  qzIoDevice* mDevice;
  std::array<char, kBufferSize> mBuffer{};
};

/// Owns the buffer and attaches it to the stream (the standard stream base is
/// virtual, shared with the stream classes built on it).
class qzstreambase : public virtual std::basic_ios<char> {
public:
  explicit qzstreambase(qzIoDevice* device);
  ~qzstreambase() override;

protected:
  qzstreambuf mBuffer;
};

/// The output stream over a device; it does not own the device.
class oqzstream : public qzstreambase, public std::ostream {
public:
  explicit oqzstream(qzIoDevice* device);
  ~oqzstream() override;
};

} // namespace qz
