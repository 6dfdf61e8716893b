/*
 * Checks how the I/O registries choose, list and drop drivers, and how the text, INI and material
 * managers built on them behave. Fake drivers give fixed answers and record their calls, so each
 * test can tell which driver was asked and in what order. Registries are handed plain addresses of
 * drivers that the tests own, which is why each test unregisters them before they are destroyed.
 * Log lines are captured where a refusal or a repeated registration is visible only there. The
 * material tests also cover the container itself: order by name, duplicates and deep copies.
 */
#include "IoTestSupport.h"
#include "LogCapture.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialInfo.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qztest;
using Answer = qz::qzCoreMeshDriver::HandleRequestResult;

/// A mesh registry is a protected base: the mesh manager is the concrete one.
struct Registry : qz::qzMeshManager {};

TEST(IoRegistry, TheFirstPreferredDriverElseTheFirstAbleOneIsChosen) {
  struct Step {
    Answer answer;
    bool append;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int chosen; // index into steps, -1 for none
  };
  // The chosen index counts registrations, not places in the registry. In "put in front wins the
  // tie", the driver of step 1 goes in with append false, so the registry holds step 1, then step
  // 0, and the first preferred one is step 1.
  const Case cases[] = {
      {"empty registry", {}, -1},
      {"nobody can", {{Answer::CANNOT_HANDLE, true}}, -1},
      {"two preferred, earlier wins", {{Answer::PREFERRED_HANDLER, true}, {Answer::PREFERRED_HANDLER, true}}, 0},
      {"later preferred beats earlier able", {{Answer::CAN_HANDLE, true}, {Answer::PREFERRED_HANDLER, true}}, 1},
      {"able only when nobody prefers", {{Answer::CANNOT_HANDLE, true}, {Answer::CAN_HANDLE, true}}, 1},
      {"first of two able", {{Answer::CAN_HANDLE, true}, {Answer::CAN_HANDLE, true}}, 0},
      {"put in front wins the tie", {{Answer::PREFERRED_HANDLER, true}, {Answer::PREFERRED_HANDLER, false}}, 1},
      {"appended loses the tie", {{Answer::PREFERRED_HANDLER, false}, {Answer::PREFERRED_HANDLER, true}}, 0},
      {"front able loses to preferred",
       {{Answer::PREFERRED_HANDLER, true}, {Answer::CAN_HANDLE, false}, {Answer::CANNOT_HANDLE, false}},
       0},
  };
  const qz::qzVariant::qzVariantMapImpl none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the registry and so destroyed after it. The vector owns the drivers, while
    // the registry is only given their addresses.
    std::vector<std::unique_ptr<FakeMeshDriver>> drivers;
    Registry registry;
    for (const Step& step : c.steps) {
      drivers.push_back(std::make_unique<FakeMeshDriver>(std::initializer_list<const char*>{"obj"}, step.answer));
      registry.registerDriver(drivers.back().get(), step.append);
    }
    qz::qzCoreMeshDriver* expected = c.chosen < 0 ? nullptr : drivers[std::size_t(c.chosen)].get();
    EXPECT_EQ(registry.getFirstLoadDriver({nullptr, "obj"}, none), expected);
    // The fake gives the same answer for loading and saving, so both lookups must end at the same
    // driver.
    EXPECT_EQ(registry.getFirstSaveDriver("obj", none), expected);
    // An empty extension is in no fake's set, so each driver refuses it whatever answer it was
    // built with.
    EXPECT_EQ(registry.getFirstLoadDriver({nullptr, ""}, none), nullptr);
    for (auto& driver : drivers) registry.unregisterDriver(driver.get());
  }
}

