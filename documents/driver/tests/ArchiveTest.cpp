// Task archives written and read back through the driver: the header byte
// for byte, both body forms, damaged and cut files, a body that unpacks past
// the bound, and exports that cannot be written.

#include "AssetDriverArchiveFormat.h"
#include "AssetDriverDocumentJson.h"
#include "DriverTestSupport.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"

#include <qzCompress/LzmaIoDeviceCompressor.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <set>

namespace drivertest {
namespace {

using kv::asset::ArchiveHeader;

// Each test gets its own temporary folder and its own driver, and reaches both through the helpers
// below: write and bytes handle raw files, exportOne and import run a whole request and return its
// results. The requests are asynchronous, but the helpers wait for delivery, so a test body reads
// as straight-line code.
class Archives : public ::testing::Test {
protected:
  // The folder is checked first because path() derives the file names from it.
  void SetUp() override {
    ASSERT_TRUE(mFolder.isValid());
    qz::qzMultithreadTemplateHolder<std::string> holder;
    mDriver = std::make_unique<Driver>(nullptr, holder, false);
    mDriver->setSessionInformations(Session(qztest::CouchServer(), "unused"));
  }
  QString path(const QString& name) const { return mFolder.filePath(name); }

  // The callback fills the local received through its address, so the wait must come before the
  // return: once it is over the callback has run and the results can be moved out. An earlier task
  // still undelivered on this driver could make the request be refused, which shows as a failed
  // expectation and mCalls at 0.
  Driver::tExportResults exportOne(const PrivateContainer& container, const QString& file,
                                   bool compress, bool pretty = false) {
    Driver::tExportRequest request;
    request.mContainer = container;
    request.mFilePath = file;
    request.mCompress = compress;
    request.mPrettyJson = pretty;
    Received<Driver::tExportResults> received;
    EXPECT_TRUE(mDriver->exportContainers({request}, &Received<Driver::tExportResults>::Callback,
                                          &received));
    mDriver->waitEndOfTask();
    EXPECT_EQ(received.mCalls, 1);
    return std::move(received.mResults);
  }
  // Takes several files in one request and returns one result per file, in the order given; tests
  // rely on that order to pair results with their cases.
  Driver::tImportResults import(const QStringList& files) {
    Received<Driver::tImportResults> received;
    EXPECT_TRUE(mDriver->importContainers(files, &Received<Driver::tImportResults>::Callback,
                                          &received));
    mDriver->waitEndOfTask();
    EXPECT_EQ(received.mCalls, 1);
    return std::move(received.mResults);
  }
  // A file that does not open records a failure and yields an empty array, so the caller carries
  // on with no data instead of stopping.
  QByteArray bytes(const QString& file) const {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return in.readAll();
  }
  // A failing ASSERT returns from this helper alone; the calling test goes on and fails again at
  // its next check.
  void write(const QString& file, const QByteArray& data) const {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(data), data.size());
  }

