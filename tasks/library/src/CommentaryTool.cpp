#include <LumerisTasks/CommentaryTool.h>
#include <LumerisTasks/SlideModel.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv::client {

namespace {

constexpr char kIcon[] = ":/icons/icons/commentary.png";
/// The family every commentary is shown in; the platform's open sans-serif.
constexpr char kFontFamily[] = "DejaVu Sans";

QString Translate(const char* text) { return QCoreApplication::translate("CommentaryTool", text); }

} // namespace

CommentaryTool::CommentaryTool(ServicesInterface* services, const QString& title,
                               const QString& toolId, QWidget* parent, Qt::WindowFlags flags)
    : GenericTools(toolId, title, QIcon(), parent, flags), mServices(services) {
  buildForm();
  mHint->setParent(mEdit);
  mHint->move(10, 4);
  mEdit->installEventFilter(this);
  mEdit->setAcceptRichText(true);
  QIcon icon;
  icon.addFile(QString::fromLatin1(kIcon), QSize(24, 24), QIcon::Normal);
  icon.addFile(QString::fromLatin1(kIcon), QSize(24, 24), QIcon::Disabled);
  setIcon(icon);
  QMetaObject::connectSlotsByName(this);
}

CommentaryTool::~CommentaryTool() = default;

void CommentaryTool::buildForm() {
  setObjectName(QStringLiteral("CommentaryTool"));
  setWindowTitle(QStringLiteral("CommentaryTool"));
  resize(1101, 670);
  setProperty("class", QStringLiteral("defaultBack"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  mHeader = new QFrame(this);
  mHeader->setObjectName(QStringLiteral("toolsFrame"));
  mHeader->setProperty("class", QStringLiteral("sectionHeader"));
  auto* header = new QHBoxLayout(mHeader);
  header->setSpacing(3);
  header->setContentsMargins(9, 6, 3, 4);
  header->addWidget(new QLabel(Translate("Commentary"), mHeader));
  header->addStretch();
  layout->addWidget(mHeader);

  mContent = new QWidget(this);
  mContent->setObjectName(QStringLiteral("widget"));
  auto* contentLayout = new QVBoxLayout(mContent);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  auto* shadow = new qz::qzDropShadowWidget(mContent);
  shadow->setObjectName(QStringLiteral("dropShadowFrame"));
  shadow->setMinimumHeight(100);
  shadow->setProperty("class", QStringLiteral("sectionContainer"));
  shadow->setElevationLevel(1);
  auto* shadowLayout = new QVBoxLayout(shadow);
  shadowLayout->setContentsMargins(13, 13, 13, 13);
  auto* scroll = new QScrollArea(shadow);
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setLineWidth(0);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget();
  inner->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  inner->setProperty("class", QStringLiteral("defaultBack"));
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setSpacing(0);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  mHint = new QLabel(Translate("Type here"), inner);
  mHint->setObjectName(QStringLiteral("placeholderText"));
  mHint->setProperty("class", QStringLiteral("textHint"));
  mHint->setMinimumHeight(27);
  mHint->setIndent(0);
  innerLayout->addWidget(mHint);
  mEdit = new QTextEdit(inner);
  mEdit->setObjectName(QStringLiteral("textEdit"));
  mEdit->setFrameShape(QFrame::NoFrame);
  mEdit->setProperty("class", QStringLiteral("textPrimary"));
  mEdit->setUndoRedoEnabled(false);
  mEdit->setHtml(QStringLiteral("<p style=\"font-family:'%1'; font-size:10pt;\">%2</p><p></p>")
                     .arg(QString::fromLatin1(kFontFamily), Translate("Type here")));
  innerLayout->addWidget(mEdit);
  scroll->setWidget(inner);
  shadowLayout->addWidget(scroll);
  contentLayout->addWidget(shadow);
  layout->addWidget(mContent);
}

QWidget* CommentaryTool::getHeader() { return mHeader; }
QWidget* CommentaryTool::getContent() { return mContent; }

kv::asset::Container* CommentaryTool::container() const {
  return mSession ? mSession->getContainer(mContainerId) : nullptr;
}

void CommentaryTool::setSlideModelId(kv::asset::Session* session, const QByteArray& containerId,
                                     const QByteArray& slideId) {
  if (session == mSession && containerId == mContainerId && slideId == mSlideId) return;
  mContainerId = containerId;
  mSession = session;
  mSlideId = slideId;
  QString text;
  if (kv::asset::Container* owner = container())
    if (auto* slide = owner->getContent<SlideModel>(mSlideId)) text = slide->getDescription();
  mEdit->setText(text);
  mEdit->setFont(QFont(QString::fromLatin1(kFontFamily), 11));
  on_textEdit_textChanged();
}

void CommentaryTool::on_textEdit_textChanged() {
  mHint->setVisible(mEdit->toPlainText().isEmpty());
}

void CommentaryTool::onActionTimerTrigger() { commit(); }

void CommentaryTool::commit() {
  kv::asset::Container* owner = container();
  if (!owner || mSlideId.isEmpty() || !mServices || !mServices->mCommonServices) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  auto* update =
      manager ? dynamic_cast<UpdateAction*>(manager->getActionByName("UpdateAction")) : nullptr;
  if (!update) return;
  update->setData(owner, mSlideId, QByteArrayLiteral("description"), QVariant(mEdit->toHtml()),
                  true, nullptr);
  update->trigger();
}

bool CommentaryTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mEdit && event->type() == QEvent::FocusOut) commit();
  return GenericTools::eventFilter(watched, event);
}

} // namespace kv::client
