/*
 * Runs saves and loads of service settings against real files in a scratch folder and checks
 * values, log lines and file rights together. Clear values and one hex-coded encrypted entry,
 * ciphered/data, share data.ini, while the key for that entry lies beside it in data.key. A save
 * writes the entry and its key. A load needs the same key, entropy, machine id and content version
 * to open it again. The fixture's helpers read or replace the entry between those two steps, so
 * that a test can damage one ingredient and watch the load refuse it. The machine id path is
 * process-wide state, so it has to be reset between cases and after each test.
 */
#include "ServiceTestSupport.h"

#include "DataProtection.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/SecuredInfos.h>

#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qz::qzVariant;
using Map = qz::qzVariant::qzVariantMapImpl;
using kv::proxy::impl::DataProtection;

// The version is compared as a whole number, not cut to 32 bits: one case below stores 4294967303,
// which is 2^32 + 7 and would pass for 7 if its upper bits were dropped.
constexpr std::uint32_t kVersion = 7;
// Starts with "service", which one case passes as the entropy of its own to show that a prefix
// does not open the blob.
const std::string kEntropy = "service entropy";

Map Values(const std::map<std::string, qzVariant>& values) {
  Map map;
  for (const auto& [key, value] : values) map[key] = value;
  return map;
}

// Turns every value into text so that a map can be compared in one go, whatever type a value came
// back with: 42 and "42" are equal here. Nested maps are left out, so a section left in a loaded
// map would not show up in these comparisons.
std::map<std::string, std::string> Texts(const Map& map) {
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : map)
    if (value.getType() != qzVariant::MAP) texts[key] = value.toString();
  return texts;
}

class SecuredInfosTest : public servicetest::ScratchTest {
protected:
  // The base class has to run first, since it makes mFolder. The settings folder is just named
  // here, not created, so the code under test has to make it.
  void SetUp() override {
    ScratchTest::SetUp();
    mSettings = (mFolder / "service").string();
  }
  // The replaced machine id file lies in the scratch folder, so the path is reset before the base
  // class deletes that folder. Otherwise later tests in this process would inherit a path to a
  // file that is gone.
  void TearDown() override {
    DataProtection::SetMachineIdPath("");
    ScratchTest::TearDown();
  }
  fs::path iniFile() const { return fs::path(mSettings) / "data.ini"; }
  fs::path keyFile() const { return fs::path(mSettings) / "data.key"; }
  bool saveSecrets(const Map& secrets, bool update = false, std::uint32_t version = kVersion) {
    return kv::proxy::SecuredSaveInfos(version, mSettings, kEntropy, secrets, update);
  }
  bool saveClear(const Map& values) { return kv::proxy::UnSecuredSaveInfos(mSettings, values, false); }
  // Gives an empty string when the file or the entry is missing, as the result of the load is not
  // looked at.
  std::string cipheredText() const {
    Map ini;
    qz::LoadIniFile(iniFile().string(), ini);
    return ini.getValuePath("ciphered/data", qzVariant(""), '/').toString();
  }
  // A failed ASSERT leaves this helper but not its caller: the test is marked as failed and still
  // runs on.
  void setCipheredText(const std::string& text) {
    Map entry;
    entry.editValuePath("ciphered/data", qzVariant(""), '/') = qzVariant(text);
    ASSERT_TRUE(qz::SaveIniFile(iniFile().string(), entry, true));
  }

  /// A blob of the given clear text, protected as a save would.
  void setCipheredBlob(const std::string& clear) {
    // Saving no secrets first leaves a settings file and a key file in place. The blob is then
    // made with that key file and kEntropy, so a load can decrypt it and gets as far as judging
    // the clear text itself.
    ASSERT_TRUE(saveSecrets(Values({})));
    std::string blob, text;
    ASSERT_EQ(DataProtection::Protect(keyFile().string(), kEntropy, clear, blob), 0);
    qz::qzStringUtils::ToHex(blob.data(), blob.size(), text);
    setCipheredText(text);
  }

  std::string mSettings;
};

