#pragma once

// Cuts a streamed view reply ({"total_rows":..,"rows":[{..},{..}]}) into
// rows by counting brackets outside strings, so that only one row at a time
// is parsed. Internal to the library; the fuzz harness and the benchmark
// drive it directly.

#include <HttpKit/CouchView.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::couch::impl {

class ViewRowSplitter {
public:
  ViewRowSplitter(tViewRowCallback callback, void* userData, const bool* cancel)
      : mCallback(callback), mUserData(userData), mCancel(cancel) {}

  /// The rows already handed over by an earlier attempt are counted but not
  /// parsed nor handed over again.
  void setRowsToSkip(std::uint64_t rows) { mSkip = rows; }
  /// False when a row is invalid or the callback refused it; the splitter
  /// then takes nothing more.
  bool feed(const char* data, std::size_t size);

  std::uint64_t rowCount() const { return mRowCount; }
  /// Rows handed over to the callback (skipped ones included).
  std::uint64_t deliveredRows() const { return mDelivered; }
  std::size_t bufferedBytes() const { return mBuffer.size(); }

private:
  bool completeRow(const char* text, std::size_t length);

  tViewRowCallback mCallback;
  void* mUserData;
  const bool* mCancel;
  std::vector<char> mBuffer;
  bool mRowOpen = false;
  std::int32_t mBraces = 0;
  std::int32_t mBrackets = 0;
  bool mInString = false;
  bool mEscapeNext = false;
  bool mFailed = false;
  std::uint64_t mRowCount = 0;
  std::uint64_t mDelivered = 0;
  std::uint64_t mSkip = 0;
};

} // namespace qz::couch::impl
