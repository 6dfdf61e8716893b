/*
 * Feeds made-up CPUID leaves to the processor description and checks which instruction sets it
 * reports as available or disabled, and what vendor, brand and flags it reads. makeLeaves fills
 * the register words, FakeProcessor hands them with an XCR0 value to its base class, and names
 * turns the resulting sets into sorted text. The last test describes the real processor instead
 * and compares it with /proc/cpuinfo.
 */
#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::qzSystemUtils;
using tSet = qzSystemUtils::CPUInfo::InstructionSet;

// Processors other than this one, described by their CPUID leaves: the
// combinations of processor and operating system that the tests need do not
// run here.
class FakeProcessor : public qzSystemUtils::CPUInfo {
public:
  using tRegisters = CPUInfo::tRegisters;
  FakeProcessor(const std::vector<tRegisters>& standard, const std::vector<tRegisters>& extended,
                std::uint64_t xcr0)
      : CPUInfo(standard, extended, xcr0) {}
};

// Packs four characters into a register word in memory order, as CPUID delivers its texts. The
// argument must have at least four readable bytes; no terminator is needed.
std::uint32_t text4(const char* four) {
  std::uint32_t word = 0;
  std::memcpy(&word, four, 4);
  return word;
}

// The index must stay below 32, as a wider shift is undefined.
constexpr std::uint32_t bitOf(unsigned index) { return 1u << index; }

// A position in each vector is a leaf number: standard[7] is leaf 7, and extended[1] is leaf
// 0x80000001.
struct Leaves {
  std::vector<FakeProcessor::tRegisters> standard;
  std::vector<FakeProcessor::tRegisters> extended;
};

// Eight standard leaves with the given vendor and feature words, and
// extended leaves up to 0x80000004 holding the brand.
Leaves makeLeaves(const char* vendor, std::uint32_t ecx1, std::uint32_t edx1, std::uint32_t ebx7,
                  std::uint32_t ecx81, const std::string& brand48) {
  Leaves l;
  l.standard.resize(8);
  // CPUID spells the vendor in the order EBX, EDX, ECX, while the fields run EAX, EBX, ECX, EDX,
  // hence offset 8 before 4. "GenuineIntel" puts "Genu" in EBX, "ntel" in ECX and "ineI" in EDX.
  // The 7 in EAX is the highest standard leaf.
  l.standard[0] = {7, text4(vendor), text4(vendor + 8), text4(vendor + 4)};
  l.standard[1].mEcx = ecx1;
  l.standard[1].mEdx = edx1;
  l.standard[7].mEbx = ebx7;
  l.extended.resize(5);
  l.extended[0].mEax = 0x80000004u;
  l.extended[1].mEcx = ecx81;
  std::string padded = brand48;
  // The brand fills three leaves of 16 bytes. Padding to 48 keeps the reads below inside the
  // string, and a longer brand is cut.
  padded.resize(48, '\0');
  for (int leaf = 0; leaf < 3; ++leaf) {
    // The brand starts at leaf 0x80000002: round 1 copies bytes 16 to 31 into extended[3].
    auto& r = l.extended[2 + leaf];
    const char* p = padded.data() + 16 * leaf;
    r = {text4(p), text4(p + 4), text4(p + 8), text4(p + 12)};
  }
  return l;
}

// The set is ordered by enum value, so the names are sorted to let the tests list them
// alphabetically.
std::vector<std::string> names(const std::set<tSet>& sets) {
  std::vector<std::string> out;
  for (tSet s : sets) out.push_back(qzSystemUtils::CPUInfo::InstructionSetToString(s));
  std::sort(out.begin(), out.end());
  return out;
}

// A bit means something only together with its register: kXsave and kSse2 are both bit 26, but the
// first belongs to ECX of leaf 1 and the second to EDX. kAvx2 belongs to EBX of leaf 7.
constexpr std::uint32_t kFxsr = bitOf(24), kXsave = bitOf(26), kOsXsave = bitOf(27);
constexpr std::uint32_t kAvx = bitOf(28), kFma = bitOf(12), kAvx2 = bitOf(5);
constexpr std::uint32_t kSse = bitOf(25), kSse2 = bitOf(26);

TEST(CPUInfo, AvxIsDisabledWhenTheOperatingSystemDoesNotSaveItsRegisters) {
  const Leaves l = makeLeaves("GenuineIntel", kXsave | kOsXsave | kAvx | kFma, kFxsr | kSse | kSse2,
                              kAvx2, 0, "  Some Processor  ");
  // In XCR0, bit 1 stands for the SSE state and bit 2 for the AVX state. 0x3 lacks bit 2, so AVX
  // and the sets that build on it must move to the disabled ones although their CPUID bits are
  // set; 0x7 below has it.
  const FakeProcessor osSavesSseOnly(l.standard, l.extended, 0x3);
  EXPECT_EQ(names(osSavesSseOnly.mDisabledInstructionSets),
            (std::vector<std::string>{"AVX", "AVX2", "FMA3"}));
  EXPECT_EQ(names(osSavesSseOnly.mInstructionSets), (std::vector<std::string>{"SSE", "SSE2"}));
  for (tSet s : {tSet::AVX, tSet::AVX2, tSet::FMA3})
    EXPECT_FALSE(osSavesSseOnly.isInstructionSetAvailable(s));

  const FakeProcessor osSavesAvx(l.standard, l.extended, 0x7);
  EXPECT_TRUE(osSavesAvx.isInstructionSetAvailable(tSet::AVX2));
  EXPECT_TRUE(osSavesAvx.mDisabledInstructionSets.empty());
  EXPECT_EQ(osSavesAvx.mVendor, "GenuineIntel");
  // The blanks around the brand given above must be trimmed away.
  EXPECT_EQ(osSavesAvx.mBrand, "Some Processor");
}

