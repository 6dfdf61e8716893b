#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <string>
#include <vector>

class QSettings;

namespace kv::client {

/// A named set of export options of one kind (geometry, image, metadata or
/// a kind of a task library): the output format, the kind's options and an
/// optional post-export command. Owned by the profile manager; GUI thread.
class TASKCORE_EXPORT ExportProfilModelInterface {
public:
  explicit ExportProfilModelInterface(const QString& type);
  ExportProfilModelInterface(const ExportProfilModelInterface&) = default;
  ExportProfilModelInterface& operator=(const ExportProfilModelInterface&) = default;
  virtual ~ExportProfilModelInterface();

  /// The stored form: "version" 1 and the base keys (a kind adds its own).
  virtual QVariantMap toQVariantMap() const;
  /// Reads the base keys; false, with a WARNING, for a missing "version" or
  /// "type" key or a version above 1.
  virtual bool fromQVariantMap(const QVariantMap& map);
  /// One-time import of the options earlier versions kept in the settings.
  virtual void initializeWithSettings(const QSettings& settings) = 0;
  /// Every field back to a newly constructed profile of the same kind.
  virtual void reset() = 0;
  /// Type, name, format, command line or result extension differ (the
  /// read-only flag is not compared).
  virtual bool areDifferent(const ExportProfilModelInterface& other) const;

  const QString& getProfilName() const { return mName; }
  const QString& getProfilType() const { return mType; }
  const QByteArray& getFormatName() const { return mFormatName; }
  const QString& getCommandLineTemplate() const { return mCommandLine; }
  const QString& getCommandLineResultExtension() const { return mResultExtension; }
  bool getReadOnly() const { return mReadOnly; }

  void setProfileName(const QString& name);
  void setFormatName(const QByteArray& format);
  void setCommandLineTemplate(const QString& commandLine);
  void setCommandLineResultExtension(const QString& extension);
  void setReadOnly(bool readOnly);

  /// The template with every "%s" replaced by the requested path and every
  /// "%o" by the exported path, each between double quotes, in one pass: a
  /// placeholder inside a substituted path stays as it is.
  QString getFinalCommandLine(const QString& requestedPath, const QString& exportedPath) const;
  /// What a runner starts, without a shell: the template split into program
  /// and arguments, then the two paths substituted inside each part in the
  /// same one pass (unquoted, one argument each whatever they hold). False
  /// when there is no command or the template does not split.
  bool getFinalCommand(const QString& requestedPath, const QString& exportedPath,
                       std::string& program, std::vector<std::string>& arguments) const;

protected:
  /// Base fields back to their constructed values (the type is kept).
  void resetBase();

private:
  QString mName;
  QString mType;
  QByteArray mFormatName;
  QString mCommandLine;
  QString mResultExtension;
  bool mReadOnly = false;
};

} // namespace kv::client