// Each row prepares the files, loads them once and states the result, the values and the log line
// expected. Failures are held to exact values as well: a key conflict still returns what was
// merged, while a blob that cannot be opened or is rejected returns an empty map.
TEST_F(SecuredInfosTest, SecretAndClearValuesLoadTogetherOrFailWithTheirReason) {
  const Map secrets = Values({{"password", qzVariant("s3cret")}, {"token", qzVariant(42)}});
  const Map clear = Values({{"host", qzVariant("db.local")}, {"port", qzVariant(5432)}});
  // "cryptversion" and "version" are not among the secrets passed in. The save adds them to the
  // encrypted content and the load hands them back with the rest.
  const std::map<std::string, std::string> both = {{"cryptversion", "3"}, {"host", "db.local"}, {"password", "s3cret"},
                                                   {"port", "5432"}, {"token", "42"}, {"version", "7"}};
  const std::map<std::string, std::string> secretsOnly = {
      {"cryptversion", "3"}, {"password", "s3cret"}, {"token", "42"}, {"version", "7"}};
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::uint32_t version;
    std::string entropy;
    bool keepClear;
    bool readCiphered;
    bool result;
    const char* line; // a part of the one line expected, "" for none
    // Compared whole, so a value too many fails the case just as a missing one does, also where
    // the load returns false.
    std::map<std::string, std::string> values;
  };
  const std::vector<Case> cases = {
      {"secrets, then clear values", [&] { saveSecrets(secrets); saveClear(clear); }, kVersion, kEntropy, true, true,
       true, "", both},
      {"clear values, then secrets", [&] { saveClear(clear); saveSecrets(secrets); }, kVersion, kEntropy, true, true,
       true, "", both},
      {"secrets without the clear values", [&] { saveClear(clear); saveSecrets(secrets); }, kVersion, kEntropy, false,
       true, true, "", secretsOnly},
      {"clear values only, ciphered entry unread", [&] { saveSecrets(secrets); saveClear(clear); }, kVersion,
       "wrong", true, false, true, "", {{"host", "db.local"}, {"port", "5432"}}},
      {"a clear key named as a secret one",
       [&] { saveSecrets(secrets); saveClear(Values({{"password", qzVariant("clear")}})); }, kVersion, kEntropy, true,
       true, false, "Key conflict between General and ciphered sections : password in file '",
       {{"cryptversion", "3"}, {"password", "clear"}}},
      {"the same, clear values not kept",
       [&] { saveSecrets(secrets); saveClear(Values({{"password", qzVariant("clear")}})); }, kVersion, kEntropy, false,
       true, true, "", secretsOnly},
      {"a clear version key", [&] { saveSecrets(secrets); saveClear(Values({{"version", qzVariant(1)}})); }, kVersion,
       kEntropy, true, true, false, "Key conflict between General and ciphered sections : version in file '",
       {{"cryptversion", "3"}, {"password", "s3cret"}, {"token", "42"}, {"version", "1"}}},
      {"another entropy", [&] { saveSecrets(secrets); }, kVersion, "other entropy", true, true, false,
       "Fail to unprotect data error code 74 from file '", {}},
      {"an entropy that is a prefix", [&] { saveSecrets(secrets); }, kVersion, "service", true, true, false,
       "Fail to unprotect data error code 74 from file '", {}},
      {"another machine",
       [&] {
         // The secrets are saved under the machine id in use by default, and the id is swapped
         // afterwards. Key file and entropy stay right, so the machine id alone makes the load
         // fail.
         saveSecrets(secrets);
         WriteFile(mFolder / "machine-id", "0123456789abcdef0123456789abcdef\n");
         DataProtection::SetMachineIdPath((mFolder / "machine-id").string());
       },
       kVersion, kEntropy, true, true, false, "Fail to unprotect data error code 74 from file '", {}},
      {"a damaged blob",
       [&] {
         saveSecrets(secrets);
         std::string text = cipheredText();
         // Two digits make a byte, so digit 40 belongs to byte 20. That is past the leading
         // version byte and the 12 nonce bytes, inside the encrypted part that AES-GCM
         // authenticates. The swap between '0' and '1' makes sure the digit really changes.
         text[40] = text[40] == '0' ? '1' : '0';
         setCipheredText(text);
       },
       kVersion, kEntropy, true, true, false, "Fail to unprotect data error code 74 from file '", {}},
      {"text that is not hexadecimal",
       [&] {
         saveSecrets(secrets);
         // Dropping the first digit leaves an odd number of them, which cannot be split into whole
         // bytes. The load stops with code 22 here, not with the 74 of a blob that decodes but
         // does not open.
         setCipheredText(cipheredText().substr(1));
       },
       kVersion, kEntropy, true, true, false, "Fail to unprotect data error code 22 from file '", {}},
      {"upper-case hexadecimal",
       [&] {
         saveSecrets(secrets);
         std::string text = cipheredText();
         // The cast to unsigned char is needed because std::toupper is undefined for negative
         // values other than EOF. Digits stay as they are, so just the letters a to f change.
         for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         setCipheredText(text);
       },
       kVersion, kEntropy, false, true, true, "", secretsOnly},
      {"no key file", [&] { saveSecrets(secrets); fs::remove(keyFile()); }, kVersion, kEntropy, true, true, false,
       "Fail to unprotect data error code 2 from file '", {}},
      {"a key file cut short",
       [&] {
         saveSecrets(secrets);
         // One byte less than the 32 a key file holds.
         fs::resize_file(keyFile(), 31);
       },
       kVersion, kEntropy, true, true, false, "Fail to unprotect data error code 22 from file '", {}},
      {"another content version", [&] { saveSecrets(secrets); }, kVersion + 1, kEntropy, true, true, false,
       "Stored data : invalid content version in file '", {}},
      {"a crypt version in text", [&] { setCipheredBlob(R"({"cryptversion":"3","version":7})"); }, kVersion,
       kEntropy, true, true, false, "Stored data : invalid crypt version in file '", {}},
      {"a content version past 32 bits", [&] { setCipheredBlob(R"({"cryptversion":3,"version":4294967303})"); },
       kVersion, kEntropy, true, true, false, "Stored data : invalid content version in file '", {}},
      {"a blob that is not JSON", [&] { setCipheredBlob("password=s3cret"); }, kVersion, kEntropy, true, true, false,
       "Stored data : invalid json data in file '", {}},
      {"no ciphered section", [&] { saveClear(clear); }, kVersion, kEntropy, true, true, true,
       "ciphered/data is empty in file '", {{"host", "db.local"}, {"port", "5432"}}},
      {"no file", [] {}, kVersion, kEntropy, true, true, false, "Settings file is missing '", {}},
  };
  for (const Case& c : cases) {
    // Every case starts without settings file and key, so no row depends on the one before it.
    fs::remove_all(mSettings);
    // Undoes the "another machine" case, whose path would otherwise hold for all the rows after
    // it.
    DataProtection::SetMachineIdPath("");
    c.prepare();
    // Created after the preparation, so that lines logged by the saves do not count towards the
    // single line expected of the load.
    qztest::LogCapture log;
    // No row expects "stale", so each one also proves that the load clears the map it is given,
    // even when it fails.
    Map loaded = Values({{"stale", qzVariant(1)}});
    EXPECT_EQ(kv::proxy::SecuredLoadInfos(c.version, mSettings, c.entropy, loaded, c.keepClear, c.readCiphered),
              c.result)
        << c.name;
    EXPECT_EQ(Texts(loaded), c.values) << c.name;
    // A line does not imply a failure: with no ciphered section the load logs that the entry is
    // empty and still returns true with the clear values.
    if (*c.line) {
      EXPECT_EQ(log.lines().size(), 1u) << c.name;
      // A missing file is a WARNING; a ciphered entry that cannot be read, CRITICAL.
      const qz::qzLogType level = std::string(c.line).rfind("Settings file", 0) == 0 ? qz::WARNING : qz::CRITICAL;
      // The table holds the text up to the opening quote. The path and closing quote are added
      // here, because the scratch folder has another name on each run.
      EXPECT_TRUE(log.has(level, "", std::string(c.line) + iniFile().string() + "'")) << c.name;
    } else {
      // The streamed part is evaluated just when the expectation fails, and then there is at least
      // one line, so front() is never called on an empty list.
      EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front().message;
    }
  }
}