  // Declared before the driver so that it is destroyed after it: the worker has ended by the time
  // the folder and its files are removed.
  QTemporaryDir mFolder;
  std::unique_ptr<Driver> mDriver;
};

// The literal is split after \x8A because the F that follows is a hex digit and would be taken
// into the escape. The length is given because the version bytes contain zeros, which would end a
// C string early: 3 bytes of symbol, 4 letters and 4 version bytes make 11.
const QByteArray kHeaderStart("\xE2\x97\x8A" "File\x01\x00\x00\x00", 11);

TEST_F(Archives, HeaderBodiesAndRoundTrips) {
  const PrivateContainer container = WritableContainer();
  struct Case {
    const char* name;
    bool compress;
    bool pretty;
    char flag;
  };
  // Pretty printing changes the body but not the flag, so the first two cases expect the same
  // header; compression alone turns the flag to FF.
  for (const Case& c : {Case{"plain.task", false, false, '\x00'},
                        Case{"pretty.task", false, true, '\x00'},
                        Case{"packed.task", true, false, '\xFF'}}) {
    SCOPED_TRACE(c.name);
    const auto exported = exportOne(container, path(c.name), c.compress, c.pretty);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported.front().mStatus.mType, Driver::RRST_Ok) << exported.front().mStatus;
    EXPECT_EQ(exported.front().mFilePath, path(c.name));
    EXPECT_EQ(exported.front().mRevisions.count(container.getRevisionInfo().mContainerId), 1u);
    const QByteArray file = bytes(path(c.name));
    // The header takes 12 bytes, 11 of fixed start and the flag at index 11, so a longer file has
    // at least one byte of body.
    ASSERT_GT(file.size(), 12);
    EXPECT_EQ(file.left(11), kHeaderStart);
    EXPECT_EQ(file[11], c.flag);
    if (!c.compress) {
      // The body is the document, as another JSON reader sees it.
      QVariantMap body = tasktest::FromJson(file.mid(12).toStdString());
      EXPECT_EQ(body.value("ver").toString(), "2.3");
      // Compact JSON holds no raw line break, since one inside a string is written as an escape; a
      // break therefore shows the pretty form.
      EXPECT_EQ(file.mid(12).contains('\n'), c.pretty);
    }
    // The import is not told which form the file has, so it must find that out from the header.
    const auto imported = import({path(c.name)});
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.front().mStatus.mType, Driver::RRST_Ok) << imported.front().mStatus;
    EXPECT_TRUE(imported.front().mContainer.compareWith(container, true));
  }
  // Any flag but zero means compressed.
  QByteArray file = bytes(path("packed.task"));
  // Only the flag byte changes, from FF to 01; the compressed body behind it is the one just
  // imported successfully.
  file[11] = '\x01';
  write(path("flag01.task"), file);
  EXPECT_EQ(import({path("flag01.task")}).front().mStatus.mType, Driver::RRST_Ok);
}

TEST_F(Archives, AnExportKeepsTheHistoryAndTheUncommittedMarks) {
  PrivateContainer container = WritableContainer();
  Access::revision(container).mUncommitedModifications = true;
  // The second round writes over the first round's file and differs in the unsaved mark alone, so
  // the save user must come from that mark: empty when it is false, kUser when it is true.
  for (bool unsaved : {false, true}) {
    Access::unsavedModifications(container) = unsaved;
    const auto exported = exportOne(container, path("e.task"), false);
    ASSERT_EQ(exported.front().mStatus.mType, Driver::RRST_Ok);
    const auto& revision = exported.front().mRevisions.at(container.getRevisionInfo().mContainerId);
    EXPECT_TRUE(revision.first.mHistory.empty());
    EXPECT_TRUE(revision.first.mUncommitedModifications);
    EXPECT_EQ(revision.first.mLastSave.mSaveUserId, unsaved ? kUser : QByteArray());
    // The modified content got a new revision id.
    ASSERT_EQ(revision.second.size(), 1u);
    // Compared with the container in memory, which still holds the old revision id: the new one is
    // reported through the result.
    EXPECT_NE(revision.second.front().mRevision,
              Access::contents(container).front().mRevisionInformation.mRevision);
  }
}

