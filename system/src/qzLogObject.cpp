/*
 * Gathers what is streamed into one object and sends it as a single message from the destructor.
 * The constructor decides whether the log wants it. The message goes to the log, the system log or
 * both, and to standard output only when neither was given.
 */
#include <qzSystem/qzLogObject.h>

#include <locale>
#include <sstream>

namespace qz {

qzLogObject::qzLogObject(qzLogType type, const char* qualifier, qzLog* log, const char* eventSource)
    : mType(type) {
  if (eventSource) mEventSource = std::make_unique<std::string>(eventSource);
  if (log) {
    mLog = log;
    if (!log->isLogTypeEnabled(type) || (type == DEBUG && !log->isDebugSubTypeEnabled(qualifier))) {
      mLog = nullptr;
      // Silences the event source too: the operators below make no buffer, so the destructor sends
      // nothing.
      mType = kSilent;
    }
  }
  if (qualifier && *qualifier) mQualifier = std::make_unique<std::string>(qualifier);
}

qzLogObject::qzLogObject(qzLogObject&& other) noexcept
    : mQualifier(std::move(other.mQualifier)), mEventSource(std::move(other.mEventSource)),
      mLog(other.mLog), mBuffer(std::move(other.mBuffer)), mType(other.mType) {
  other.mLog = nullptr;
  // With its buffer moved away and streaming silenced, the source cannot send the message a second
  // time.
  other.mType = kSilent;
}

qzLogObject::~qzLogObject() {
  if (!mBuffer) return;
  const std::string message = mBuffer->str();
  static const std::string kNoQualifier;
  const std::string& qualifier = mQualifier ? *mQualifier : kNoQualifier;
  const qzLogType type = static_cast<qzLogType>(mType);
  if (mLog) mLog->Write(message, type, qualifier);
  if (mEventSource) qzLog::WriteToSystemLog(message, type, qualifier, *mEventSource);
  // A DEBUG message with only an event source appears nowhere, since WriteToSystemLog drops that
  // type.
  if (!mLog && !mEventSource) qzLog::WriteToStd(message, type, qualifier);
}

qzLogObject& qzLogObject::operator<<(const char* text) {
  // Inserting a null char pointer into a stream is undefined.
  if (mType != kSilent) buffer() << (text ? text : "[NullPtr]");
  return *this;
}

qzLogObject& qzLogObject::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
  if (mType != kSilent) buffer() << manipulator;
  return *this;
}

std::ostream& qzLogObject::buffer() {
  if (!mBuffer) {
    mBuffer = std::make_unique<std::ostringstream>();
    // Numbers read the same whatever locale the program runs in.
    mBuffer->imbue(std::locale::classic());
  }
  return *mBuffer;
}

} // namespace qz