// An update loads the stored secrets, lays the new ones over them and writes the result. If that
// load fails, the update has to fail too, or the secrets it could not read would be lost.
TEST_F(SecuredInfosTest, UpdatesMergeOverTheStoredSecretsWhichMustLoad) {
  ASSERT_TRUE(saveSecrets(Values({{"a", qzVariant("1")}, {"b", qzVariant("2")}})));
  ASSERT_TRUE(saveSecrets(Values({{"b", qzVariant("3")}}), true));
  Map loaded;
  ASSERT_TRUE(kv::proxy::SecuredLoadInfos(kVersion, mSettings, kEntropy, loaded, false, true));
  EXPECT_EQ(Texts(loaded), (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}, {"cryptversion", "3"}, {"version", "7"}}));
  // Without the update the entry is replaced.
  ASSERT_TRUE(saveSecrets(Values({{"c", qzVariant("4")}})));
  // The same map is reused on purpose: "a" and "b" from the previous load must be gone, both from
  // the file and from the map.
  ASSERT_TRUE(kv::proxy::SecuredLoadInfos(kVersion, mSettings, kEntropy, loaded, false, true));
  EXPECT_EQ(Texts(loaded), (std::map<std::string, std::string>{{"c", "4"}, {"cryptversion", "3"}, {"version", "7"}}));

  // Stored under another content version: an update cannot load them, a
  // plain save replaces them.
  const std::string before = ReadFile(iniFile());
  {
    qztest::LogCapture log;
    // The entry was stored with version 7 and the update asks for 8, so the load inside the save
    // refuses it.
    EXPECT_FALSE(saveSecrets(Values({{"d", qzVariant("5")}}), true, kVersion + 1));
    EXPECT_TRUE(log.has(qz::WARNING, "", "SecuredSaveInfos fail to load current values to update them"));
  }
  // Compared byte for byte: a refused update must not touch the file.
  EXPECT_EQ(ReadFile(iniFile()), before);
  ASSERT_TRUE(saveSecrets(Values({{"d", qzVariant("5")}}), false, kVersion + 1));
  ASSERT_TRUE(kv::proxy::SecuredLoadInfos(kVersion + 1, mSettings, kEntropy, loaded, false, true));
  EXPECT_EQ(loaded.getValue("d", qzVariant("")).toString(), "5");
}

