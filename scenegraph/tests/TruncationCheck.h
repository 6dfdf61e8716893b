#pragma once

#include "QzLogCapture.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qztest {

/// Saves the graphs of the roots at the version and loads every shorter
/// prefix of its bytes: each load fails cleanly, or the cut falls between
/// two records.
inline void expectEveryTruncationFailsOrEndsOnARecord(const std::vector<qz::qzRttiInterface*>& roots,
                                                      qz::qzStreamVersion version) {
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  for (qz::qzRttiInterface* root : roots) stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);
  ASSERT_FALSE(bytes.empty());
  std::set<std::size_t> boundaries{0};
  std::size_t end = 0;
  for (int i = 0; i < stream.GetOrderedQuantity(); ++i) {
    const qz::qzRttiInterface* object = stream.GetOrderedObject(i);
    if (stream.IsTopLevel(object)) end += 13;  // the "Top Level" marker
    boundaries.insert(end += std::size_t(object->GetDiskUsed(stream)));
  }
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

inline void expectEveryTruncationFailsOrEndsOnARecord(qz::qzRttiInterface* root, qz::qzStreamVersion version) {
  expectEveryTruncationFailsOrEndsOnARecord(std::vector<qz::qzRttiInterface*>{root}, version);
}

} // namespace qztest