TEST_F(Archives, FilesThatAreNotArchives) {
  QVariantMap notAContainer{{"name", "x"}};
  // The damaged files are built from a real header: left(7) keeps the symbol and the word, and the
  // rows append a version, a flag or a body of their own.
  const ArchiveHeader plain = ArchiveHeader::Make(false);
  const QByteArray header(plain.mBytes, sizeof(plain.mBytes));
  const QByteArray magic = header.left(7);
  struct Case {
    const char* name;
    QByteArray data;
    const char* message;
  };
  // The rows follow the order in which a file is read. Five bytes are short of the 7-byte start,
  // so the header is refused; exactly 7 pass that check and fail at the absent version. With 11
  // bytes the version is good but the flag is missing. The later rows have a complete header and
  // fail in the body: cut JSON, an array where an object is needed, an object without "ver", or
  // bytes that are not LZMA. Lengths are explicit where the data contains zeros.
  const Case cases[] = {
      {"five", QByteArray("\xE2\x97\x8A" "Fi"), "Invalid file header"},
      {"empty", QByteArray(), "Invalid file header"},
      {"magic", magic, "Invalid file version"},
      {"v2", magic + QByteArray("\x02\x00\x00\x00\x00{}", 7), "Invalid file version"},
      {"noflag", magic + QByteArray("\x01\x00\x00\x00", 4), "Invalid folder content"},
      {"nover", header + QByteArray::fromStdString(tasktest::ToJson(notAContainer)),
       "Invalid folder content"},
      {"notjson", header + "{\"ver\":", "Invalid json"},
      {"array", header + "[1]", "Invalid json"},
      {"notlzma", magic + QByteArray("\x01\x00\x00\x00\xFF", 5) + QByteArray(64, 'x'),
       "Fail to initialize decompressor"},
  };
  QStringList files;
  for (const Case& c : cases) {
    write(path(c.name), c.data);
    files << path(c.name);
  }
  // Comes last and has no row in the table, hence the one extra result, which the iterator points
  // at when the loop is over.
  files << path("does-not-exist");
  const auto results = import(files);
  ASSERT_EQ(results.size(), std::size(cases) + 1);
  auto result = results.begin();
  for (const Case& c : cases) {
    EXPECT_EQ(result->mStatus.toString().toStdString(),
              std::string("RRST_CriticalError ") + c.message)
        << c.name;
    EXPECT_EQ(result->mFilePath, path(c.name));
    // A failed import hands back a container equal to a default one, with nothing half-read left
    // in it.
    EXPECT_TRUE(result->mContainer.compareWith(PrivateContainer(), true)) << c.name;
    ++result;
  }
  EXPECT_EQ(result->mStatus.mMessage, "Fail to open import file");
}

// Which message a given length produces depends on where the cut falls, so the test asks for a
// critical error with one of the known messages rather than a fixed one per length.
TEST_F(Archives, ArchivesCutAtEveryLength) {
  const std::set<std::string> allowed = {
      "Invalid file header", "Invalid file version", "Read error",
      "Fail to finalize decompressor", "Fail to initialize decompressor", "Invalid json",
      "Invalid folder content"};
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    ASSERT_EQ(exportOne(WritableContainer(), path("whole.task"), compress).front().mStatus.mType,
              Driver::RRST_Ok);
    const QByteArray whole = bytes(path("whole.task"));
    QStringList files;
    // Stops one short of the full size, since the whole file is valid: a 100-byte archive gives
    // 100 files, of 0 to 99 bytes.
    for (int length = 0; length < whole.size(); ++length) {
      // The compress value is part of the name, so the two rounds do not share files.
      const QString file = path(QString("cut%1-%2").arg(compress).arg(length));
      write(file, whole.left(length));
      files << file;
    }
    // All the cut files go into one request, so the count below also shows that a damaged file
    // does not end the import of those after it.
    const auto results = import(files);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(whole.size()));
    for (const auto& result : results) {
      EXPECT_EQ(result.mStatus.mType, Driver::RRST_CriticalError) << result.mFilePath.toStdString();
      EXPECT_EQ(allowed.count(result.mStatus.mMessage.toStdString()), 1u)
          << result.mFilePath.toStdString() << ": " << result.mStatus;
    }
  }
}

TEST_F(Archives, ExportsThatCannotBeWritten) {
  const PrivateContainer container = WritableContainer();
  const QString missing = path("no-such-folder/a.task");
  auto results = exportOne(container, missing, false);
  EXPECT_EQ(results.front().mStatus.toString(), "RRST_CriticalError Fail to open export file");
  EXPECT_EQ(results.front().mFilePath, missing);
  // The revisions are reported even though no file was written, so a caller must look at the
  // status and not at mRevisions to know whether the export succeeded.
  EXPECT_EQ(results.front().mRevisions.size(), 1u);

  qztest::FullDevice full;
  // The compressed round comes last, so the export after the loop follows directly on a
  // compression that failed midway. The compressor belongs to the worker's context, not to a
  // single task, and state left over from the failure would show there.
  for (bool compress : {false, true}) {
    results = exportOne(container, QString::fromStdString(full.path()), compress);
    EXPECT_EQ(results.front().mStatus.mType, Driver::RRST_CriticalError);
    EXPECT_NE(results.front().mStatus.mType, Driver::RRST_Ok) << results.front().mStatus;
  }
  EXPECT_TRUE(full.isIntact());
  // The compressor is usable again after the failures.
  EXPECT_EQ(exportOne(container, path("after.task"), true).front().mStatus.mType, Driver::RRST_Ok);
  EXPECT_EQ(import({path("after.task")}).front().mStatus.mType, Driver::RRST_Ok);
}

