#include "IsolatedModelRead.h"

#include "KitModelTransport.h"
#include "KitSession.h"
#include "OcctSupport.h"
#include "XcafModelReader.h"

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

namespace cadkit {

namespace {

constexpr char kReaderProgram[] = "qzCadKitReader";

} // namespace

CT_IO_ERROR IsolatedModelRead::read(KitSession& session, const std::string& path, bool loadHidden,
                                    CT_OBJECT_ID& mainObject) {
  // What needs no look inside the file is answered here, without a child.
  if (const CT_IO_ERROR checked = XcafModelReader::checkFile(path); checked != IO_OK) return checked;
  const qz::isolated::IsolatedRead::Result result =
      qz::isolated::IsolatedRead::run(kReaderProgram, {path, loadHidden ? "1" : "0"}, path);
  if (!result.read) {
    warn(result.error);
    return IO_ERROR_READING_FILE;
  }
  CT_IO_ERROR code = IO_ERROR_READING_FILE;
  std::vector<std::string> warnings;
  std::string error;
  if (!KitModelTransport::read(result.reply, session, code, warnings, error)) {
    warn("reading " + path + " failed: " + error);
    return IO_ERROR_READING_FILE;
  }
  for (const std::string& warning : warnings) warn(warning);
  if (code == IO_OK) mainObject = session.mMainObject;
  return code;
}

bool IsolatedModelRead::readInChild(const std::vector<std::string>& arguments, qz::isolated::ChildReply& reply) {
  if (arguments.size() != 2) return false;
  silenceOpenCascade();
  std::vector<std::string> warnings;
  setWarningSink([&warnings](const std::string& message) { warnings.push_back(message); });
  // A worker does one read after another: each starts from the session a
  // new process has, and lets go of its model once it has answered.
  KitSession& session = KitSession::Edit();
  session = KitSession();
  reply.afterAnswer([&session] { session.clearModel(); });
  CT_OBJECT_ID mainObject = 0;
  XcafModelReader reader(session, arguments[1] == "1");
  const CT_IO_ERROR code = reader.read(arguments[0], mainObject);
  setWarningSink(nullptr);
  return reply.answer(KitModelTransport::write(session, code, warnings));
}

} // namespace cadkit