TEST_F(SecuredInfosTest, FilesAndTheirRights) {
  // Both separator forms name one file, made with its folders.
  const std::string windowsForm = (mFolder / "a").string() + "\\b\\c";
  // Asking for the path also creates the folders, as the directory check below shows. An empty
  // result stands for no usable path: an empty name, or a folder that would have to lie beneath a
  // plain file.
  const std::string path = kv::proxy::RetrieveInfosFilePath(windowsForm);
  EXPECT_EQ(path, (mFolder / "a/b/c/data.ini").string());
  EXPECT_EQ(kv::proxy::RetrieveInfosFilePath((mFolder / "a/b/c/").string()), path);
  EXPECT_TRUE(fs::is_directory(mFolder / "a/b/c"));
  EXPECT_EQ(kv::proxy::RetrieveInfosFilePath(""), "");
  WriteFile(mFolder / "plain", "");
  EXPECT_EQ(kv::proxy::RetrieveInfosFilePath((mFolder / "plain/sub").string()), "");

  // A must-exist save on a missing file makes the folder only.
  EXPECT_FALSE(kv::proxy::UnSecuredSaveInfos(mSettings, Values({{"k", qzVariant(1)}}), true));
  EXPECT_TRUE(fs::is_directory(mSettings));
  EXPECT_TRUE(fs::is_empty(mSettings));

  // The settings file is shared with the group and never writable by
  // others; the key stays this account's.
  ::umask(0);
  // With the umask at 0, nothing but the saving code can keep the rights narrow. The result is
  // held in a variable so that the umask is restored before an ASSERT can leave the test.
  const bool saved = saveSecrets(Values({{"k", qzVariant("v")}}));
  ::umask(022);
  ASSERT_TRUE(saved);
  EXPECT_EQ(Mode(iniFile()) & 0002, 0u);
  EXPECT_EQ(Mode(iniFile()) & 0660, 0660u);
  EXPECT_EQ(Mode(keyFile()), 0600u);
  EXPECT_EQ(fs::file_size(keyFile()), 32u);
  // The same must-exist flag that failed above succeeds now that the file is there.
  EXPECT_TRUE(kv::proxy::UnSecuredSaveInfos(mSettings, Values({{"k2", qzVariant(2)}}), true));
  EXPECT_EQ(Mode(iniFile()) & 0002, 0u);

  // A key file open to others is not used.
  fs::permissions(keyFile(), fs::perms::others_read, fs::perm_options::add);
  qztest::LogCapture log;
  Map loaded;
  EXPECT_FALSE(kv::proxy::SecuredLoadInfos(kVersion, mSettings, kEntropy, loaded, true, true));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Settings key " + keyFile().string() + " refused: readable or writable by others"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to unprotect data error code 13 from file '"));
  // The save refuses as well. It neither uses the exposed key nor quietly makes a new one, which
  // would leave the stored entry unreadable.
  EXPECT_FALSE(saveSecrets(Values({{"k", qzVariant("w")}})));
  // Nor is the right key behind a link.
  fs::permissions(keyFile(), fs::perms::others_read, fs::perm_options::remove);
  // The rights were put back first and the key's bytes are unchanged, so the symbolic link is the
  // one thing left to refuse.
  fs::rename(keyFile(), mFolder / "moved.key");
  fs::create_symlink(mFolder / "moved.key", keyFile());
  qztest::LogCapture linkLog;
  EXPECT_FALSE(kv::proxy::SecuredLoadInfos(kVersion, mSettings, kEntropy, loaded, true, true));
  EXPECT_TRUE(linkLog.has(qz::CRITICAL, "", "Settings key " + keyFile().string() + " refused: cannot open the file"));
  EXPECT_TRUE(linkLog.has(qz::CRITICAL, "", "Fail to unprotect data error code 13 from file '"));
  EXPECT_FALSE(saveSecrets(Values({{"k", qzVariant("w")}})));
  // The link is still there, so the failed save did not put a fresh key file in its place.
  EXPECT_TRUE(fs::is_symlink(keyFile()));

  // A file that cannot be written fails both saves.
  fs::remove_all(mSettings);
  // A directory where data.ini belongs makes the write fail for root too, whom permission bits
  // would not stop.
  fs::create_directories(iniFile());
  qztest::LogCapture saveLog;
  EXPECT_FALSE(saveSecrets(Values({{"k", qzVariant("v")}})));
  EXPECT_TRUE(saveLog.has(qz::WARNING, "", "SecuredSaveInfos ini save error"));
  EXPECT_FALSE(kv::proxy::UnSecuredSaveInfos(mSettings, Values({{"k", qzVariant(1)}}), false));
}

