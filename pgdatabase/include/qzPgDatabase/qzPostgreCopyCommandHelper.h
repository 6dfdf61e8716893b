#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qz::pg {

class qzPostgreQueryInterface;

/// The data of the COPY statements of one text, in their order: each
/// COPY ... FROM STDIN takes the next added buffer whole; each COPY ... TO
/// STDOUT appends to the destination buffer. Pass the helper as the context
/// of execSynchronous with the two static callbacks.
class QZPGDATABASE_EXPORT qzPostgreCopyCommandHelper {
public:
  void addSrcBuffer(const std::vector<char>& data) { mSources.push_back(data); }
  void addSrcBuffer(std::vector<char>&& data) { mSources.push_back(std::move(data)); }
  const std::vector<char>& getDstBuffer() const { return mDestination; }
  std::vector<char>& editDstBuffer() { return mDestination; }
  void clear();

  static int CopyFromCallback(qzPostgreQueryInterface* query, char* buffer, int size,
                              std::string* error, void* context);
  static bool CopyToCallback(qzPostgreQueryInterface* query, const char* data, int size,
                             std::string* error, void* context);

private:
  std::vector<std::vector<char>> mSources;
  std::size_t mSource = 0; // the buffer being fed
  std::size_t mOffset = 0; // bytes of it already fed
  std::vector<char> mDestination;
};

} // namespace qz::pg
