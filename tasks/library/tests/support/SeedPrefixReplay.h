#pragma once

// The fuzz harnesses' seeds replayed by the tests: every seed of a corpus
// folder cut at every length goes through the harness's entry, which
// answers 0 for an input it took or refused cleanly.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace tasklibtest {

using tFuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

/// Fails when the folder holds fewer than `minimumSeeds` files, a seed
/// cannot be read, or the entry answers anything but 0 for a prefix (named
/// with its seed and length).
inline void ReplayEverySeedPrefix(const char* corpusFolder, int minimumSeeds, tFuzzEntry entry) {
  const QDir folder(QString::fromUtf8(corpusFolder));
  const QStringList names = folder.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(names.size(), minimumSeeds) << corpusFolder;
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray seed = file.readAll();
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(seed.constData()), static_cast<std::size_t>(length)), 0)
          << name.toStdString() << " " << length;
  }
}

} // namespace tasklibtest