TEST(CPUInfo, AmdOnlyExtensionsNeedAnAmdVendor) {
  const std::uint32_t ecx81 = bitOf(6) | bitOf(11) | bitOf(5); // SSE4a, XOP, ABM/LZCNT
  // Both processors get the same feature words, so the vendor alone makes the difference. Bit 5
  // counts for either vendor and yields two names, ABM and LZCNT.
  const Leaves intel = makeLeaves("GenuineIntel", 0, kFxsr, 0, ecx81, "x");
  const Leaves amd = makeLeaves("AuthenticAMD", 0, kFxsr, 0, ecx81, "x");
  EXPECT_EQ(names(FakeProcessor(intel.standard, intel.extended, 0).mInstructionSets),
            (std::vector<std::string>{"ABM", "LZCNT"}));
  EXPECT_EQ(names(FakeProcessor(amd.standard, amd.extended, 0).mInstructionSets),
            (std::vector<std::string>{"ABM", "LZCNT", "SSE4a", "XOP"}));
}

TEST(CPUInfo, WithoutFxsrTheSseFamilyIsDisabled) {
  // The FXSR bit is left out on purpose. Bits 0 and 20 of ECX announce SSE3 and SSE4.2, and bit 23
  // of EDX announces MMX, which does not depend on FXSR and must stay available.
  const Leaves l =
      makeLeaves("GenuineIntel", bitOf(0) | bitOf(20), kSse | kSse2 | bitOf(23), 0, 0, "x");
  const FakeProcessor cpu(l.standard, l.extended, 0x7);
  EXPECT_EQ(names(cpu.mInstructionSets), (std::vector<std::string>{"MMX"}));
  EXPECT_EQ(names(cpu.mDisabledInstructionSets),
            (std::vector<std::string>{"SSE", "SSE2", "SSE3", "SSE4.2"}));
}

TEST(CPUInfo, TooFewLeavesLeaveTextsUnreadAndFeaturesAbsent) {
  const FakeProcessor none({}, {}, 0);
  EXPECT_EQ(none.mVendor, "n/a");
  EXPECT_EQ(none.mBrand, "n/a");
  EXPECT_TRUE(none.mInstructionSets.empty());

  // One standard leaf: a vendor but no feature words; four extended leaves:
  // no brand.
  Leaves l = makeLeaves("AuthenticAMD", kAvx, kFxsr | kSse | bitOf(28), 0, 0, "brand");
  // Cutting to one leaf removes leaf 1 with the AVX, SSE and hyper-threading bits set above, so
  // none of them may show up. The vendor sits in leaf 0 and survives.
  l.standard.resize(1);
  // Ends at leaf 0x80000003, one short of the whole brand, which must then read "n/a" and not as a
  // fragment.
  l.extended.resize(4);
  const FakeProcessor few(l.standard, l.extended, 0x7);
  EXPECT_EQ(few.mVendor, "AuthenticAMD");
  EXPECT_EQ(few.mBrand, "n/a");
  EXPECT_TRUE(few.mInstructionSets.empty());
  EXPECT_FALSE(few.mIsHyperThreaded);
}

TEST(CPUInfo, HypervisorAndHyperThreadingBits) {
  // Bit 31 of ECX marks a hypervisor and bit 28 of EDX hyper-threading; in ECX, bit 28 would mean
  // AVX.
  const Leaves l = makeLeaves("GenuineIntel", bitOf(31), bitOf(28), 0, 0, "x");
  const FakeProcessor cpu(l.standard, l.extended, 0);
  EXPECT_TRUE(cpu.isRunningOnVirtualMachine());
  EXPECT_TRUE(cpu.mIsHyperThreaded);
}

TEST(CPUInfo, DisplayNames) {
  using C = qzSystemUtils::CPUInfo;
  EXPECT_EQ(C::InstructionSetToString(tSet::Unknown), "Unknown");
  EXPECT_EQ(C::InstructionSetToString(tSet::SSE4_1), "SSE4.1");
  EXPECT_EQ(C::InstructionSetToString(tSet::SHA), "SHA");
  // Values on both sides of the enum's range must give the fallback text and not read outside a
  // table of names.
  EXPECT_EQ(C::InstructionSetToString(static_cast<tSet>(28)), "Unkown enum");
  EXPECT_EQ(C::InstructionSetToString(static_cast<tSet>(-1)), "Unkown enum");
}

