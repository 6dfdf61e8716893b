#pragma once

#include <qzSystem/qzIoDevice.h>

#include <iosfwd>

namespace qz {

/// A device over standard streams: reads go to the input stream, writes to
/// the output stream. Either may be null; neither is owned. This is how files
/// and memory enter a device chain.
class QZSYSTEM_EXPORT qzIoDeviceStdStreamProxy : public qzIoDevice {
public:
  qzIoDeviceStdStreamProxy(std::istream* input, std::ostream* output);
  ~qzIoDeviceStdStreamProxy() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  /// The input's bad bit or the output's fail or bad bit. A fail bit on the
  /// input alone, as reading past the end leaves it, is no error.
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

private:
  std::istream* mInput;
  std::ostream* mOutput;
};

} // namespace qz
