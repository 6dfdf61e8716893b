/*
 * Reads a buffer's indices back from its resource file, away from the stream they were first
 * loaded from. 32-bit indices from delta-coded versions are decoded block by block, while other
 * layouts are read as one plain block. Either way the bytes are prepared in a separate block and
 * handed to the resource in a second step, so a failed read leaves the resource's data alone.
 */
#include <qzSceneGraph/qzIndexBufferCPULoadRequest.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIndexBufferHandler.h>

#include "qzIndexDeltaCoding.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qz {

namespace {

using tCode = qzDynamicLoadingResourceHandler::ReturnCode;

/// The coded block of `quantity` indices at `offset` of the file.
tCode readCodedFile(const std::string& path, std::uint64_t offset, std::uint64_t quantity,
                    std::unique_ptr<std::byte[]>& block) {
  if (path.empty()) return qzDynamicLoadingResourceHandler::RET_NO_FILE;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
  std::uint64_t position = offset;
  // Reads exactly the requested size or fails. pread may return fewer bytes, so the rest is asked
  // for again; an interrupted call is repeated, and reaching the end of the file counts as
  // failure. The position moves on after a complete read.
  const auto readAll = [&](void* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd, static_cast<char*>(into) + done, size - done, off_t(position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += std::size_t(got);
    }
    position += size;
    return true;
  };
  tCode code = qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
  struct stat info {};
  unsigned char width = 0;
  unsigned char first[4];
  // Handled before the size test, where quantity - 1 would wrap around.
  if (quantity == 0) {
    ::close(fd);
    return qzDynamicLoadingResourceHandler::RET_OK;
  }
  const std::uint64_t fileSize = ::fstat(fd, &info) == 0 && info.st_size > 0 ? std::uint64_t(info.st_size) : 0;
  // The 5 below is the width byte plus the first index. Dividing the space left, rather than
  // multiplying the quantity, keeps a huge quantity from overflowing: 100 indices of width 2 need
  // 99 <= (available - 5) / 2, so at least 203 bytes.
  const std::uint64_t available = fileSize > offset ? fileSize - offset : 0;
  // The whole coded block must lie in the file before anything is allocated.
  if (available >= 5 && readAll(&width, 1) && impl::validIndexDeltaWidth(width) && (quantity - 1) <= (available - 5) / width &&
      readAll(first, 4)) {
    std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[quantity * 4]);
    if (data) {
      auto* indices = reinterpret_cast<std::int32_t*>(data.get());
      // The first index is stored low byte first, and assembling it by shifts gives the same value
      // on any machine.
      std::uint32_t previous = std::uint32_t(first[0]) | std::uint32_t(first[1]) << 8 |
                               std::uint32_t(first[2]) << 16 | std::uint32_t(first[3]) << 24;
      indices[0] = std::int32_t(previous);
      std::vector<unsigned char> raw(std::size_t(qzIndexBuffer::kDeltaBlock) * width);
      std::uint64_t done = 1;
      bool ok = true;
      while (done < quantity && ok) {
        const int count = int(std::min<std::uint64_t>(quantity - done, qzIndexBuffer::kDeltaBlock));
        ok = readAll(raw.data(), std::size_t(count) * width);
        if (ok) previous = impl::decodeIndexDifferences(raw.data(), width, count, previous, indices + done);
        done += std::uint64_t(count);
      }
      if (ok) {
        block = std::move(data);
        code = qzDynamicLoadingResourceHandler::RET_OK;
      }
    }
  }
  ::close(fd);
  return code;
}

} // namespace

tCode qzIndexBufferCPULoadRequest::readData(const qzDynamicLoadingDataHandler& handler,
                                            std::unique_ptr<std::byte[]>& block) {
  const auto& own = static_cast<const qzIndexBufferHandler&>(handler);
  tCode code;
  // The CPU size counts decoded bytes, four to an index, so 400 bytes mean 100 indices whatever
  // the coded length in the file is.
  if (own.mIndexType == qzIndexBuffer::IBT_32 && own.mStreamVersion >= impl::kIndexDeltaVersion && !own.mResourceFilePath.empty())
    code = readCodedFile(own.mResourceFilePath, own.mStreamOffset, own.mCPUSize / 4, block);
  else
    code = readFileBlock(own.mResourceFilePath, own.mStreamOffset, own.mCPUSize, block);
  // An index buffer reports no memory shortage of its own.
  return code == qzDynamicLoadingResourceHandler::RET_OUT_OF_MEMORY ? qzDynamicLoadingResourceHandler::RET_FILE_ERROR
                                                                    : code;
}

void qzIndexBufferCPULoadRequest::handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block,
                                           bool fromLoad) {
  // The resource takes ownership of the block. When the data does not come from a load, or no
  // block was read, its present indices stay.
  if (fromLoad && block) static_cast<qzIndexBuffer&>(resource).mData = std::move(block);
}

} // namespace qz
