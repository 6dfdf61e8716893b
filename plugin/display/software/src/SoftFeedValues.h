#pragma once

#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSystem/qzPrefault.h>

#include <sched.h>
#include <sys/mman.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace kv::soft {

/// The integer part of a per-vertex value (fog, texture u) as a 32-bit
/// id: NaN and values below 1 give 0, values past 32 bits saturate.
inline std::uint32_t truncateToId(float value) {
  if (!(value >= 1.0f)) return 0;
  if (!(value < 4294967296.0f)) return 0xFFFFFFFFu;
  return std::uint32_t(value);
}

/// Whether the index buffer's entries can be read here: data in memory of
/// 16 or 32 bits.
inline bool hasIndexData(const qz::qzIndexBuffer& indices) {
  return indices.getData() != nullptr && indices.GetIndexSizeByte() != 0;
}

/// Entry i of an index buffer that hasIndexData, 16-bit entries read as
/// such; a negative 32-bit entry gives 0xFFFFFFFF, past every vertex.
inline std::uint32_t indexAt(const qz::qzIndexBuffer& indices, std::uint32_t i) {
  if (indices.GetIndexType() == qz::qzIndexBuffer::IBT_16) return indices.GetShortData()[i];
  const std::int32_t index = indices.getData()[i];
  return index < 0 ? 0xFFFFFFFFu : std::uint32_t(index);
}

/// Membership in a bit set whose ids come from outside data: an id past
/// the set's words is in no set (the bits above the variable count are
/// always clear).
inline bool inSet(const qz2SATState& set, std::uint32_t id) {
  return (id >> 6) < set.getNoDataChunks() && set.getVar(id) != 0;
}

/// The number of variables of a set, which the set has no getter for. Its
/// header makes the layout a binary interface (a standard-layout class
/// whose first member is the count), so the count is read in place: exact,
/// constant time, and a pure read, so it may run while another thread
/// reads the set (the instance-hierarchy builder reads the covered set).
inline std::uint32_t variableCount(const qz2SATState& set) {
  static_assert(std::is_standard_layout_v<qz2SATState> && sizeof(qz2SATState) == 16);
  return *reinterpret_cast<const std::uint32_t*>(&set);
}

/// The root of a filtered copy after its walk returned `kept` (-1 for
/// nothing kept): unchanged for 0, a leaf of no primitive for -1, else the
/// kept node's words (an inner node's without axis and split bits). Returns
/// the kept node, null when there is none other than the root.
inline const qzGNode* settleFilteredRoot(qzGenericBVH& copy, std::int64_t kept) {
  qzGNode& root = copy.getNode(0);
  if (kept == 0) return nullptr;
  if (kept < 0) {
    root.setLeaf(0, 0);
    return nullptr;
  }
  const qzGNode& node = copy.getNode(std::uint32_t(kept));
  root.word0 = node.isLeaf() ? node.word0 : node.word0 & qzGNode::sLeftMask;
  root.word1 = node.isLeaf() ? node.word1 : node.word1 & qzGNode::sRightMask;
  return &node;
}

/// The processors the calling thread may run on, at most 8: the most parts
/// the preparation splits a pass into.
inline std::uint32_t preparationProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::uint32_t(std::clamp(processors, 1, 8));
}

/// How many parts the preparation splits a pass over `count` vertices or
/// triangles into: one below 65,536, else preparationProcessors.
inline std::uint32_t preparationParts(std::size_t count) {
  return count < (std::size_t(1) << 16) ? 1 : preparationProcessors();
}

/// Calls task and keeps what it throws in `failure` (the tasks of
/// runTogether and forEachRange run on threads, where an escaping exception
/// would end the process).
template <class Task> void callKeepingFailure(const Task& task, std::exception_ptr& failure) {
  try {
    task();
  } catch (...) {
    failure = std::current_exception();
  }
}

/// Rethrows the first failure kept, in task order, once every task ended.
inline void rethrowFirst(const std::exception_ptr* failures, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (failures[i]) std::rethrow_exception(failures[i]);
}

/// Runs the tasks at the same time, the last one on the calling thread and
/// each other one on a thread of its own, and returns once all have ended.
/// A thread that cannot be started (the system refuses it, or there is no
/// memory for its state) runs its task on the calling thread instead. The
/// tasks must touch disjoint data (or only read what they share). What a
/// task throws (in practice running out of memory) reaches the caller once
/// every task has ended: the first in task order.
template <class... Tasks> void runTogether(Tasks&&... tasks) {
  constexpr std::size_t count = sizeof...(Tasks);
  std::exception_ptr failures[count];
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::size_t next = 0;
  const auto start = [&](auto& task) {
    std::exception_ptr& failure = failures[next++];
    if (next == count) {
      callKeepingFailure(task, failure);
      return;
    }
    try {
      threads.emplace_back([&task, &failure] { callKeepingFailure(task, failure); });
    } catch (...) {
      callKeepingFailure(task, failure);
    }
  };
  (start(tasks), ...);
  for (std::thread& thread : threads) thread.join();
  rethrowFirst(failures, count);
}