TEST(CPUInfo, ClearEmptiesTextsAndSetsButKeepsTheFlags) {
  const Leaves l = makeLeaves("GenuineIntel", bitOf(31) | bitOf(23), kFxsr | kSse, 0, 0, "x");
  FakeProcessor cpu(l.standard, l.extended, 0);
  cpu.clearCPUInfos();
  EXPECT_EQ(cpu.mVendor, "");
  EXPECT_EQ(cpu.mBrand, "");
  // Walks the values below 28, the first one for which DisplayNames expects the fallback text.
  for (int s = 0; s <= 27; ++s) EXPECT_FALSE(cpu.isInstructionSetAvailable(static_cast<tSet>(s)));
  EXPECT_TRUE(cpu.mIsHypervisor);
}

TEST(CPUInfo, VariantMapListsNamesSortedAsText) {
  const std::uint32_t ecx1 = kXsave | kOsXsave | kAvx | bitOf(25) | bitOf(0); // AES, SSE3
  const Leaves l = makeLeaves("AuthenticAMD", ecx1, kFxsr | kSse, kAvx2 | bitOf(3), bitOf(5), "B");
  const FakeProcessor cpu(l.standard, l.extended, 0x7);
  const qz::qzVariant::qzVariantMapImpl map = cpu.toVariantMap();
  EXPECT_EQ(map.getValue("vendor", qz::qzVariant()).toString(), "AuthenticAMD");
  EXPECT_EQ(map.getValue("brand", qz::qzVariant()).toString(), "B");
  EXPECT_EQ(map.getValue("ishypervisor", qz::qzVariant()).getType(), qz::qzVariant::BOOL);
  EXPECT_EQ(map.getValue("ishyperthreaded", qz::qzVariant()).getType(), qz::qzVariant::BOOL);
  const qz::qzVariant sets = map.getValue("instructionsets", qz::qzVariant());
  ASSERT_EQ(sets.getType(), qz::qzVariant::STRINGLIST);
  // Bit 5 of the extended word gives ABM and LZCNT, and bit 3 of the leaf 7 word gives BMI1.
  EXPECT_EQ(sets.getStringList(), (std::vector<std::string>{"ABM", "AES", "AVX", "AVX2", "BMI1",
                                                            "LZCNT", "SSE", "SSE3"}));
  const qz::qzVariant disabled = map.getValue("disabledinstructionsets", qz::qzVariant());
  // With nothing disabled the entry must still be present as a string list, merely an empty one.
  ASSERT_EQ(disabled.getType(), qz::qzVariant::STRINGLIST);
  EXPECT_TRUE(disabled.getStringList().empty());
}

// The kernel reads the same CPUID bits for /proc/cpuinfo: the processor
// this runs on must agree with it.
TEST(CPUInfo, ThisProcessorAgreesWithTheKernel) {
  std::ifstream in("/proc/cpuinfo");
  std::string line, vendor, brand, flagLine;
  while (std::getline(in, line)) {
    const auto value = [&line] {
      // On a line without a colon, npos + 1 wraps to 0 and the whole line is taken.
      std::string v = line.substr(line.find(':') + 1);
      return qz::qzStringUtils::trim(v);
    };
    // The file repeats these lines for each logical processor; the empty checks keep the first
    // value found.
    if (vendor.empty() && line.rfind("vendor_id", 0) == 0) vendor = value();
    if (brand.empty() && line.rfind("model name", 0) == 0) brand = value();
    if (flagLine.empty() && line.rfind("flags", 0) == 0) flagLine = value();
  }
  // Also reached when the file cannot be opened, since the loop then reads nothing.
  if (flagLine.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
  std::set<std::string> flags;
  std::istringstream words(flagLine);
  // Whole words are stored, so looking up "avx" cannot be satisfied by "avx2".
  for (std::string w; words >> w;) flags.insert(w);

  const qzSystemUtils::CPUInfo cpu;
  EXPECT_EQ(cpu.mVendor, vendor);
  EXPECT_EQ(cpu.mBrand, brand);
  EXPECT_EQ(cpu.isRunningOnVirtualMachine(), flags.count("hypervisor") == 1);
  // Pairs each set with the kernel's own spelling, which can differ: FMA3 is "fma" and SHA is
  // "sha_ni".
  const struct {
    tSet set;
    const char* flag;
  } cases[] = {{tSet::SSE2, "sse2"},       {tSet::SSSE3, "ssse3"},   {tSet::SSE4_1, "sse4_1"},
               {tSet::SSE4_2, "sse4_2"},   {tSet::POPCNT, "popcnt"}, {tSet::AES, "aes"},
               {tSet::AVX, "avx"},         {tSet::AVX2, "avx2"},     {tSet::FMA3, "fma"},
               {tSet::BMI1, "bmi1"},       {tSet::BMI2, "bmi2"},     {tSet::RDRAND, "rdrand"},
               {tSet::AVX512F, "avx512f"}, {tSet::SHA, "sha_ni"}};
  // The kernel hides what it does not enable, so its flags are what may be
  // used.
  for (const auto& c : cases)
    EXPECT_EQ(cpu.isInstructionSetAvailable(c.set), flags.count(c.flag) == 1) << c.flag;
}

} // namespace