// A save cut short by a full disk, uncompressed or compressed, leaves the
// earlier archive of that name whole and no file of its own beside it; a save
// that succeeds replaces the archive and keeps its permission bits; a link as
// target stays a link.
TEST_F(Archives, ASaveCutShortLeavesTheEarlierArchive) {
  const PrivateContainer container = WritableContainer();
  const QString target = path("kept.task");
  ASSERT_EQ(exportOne(container, target, false).front().mStatus.mType, Driver::RRST_Ok);
  const QByteArray before = bytes(target);
  // Makes sure that the 32-byte limit below really cuts a save of this container short.
  ASSERT_GT(before.size(), 64);
  // An unusual set of bits, so that permissions carried over can be told from those a new file
  // would get by default.
  ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
  // Hidden and system entries are listed too, so a leftover temporary file is seen even if its
  // name starts with a dot.
  const auto folderEntries = [this] {
    return QDir(mFolder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  };
  for (bool compress : {false, true}) {
    {
      // The limit ends with the inner block, before the checks. 32 bytes hold the 12-byte header
      // and 20 bytes of body, so the save can begin but not finish.
      qztest::ScopedFileSizeLimit room(32);
      EXPECT_EQ(exportOne(container, target, compress).front().mStatus.mType, Driver::RRST_CriticalError);
    }
    EXPECT_EQ(bytes(target), before) << "compressed: " << compress;
    EXPECT_EQ(folderEntries(), QStringList{"kept.task"});
  }
  ASSERT_EQ(exportOne(container, target, true).front().mStatus.mType, Driver::RRST_Ok);
  // The earlier archive was uncompressed and this one is compressed, so equal bytes would mean the
  // file was never replaced.
  EXPECT_NE(bytes(target), before);
  EXPECT_EQ(import({target}).front().mStatus.mType, Driver::RRST_Ok);
  // Owner, group and others' bits (Qt adds the current user's beside them).
  EXPECT_EQ(QFile::permissions(target) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup);
  EXPECT_EQ(folderEntries(), QStringList{"kept.task"});

  const QByteArray compressed = bytes(target);
  // The link is made after the last look at the folder's entries, which would otherwise list it as
  // a second file.
  ASSERT_TRUE(QFile::link(target, path("link.task")));
  // Exported uncompressed over a compressed target, so writing through the link must change the
  // target's bytes.
  ASSERT_EQ(exportOne(container, path("link.task"), false).front().mStatus.mType, Driver::RRST_Ok);
  EXPECT_TRUE(QFileInfo(path("link.task")).isSymLink());
  EXPECT_NE(bytes(target), compressed) << "the file the link names is replaced";
  EXPECT_EQ(import({target}).front().mStatus.mType, Driver::RRST_Ok);
}

// Filter sets nested past what the JSON reader follows would make an archive
// that never imports: the export is refused before the file is touched.
TEST_F(Archives, ADocumentTooDeepToReadBackIsNotExported) {
  // The content need not be an archive: it is only compared byte for byte, to show that a refused
  // export leaves it alone.
  const QString file = path("groups.task");
  write(file, "an earlier archive");
  // The argument counts filter sets, not JSON levels. What matters is that 20 sets end up past the
  // 32 levels that can be read back and the 10 used further down stay within them.
  const PrivateContainer deep = NestedFilterSetContainer(20);
  const std::string id = deep.getRevisionInfo().mContainerId.toStdString();
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    qztest::LogCapture capture;
    const auto refused = exportOne(deep, file, compress);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.front().mStatus.mType, Driver::RRST_CriticalError);
    EXPECT_TRUE(refused.front().mStatus.mMessage.contains(" levels deep")) << refused.front().mStatus;
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", id)) << "the log names the document";
    EXPECT_EQ(bytes(file), "an earlier archive");
  }
  const PrivateContainer shallow = NestedFilterSetContainer(10);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    // The same path as the refused exports, so the first round also replaces the old content.
    ASSERT_EQ(exportOne(shallow, file, compress).front().mStatus.mType, Driver::RRST_Ok);
    const auto imported = import({file});
    ASSERT_EQ(imported.front().mStatus.mType, Driver::RRST_Ok) << imported.front().mStatus;
    EXPECT_TRUE(imported.front().mContainer.compareWith(shallow, true));
  }
}

