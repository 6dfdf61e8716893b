#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Filter.h>

#include <QAction>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QMenu;

namespace kal {
class kalActionManager;
class qzDMIApplication;
} // namespace kal

namespace kv::asset {
class Container;
}

namespace kv::client {

class AttributesDictionnaryInterface;
class ContextInterface;
class ObjectGroupModel;
class Session;

/// The Keep / Discard or Add entries of a context menu over one value (a
/// search result, an attribute of the identity card), and the filter of the
/// active object group the chosen entry creates, or the filter of the same
/// attribute it widens. A layer offers Keep and Discard, any other object
/// group Add. The filter's form follows the attribute's type: a literal
/// filter when no dictionary name and value text are given, else a range
/// (numbers, dates), boolean or attribute-values filter. Every change goes
/// through the filter actions registered by name in the action manager, so
/// it is one undo step.
///
/// A value object for one menu: built, addMenuActions, the menu runs,
/// onActionTriggered with the menu's answer, destroyed. The entries belong
/// to the menu; the helper only compares the chosen action with them. The
/// application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT LiteralMenuActionHelper {
public:
  /// What the helper uses of the plug-in, asked for anew by each call. Any
  /// pointer may be null: a call that needs a missing one does nothing (the
  /// literal filter needs no dictionary). None is owned.
  struct Neighbours {
    ContextInterface* context = nullptr;
    Session* session = nullptr;
    kal::kalActionManager* actions = nullptr;
    const AttributesDictionnaryInterface* dictionary = nullptr;
    /// The open build's id.
    QByteArray buildId;
  };
  using tNeighbours = std::function<Neighbours()>;

  /// `type` is the attribute's variant type code (1 integer, 2 real,
  /// 3 string, 4 boolean, 14 date-time); `value` a single value, a list of
  /// lists each holding a value first (a multi-valued attribute), or null.
  /// The neighbours are the plug-in's, reached through the application.
  LiteralMenuActionHelper(kal::qzDMIApplication* application, const QString& label,
                          const QString& attributeName, const QString& dictionaryName,
                          const QString& valueText, const QVariant& value, int type,
                          const QStringList& dateTimeFormats);

  /// Replaces the plug-in's neighbours, for a caller that has its own.
  void setNeighbours(tNeighbours neighbours);

  /// Adds the entries (after a separator with `withSeparator`): "Keep %1"
  /// and "Discard %1" for a layer, "Add %1" for another object group, the
  /// label elided to 350 pixels of the application font. Nothing without
  /// an active task, an active object group that the task holds, or an
  /// attribute name. True when an entry was added. The entries of an
  /// earlier call are forgotten.
  bool addMenuActions(QMenu* menu, bool withSeparator);
  /// Creates or widens the filter for the chosen entry; nothing for a null
  /// action, one that is not an entry of this helper, or when the object
  /// group of the entries is no longer in the active task.
  void onActionTriggered(QAction* action);
  /// The seconds since the epoch of a date-time text, read with the
  /// helper's formats (see LiteralFilterValues::ParseDateTime).
  QVariant parseDateTime(const QVariant& value) const;
  /// The container of the active task (in the user's session or the
  /// consultation task's); null without an active task.
  kv::asset::Container* getActiveTaskContainer() const;

private:
  // The helpers below stay out of the library's face.
  enum class Entry { Keep, Discard, Add };

  /// The neighbours the caller or the plug-in gives now; all null when
  /// there is no source of them.
  LUMERISPLUGIN_NO_EXPORT Neighbours neighbours() const;
  /// The group `mObjectGroupId` names in the container; null when none.
  LUMERISPLUGIN_NO_EXPORT ObjectGroupModel* findObjectGroup(kv::asset::Container* container) const;
  LUMERISPLUGIN_NO_EXPORT QAction* addEntry(QMenu* menu, const char* text);
  /// Widens a filter of the attribute in the group's root set when one
  /// fits the entry; true when one fitted (changed or not).
  LUMERISPLUGIN_NO_EXPORT bool widenStringFilter(const Neighbours& neighbours,
                                                 kv::asset::Container* container,
                                                 ObjectGroupModel& group, Entry entry) const;
  LUMERISPLUGIN_NO_EXPORT void createStringFilter(const Neighbours& neighbours,
                                                  kv::asset::Container* container,
                                                  bool hasKnownValues,
                                                  Filter::FilterOperator filterOperator,
                                                  bool inverted) const;

  QString mLabel;
  QString mAttributeName;
  QString mDictionaryName;
  QString mValueText;
  QVariant mValue;
  int mType;
  QStringList mDateTimeFormats;
  QByteArray mObjectGroupId;
  QPointer<QAction> mKeepAction;
  QPointer<QAction> mDiscardAction;
  QPointer<QAction> mAddAction;
  tNeighbours mNeighbours;
};

} // namespace kv::client
