#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <QMap>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class AttributesDictionnary;
class SessionSettingsModel;

/// The pop-up in which the user picks the annotation types that the 3D view
/// shows (a tree of the build's type paths, one check box each) and whether
/// the annotations of selected parts show by themselves. It only edits the
/// session's settings ("annotTypeBlackList", "displayAutoAnnot"); the
/// annotation view manager applies them.
///
/// The tree follows the open build's attribute dictionary: it is filled as
/// soon as a dictionary and a session settings model exist, and again each
/// time the dictionary announces its types. Until then it stays empty and
/// nothing is stored. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT AnnotationTypeSelector : public qz::qzResizableWidget {
  Q_OBJECT

public:
  AnnotationTypeSelector(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationTypeSelector() override;

  /// Shows the pop-up centred above `globalPoint` along the bottom of the 3D
  /// area (placed once per filling of the tree), its check states read
  /// anew from the session settings.
  void popup(const QPoint& globalPoint);

  /// The components of a type path: "n/a" is one component; otherwise the
  /// UTF-8 name is cut at "/", empty parts dropped, and a part ending with a
  /// backslash is joined with the next one ("/" put back between them), so
  /// that a\/b/c gives a\/b and c.
  static std::vector<std::string> SplitTypePath(const std::string& name);
  /// The pop-up list's height for that many top-level items: at most 12
  /// rows of 32 pixels, less 6.
  static int ListHeight(int topLevelItems);

  /// Where the selector finds the session's settings model, the build's
  /// dictionary (whose announcements it follows), its annotation types
  /// (type name to id) and the 3D area it is placed over; the plug-in's by
  /// default. A test gives its own.
  struct Sources {
    std::function<SessionSettingsModel*()> settings;
    std::function<AttributesDictionnary*()> dictionary;
    std::function<QMap<QString, std::uint32_t>()> types;
    std::function<QWidget*()> area;
  };
  void setSources(Sources sources);

  QTreeWidget* getTree() const { return mTree; }
  QCheckBox* getAutomaticCheckBox() const { return mAutomatic; }

protected slots:
  void onItemChanged(QTreeWidgetItem* item, int column);
  void on_automaticAnnotation_stateChanged(int state);
  /// The dictionary announced its types: the tree is filled again.
  void onDictionaryChanged();

private:
  void buildForm();
  /// Follows the current dictionary's announcements (once per dictionary).
  void followDictionary();
  /// Fills the tree when it is not filled and both the dictionary and the
  /// settings model exist; empties it when either is missing. True when
  /// the tree is filled.
  bool refresh();
  void fillTree();
  void clearTree();
  void place(const QPoint& globalPoint);
  /// The black list's states on every item, leaves first.
  void applyBlackList(const QStringList& blackList);
  QStringList collectBlackList() const;
  SessionSettingsModel* settingsModel() const;

  kal::qzDMIApplication* mApplication;
  Sources mSources;
  QFrame* mDisplayModeFrame = nullptr;
  QCheckBox* mAutomatic = nullptr;
  QLabel* mLabel = nullptr;
  QTreeWidget* mTree = nullptr;
  // The dictionary whose announcements are followed; null once it is gone.
  QPointer<QObject> mFollowedDictionary;
  bool mFilled = false;
  bool mPlaced = false;
  // Keyed by the first path component's UTF-8 bytes, compared bytewise.
  std::map<std::string, QTreeWidgetItem*> mTopLevelItems;
};

} // namespace kv::client