TEST(IoRegistry, CandidatesAreListedInOrderAndDoubleRegistrationsAreLogged) {
  FakeMeshDriver obj({"obj"}), able({"obj", "3ds"}, Answer::CAN_HANDLE), other({"stl"});
  Registry registry;
  // A null driver must leave no entry: the full listings further down contain only the three real
  // drivers.
  registry.registerDriver(nullptr, true);
  registry.registerDriver(&obj, true);
  registry.registerDriver(&other, true);
  // Going in front gives the order able, obj, other, on which the expected lists below depend.
  registry.registerDriver(&able, false);
  // Starts non-empty to show what the last argument does: false adds behind what is there, true
  // clears the list first. Candidates come in registry order, so able precedes obj although obj is
  // the preferred one.
  qz::qzMeshManager::tDrivers found{&other};
  registry.getLoadDrivers({nullptr, "obj"}, found, false);
  EXPECT_EQ(found, (qz::qzMeshManager::tDrivers{&other, &able, &obj}));
  registry.getSaveDrivers("3ds", found, true);
  EXPECT_EQ(found, (qz::qzMeshManager::tDrivers{&able}));
  EXPECT_EQ(registry.getLoadExtensions(), (std::set<std::string>{"3ds", "obj", "stl"}));

  // Capturing starts only here, so the counts below concern the repeated calls alone.
  LogCapture log;
  const auto count = [&log](const std::string& text) {
    return std::count_if(log.lines.begin(), log.lines.end(), [&](const LogCapture::Line& line) {
      return line.type == qz::DEBUG && line.qualifier == "driver" && line.message == text;
    });
  };
  // Registering again with append false does not move obj to the front: the order stays able, obj,
  // other.
  registry.registerDriver(&obj, false);
  EXPECT_EQ(registry.getAllDrivers(), (qz::qzMeshManager::tDrivers{&able, &obj, &other}));
  EXPECT_EQ(count("Weird error, driver class qz::qzCoreMeshDriver is already registered"), 1);
  registry.unregisterDriver(&obj);
  // The first removal is a normal one and stays silent. Only the second, of a driver no longer
  // there, is logged.
  EXPECT_FALSE(log.has(qz::DEBUG, "driver", "has already been unregistered"));
  registry.unregisterDriver(&obj);
  EXPECT_EQ(count("Weird error, driver class qz::qzCoreMeshDriver has already been unregistered"), 1);
  EXPECT_EQ(registry.getAllDrivers(), (qz::qzMeshManager::tDrivers{&able, &other}));
}

TEST(IoRegistry, ErrorMessagesAreReplacedAndOrdered) {
  FakeMeshDriver driver({"obj"});
  driver.report(5, 10, "b");
  driver.report(4, 10, "a");
  // Five old entries go in and two come out, so the list is replaced, not extended. The new ones
  // keep the order of reporting, code 5 before code 4.
  std::vector<qz::qzErrorMessage> messages(5, qz::qzErrorMessage(0, 0, "old"));
  driver.getLastErrorsAndWarnings(messages);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].mCode, 5);
  EXPECT_EQ(messages[0].mLine, 10);
  EXPECT_TRUE(messages[1] < messages[0]);
  EXPECT_TRUE(qz::qzErrorMessage(9, 1, "z") < qz::qzErrorMessage(0, 2, "a"));
  EXPECT_TRUE(qz::qzErrorMessage(1, 1, "a") < qz::qzErrorMessage(1, 1, "b"));
}

/// A text driver that reads a fixed text, or fails, and counts its calls.
class FixedTextDriver : public qz::qzCoreTextDriver {
public:
  // A null text makes each read fail. Only the pointer is kept, so the text must outlive the
  // driver, as string literals do.
  explicit FixedTextDriver(const char* text) : mText(text) {}
  bool readTextFile(std::string& text, const std::string&) const override {
    // Counted before the failure check, so that failed attempts show too.
    ++calls;
    if (!mText) return false;
    text = mText;
    return true;
  }
  mutable int calls = 0;

private:
  const char* mText;
};

