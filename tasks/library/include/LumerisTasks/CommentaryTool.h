#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <LumerisWidgets/GenericTools.h>

#include <QByteArray>

class QFrame;
class QLabel;
class QTextEdit;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

struct ServicesInterface;

/// The tool in which the user writes one slide's commentary: a rich-text
/// editor over the slide's "description". The editor holds the text; each
/// time it loses the focus its HTML is written back through the action
/// "UpdateAction" as one undo step, so the editor's own undo is off.
///
/// The services, the session and its documents are not owned and must
/// outlive the tool or be unset first. GUI thread only.
class LUMERISTASKS_EXPORT CommentaryTool : public GenericTools {
  Q_OBJECT

public:
  CommentaryTool(ServicesInterface* services, const QString& title, const QString& toolId,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CommentaryTool() override;

  /// Loads that slide's description into the editor; the same three values
  /// again keep the editor's uncommitted text, a null session empties it.
  void setSlideModelId(kv::asset::Session* session, const QByteArray& containerId,
                       const QByteArray& slideId);

  QWidget* getHeader() override;
  QWidget* getContent() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void on_textEdit_textChanged();
  /// Writes the editor's text back, as a focus loss does.
  void onActionTimerTrigger();

private:
  void buildForm();
  kv::asset::Container* container() const;
  void commit();

  ServicesInterface* mServices;
  kv::asset::Session* mSession = nullptr;
  QByteArray mContainerId;
  QByteArray mSlideId;
  QFrame* mHeader = nullptr;
  QWidget* mContent = nullptr;
  QLabel* mHint = nullptr;
  QTextEdit* mEdit = nullptr;
};

} // namespace kv::client
