#pragma once

namespace qz {

/// A unit of work handed to a worker thread, which calls `run` once. The
/// interface says nothing about ownership: whoever hands the work over says
/// who deletes it and when.
class qzRunnable {
public:
  virtual void run() = 0;
  virtual ~qzRunnable() = default;
};

} // namespace qz