TEST(TextFiles, TheDefaultDriverDropsEmptyRowsCarriageReturnsAndRefusesLongRows) {
  TempFolder folder;
  qz::qzCoreTextDriver driver;
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    std::string text;
  };
  // The limit lies between 2046 and 2047 characters, and a carriage return does not count towards
  // it: 2046 characters plus CR LF pass. A last row without a line end gains one, as "third"
  // becomes "third\n", but is still held to the limit.
  const Case cases[] = {
      {"empty middle row", "first\n\nthird", true, "first\nthird\n"},
      {"CR LF rows", "a\r\n\r\nb\r\n", true, "a\nb\n"},
      {"row of 2046", std::string(2046, 'x') + "\r\nend", true, std::string(2046, 'x') + "\nend\n"},
      {"row of 2047", "short\n" + std::string(2047, 'y') + "\n", false, ""},
      {"long last row", std::string(5000, 'z'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(folder.file("rows.txt"), c.content);
    LogCapture log;
    std::string text = "stale";
    EXPECT_EQ(driver.readTextFile(text, folder.file("rows.txt")), c.ok);
    if (c.ok) {
      EXPECT_EQ(text, c.text);
    }
    // The warning must appear exactly when the read is refused. Path and message are joined
    // without a separator, and the expected text follows that.
    EXPECT_EQ(log.has(qz::WARNING, "", "Error reading " + folder.file("rows.txt") + "Too many characters in row\n"),
              !c.ok);
  }
  std::string text = "stale";
  EXPECT_FALSE(driver.readTextFile(text, folder.file("missing.txt")));
  // A file that cannot be opened empties the caller's text, so nothing stale is left to be taken
  // for its content.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(driver.saveTextFile("x", folder.file("out.txt")));
}

TEST(TextFiles, TheManagerTriesTheLatestDriverFirstAndFallsBack) {
  ScopedIo io;
  qz::qzTextFileManager& texts = qz::qzIoManager::edit().editTextFileManager();
  FixedTextDriver failing(nullptr), reading("from the format library");
  texts.registerDriver(&reading, true);
  // Registered last and therefore tried first, even though both drivers were registered with
  // append true. Its call count of 1 below proves that it was asked before the other one
  // delivered.
  texts.registerDriver(&failing, true);
  std::string text;
  EXPECT_TRUE(texts.readTextFile(text, "/nowhere/file.txt"));
  EXPECT_EQ(text, "from the format library");
  EXPECT_EQ(failing.calls, 1);
  // Leaves only the failing driver, so that the next read has nothing to fall back on.
  texts.unregisterDriver(&reading);

  LogCapture log;
  text = "stale";
  EXPECT_FALSE(texts.readTextFile(text, "/nowhere/file.txt"));
  EXPECT_EQ(text, "");
  EXPECT_EQ(failing.calls, 2);
  EXPECT_TRUE(log.has(qz::WARNING, "", "File cannot be opened : /nowhere/file.txt"));
  // FixedTextDriver does not override saving, so the refusal is the one inherited from the default
  // driver.
  EXPECT_FALSE(texts.saveTextFile("x", "/nowhere/file.txt"));
  texts.unregisterDriver(&failing);
}

/// An INI and material driver of one extension that records its calls.
class FakeIniDriver : public qz::qzCoreIniDriver {
public:
  HandleRequestResult canLoad(const std::string& e, const qz::qzVariant::qzVariantMapImpl&) const override {
    return e == "ini" ? CAN_HANDLE : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string& e, const qz::qzVariant::qzVariantMapImpl&) const override {
    return e == "ini" ? CAN_HANDLE : CANNOT_HANDLE;
  }
  bool readIniFile(tSections& sections, const std::string&) const override {
    sections["General"]["key"] = "value";
    return true;
  }
  // Succeeds only for a single section, which shows that the sections read before reach the save.
  bool saveIniFile(const tSections& sections, const std::string&) const override { return sections.size() == 1; }
};

// Loads "xml" only and refuses every save. It delivers "metal" and "wood" with a technique named
// "from file", so a test can tell the file's materials from those already present.
class FakeMaterialDriver : public qz::qzCoreMaterialDriver {
public:
  HandleRequestResult canLoad(const std::string& e, const qz::qzVariant::qzVariantMapImpl&) const override {
    return e == "xml" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string&, const qz::qzVariant::qzVariantMapImpl&) const override {
    return CANNOT_HANDLE;
  }
  bool parseMaterialInfo(qz::qzMaterialInfo* info, const std::string&) const override {
    for (const char* name : {"metal", "wood"}) {
      qz::qzMaterialInfo::Material material;
      material.mName = name;
      material.mTechniques["gl4"].mName = "from file";
      info->putNewMaterial(material);
    }
    return true;
  }
};

TEST(IoManager, IniAndMaterialFilesGoToTheDriverOfTheirExtension) {
  ScopedIo io;
  FakeIniDriver ini;
  FakeMaterialDriver materials;
  qz::qzIoManager::edit().editIniFileManager().registerDriver(&ini, true);
  qz::qzIoManager::edit().editMaterialManager().registerDriver(&materials, true);
  const qz::qzIoManager& manager = qz::qzIoManager::get();

  qz::qzCoreIniDriver::tSections sections;
  // The driver compares with the lower-case "ini" only, so the manager has to lower the extension
  // of Settings.INI first.
  EXPECT_TRUE(manager.getIniFileManager().readIniFile(sections, "/etc/Settings.INI"));
  EXPECT_EQ(sections["General"]["key"], "value");
  EXPECT_TRUE(manager.getIniFileManager().saveIniFile(sections, "a.ini"));
  // The ".ini" here belongs to a folder name and must not be taken for the file's extension.
  EXPECT_FALSE(manager.getIniFileManager().readIniFile(sections, "a.ini.d/settings"));

  // A material of the file whose name is present keeps the present one.
  qz::qzMaterialInfo info;
  qz::qzMaterialInfo::Material wood;
  wood.mName = "wood";
  wood.mTechniques["gl4"].mName = "kept";
  info.putNewMaterial(wood);
  info.updateInfo("/lib/materials.xml");
  EXPECT_EQ(info.getXMLName(), "/lib/materials.xml");
  ASSERT_EQ(info.getMaterialQuantity(), 2u);
  // Materials are indexed by name order, so "metal" is 0 and "wood" is 1.
  EXPECT_EQ(info.getMaterial(1)->mTechniques["gl4"].mName, "kept");
  // No driver takes "txt". The new file name is stored all the same, and the materials stay as
  // they were.
  info.updateInfo("/lib/materials.txt");
  EXPECT_EQ(info.getXMLName(), "/lib/materials.txt");
  EXPECT_EQ(info.getMaterialQuantity(), 2u);

  qz::qzIoManager::edit().editIniFileManager().unregisterDriver(&ini);
  qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&materials);
}

