/*
 * Feeds COPY FROM from buffers in memory and collects COPY TO output in one buffer, through static
 * callbacks whose context is the helper. Each COPY FROM statement uses up one source, in order.
 */
#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>

#include <algorithm>
#include <cstring>

namespace qz::pg {

void qzPostgreCopyCommandHelper::clear() {
  mSources.clear();
  mSource = 0;
  mOffset = 0;
  mDestination.clear();
}

int qzPostgreCopyCommandHelper::CopyFromCallback(qzPostgreQueryInterface*, char* buffer, int size,
                                                 std::string* error, void* context) {
  auto* helper = static_cast<qzPostgreCopyCommandHelper*>(context);
  if (!helper || helper->mSource >= helper->mSources.size()) {
    if (error) *error = "No source buffer left for COPY FROM STDIN";
    return -1;
  }
  // A 10-byte source read with size 4 yields 4, 4, 2 and then 0, which ends the statement. An
  // empty source yields 0 at once.
  const std::vector<char>& source = helper->mSources[helper->mSource];
  const std::size_t left = source.size() - helper->mOffset;
  if (left == 0) { // this statement's data is through: the next one takes the next buffer
    ++helper->mSource;
    helper->mOffset = 0;
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(std::max(size, 0)));
  std::memcpy(buffer, source.data() + helper->mOffset, n);
  helper->mOffset += n;
  return static_cast<int>(n);
}

bool qzPostgreCopyCommandHelper::CopyToCallback(qzPostgreQueryInterface*, const char* data,
                                                int size, std::string* error, void* context) {
  auto* helper = static_cast<qzPostgreCopyCommandHelper*>(context);
  if (!helper) {
    if (error) *error = "No destination for COPY TO STDOUT";
    return false;
  }
  // Appended, so output of several statements runs together until clear().
  helper->mDestination.insert(helper->mDestination.end(), data, data + size);
  return true;
}

} // namespace qz::pg
