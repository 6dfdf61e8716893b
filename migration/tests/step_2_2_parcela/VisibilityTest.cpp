// A package's visibility files from version 2 to the compressed version 3,
// read back by LiveGenCore's visibility reader.

#include "ParcelaTestSupport.h"
#include "QzLogCapture.h"

#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Converts visibility files in a scratch folder and checks both the compressed results and the
// folder's state after a failure. The tests call the step's visibility pass directly with a
// compression number, so no database or registered script is involved. Inputs are built byte by
// byte, and outputs are checked twice, by decompressing them and by loading them with
// LiveGenCore's reader. The failure tests hold the pass to one rule: a file that cannot be
// converted leaves its .vis in place.
class Visibility : public ::testing::Test {
protected:
  void SetUp() override { mParts.mParameters.mDataFolder = mScratch.path(); }
  bool migrate(std::uint32_t compression) {
    return mStep.migrateVisibilityFiles(mParts.context(), compression);
  }
  std::string file(const std::string& name) const { return mScratch.file(name); }

  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
};

TEST_F(Visibility, AFolderWithoutVisibilityFilesNeedsNothing) {
  // Its name contains .vis but ends in .compressed, so it must not be picked up as an input.
  steptest::WriteFile(file("old.vis.compressed"), "kept as it is");
  qztest::LogCapture capture;
  EXPECT_TRUE(migrate(steptest::kLzma));
  // Exactly the start and end lines: a pass with nothing to convert reports nothing else.
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_TRUE(capture.has(qz::DEBUG, "migration", "migration of visibility files started"));
  EXPECT_TRUE(capture.has(qz::DEBUG, "migration", "migration of visibility files done"));
  EXPECT_EQ(steptest::ReadFile(file("old.vis.compressed")), "kept as it is");
}

TEST_F(Visibility, FilesAreCompressedWithTheirContentAndReadBack) {
  // Gives the offsets 0, 4 and 5 into the seven id words 3, 4, 9, 12, 0, 1, 7. The empty list in
  // the middle checks that a zero count does not shift its neighbours.
  const std::vector<std::vector<std::uint32_t>> lists = {{4, 9, 12}, {}, {7}};
  const std::string content = steptest::VisibilityContent(2, lists);
  // Pairs the number given to the step with the matching LiveGenCore method, which the reader
  // needs in order to open the result.
  const struct {
    std::uint32_t compression;
    of::ofBuildProperties::CompressionMethod method;
  } kinds[] = {{steptest::kRaw, of::ofBuildProperties::CL_Raw},
               {steptest::kZip, of::ofBuildProperties::CL_Zip},
               {steptest::kLzma, of::ofBuildProperties::CL_Lzma}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.compression);
    steptest::WriteFile(file("a.vis"), content);
    // No lists at all: the version and two zero counts, twelve bytes with no boxes.
    steptest::WriteFile(file("empty.vis"), steptest::VisibilityContent(2, {}));
    ASSERT_TRUE(migrate(kind.compression));
    EXPECT_FALSE(fs::exists(file("a.vis")));
    EXPECT_FALSE(fs::exists(file("empty.vis")));

    // Byte for byte the old content but for the version.
    std::string plain;
    ASSERT_TRUE(steptest::Decompress(file("a.vis.compressed"), kind.compression, plain));
    // substr(4) skips the version word, the one part allowed to differ.
    EXPECT_EQ(plain, steptest::U32(3) + content.substr(4));
    ASSERT_TRUE(steptest::Decompress(file("empty.vis.compressed"), kind.compression, plain));
    EXPECT_EQ(plain, steptest::Words({3, 0, 0}));

    ofVisibler::ofVisiblerIdTranslator translator;
    std::vector<Wm4::Box3<float>> boxes;
    ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(file("a.vis.compressed"), kind.method,
                                                             &translator, &boxes));
    ASSERT_EQ(translator.getVisiblerQuantity(), 3u);
    for (std::uint32_t v = 0; v < 3; ++v) {
      std::vector<std::uint32_t> ids;
      translator.getGeomIdOfVisibler(v, ids);
      EXPECT_EQ(ids, lists[v]);
    }
    ASSERT_EQ(boxes.size(), 3u);
    // Box 2 was written with 2 + 0.5 in each of its 15 floats. Checking one value near the start
    // and one near the end shows that the reader and the file agree on the layout.
    EXPECT_EQ(boxes[2].Center[0], 2.5f);
    EXPECT_EQ(boxes[2].Extent[2], 2.5f);
    // Removed so that the next compression cannot pass on files left by this one.
    fs::remove(file("a.vis.compressed"));
    fs::remove(file("empty.vis.compressed"));
  }
}

