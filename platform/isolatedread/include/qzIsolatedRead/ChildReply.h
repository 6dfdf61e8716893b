#pragma once

#include <functional>
#include <string>

namespace qz::isolated {

namespace impl {
struct ProgressPage;
}

/// The child's side of an IsolatedRead. In a worker, the answer goes to
/// the caller over the worker's channel as soon as it is given (a large one
/// in an in-memory file that goes with the message), and the progress into
/// a page the caller reads. For a read started by hand, both go into the
/// file named by the last argument. Progress goes in while the read runs;
/// the answer once, at the end. One thread at a time.
///
/// The file's layout: a 32-bit float of progress (bytes 0 to 3), the
/// answer's length plus one as a 64-bit count (bytes 4 to 11, 0 until the
/// answer is whole), then the answer. The length is written last, so a
/// child that dies while writing, or ends without answering, leaves no
/// answer that looks whole.
class ChildReply {
public:
  static constexpr unsigned kHeaderBytes = 12;

  /// A worker's: its channel to the caller (kept open) and the progress
  /// page (kept mapped), both the worker's own.
  ChildReply(int channel, impl::ProgressPage* progress);
  /// Makes (or empties) the file at path, mode 0600.
  explicit ChildReply(const std::string& path);
  ~ChildReply();
  ChildReply(const ChildReply&) = delete;
  ChildReply& operator=(const ChildReply&) = delete;

  bool isOpen() const { return mFile >= 0 || mChannel >= 0; }
  /// The fraction done, 0 to 1; ignored when the file cannot take it, and
  /// written to a file only once it has moved 5 % from the last value
  /// written (or reached 1, or gone back).
  void progress(float fraction);
  /// Hands the whole answer over; false when it could not be (or an answer
  /// was given before).
  bool answer(const std::string& bytes);
  /// Whether answer was called and succeeded.
  bool answered() const { return mAnswered; }

  /// Work to do once the answer is the caller's (freeing what the read
  /// built, say): a worker that goes on to further reads does it then,
  /// after the caller has been told; one that ends skips it.
  void afterAnswer(std::function<void()> work) { mAfterAnswer = std::move(work); }
  /// Runs the work given to afterAnswer; the worker's loop calls it.
  void handedOver();

  /// Ends the child at once with exit code 0 after its answer, or 1 without
  /// one: no destructors or exit handlers run, which saves freeing a large
  /// scene and keeps the leak checkers of sanitizer builds from reporting
  /// what a reader library keeps until the process ends.
  [[noreturn]] static void finish(bool answered);

private:
  bool answerInFile(const std::string& bytes);

  int mFile = -1;
  int mChannel = -1;
  impl::ProgressPage* mProgress = nullptr;
  bool mAnswered = false;
  // The progress last written; below 0 before the first.
  float mWritten = -1.0f;
  std::function<void()> mAfterAnswer;
};

} // namespace qz::isolated
