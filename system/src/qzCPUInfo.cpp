/*
 * Reads the processor's CPUID leaves and turns them into a vendor, a brand and two sets of
 * instruction sets: usable ones, and ones the processor has but whose register state the operating
 * system does not support. The default constructor queries the hardware, while the other takes
 * register values from the caller; both end in decode, which does no hardware access itself.
 * Position in the vectors is the leaf number, counted from 0 for standard leaves and from
 * 0x80000000 for extended ones, so leaves must be passed in order without gaps.
 */
#include <qzSystem/qzCPUInfo.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariant.h>

#include <cpuid.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace qz {

namespace {

constexpr std::uint32_t kExtendedBase = 0x80000000u;
// Processors list a few dozen extended leaves at most. A processor without
// them may answer leaf 0x80000000 with anything, and walking up to an
// arbitrary answer could mean two billion CPUID calls.
constexpr std::uint32_t kExtendedLimit = kExtendedBase + 0xFFFFu;
// The same holds for the standard leaves (a few dozen today); a hypervisor
// may answer leaf 0 with any number, and only the first leaves are decoded.
constexpr std::uint32_t kStandardLimit = 0xFFFFu;

bool bit(std::uint32_t word, unsigned index) { return (word >> index) & 1u; }

// Text of registers laid out byte by byte, up to the first zero byte.
std::string registerText(std::initializer_list<std::uint32_t> words) {
  // Copying the bytes in memory order gives the text directly, as x86 stores the lowest byte
  // first. Text that fills every register has no zero byte; find then returns npos and substr
  // keeps it all.
  std::string text;
  for (std::uint32_t word : words) {
    char bytes[4];
    std::memcpy(bytes, &word, sizeof(bytes));
    text.append(bytes, sizeof(bytes));
  }
  return text.substr(0, text.find('\0'));
}

std::uint64_t readXcr0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // XGETBV with ECX 0 is only executed once the processor reports OSXSAVE.
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

qzSystemUtils::CPUInfo::CPUInfo() : mIsHypervisor(false), mIsHyperThreaded(false) {
  std::vector<tRegisters> standard;
  std::vector<tRegisters> extended;
  tRegisters r;
  __cpuid_count(0, 0, r.mEax, r.mEbx, r.mEcx, r.mEdx);
  // Without the cap, an answer of 0xFFFFFFFF would also make the loop endless, since leaf would
  // wrap to 0 and never exceed it.
  const std::uint32_t highestStandard = std::min(r.mEax, kStandardLimit);
  for (std::uint32_t leaf = 0; leaf <= highestStandard; ++leaf) {
    __cpuid_count(leaf, 0, r.mEax, r.mEbx, r.mEcx, r.mEdx);
    standard.push_back(r);
  }
  __cpuid_count(kExtendedBase, 0, r.mEax, r.mEbx, r.mEcx, r.mEdx);
  const std::uint32_t highestExtended = r.mEax;
  // An answer outside this range leaves the extended list empty, and decode then keeps the brand
  // at "n/a" and reads the extended feature bits as zero.
  if (highestExtended >= kExtendedBase && highestExtended <= kExtendedLimit) {
    for (std::uint32_t leaf = kExtendedBase; leaf <= highestExtended; ++leaf) {
      __cpuid_count(leaf, 0, r.mEax, r.mEbx, r.mEcx, r.mEdx);
      extended.push_back(r);
    }
  }
  // Bit 27 of leaf 1 ECX is OSXSAVE. XGETBV raises an invalid opcode fault without it, so XCR0 is
  // taken as 0 instead, which sends the AVX family to the disabled set.
  const bool osSavesExtendedState = standard.size() >= 2 && bit(standard[1].mEcx, 27);
  decode(standard, extended, osSavesExtendedState ? readXcr0() : 0);
}

qzSystemUtils::CPUInfo::CPUInfo(const std::vector<tRegisters>& standardLeaves,
                                const std::vector<tRegisters>& extendedLeaves, std::uint64_t xcr0)
    : mIsHypervisor(false), mIsHyperThreaded(false) {
  decode(standardLeaves, extendedLeaves, xcr0);
}

void qzSystemUtils::CPUInfo::decode(const std::vector<tRegisters>& standard,
                                    const std::vector<tRegisters>& extended, std::uint64_t xcr0) {
  // Everything is reset first, so the result depends on the arguments alone. The two texts keep
  // "n/a" when their leaves are absent.
  mVendor = "n/a";
  mBrand = "n/a";
  mInstructionSets.clear();
  mDisabledInstructionSets.clear();
  mIsHypervisor = false;
  mIsHyperThreaded = false;

  bool isAmd = false;
  if (!standard.empty()) {
    // CPUID spells the vendor across EBX, EDX, ECX, in that order and not alphabetically.
    mVendor = registerText({standard[0].mEbx, standard[0].mEdx, standard[0].mEcx});
    isAmd = mVendor == "AuthenticAMD";
  }
  // The brand is 48 bytes spread over leaves 0x80000002 to 0x80000004, so five entries are needed
  // for the last of them to exist. Processors may pad it with blanks, hence the trimming.
  if (extended.size() >= 5) {
    const tRegisters& a = extended[2];
    const tRegisters& b = extended[3];
    const tRegisters& c = extended[4];
    std::string brand = registerText({a.mEax, a.mEbx, a.mEcx, a.mEdx, b.mEax, b.mEbx, b.mEcx,
                                      b.mEdx, c.mEax, c.mEbx, c.mEcx, c.mEdx});
    mBrand = qzStringUtils::rtrim(qzStringUtils::ltrim(brand));
  }

  // An absent leaf reads as zero, which makes each of its features look unsupported and avoids
  // indexing past the end of the vectors.
  const std::uint32_t ecx1 = standard.size() >= 2 ? standard[1].mEcx : 0;
  const std::uint32_t edx1 = standard.size() >= 2 ? standard[1].mEdx : 0;
  const std::uint32_t ebx7 = standard.size() >= 8 ? standard[7].mEbx : 0;
  const std::uint32_t ecx81 = extended.size() >= 2 && standard.size() >= 2 ? extended[1].mEcx : 0;

  mIsHypervisor = bit(ecx1, 31);
  mIsHyperThreaded = bit(edx1, 28);

  const bool fxsr = bit(edx1, 24);
  // The operating system must save both the SSE (bit 1) and the AVX (bit 2)
  // register state for AVX code to survive a context switch.
  const bool osAvx = fxsr && bit(ecx1, 26) && bit(ecx1, 27) && (xcr0 & 0x6) == 0x6;
  std::set<InstructionSet>& sseTarget = fxsr ? mInstructionSets : mDisabledInstructionSets;
  // A feature whose state is not saved is moved to the disabled set, not lost. With the other bits
  // set, an XCR0 of 0x7 makes AVX2 usable; 0x3 lacks bit 2, so AVX2 is listed as disabled.
  std::set<InstructionSet>& avxTarget = osAvx ? mInstructionSets : mDisabledInstructionSets;

  struct Feature {
    InstructionSet set;
    std::uint32_t word;
    unsigned bit;
    std::set<InstructionSet>* target;
    bool amdOnly;
  };
  // Each row names the register word and bit that report a feature and the set it goes to. ABM and
  // LZCNT share one bit, so they appear together.
  const Feature features[] = {
      {BMI1, ebx7, 3, &mInstructionSets, false},    {BMI2, ebx7, 8, &mInstructionSets, false},
      {RDRAND, ecx1, 30, &mInstructionSets, false}, {POPCNT, ecx1, 23, &mInstructionSets, false},
      {RDSEED, ebx7, 18, &mInstructionSets, false}, {ABM, ecx81, 5, &mInstructionSets, false},
      {LZCNT, ecx81, 5, &mInstructionSets, false},  {TBM, ecx81, 21, &mInstructionSets, false},
      {MMX, edx1, 23, &mInstructionSets, false},    {SSE, edx1, 25, &sseTarget, false},
      {SSE2, edx1, 26, &sseTarget, false},          {SSE3, ecx1, 0, &sseTarget, false},
      {SSSE3, ecx1, 9, &sseTarget, false},          {SSE4_1, ecx1, 19, &sseTarget, false},
      {SSE4_2, ecx1, 20, &sseTarget, false},        {SSE4a, ecx81, 6, &sseTarget, true},
      {XOP, ecx81, 11, &sseTarget, true},           {F16C, ecx1, 29, &sseTarget, false},
      {AVX, ecx1, 28, &avxTarget, false},           {AVX2, ebx7, 5, &avxTarget, false},
      {FMA3, ecx1, 12, &avxTarget, false},          {AVX512F, ebx7, 16, &avxTarget, false},
      {AVX512PF, ebx7, 26, &avxTarget, false},      {AVX512ER, ebx7, 27, &avxTarget, false},
      {AVX512CD, ebx7, 28, &avxTarget, false},      {AES, ecx1, 25, &mInstructionSets, false},
      {SHA, ebx7, 29, &mInstructionSets, false},
  };
  // A bit marked amdOnly is ignored for other vendors, and the feature then appears in neither
  // set.
  for (const Feature& f : features)
    if (bit(f.word, f.bit) && (!f.amdOnly || isAmd)) f.target->insert(f.set);
}

bool qzSystemUtils::CPUInfo::isInstructionSetAvailable(InstructionSet set) const {
  return mInstructionSets.count(set) != 0;
}

void qzSystemUtils::CPUInfo::clearCPUInfos() {
  mVendor.clear();
  mBrand.clear();
  mInstructionSets.clear();
  mDisabledInstructionSets.clear();
}

std::string qzSystemUtils::CPUInfo::InstructionSetToString(InstructionSet set) {
  // Indexed by the enum's numeric value, so names must stay in the order of the enumerators and a
  // new one needs its name at the matching place.
  static const char* const kNames[] = {
      "Unknown", "BMI1",    "BMI2",     "ABM",      "TBM",      "POPCNT", "LZCNT",
      "RDRAND",  "RDSEED",  "MMX",      "SSE",      "SSE2",     "SSE3",   "SSSE3",
      "SSE4.1",  "SSE4.2",  "SSE4a",    "XOP",      "F16C",     "AVX",    "AVX2",
      "FMA3",    "AVX512F", "AVX512PF", "AVX512ER", "AVX512CD", "AES",    "SHA"};
  const auto index = static_cast<std::int32_t>(set);
  // The signed index lets one test catch values below zero as well as those past the table.
  if (index < 0 || index >= static_cast<std::int32_t>(std::size(kNames))) return "Unkown enum";
  return kNames[index];
}

qzVariant::qzVariantMapImpl qzSystemUtils::CPUInfo::toVariantMap() const {
  // The set iterates in enum order; sorting makes the lists alphabetical, so "AES" comes before
  // "AVX" although its number is higher.
  const auto sortedNames = [](const std::set<InstructionSet>& sets) {
    std::vector<std::string> names;
    for (InstructionSet set : sets) names.push_back(InstructionSetToString(set));
    std::sort(names.begin(), names.end());
    return names;
  };
  qzVariant::qzVariantMapImpl map;
  map["vendor"] = qzVariant(mVendor);
  map["brand"] = qzVariant(mBrand);
  map["ishypervisor"] = qzVariant(mIsHypervisor);
  map["ishyperthreaded"] = qzVariant(mIsHyperThreaded);
  // The variant is created as a string list first, so that editStringList has a list to fill in
  // place.
  map["instructionsets"] = qzVariant(qzVariant::STRINGLIST);
  map["instructionsets"].editStringList() = sortedNames(mInstructionSets);
  map["disabledinstructionsets"] = qzVariant(qzVariant::STRINGLIST);
  map["disabledinstructionsets"].editStringList() = sortedNames(mDisabledInstructionSets);
  return map;
}

} // namespace qz
