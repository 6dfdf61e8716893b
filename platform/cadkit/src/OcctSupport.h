#pragma once

// Small helpers of the stand-in around Open CASCADE: documents, texts,
// file names and the warning line.

#include <TDocStd_Document.hxx>

#include <functional>
#include <string>

class TCollection_ExtendedString;

namespace cadkit {

/// Removes Open CASCADE's console printers, so that its readers and writers
/// print nothing on the standard output. Idempotent.
void silenceOpenCascade();

Handle(TDocStd_Document) newDocument();
void closeDocument(Handle(TDocStd_Document) & document);

std::string toUtf8(const TCollection_ExtendedString& text);
/// The text after the last "." of the file name, lower-cased; empty without one.
std::string lowerExtension(const std::string& path);
/// The file name without folder and extension.
std::string baseName(const std::string& path);

/// Runs `work` on a thread of its own with a stack of kLargeStackBytes and
/// waits for it: Open CASCADE's readers and writers recurse once or more per
/// assembly level, and a deep model would overflow an ordinary stack. Runs
/// it on the calling thread when no such thread can be made.
void runOnLargeStack(const std::function<void()>& work);
constexpr std::size_t kLargeStackBytes = std::size_t(256) << 20;

/// One WARNING line (qualifier "cadkit"), or, while a sink is set, the
/// message handed to the sink (the reader program hands its warnings back
/// to the process that asked for the read).
void warn(const std::string& message);
/// Null restores the log line. One thread at a time, like the session.
void setWarningSink(std::function<void(const std::string&)> sink);

} // namespace cadkit
