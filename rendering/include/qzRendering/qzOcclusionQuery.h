#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

/// One GL query object: idle, capturing (between begin and end) or pending
/// (ended, its result obtainable). Movable, not copyable; deletes the query
/// it owns. Needs a current context.
class QZRENDERING_EXPORT qzOcclusionQuery {
public:
  enum State : std::uint8_t { IDLE = 0, CAPTURING = 1, PENDING = 2 };

  qzOcclusionQuery();
  ~qzOcclusionQuery();
  qzOcclusionQuery(qzOcclusionQuery&& other) noexcept;
  qzOcclusionQuery& operator=(qzOcclusionQuery&& other) noexcept;
  qzOcclusionQuery(const qzOcclusionQuery&) = delete;
  qzOcclusionQuery& operator=(const qzOcclusionQuery&) = delete;

  /// True when the implementation counts samples for the target.
  static bool IsSupportedByHardware(std::uint32_t target);
  void beginCapture(std::uint32_t target);
  void endCapture(std::uint32_t target);
  bool isCapturing() const { return mState == CAPTURING; }
  bool isPending() const { return mState == PENDING; }
  bool isResultAvailable() const;
  /// Waits for the card; -1 and false unless pending. Stays pending.
  bool getOrWaitForResult(int& result) const;
  std::uint32_t getQueryId() const { return mQueryId; }

private:
  std::uint32_t mQueryId = 0;
  std::uint8_t mState : 4;
  std::uint8_t mOwned : 1;
};

} // namespace qz