/// Calls task(part, begin, end) for `parts` consecutive ranges that cover
/// [0, count), each on a thread of its own (runTogether's rules, failures
/// included), and returns once all have ended. The ranges' bounds are part
/// x count / parts; with one part or nothing to split the task runs here.
template <class Task> void forEachRange(std::size_t count, std::uint32_t parts, const Task& task) {
  if (parts <= 1 || count < parts) {
    task(std::uint32_t(0), std::size_t(0), count);
    return;
  }
  std::vector<std::exception_ptr> failures(parts);
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  const auto bound = [&](std::uint32_t part) { return std::size_t(std::uint64_t(count) * part / parts); };
  const auto range = [&](std::uint32_t part) {
    return [&task, part, begin = bound(part), end = bound(part + 1)] { task(part, begin, end); };
  };
  for (std::uint32_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back([call = range(part), &failure = failures[part]] { callKeepingFailure(call, failure); });
    } catch (...) {
      callKeepingFailure(range(part), failures[part]);
    }
  }
  callKeepingFailure(range(0), failures[0]);
  for (std::thread& thread : threads) thread.join();
  rethrowFirst(failures.data(), failures.size());
}

/// Calls op(begin, bytes) for pieces of the whole pages inside
/// [data, data + bytes), in parts on several threads (forEachRange), for a
/// block of 16 MiB or more; nothing for a smaller block.
template <class Op> void forEachPagePiece(void* data, std::size_t bytes, const Op& op) {
  constexpr std::size_t kPiece = std::size_t(1) << 21;
  const std::uint32_t parts = bytes < (std::size_t(16) << 20) ? 1 : preparationProcessors();
  if (parts <= 1) return;
  const qz::qzPageRun run = qz::wholePagesIn(data, bytes);
  forEachRange((run.bytes + kPiece - 1) / kPiece, parts, [&](std::uint32_t, std::size_t from, std::size_t to) {
    op(run.begin + from * kPiece, std::min(run.bytes, to * kPiece) - from * kPiece);
  });
}

/// Makes the pages of a large block present, in parts on several threads
/// (forEachPagePiece): the kernel zeroes each fresh page on its first
/// touch, which for a large array written by one thread costs as much as
/// the writing. Each page takes one write fault, a locked add of nothing to
/// its first byte, not a populating request a piece (qzPrefault): such a
/// request holds the process's map lock while it faults its whole piece,
/// so that whatever maps memory meanwhile (a thread's stack, a large
/// allocation, an allocator's arena on the save's threads) waits, and
/// every later request waits behind it; a fault locks only its own
/// mapping. Contents are kept; speed only.
inline void faultInParts(void* data, std::size_t bytes) {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  forEachPagePiece(data, bytes, [](char* begin, std::size_t size) {
    for (std::size_t at = 0; at < size; at += page) __atomic_fetch_or(begin + at, char(0), __ATOMIC_RELAXED);
  });
}

/// Gives the pages of a large block about to be freed back to the system,
/// in parts on several threads (forEachPagePiece): freeing it on one
/// thread costs its pages one by one there. Its contents are lost (its
/// pages read as zero until it is freed).
inline void releaseInParts(void* data, std::size_t bytes) {
  forEachPagePiece(data, bytes, [](char* begin, std::size_t size) { (void)::madvise(begin, size, MADV_DONTNEED); });
}

/// Frees the storage of `values` (trivial elements), its pages given back
/// by releaseInParts first.
template <class T> void freeInParts(std::vector<T>& values) {
  static_assert(std::is_trivially_destructible_v<T>);
  releaseInParts(values.data(), values.capacity() * sizeof(T));
  std::vector<T>().swap(values);
}

/// Gives `values` room for `count` elements: unless it has the room, fresh
/// storage whose pages faultInParts made present, holding the elements it
/// held. The caller then fills it at memory speed (assign, resize).
template <class T> void reserveFaulted(std::vector<T>& values, std::size_t count) {
  if (values.capacity() >= count) return;
  std::vector<T> fresh;
  fresh.reserve(count);
  faultInParts(fresh.data(), count * sizeof(T));
  fresh.assign(values.begin(), values.end());
  values.swap(fresh);
}

} // namespace kv::soft
