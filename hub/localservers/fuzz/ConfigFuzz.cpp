// The local servers' configuration readers take files that users may edit:
// an even first byte gives the rest to the postgresql.conf editor, an odd one
// to the jvm.options reader, whole and cut at every length.
#include <EveryCut.h>
#include <LumerisHubTray/JvmOptionsReader.h>
#include <LumerisHubTray/PostgresConfEditor.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hubfuzz::ForEveryCut(data, size, 1 << 16, 512, 64, [](std::uint8_t selector, const std::string& text) {
    if (selector % 2 == 0) {
      const kv::PostgresConfEditor editor(5433);
      std::string edited = text;
      const kv::PostgresConfEditor::Outcome outcome = editor.edit(edited);
      if (outcome != kv::PostgresConfEditor::Outcome::Changed && edited != text) std::abort();
      // An edited file is in the wanted state.
      if (outcome == kv::PostgresConfEditor::Outcome::Changed &&
          editor.edit(edited) != kv::PostgresConfEditor::Outcome::Unchanged)
        std::abort();
    } else {
      for (const std::string& option : kv::JvmOptionsReader::Read(text, "/node/tmp")) {
        if (option.empty() || option[0] == '#') std::abort();
      }
    }
  });
  return 0;
}