TEST_F(Visibility, AnyBadFileLeavesTheFolderAsItWas) {
  const std::string good = steptest::VisibilityContent(2, {{1, 2}, {3}});
  // Each case spoils a different part: the version, the tail and the two counts. The cut of 7
  // bytes falls in the last box, after valid counts and ids.
  const struct {
    const char* name;
    std::string bad;
    std::string line;
  } cases[] = {
      {"version 3", steptest::VisibilityContent(3, {{1}}),
       "Invalid visibler input version 3 for " + file("bad.vis.compressed")},
      {"cut inside its boxes", good.substr(0, good.size() - 7),
       "Visibler file conversion failed : files are corrupted"},
      // Counts that the file cannot hold allocate nothing.
      {"a huge visibler count", steptest::Words({2, 0xFFFFFFFFu, 0, 0}),
       "Visibler file conversion failed : files are corrupted"},
      {"a huge id count", steptest::Words({2, 1, 0, 0xFFFFFFF0u}),
       "Visibler file conversion failed : files are corrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The good file goes through the same pass as the bad one. If it is converted first, its
    // output has to be taken back when the other fails.
    steptest::WriteFile(file("good.vis"), good);
    steptest::WriteFile(file("bad.vis"), c.bad);
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate(steptest::kLzma));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    // Whichever was listed first: no compressed file, both old ones.
    EXPECT_FALSE(fs::exists(file("good.vis.compressed")));
    EXPECT_FALSE(fs::exists(file("bad.vis.compressed")));
    EXPECT_EQ(steptest::ReadFile(file("good.vis")), good);
    EXPECT_EQ(steptest::ReadFile(file("bad.vis")), c.bad);
  }
}

TEST_F(Visibility, EveryCutOfAFileFailsCleanly) {
  const std::string good = steptest::VisibilityContent(2, {{1, 2}, {3}});
  // The content is 160 bytes: 20 for version, counts and offsets, 20 for ids and 120 for two
  // boxes. Lengths 0 to 159 therefore cut inside or between every field, starting with an empty
  // file.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    steptest::WriteFile(file("cut.vis"), good.substr(0, length));
    EXPECT_FALSE(migrate(steptest::kZip));
    EXPECT_FALSE(fs::exists(file("cut.vis.compressed")));
    EXPECT_TRUE(fs::exists(file("cut.vis")));
  }
  // Bytes after the boxes are not read.
  steptest::WriteFile(file("cut.vis"), good + "trailing");
  EXPECT_TRUE(migrate(steptest::kZip));
}

TEST_F(Visibility, AnOutputThatCannotBeWrittenFails) {
  steptest::WriteFile(file("a.vis"), steptest::VisibilityContent(2, {{1}}));
  // A directory that is not empty holds the output's name, so the file cannot be opened for
  // writing.
  fs::create_directories(file("a.vis.compressed/inside"));
  {
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate(steptest::kLzma));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to open " + file("a.vis.compressed")));
  }
  fs::remove_all(file("a.vis.compressed"));
  // A disk that takes nothing: the old file stays, the link goes.
  fs::create_symlink("/dev/full", file("a.vis.compressed"));
  {
    qztest::LogCapture capture;
    // On Linux /dev/full opens normally and fails on writing, so this reaches the error path after
    // a successful open.
    EXPECT_FALSE(migrate(steptest::kRaw));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Visibler file conversion failed : files are corrupted"));
    EXPECT_TRUE(fs::exists(file("a.vis")));
    // symlink_status looks at the link itself, not at the device it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file("a.vis.compressed"))));
  }
  qztest::LogCapture capture;
  // A number that matches no compressor. The output name is free again, so the failure comes from
  // setting up the compression.
  EXPECT_FALSE(migrate(999));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to initialize compressor"));
  EXPECT_TRUE(fs::exists(file("a.vis")));
}

} // namespace
