#pragma once

#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

namespace kv::asset {

/// A content with a name and a description that users see and edit: the
/// base of cameras, cut planes, object groups and slides. It writes its two
/// texts, with a version of their own ("notableVersion"), into the
/// content's data map beside the keys its subclasses add. Abstract: the
/// subclasses provide the service and id operations. GUI thread.
class TASKCORE_EXPORT Notable : public Content {
  Q_OBJECT
  Q_PROPERTY(QString name READ getName WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString description READ getDescription WRITE setDescription NOTIFY descriptionChanged)

public:
  /// The version of the two texts' form that toVariantMap writes.
  static constexpr int cNotableVersion = 1;

  explicit Notable(const QByteArray& typeName, QObject* parent = nullptr);
  ~Notable() override;

  const QString& getName() const { return mName; }
  const QString& getDescription() const { return mDescription; }
  /// A new text marks the content modified, then signals; the text already
  /// held changes nothing.
  void setName(const QString& name);
  void setDescription(const QString& description);

  /// nameChanged, then descriptionChanged.
  void emitNotificationSignals() override;
  /// Sets "notableVersion", "name" and "description"; other keys stay.
  void toVariantMap(QVariantMap& map) const override;
  /// False without "notableVersion" (silently) and for a version above the
  /// one written (WARNING line); otherwise the texts present are read,
  /// without a modification mark or a signal.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void nameChanged(const QString& pName);
  void descriptionChanged();

private:
  QString mName;
  QString mDescription;
};

} // namespace kv::asset
