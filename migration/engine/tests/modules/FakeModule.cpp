// A fake migration module for the loader tests, compiled once per variant
// (FAKE_MODULE_Good, ...). It notes its initialisations and finalisations in
// the file named by QZ_FAKE_MODULE_LOG, if set, so that the tests can see
// calls made into a library that is gone by the time they look.

#include <MigrationEngine/MigrationModuleInterface.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Note(const char* what) {
  if (const char* path = std::getenv("QZ_FAKE_MODULE_LOG")) {
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s %s\n", what, FAKE_MODULE_NAME);
      std::fclose(file);
    }
  }
}

class FakeStep : public kv::migration::MigrationModuleInterface {
public:
  FakeStep() {
    mSources.addVersion(kv::migration::Version("KV_PROXYADMINISTRATION_DB", 5, 0));
    mTargets.addVersion(kv::migration::Version("KV_PROXYADMINISTRATION_DB", 6, 0));
  }
  ~FakeStep() override { Note("delete-step"); }
  const kv::migration::VersionDescriptor& getTargetVersion() const override { return mTargets; }
  const kv::migration::VersionMultiContainer& getSourceVersions() const override {
    return mSources;
  }
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup, kv::migration::MigrationContext&,
                         kv::migration::VersionDescriptor& current) override {
    current.clear();
    return false;
  }
  bool migrate(kv::migration::MigrationManager::DataGroup, kv::migration::MigrationContext&) override {
    return false;
  }

private:
  kv::migration::VersionDescriptor mTargets;
  kv::migration::VersionMultiContainer mSources;
};

} // namespace

FAKE_EXPORT const char* GetModuleVersion() {
#if defined(FAKE_MODULE_LowerCaseId)
  return "{7ad18595-9ee6-4945-bc45-d3262499cddc}";
#elif defined(FAKE_MODULE_NullId)
  return nullptr;
#else
  return "{7AD18595-9EE6-4945-BC45-D3262499CDDC}";
#endif
}

FAKE_EXPORT bool InitializeMigrationModule() {
  Note("init");
#if defined(FAKE_MODULE_InitFails)
  return false;
#elif defined(FAKE_MODULE_InitThrows)
  throw std::runtime_error("module start failed");
#else
  return true;
#endif
}

FAKE_EXPORT void FinalizeMigrationModule() { Note("finalize"); }

#if !defined(FAKE_MODULE_MissingExport)
FAKE_EXPORT kv::migration::MigrationModuleInterface* InstanciateMigrationModule() {
  return new FakeStep();
}
#endif