// The depth is the one the reader counts: what is refused is exactly what
// would not read back, brackets and escapes inside strings aside.
TEST(DocumentJson, RefusesExactlyWhatTheReaderCannotRead) {
  // Covers the last depth but one, the limit itself and the first depth beyond it, where an
  // off-by-one between writer and reader would show.
  for (int depth = qz::json::kMaxReadDepth - 1; depth <= qz::json::kMaxReadDepth + 1; ++depth) {
    SCOPED_TRACE(depth);
    // Brackets, a backslash and a quote inside a string. A counter that lost track of the escaped
    // quote would take the brackets after it for structure and get the depth wrong.
    QVariant nested = QStringLiteral("[[{\\\"}]]");
    // Adds depth - 1 lists; the document object around them is the last level. For a depth of 32
    // that is 31 lists and one object.
    for (int level = 1; level < depth; ++level) nested = QVariantList{nested};
    const QVariantMap document{{"name", QStringLiteral("\"{[")}, {"nested", nested}};
    std::string json;
    std::string error;
    qztest::LogCapture capture;
    const bool written = kv::asset::DocumentJson(document, false, "doc-1", kv::asset::kMaxArchivedDepth,
                                                 json, error);
    QVariantMap read;
    std::string text;
    ASSERT_TRUE(qz::json::Json2Qt::Convert(document, text, false));
    // The reader's own verdict on the same document is the reference, so the test holds if the
    // read limit is changed together with the archive limit.
    EXPECT_EQ(written, qz::json::Json2Qt::Convert(text.data(), text.size(), read));
    EXPECT_EQ(kv::asset::JsonNestingDepth(text), depth);
    if (!written) {
      EXPECT_EQ(error, "Fail to generate json: document doc-1 nests " + std::to_string(depth) +
                           " levels deep, beyond the 32 that can be read back");
      EXPECT_TRUE(json.empty());
      // The text returned to the caller is also the text logged, and it is logged once.
      EXPECT_EQ(capture.count(error), 1);
    }
  }
}

// A small file that unpacks to more than an import may hold.
TEST_F(Archives, ABodyPastTheBoundIsOutOfMemory) {
#if defined(__SANITIZE_THREAD__)
  // A gigabyte through the instrumented coder takes minutes, and the case
  // involves one thread only: the other builds run it.
  GTEST_SKIP() << "single-threaded and slow under ThreadSanitizer";
#endif
  const QString file = path("zeros.task");
  {
    std::ofstream out(file.toStdString(), std::ios::binary);
    const ArchiveHeader header = ArchiveHeader::Make(true);
    out.write(header.mBytes, sizeof(header.mBytes));
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    qz::lzma::LzmaIoDeviceCompressor compressor(1 << 20, 1 << 20, false);
    // The lowest level keeps the test short; zeros still pack tightly enough for the size check
    // below.
    compressor.setCompressionLevel(0);
    ASSERT_TRUE(compressor.beginDelegation(&device));
    const std::string zeros(1 << 20, '\0');
    // Goes 100 MiB past the bound in steps of 1 MiB, so the total is clearly too large and not
    // merely at the edge.
    for (std::uint64_t written = 0; written < ArchiveHeader::kMaxBody + (100u << 20);
         written += zeros.size())
      ASSERT_EQ(compressor.writeBytes(zeros.data(), zeros.size()), zeros.size());
    // Ends the compressed stream while the output is still open. At the closing brace the
    // compressor and the proxy go before the stream they write to, and the file is flushed and
    // closed before the import reads it.
    ASSERT_TRUE(compressor.endDelegation());
  }
  EXPECT_LT(QFile(file).size(), 64 << 20);
  // The second file shows that the worker goes on with the list after running into the memory
  // bound.
  const auto results = import({file, path("missing")});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results.front().mStatus.toString(), "RRST_CriticalError Out of memory");
  EXPECT_EQ(results.back().mStatus.mMessage, "Fail to open import file");
}

} // namespace
} // namespace drivertest