// The blob as documented, opened by an independent implementation of HKDF
// and AES-GCM (python3-cryptography).
TEST_F(SecuredInfosTest, TheBlobOpensWithTheDocumentedDerivation) {
  ASSERT_TRUE(saveSecrets(Values({{"password", qzVariant("s3cret")}})));
  // The layout the script relies on: byte 0 is the format version 1 and is also authenticated as
  // associated data, bytes 1 to 12 are the nonce, and the rest is ciphertext with its tag. The
  // 32-byte AES key comes from HKDF over the key file, with the entropy plus a zero byte as salt
  // and "DaemonData" plus the trimmed machine id as info.
  const std::string script =
      "import sys\n"
      "from cryptography.hazmat.primitives.kdf.hkdf import HKDF\n"
      "from cryptography.hazmat.primitives import hashes\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "key = open(sys.argv[1], 'rb').read()\n"
      "machine = open('/etc/machine-id').read().strip().encode()\n"
      "blob = bytes.fromhex(sys.argv[3])\n"
      "derived = HKDF(hashes.SHA256(), 32, sys.argv[2].encode() + b'\\0', b'DaemonData' + machine).derive(key)\n"
      "assert blob[0] == 1\n"
      "print(AESGCM(derived).decrypt(blob[1:13], blob[13:], blob[:1]).decode(), end='')\n";
  WriteFile(mFolder / "open.py", script);
  // The entropy contains a space and has to be quoted for the shell. The blob is plain hex digits
  // and needs no quotes.
  const std::string command = "python3 '" + (mFolder / "open.py").string() + "' '" + keyFile().string() + "' '" +
                              kEntropy + "' " + cipheredText();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof(buffer), pipe.get())) out += buffer;
  // A wrong key or tag makes decrypt raise, which leaves the output empty and fails here. The text
  // also pins the stored form: keys in sorted order, no spaces, both versions as numbers.
  EXPECT_EQ(out, R"({"cryptversion":3,"password":"s3cret","version":7})");
}

TEST_F(SecuredInfosTest, ASavedFileCutAtEveryLengthLoadsOrFailsCleanly) {
  ASSERT_TRUE(saveClear(Values({{"host", qzVariant("db.local")}})));
  ASSERT_TRUE(saveSecrets(Values({{"password", qzVariant("s3cret")}})));
  const std::string whole = ReadFile(iniFile());
  qztest::LogCapture log;
  // Runs from the empty file to one byte short of the whole. The key file stays intact, so the cut
  // is the sole damage. Whether a load without the password succeeds is left open, as a cut may
  // leave just clear values or nothing at all.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    WriteFile(iniFile(), whole.substr(0, length));
    Map loaded;
    const bool ok = kv::proxy::SecuredLoadInfos(kVersion, mSettings, kEntropy, loaded, true, true);
    // A cut that leaves the whole entry is the whole secret; any other cut
    // never yields one.
    if (loaded.contains("password")) {
      EXPECT_TRUE(ok) << length;
      EXPECT_EQ(loaded.getValue("password", qzVariant("")).toString(), "s3cret") << length;
    }
  }
}

} // namespace
