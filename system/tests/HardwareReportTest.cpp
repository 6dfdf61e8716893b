/*
 * Generates the hardware report on the running machine and compares its entries with the library's
 * own getters and the nproc command, or checks only their type or form where the value depends on
 * the machine. The fixture suspends the shared environment and initialises the system utilities
 * before each test, then undoes both in reverse order. The report is a variant map filled in
 * place, so one test passes a map with entries of its own to see which are kept, replaced or
 * extended.
 */
#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantListImpl.h>

#include "QzSystemInitFixture.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using qz::qzSystemUtils;
using qz::qzVariant;

// Digits, at most one decimal, an optional prefix, then "B": "23.5GB".
bool looksLikeMemorySize(const std::string& text) {
  // Moves past each part in turn: in "23.5GB" it is 2 after the digits, 4 after ".5" and 5 after
  // "G", which leaves "B".
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == 0) return false;
  // The point is taken only together with one digit. "23.GB" stops at the point and "23.55GB" at
  // the second decimal, so both fail the last comparison.
  if (i + 1 < text.size() && text[i] == '.' &&
      std::isdigit(static_cast<unsigned char>(text[i + 1])))
    i += 2;
  if (i < text.size() && std::string("kMGTP").find(text[i]) != std::string::npos) ++i;
  // At the end of the text substr gives an empty string and does not throw, so a bare "23" is
  // simply false.
  return text.substr(i) == "B";
}

// The facts are gathered and freed around each test in a library that
// nothing else initialised, so that later tests of this process still find
// the environment's record.
class HardwareReport : public qztest::SuspendedEnvironmentTest {
protected:
  void SetUp() override {
    SuspendedEnvironmentTest::SetUp();
    qzSystemUtils::InitializeSystemUtils();
  }
  // The utilities must be freed before the base class brings the environment back.
  void TearDown() override {
    qzSystemUtils::TerminateSystemUtils();
    SuspendedEnvironmentTest::TearDown();
  }
};

TEST_F(HardwareReport, DescribesThisMachine) {
  // Registered before the report is generated, so that the version can appear under "thirdparty".
  qz::impl::RegisterThirdPartyLibVersionInfo("zlib", "1.2.13");
  qzVariant::qzVariantMapImpl report;
  qzSystemUtils::GenerateHardwareReport(report, true);

  const qzVariant cpu = report.getValue("CPU", qzVariant());
  // The type is asserted before the content is read, so a missing key, which yields the default
  // variant, ends the test here.
  ASSERT_EQ(cpu.getType(), qzVariant::MAP);
  EXPECT_EQ(cpu.getMap(), qzSystemUtils::GetCPUInfo().toVariantMap());

  const qzVariant ram = report.getValue("RAM", qzVariant());
  ASSERT_EQ(ram.getType(), qzVariant::STRING);
  EXPECT_TRUE(looksLikeMemorySize(ram.toString())) << ram.toString();

  const qzVariant cores = report.getValue("LogicalCore", qzVariant());
  ASSERT_EQ(cores.getType(), qzVariant::INTEGER);
  EXPECT_EQ(std::to_string(cores.toInteger()), qztest::firstLineOf("nproc"));

  EXPECT_EQ(report.getValue("OS", qzVariant()).toString(), qzSystemUtils::GetOSInfo());

  const qzVariant devices = report.getValue("DirectX Devices", qzVariant());
  ASSERT_EQ(devices.getType(), qzVariant::LIST);
  // The key is present with an empty list.
  EXPECT_EQ(devices.getList().size(), 0u);

  const qzVariant wmic = report.getValue("Wmic", qzVariant());
  ASSERT_EQ(wmic.getType(), qzVariant::MAP);
  for (const char* table : {"Win32_VideoController", "Win32_ComputerSystem",
                            "Win32_OperatingSystem", "Win32_Processor", "Win32_DesktopMonitor"}) {
    const qzVariant rows = wmic.getMap().getValue(table, qzVariant());
    EXPECT_EQ(rows.getType(), qzVariant::LIST) << table;
  }

  // The default is an INTEGER variant on purpose: a missing path would answer with that type, so
  // UNKNOWN shows that the entry exists without a value.
  EXPECT_EQ(report.getValuePath("Registry/LogPixels", qzVariant(qzVariant::INTEGER), '/').getType(),
            qzVariant::UNKNOWN);
  // No battery here: a desktop (or a virtual machine) on mains power.
  EXPECT_EQ(report.getValue("IsLaptop", qzVariant()).getType(), qzVariant::BOOL);

  EXPECT_EQ(report.getValuePath("thirdparty/zlib", qzVariant(), '/').toString(), "1.2.13");
}

// "user" is no key of the report and stays, "OS" is overwritten, the "Registry" map gains
// LogPixels beside Other, and the text under "DirectX Devices" gives way to a list.
TEST_F(HardwareReport, KeepsForeignKeysAndAddsToExistingListsAndMaps) {
  qzVariant::qzVariantMapImpl report;
  report["user"] = qzVariant("kept");
  report["OS"] = qzVariant("replaced");
  report["Registry"] = qzVariant(qzVariant::MAP);
  report["Registry"].editMap()["Other"] = qzVariant(std::int64_t{96});
  report["DirectX Devices"] = qzVariant("not a list");
  qzSystemUtils::GenerateHardwareReport(report, false);
  EXPECT_EQ(report.getValue("user", qzVariant()).toString(), "kept");
  EXPECT_EQ(report.getValue("OS", qzVariant()).toString(), qzSystemUtils::GetOSInfo());
  EXPECT_EQ(report.getValuePath("Registry/Other", qzVariant(), '/').toInteger(), 96);
  EXPECT_TRUE(report.getValue("Registry", qzVariant()).getMap().contains("LogPixels"));
  EXPECT_EQ(report.getValue("DirectX Devices", qzVariant()).getType(), qzVariant::LIST);
}

TEST_F(HardwareReport, ManagementTablesAreGatheredOnceAndKept) {
  const qzVariant::qzVariantMapImpl& first = qzSystemUtils::GetWmicInfo(true);
  // Compared by address: the same argument returns the same stored map, and the other argument has
  // a map of its own.
  const qzVariant::qzVariantMapImpl& again = qzSystemUtils::GetWmicInfo(true);
  EXPECT_EQ(&first, &again);
  EXPECT_NE(&first, &qzSystemUtils::GetWmicInfo(false));
  const qzVariant rows = first.getValue("Win32_ComputerSystem", qzVariant());
  ASSERT_EQ(rows.getType(), qzVariant::LIST);
  // The rows leave out the columns that name the machine, its domain and its user.
  for (const qzVariant& row : rows.getList()) {
    EXPECT_FALSE(row.getMap().contains("Domain"));
    EXPECT_FALSE(row.getMap().contains("UserName"));
    EXPECT_FALSE(row.getMap().contains("Name"));
  }
}

} // namespace
