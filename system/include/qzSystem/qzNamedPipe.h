#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzNamedPipeServer;

/// One end of a local named pipe: the client end (connectToNamedPipeServerUtf8)
/// or a connection that a qzNamedPipeServer accepted. The pipe carries a
/// plain byte stream, in order, in pieces of any size; it adds no framing.
///
/// Driven by polling: the owner calls processNamedPipeEvents from its own
/// loop, which moves bytes between the two buffers and the system, and takes
/// and offers bytes with readNamedPipeData and writeNamedPipeData. No call
/// blocks longer than the wait the caller asks for (and up to 5 s while
/// connecting to a server whose queue is full). Nothing is logged: a broken
/// pipe shows in the channel flags, and the owner then closes it.
///
/// The pipe is a Unix-domain stream socket in the user's private runtime
/// folder; handles are its descriptor, close-on-exec. Not locked: one thread
/// drives a pipe.
class QZSYSTEM_EXPORT qzNamedPipe {
public:
  using tHandle = int;
  /// The handle value that means none (all bits set).
  static constexpr tHandle kInvalidHandle = -1;
  static constexpr std::uint64_t kDefaultBufferSize = 10240;

  qzNamedPipe();
  virtual ~qzNamedPipe();
  qzNamedPipe(const qzNamedPipe&) = delete;
  qzNamedPipe& operator=(const qzNamedPipe&) = delete;

  /// Connects to the server listening on name (the pipe "\\.\pipe\" and the
  /// name). False when already connected, the name is empty, nobody
  /// listens, or the server's queue stays full for 5 s.
  bool connectToNamedPipeServerUtf8(const std::string& name);

  /// Finishes and starts transfers: hands queued bytes to the system and
  /// reads what has arrived, up to the read maximum. When nothing moved, a
  /// transfer waits, the read buffer is empty, wait is true and milliseconds
  /// is above 0, waits up to that long for the pipe to become ready.
  void processNamedPipeEvents(int milliseconds, bool wait);

  /// Copies up to maxLength received bytes to destination, removes them and
  /// returns their count; 0 without a connection.
  std::uint64_t readNamedPipeData(void* destination, std::uint64_t maxLength);
  /// Queues as many of length bytes as the write buffer has room for and
  /// returns that count: the caller offers the rest again later. 0 without a
  /// connection or once the write channel is closed.
  std::uint64_t writeNamedPipeData(const void* source, std::uint64_t length);

  std::uint64_t bytesAvailable() const;
  /// Queued bytes not yet handed on; the transfer in progress does not count.
  std::uint64_t bytesToWrite() const;
  /// A transfer is in progress or bytes are queued.
  bool hasPendingWrite() const;

  bool isConnected() const;
  bool isReadChannelClosed() const;
  bool isWriteChannelClosed() const;
  bool hasWriteFailed() const;

  /// The descriptor to poll for input while a read waits for data, else
  /// kInvalidHandle.
  tHandle getReadEvent() const;
  /// The descriptor to poll for output while a transfer waits for room,
  /// else kInvalidHandle.
  tHandle getWriteEvent() const;

  /// A smaller maximum than the bytes already buffered is refused (false,
  /// the old maximum stays); otherwise the storage is resized to it.
  bool setMaxReadBufferSize(std::uint64_t size);
  bool setMaxWriteBufferSize(std::uint64_t size);
  std::uint64_t getMaxReadBufferSize() const;
  std::uint64_t getMaxWriteBufferSize() const;

  /// Closes the connection and forgets the name, buffers and flags.
  void closeNamedPipe();

private:
  friend class qzNamedPipeServer;
  struct Private;

  /// Gives an accepted connection to this (closed) pipe.
  void setHandle(tHandle handle);
  bool pumpWrites();
  bool pumpReads();

  std::unique_ptr<Private> mPrivate;
  std::uint64_t mMaxReadBufferSize = kDefaultBufferSize;
  std::uint64_t mMaxWriteBufferSize = kDefaultBufferSize;
  std::string mName;
  std::vector<char> mReadBuffer;
  std::vector<char> mWriteBuffer;
};

} // namespace qz
