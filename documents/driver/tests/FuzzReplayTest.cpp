// The fuzz harnesses over their seed corpora and over seeds with bytes
// changed at random, so that the dev and sanitizer runs exercise them too.
// The archive seeds were written by Python's lzma and json modules, so
// their import also shows that our reader takes another writer's streams.

#include "AssetDriverAccess.h"
#include "DriverTestSupport.h"

#include <cstdint>
#include <random>

// Runs three fuzz entry points as ordinary tests, without a fuzzing engine. Replay hands an entry
// the unchanged seeds first and then altered copies, and takes a return of 0 as success, so a
// wrong result shows here only if the entry itself stops on it. The last test goes past the
// entries and reads seeds through the driver, because an entry returning 0 does not tell whether
// its seed was accepted.
extern "C" int ArchiveImportFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int AllDocsReplyFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int SearchReplyFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace drivertest {
namespace {

using tEntry = int (*)(const std::uint8_t*, std::size_t);

void Replay(const char* corpus, tEntry entry, std::size_t seedCount, std::uint32_t seed) {
  const std::vector<QByteArray> seeds = tasktest::ReadSeeds(corpus);
  // The exact count keeps an empty or wrong corpus folder from passing with nothing replayed.
  // Adding a seed means raising the number in the calling test.
  ASSERT_EQ(seeds.size(), seedCount);
  std::mt19937 random(seed);
  // The zero byte is part of the set: the array has 26 chars, and sizeof minus 1 drops just the
  // terminator, leaving 25 choices. A strlen here would stop at 22 and lose the last three.
  const char replacements[] = "0123456789\"[]{}:,tfn-.\x00\x01\xFF";
  for (const QByteArray& input : seeds) {
    ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(input.constData()),
                    static_cast<std::size_t>(input.size())),
              0);
    for (int round = 0; round < 200; ++round) {
      // Each round starts again from the seed, so a copy differs from it in at most three bytes.
      // The same position may be drawn twice, or a byte replaced by itself.
      QByteArray changed = input;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < changes; ++i)
        changed[static_cast<int>(random() % changed.size())] =
            replacements[random() % (sizeof replacements - 1)];
      ASSERT_EQ(entry(reinterpret_cast<const std::uint8_t*>(changed.constData()),
                      static_cast<std::size_t>(changed.size())),
                0);
    }
  }
}

TEST(DriverFuzzReplay, ArchiveImport) {
  Replay(QZ_DRIVER_ARCHIVE_CORPUS, &ArchiveImportFuzzOneInput, 2, 84);
}

TEST(DriverFuzzReplay, AllDocsReply) {
  Replay(QZ_DRIVER_ALLDOCS_CORPUS, &AllDocsReplyFuzzOneInput, 2, 85);
}

TEST(DriverFuzzReplay, SearchReply) {
  Replay(QZ_DRIVER_SEARCH_CORPUS, &SearchReplyFuzzOneInput, 2, 86);
}

TEST(DriverFuzzReplay, TheSeedsReadAsTheyShould) {
  Driver::ThreadCtx context;
  bool cancel = false;
  // The context keeps a pointer to the local flag, so the flag has to outlive the import.
  context.mCancel = &cancel;
  const QDir folder(QZ_DRIVER_ARCHIVE_CORPUS);
  QStringList paths;
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
    paths << folder.filePath(name);
  for (const auto& result : kv::asset::AssetDriverAccess::importFiles(context, paths, nullptr))
    EXPECT_EQ(result.mStatus.mType, Driver::RRST_Ok) << result.mFilePath.toStdString() << " "
                                                     << result.mStatus;

  QFile file(QString(QZ_DRIVER_ALLDOCS_CORPUS) + "/three-documents.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string reply = file.readAll().toStdString();
  Driver::tGetResults results;
  kv::asset::AssetDriverAccess::readBulkDocuments(reply, {"C1", "C2", "C3"}, results, nullptr);
  // Checked before the loop, which would pass without a word if a document were absent from the
  // map.
  ASSERT_EQ(results.size(), 3u);
  for (const auto& [id, list] : results)
    EXPECT_EQ(list.front().mStatus.mType, Driver::RRST_Ok) << id.toStdString() << " "
                                                           << list.front().mStatus;
}

} // namespace
} // namespace drivertest
