#pragma once

#include <qzCompress/qzIoDeviceCompressorInterface.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <memory>

namespace qz::lzma {

/// LZMA compressor (type code 259, levels 0 to 9, default 5). The stream is
/// the five LZMA property bytes followed by LZMA data closed by the end
/// marker; there is no size field.
///
/// Each device owns a worker thread, "Lzma device", started by the
/// constructor and ended by the destructor, on which the encoder runs: the
/// caller's writes only copy into the input staging buffer and drain the
/// compressed bytes of the output staging buffer to the delegate. Every
/// delegate write happens on the caller's thread, inside writeBytes,
/// processLzma, endDelegation or clearDelegation. The device is meant for one
/// caller thread. A failure of the encoder or of the delegate reaches the
/// caller through the error flag (writes return 0, endDelegation false);
/// nothing blocks on it.
class QZCOMPRESS_EXPORT LzmaIoDeviceCompressor : public qzIoDeviceCompressorInterface,
                                                 private qzThread {
public:
  static constexpr DelegableType kType = 259;

  /// Staging buffers within 16 KiB and 512 MiB (input) and 8 KiB and 512 MiB
  /// (output). The multi-thread flag asks the encoder for two threads of its
  /// own where it has them.
  LzmaIoDeviceCompressor(std::uint64_t inputSize = 20 * 1024 * 1024,
                         std::uint64_t outputSize = 10 * 1024 * 1024, bool multiThread = true);
  /// Finishes an open delegation on its delegate, then ends the worker.
  ~LzmaIoDeviceCompressor() override;

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  /// Still finishes the stream on the delegate, but reports nothing.
  void clearDelegation() override;

  bool getBytesCount(std::uint64_t& compressedBytes, std::uint64_t& plainBytes) override;
  int getMinCompressionLevel() const override { return 0; }
  int getMaxCompressionLevel() const override { return 9; }
  int getDefaultCompressionLevel() const override { return 5; }

  /// Writes the compressed bytes staged so far to the delegate.
  void processLzma();
  /// Releases the staging buffers' storage; false while a delegation is open.
  bool clearLzmaCompressorMemory();

private:
  struct Encoder;

  enum State : std::int32_t {
    IDLE = 0,
    BEGIN_REQUESTED = 1,
    RUNNING = 2,
    FINISHING = 3,
    FINISHED = 4,
    SHUTTING_DOWN = 5,
  };

  void run() override;
  void setErrorFlag() override;
  void drain();
  void finishDelegation();
  bool encodeOneStream();

  int requestInput(void* buffer, std::size_t* size);
  std::size_t deliverOutput(const void* data, std::size_t size);

  mutable qzMutex mMutex;
  qzWaitCondition mWork;
  qzWaitCondition mProgress;
  struct Buffers;
  std::unique_ptr<Buffers> mBuffers;
  std::unique_ptr<Encoder> mEncoder;
  qzIoDevice* mDelegate = nullptr;
  std::uint64_t mWritten = 0;
  std::uint64_t mReceived = 0;
  std::int32_t mLevel = 5;
  State mState = IDLE;
  bool mMultiThread;
  bool mError = false;
  // The last run stopped before the stream was finished.
  bool mRunStopped = false;
};

} // namespace qz::lzma
