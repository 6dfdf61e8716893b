/*
 * Tests how a scene graph is written to and read from a device: version parsing, the file header,
 * the records after it, and failure or cancellation on the way. smallGraph() supplies a root with
 * two references, saveToDevice() turns it into a string of bytes, and loadFromDevice() reads such
 * a string, whole or altered, into a stream the test then inspects. Plain buffer streams write the
 * same records without a header and serve as the reference. The fixture compares the number of
 * live holders before and after a test, so a load that fails halfway must also release what it
 * created.
 */
#include "QzLogCapture.h"
#include "StreamTestSupport.h"

#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace qztest;
using qz::qzImageVersion;
using qz::qzPointer;
using qz::qzStreamVersion;

TEST(StreamVersionTest, HeaderTextsParse) {
  struct Case {
    std::string text;
    int major, minor;
  };
  // The explicit lengths keep the terminating zero in the text, which a plain literal would drop.
  // The prefix is optional, and spaces and a plus sign before a number are accepted. A missing
  // number, a minus sign or a value above 65535 turns the whole version into 0.0, not just the bad
  // part.
  const Case cases[] = {
      {std::string("QEB 6.32\0", 9), 6, 32},
      {"6.7", 6, 7},
      {std::string("QEB 4.10 padding to the end\0", 28), 4, 10},
      {"QEB  5.+3", 5, 3},
      {"QEB .5", 0, 0},
      {"QEB 6.", 0, 0},
      {"QEB 70000.1", 0, 0},
      {"QEB -1.2", 0, 0},
      {"QEB 6", 0, 0},
      {"6.", 0, 0},
      {"QEB 6.70000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    const qzStreamVersion version(c.text.data(), int(c.text.size()));
    EXPECT_EQ(version.GetMajor(), c.major);
    EXPECT_EQ(version.GetMinor(), c.minor);
    // The message must appear exactly when the version is invalid, so a good text may not log it
    // either. The capture is new for each case, which keeps earlier messages out.
    EXPECT_EQ(log.has(qz::DEBUG, "qzstream", "Fail to parse qzStreamVersion string '"), !version.IsValid());
  }
  LogCapture log;
  EXPECT_FALSE(qzStreamVersion(nullptr, 9).IsValid());
  EXPECT_TRUE(log.has(qz::DEBUG, "qzstream", "Fail to parse qzStreamVersion input is NULL"));
}

TEST(StreamVersionTest, ComparisonsAndSetters) {
  // The parts compare as whole numbers, so 6.32 is newer than 6.6, although as a decimal fraction
  // it would be smaller.
  EXPECT_GT(qzStreamVersion(6, 32), qzStreamVersion(6, 6));
  EXPECT_GT(qzStreamVersion(7, 0), qzStreamVersion(6, 99));
  EXPECT_LE(qzStreamVersion(5, 20), qzStreamVersion(5, 20));
  EXPECT_EQ(qzStreamVersion::Output(), qzStreamVersion(6, 32));
  qzStreamVersion version(6, 32);
  // A minor number out of range becomes 0 and leaves the major one alone, giving 6.0, whereas a
  // bad major number makes the version invalid.
  version.SetMinor(70000);
  EXPECT_EQ(version, qzStreamVersion(6, 0));
  version.SetMajor(-1);
  EXPECT_FALSE(version.IsValid());
  // 65536 is the first value that no longer fits; 65535 below is the largest accepted in either
  // part.
  version.SetVersion(6, 65536);
  EXPECT_FALSE(version.IsValid());
  version.SetVersion(65535, 65535);
  EXPECT_EQ(version.GetMajor(), 65535);

  // Image versions have a narrower range: 99 is accepted as a minor number and 100 is not, and a
  // major number of 0 is invalid.
  EXPECT_FALSE(qzImageVersion(1, 100).isValid());
  EXPECT_FALSE(qzImageVersion(0, 5).isValid());
  EXPECT_FALSE(qzImageVersion().isValid());
  EXPECT_TRUE(qzImageVersion(2, 0).isValid());
  EXPECT_GT(qzImageVersion(2, 0), qzImageVersion(1, 99));
}

/// A small graph: a root holding a child and an array.
qz::qzObject* smallGraph() {
  // The root is returned without an owner, so the caller has to put it into a qzPointer or pass it
  // to something that does. The tests rely on the order of the references: child first, array
  // second.
  auto* root = new TestHolder();
  root->SetName("root");
  auto* child = new TestHolder();
  child->SetName("child");
  root->refs.emplace_back(child);
  root->refs.emplace_back(new qz::qzIntArray(2, new int[2]{4, 5}));
  return root;
}

// Returns whatever reached the device, also when saving fails; the optional flag tells the two
// apart.
std::string saveToDevice(qz::qzObject* object, qzStreamVersion version, bool* saved = nullptr,
                         qz::qzProgressNotifierInterface* notifier = nullptr) {
  // Holds the graph while it is being saved. For a graph passed straight from smallGraph() this is
  // the only lasting owner, so the objects are gone on return; a caller that still needs them must
  // hold its own pointer.
  qzPointer<qz::qzObject> held(object);
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  DeviceStream stream;
  stream.setNotifierInterface(notifier);
  stream.SetVersion(version);
  stream.InsertTopLevel(object);
  const bool ok = stream.Save(device, "scene.qeb", false);
  if (saved) *saved = ok;
  return out.str();
}

bool loadFromDevice(DeviceStream& stream, const std::string& bytes) {
  std::istringstream in(bytes);
  qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
  return stream.Load(device, "scene.qeb");
}

class StreamFileTest : public ::testing::Test {
protected:
  // Runs after the test body's local streams and pointers are gone, so a holder still alive at
  // this point has leaked.
  void TearDown() override { EXPECT_EQ(TestHolder::sLive.size(), mLiveBefore) << "holders leaked"; }
  ScopedRegistry mRegistry;
  // Taken when the fixture is constructed, before the test body creates anything, so that holders
  // left by other code do not disturb the comparison.
  std::size_t mLiveBefore = TestHolder::sLive.size();
};

TEST_F(StreamFileTest, FileIsTheHeaderThenTheBufferRecords) {
  qz::qzObject* root = smallGraph();
  qzPointer<qz::qzObject> keep(root);
  const std::string file = saveToDevice(root, qzStreamVersion(6, 32));
  ASSERT_GE(file.size(), 9u);
  // The length of 9 is given explicitly because the header's last byte is a zero.
  EXPECT_EQ(file.substr(0, 9), std::string("\x51\x45\x42\x20\x36\x2e\x33\x32\x00", 9));
  qzBaseStream buffer;
  buffer.SetVersion(qzStreamVersion(6, 32));
  buffer.InsertTopLevel(root);
  EXPECT_EQ(file.substr(9), saveToString(buffer));

  DeviceStream reader;
  ASSERT_TRUE(loadFromDevice(reader, file));
  EXPECT_EQ(reader.GetVersion(), qzStreamVersion(6, 32));
  // Only the root was inserted as a top-level object; the child and the array are reached through
  // its references.
  ASSERT_EQ(reader.GetObjectCount(), 1);
  auto* loaded = static_cast<TestHolder*>(reader.GetObjectAt(0));
  EXPECT_EQ(loaded->refs[0]->GetName(), "child");
  EXPECT_EQ(static_cast<qz::qzIntArray*>(loaded->refs[1].get())->GetData()[1], 5);
  // The read position counts the header as well, so it ends at the full file size and not at the
  // size of the records.
  EXPECT_EQ(reader.GetImageBufferNext(), file.size());
}

TEST_F(StreamFileTest, HeadersAreCheckedBeforeTheRecords) {
  // The same valid records follow each header below, so only the header decides whether the load
  // succeeds.
  const std::string records = saveToDevice(smallGraph(), qzStreamVersion(6, 32)).substr(9);
  std::string old28 = "QEB 4.10";
  // Padded to 27 characters, so that the terminating zero makes it 28 bytes long.
  old28.resize(27, ' ');
  old28 += '\0';
  struct Case {
    const char* label;
    std::string header;
    bool accepted;
  };
  const Case cases[] = {
      {"6.32", std::string("QEB 6.32\0", 9), true},
      {"6.00", std::string("QEB 6.00\0", 9), true},
      {"6.33 is newer than the reader", std::string("QEB 6.33\0", 9), false},
      {"10 bytes", std::string("QEB 6.32 \0", 10), false},
      {"no terminator", std::string("QEB 6.32 and more text than fits in a header"), false},
      {"0.00 is invalid", std::string("QEB 0.00\0", 9), false},
      {"not a version", std::string("QEB x.yz\0", 9), false},
      {"empty", std::string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture quiet;
    DeviceStream reader;
    EXPECT_EQ(loadFromDevice(reader, c.header + records), c.accepted);
    EXPECT_EQ(reader.isStreamError(), !c.accepted);
    // A refused header leaves the stream without any object, even though valid records follow it.
    EXPECT_EQ(reader.GetObjectCount(), c.accepted ? 1 : 0);
  }
  // A 28-byte header of a version 4 file: records without size fields.
  qz::qzObject* root = smallGraph();
  qzPointer<qz::qzObject> keep(root);
  // The old records come from a buffer stream, since saving to a device is refused for versions
  // below 6.
  qzBaseStream old;
  old.SetVersion(qzStreamVersion(4, 10));
  old.InsertTopLevel(root);
  DeviceStream reader;
  ASSERT_TRUE(loadFromDevice(reader, old28 + saveToString(old)));
  EXPECT_EQ(reader.GetVersion(), qzStreamVersion(4, 10));
  EXPECT_EQ(reader.GetObjectCount(), 1);
}

TEST_F(StreamFileTest, UnknownTypesAreSkippedOnTheDevice) {
  const std::string file = saveToDevice(smallGraph(), qzStreamVersion(6, 32));
  // The type is unregistered only after saving, so the file contains a record that the reader
  // cannot create.
  qz::qzIntArray::UnRegisterFactory();
  DeviceStream reader;
  ::testing::internal::CaptureStdout();
  const bool loaded = loadFromDevice(reader, file);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Skipping object type qzCore.qzIntArray\n");
  // Registered again before the first fatal assertion, which would otherwise leave the test early
  // and the type missing for later tests.
  qz::qzIntArray::RegisterFactory();
  ASSERT_TRUE(loaded);
  auto* root = static_cast<TestHolder*>(reader.GetObjectAt(0));
  EXPECT_EQ(root->refs[0]->GetName(), "child");
  // The reference to the skipped object becomes null but keeps its place, so the other references
  // do not shift.
  EXPECT_EQ(root->refs[1], nullptr);
}

TEST_F(StreamFileTest, SavingBelowSixIsRefusedAndWritesNothing) {
  LogCapture log;
  // Starts as true so that the check below proves the refusal was reported. The empty result shows
  // that not even the header was written.
  bool saved = true;
  EXPECT_EQ(saveToDevice(smallGraph(), qzStreamVersion(5, 20), &saved), "");
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Too old version to save file stream"));
}

TEST_F(StreamFileTest, ContinuedWritingAppendsRecordsWithoutHeader) {
  qzPointer<qz::qzObject> root(smallGraph());
  std::ostringstream out;
  // Text already on the device stands for earlier output, which must stay untouched.
  out << "prefix";
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  DeviceStream stream;
  stream.SetVersion(qzStreamVersion(6, 32));
  stream.InsertTopLevel(root);
  ASSERT_TRUE(stream.Save(device, "", true));
  qzBaseStream buffer;
  buffer.SetVersion(qzStreamVersion(6, 32));
  buffer.InsertTopLevel(root);
  EXPECT_EQ(out.str(), "prefix" + saveToString(buffer));
  // The write position is that of the device and includes the six bytes of the prefix.
  EXPECT_EQ(stream.GetBufferNext(), out.str().size());
}

TEST_F(StreamFileTest, EveryTruncatedFileFailsOrEndsOnARecord) {
  const std::string file = saveToDevice(smallGraph(), qzStreamVersion(6, 32));
  LogCapture quiet;
  int loadedCuts = 0;
  // Tries each length from 0 to one byte short of the full file. The leak check at the end of the
  // test covers the objects that these partial loads created.
  for (std::size_t length = 0; length < file.size(); ++length) {
    DeviceStream reader;
    if (loadFromDevice(reader, file.substr(0, length))) ++loadedCuts;
  }
  // Records are root, child, array: only the cuts at the end of the header,
  // of the root and of the child are whole streams (their missing objects
  // resolve to nothing).
  EXPECT_EQ(loadedCuts, 3);
}

/// Cancels once the load has asked a given number of times.
class CancelAfter : public qz::qzProgressNotifier {
public:
  explicit CancelAfter(int asks) : mAsks(asks) {}
  // Counts its calls and stays true from the given one on: with 2, the first question is answered
  // no and later ones yes. The interface makes this method const, hence the mutable counter.
  bool shouldCancel() const override { return ++mAsked >= mAsks; }

private:
  int mAsks;
  mutable int mAsked = 0;
};

TEST_F(StreamFileTest, CancelledSaveFails) {
  CancelAfter notifier(2);
  bool saved = true;
  saveToDevice(smallGraph(), qzStreamVersion(6, 32), &saved, &notifier);
  EXPECT_FALSE(saved);
  // The same save without the notifier succeeds, so it was the cancellation that failed the first
  // one.
  saveToDevice(smallGraph(), qzStreamVersion(6, 32), &saved);
  EXPECT_TRUE(saved);
}

TEST_F(StreamFileTest, CancelledLoadKeepsTheTopLevelObjectsReadSoFar) {
  const std::string file = saveToDevice(smallGraph(), qzStreamVersion(6, 32));
  CancelAfter notifier(2);  // after the root and the child
  DeviceStream reader;
  reader.setNotifierInterface(&notifier);
  EXPECT_FALSE(loadFromDevice(reader, file));
  ASSERT_EQ(reader.GetObjectCount(), 1);
  // Nothing was linked: the root holds no references, and the child, which
  // nothing holds, was deleted (the fixture counts the holders).
  auto* root = static_cast<TestHolder*>(reader.GetObjectAt(0));
  EXPECT_EQ(root->GetName(), "root");
  EXPECT_EQ(root->refs[0], nullptr);
  // Just the root is left, held by the reader as a top-level object.
  EXPECT_EQ(TestHolder::sLive.size(), mLiveBefore + 1);
  reader.RemoveAllToLevel();
}

TEST_F(StreamFileTest, AStreamWhoseLoadFailedSavesAgain) {
  // The error of a refused file must not make every later save of the same
  // stream fail and leave a file that holds only the header.
  qzPointer<qz::qzObject> root(smallGraph());
  // Saves the shared root through the given stream and then empties the stream, so that the same
  // root can be inserted again for another save.
  const auto saveWith = [&root](DeviceStream& stream, bool& saved) {
    std::ostringstream out;
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    stream.SetVersion(qzStreamVersion(6, 32));
    stream.InsertTopLevel(root);
    saved = stream.Save(device, "scene.qeb", false);
    stream.RemoveAllToLevel();
    return out.str();
  };
  bool savedFresh = false;
  DeviceStream fresh;
  // The bytes from a stream that has never failed are the reference for the one that has.
  const std::string expected = saveWith(fresh, savedFresh);
  ASSERT_TRUE(savedFresh);

  DeviceStream stream;
  // A header with a version newer than the reader puts the stream into its error state before any
  // record is read.
  EXPECT_FALSE(loadFromDevice(stream, std::string("QEB 6.33\0", 9)));
  bool saved = false;
  EXPECT_EQ(saveWith(stream, saved), expected);
  EXPECT_TRUE(saved);
}

} // namespace
