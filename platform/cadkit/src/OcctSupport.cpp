/*
 * Wraps the Open CASCADE and system calls that the kit's readers and writers share: XCAF
 * documents, text conversion, path parts, a thread with a large stack, and warnings. The functions
 * are independent of each other except for the warnings, where warn and setWarningSink share one
 * sink.
 */
#include "OcctSupport.h"

#include <qzSystem/qzLogObject.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <XCAFApp_Application.hxx>

#include <pthread.h>

#include <algorithm>
#include <cctype>

namespace cadkit {

void silenceOpenCascade() {
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
}

Handle(TDocStd_Document) newDocument() {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  return document;
}

void closeDocument(Handle(TDocStd_Document) & document) {
  if (document.IsNull()) return;
  Handle(TDocStd_Application) application =
      Handle(TDocStd_Application)::DownCast(document->Application());
  // The application keeps a list of its open documents, so dropping the handle alone would not
  // free this one.
  if (!application.IsNull()) application->Close(document);
  document.Nullify();
}

std::string toUtf8(const TCollection_ExtendedString& text) {
  const Standard_Integer length = text.LengthOfCString();
  if (length <= 0) return std::string();
  // Room for the terminating zero that the conversion writes.
  std::string utf8(static_cast<std::size_t>(length) + 1, '\0');
  Standard_PCharacter buffer = utf8.data();
  text.ToUTF8CString(buffer);
  // Cuts the string at the terminating zero, so that its size is the length of the text and not of
  // the buffer.
  utf8.resize(std::char_traits<char>::length(utf8.c_str()));
  return utf8;
}

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/part" has no extension, while
  // "v1.2/part.STP" gives "stp".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  // std::tolower is undefined for negative values, which a plain char can have for bytes outside
  // ASCII; hence the unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "a.tar.gz" becomes "a.tar".
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

namespace {

// An exception that leaves a thread's start function ends the process, so the work has to catch
// its own.
void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

} // namespace

void runOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    // The thread gets only the address of the caller's `work`, which stays valid because the
    // caller waits in pthread_join.
    started = pthread_attr_setstacksize(&attributes, kLargeStackBytes) == 0 &&
              pthread_create(&thread, &attributes, &runWork,
                             const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (started)
    pthread_join(thread, nullptr);
  else
    work();
}

namespace {

std::function<void(const std::string&)>& warningSink() {
  // Being local to the function, the sink is constructed on first use, whatever the order in which
  // other statics are initialised.
  static std::function<void(const std::string&)> sSink;
  return sSink;
}

} // namespace

void warn(const std::string& message) {
  if (warningSink()) {
    warningSink()(message);
    return;
  }
  qz::qzLogObject(qz::WARNING, "cadkit", qz::qzLog::editPtr()) << "CAD kit stand-in: " << message;
}

void setWarningSink(std::function<void(const std::string&)> sink) { warningSink() = std::move(sink); }

} // namespace cadkit