TEST(MaterialInfo, MaterialsAreKeptByNameAndCopiedDeeply) {
  qz::qzMaterialInfo info;
  // Inserted as "b" then "a", so finding "a" at index 0 below shows the order by name, not by
  // insertion.
  for (const char* name : {"b", "a"}) {
    qz::qzMaterialInfo::Material material;
    material.mName = name;
    qz::qzMaterialInfo::Pass pass;
    pass.mVertexShader = std::string(name) + ".vert";
    pass.mVariables.push_back({0, "color"});
    material.mTechniques["t"].mPasses.push_back(pass);
    info.putNewMaterial(material);
  }
  // Has the name of a present material but no techniques. The technique count of 1 below shows
  // that the first one was kept.
  qz::qzMaterialInfo::Material duplicate;
  duplicate.mName = "a";
  info.putNewMaterial(duplicate);
  ASSERT_NE(info.getMaterial(0), nullptr);
  EXPECT_EQ(info.getMaterial(0)->mName, "a");
  EXPECT_EQ(info.getMaterial(0)->mTechniques.size(), 1u);
  EXPECT_EQ(info.getMaterial(2), nullptr);
  EXPECT_EQ(info.getMaterial(-1), nullptr);

  qz::qzMaterialInfo copy = info;
  // Changes a shader deep inside the copy. The original must still say "a.vert" when read further
  // down, which fails if the two share techniques or passes.
  copy.getMaterial(0)->mTechniques["t"].mPasses.front().mVertexShader = "changed";
  qz::qzMaterialInfo::Material read;
  read.mName = "untouched";
  // A name that is not found must leave the caller's material alone, so its earlier content has to
  // survive.
  EXPECT_FALSE(info.getMaterial("c", read));
  EXPECT_EQ(read.mName, "untouched");
  ASSERT_TRUE(info.getMaterial("a", read));
  EXPECT_EQ(read.mTechniques["t"].mPasses.front().mVertexShader, "a.vert");

  EXPECT_TRUE(info.deleteMaterial("a"));
  EXPECT_FALSE(info.deleteMaterial("a"));
  info.deleteAll();
  EXPECT_EQ(info.getMaterialQuantity(), 0u);
  // Emptying the original does not touch the copy, which still holds both materials.
  EXPECT_EQ(copy.getMaterialQuantity(), 2u);
}

} // namespace
