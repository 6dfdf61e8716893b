#pragma once

#include "LogCapture.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qztest {

/// Saves the graph at the version and loads every shorter prefix of its
/// bytes: each load fails cleanly, or the cut falls between two records.
inline void expectEveryTruncationFailsOrEndsOnARecord(qz::qzRttiInterface* root, qz::qzStreamVersion version) {
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);
  ASSERT_FALSE(bytes.empty());
  std::set<std::size_t> boundaries{0};
  std::size_t end = 13;
  for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
    boundaries.insert(end += std::size_t(stream.GetOrderedObject(i)->GetDiskUsed(stream)));
  ASSERT_EQ(end, bytes.size());

  LogCapture quiet;
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    qz::qzBaseStream reader;
    reader.SetVersion(version);
    const std::string cut = bytes.substr(0, length);
    if (reader.Load(cut.data(), cut.size())) {
      EXPECT_TRUE(boundaries.count(length)) << "loaded a stream cut at " << length;
    }
  }
}

} // namespace qztest
