#include <LumerisHubTray/PostgresConfEditor.h>

namespace kv {

PostgresConfEditor::Outcome PostgresConfEditor::edit(std::string&) const { return Outcome::WrongLineCount; }

std::string PostgresConfEditor::replacementLine(int) const { return {}; }

} // namespace kv
