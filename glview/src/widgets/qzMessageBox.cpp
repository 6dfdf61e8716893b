/*
 * Shows a frameless modal message box with up to three buttons and returns the standard button
 * that was clicked. ShowMessage builds a box, fills in the texts and buttons, runs it and deletes
 * it. Each button is mapped to its standard button value through a signal mapper, so one slot
 * stores the result and closes the dialog. The header doubles as a drag handle, and links in the
 * message are filtered by scheme before they are opened.
 */
#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace qz {

namespace impl {

// Holds plain pointers to the widgets that setupUi creates. The widgets belong to the dialog
// through Qt's parent chain, so destroying this struct frees none of them.
struct MessageBoxForm {
  QVBoxLayout* verticalLayout;
  QWidget* headerFrame;
  QHBoxLayout* horizontalLayout_7;
  QLabel* applicationLogo;
  QLabel* titleLabel;
  QPushButton* closeButton;
  QWidget* contentFrame;
  QVBoxLayout* verticalLayout_5;
  QLabel* messageLabel;
  QFrame* buttonsFrame;
  QHBoxLayout* horizontalLayout_8;
  QSpacerItem* horizontalSpacer;
  QPushButton* buttonC;
  QPushButton* buttonB;
  QPushButton* buttonA;

  static QPushButton* textButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(95, 0));
    button->setCursor(QCursor(Qt::PointingHandCursor));
    // Dynamic properties can be matched by style sheet selectors; insertNextButton later replaces
    // this value with the class chosen for the button.
    button->setProperty("class", QStringList{QStringLiteral("textButton")});
    return button;
  }

  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("qzMessageBox"));
    dialog->resize(700, 250);
    dialog->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(24);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(24, 24, 24, 24);

    headerFrame = new QWidget(dialog);
    headerFrame->setObjectName(QStringLiteral("headerFrame"));
    horizontalLayout_7 = new QHBoxLayout(headerFrame);
    horizontalLayout_7->setSpacing(9);
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    applicationLogo = new QLabel(headerFrame);
    applicationLogo->setObjectName(QStringLiteral("applicationLogo"));
    applicationLogo->setMinimumSize(QSize(20, 20));
    applicationLogo->setScaledContents(false);
    horizontalLayout_7->addWidget(applicationLogo);
    titleLabel = new QLabel(headerFrame);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    titleLabel->setMaximumSize(QSize(16777215, 48));
    horizontalLayout_7->addWidget(titleLabel);
    closeButton = new QPushButton(headerFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumSize(QSize(28, 28));
    closeButton->setMaximumSize(QSize(28, 28));
    closeButton->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_7->addWidget(closeButton);
    verticalLayout->addWidget(headerFrame);

    contentFrame = new QWidget(dialog);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    contentFrame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    verticalLayout_5 = new QVBoxLayout(contentFrame);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    messageLabel = new QLabel(contentFrame);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    messageLabel->setWordWrap(true);
    // Setting the flags by hand keeps links clickable and also lets the user select and copy the
    // text with the mouse.
    messageLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    verticalLayout_5->addWidget(messageLabel);
    verticalLayout->addWidget(contentFrame);

    buttonsFrame = new QFrame(dialog);
    buttonsFrame->setObjectName(QStringLiteral("buttonsFrame"));
    buttonsFrame->setMinimumSize(QSize(0, 42));
    buttonsFrame->setMaximumSize(QSize(16777215, 33));
    buttonsFrame->setFrameShape(QFrame::NoFrame);
    buttonsFrame->setFrameShadow(QFrame::Plain);
    horizontalLayout_8 = new QHBoxLayout(buttonsFrame);
    horizontalLayout_8->setSpacing(15);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the spare width and pushes the buttons to the right. They are
    // added as C, B, A, so buttonA, the first to be filled, sits at the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_8->addItem(horizontalSpacer);
    buttonC = textButton(buttonsFrame, "buttonC");
    horizontalLayout_8->addWidget(buttonC);
    buttonB = textButton(buttonsFrame, "buttonB");
    horizontalLayout_8->addWidget(buttonB);
    buttonA = textButton(buttonsFrame, "buttonA");
    horizontalLayout_8->addWidget(buttonA);
    verticalLayout->addWidget(buttonsFrame);

    QWidget::setTabOrder(buttonC, buttonB);
    QWidget::setTabOrder(buttonB, buttonA);
    QWidget::setTabOrder(buttonA, closeButton);

    dialog->setWindowTitle(QCoreApplication::translate("qzMessageBox", "MessageBox"));
    applicationLogo->setText(QString());
    titleLabel->setText(QCoreApplication::translate("qzMessageBox", "Title"));
    closeButton->setText(QString());
    messageLabel->setText(QCoreApplication::translate("qzMessageBox", "Message"));
    buttonC->setText(QCoreApplication::translate("qzMessageBox", "RATE 3D TRIVO ARVO"));
    buttonB->setText(QCoreApplication::translate("qzMessageBox", "REMIND ME LATER"));
    buttonA->setText(QCoreApplication::translate("qzMessageBox", "NOT NOW"));

    // Connects on_closeButton_clicked to the close button by its object name, so the name set
    // above and the slot's name must change together. It has to run after the children exist.
    QMetaObject::connectSlotsByName(dialog);
  }
};

} // namespace impl

namespace {
// The order in which the flags fill the buttons from the right.
constexpr QMessageBox::StandardButton kButtonOrder[] = {
    QMessageBox::Cancel,  QMessageBox::Ok,    QMessageBox::Open,     QMessageBox::Save,   QMessageBox::Discard,
    QMessageBox::Close,   QMessageBox::Apply, QMessageBox::Reset,    QMessageBox::RestoreDefaults,
    QMessageBox::Help,    QMessageBox::SaveAll, QMessageBox::No,     QMessageBox::NoToAll, QMessageBox::Yes,
    QMessageBox::YesToAll, QMessageBox::Abort, QMessageBox::Retry,   QMessageBox::Ignore};

// Pairs a standard button with its untranslated label. QT_TRANSLATE_NOOP only marks the text for
// the translation tools; getTextForButton translates it when it is needed, under the same
// "KalMessage" context, so a language change applies to the next box.
struct BuiltInText {
  QMessageBox::StandardButton button;
  const char* text;
};
constexpr BuiltInText kBuiltInTexts[] = {
    {QMessageBox::Ok, QT_TRANSLATE_NOOP("KalMessage", "OK")},
    {QMessageBox::Save, QT_TRANSLATE_NOOP("KalMessage", "SAVE")},
    {QMessageBox::SaveAll, QT_TRANSLATE_NOOP("KalMessage", "SAVE ALL")},
    {QMessageBox::Open, QT_TRANSLATE_NOOP("KalMessage", "OPEN")},
    {QMessageBox::Yes, QT_TRANSLATE_NOOP("KalMessage", "YES")},
    {QMessageBox::YesToAll, QT_TRANSLATE_NOOP("KalMessage", "YES TO ALL")},
    {QMessageBox::No, QT_TRANSLATE_NOOP("KalMessage", "NO")},
    {QMessageBox::NoToAll, QT_TRANSLATE_NOOP("KalMessage", "NO TO ALL")},
    {QMessageBox::Abort, QT_TRANSLATE_NOOP("KalMessage", "ABORT")},
    {QMessageBox::Retry, QT_TRANSLATE_NOOP("KalMessage", "RETRY")},
    {QMessageBox::Ignore, QT_TRANSLATE_NOOP("KalMessage", "IGNORE")},
    {QMessageBox::Close, QT_TRANSLATE_NOOP("KalMessage", "CLOSE")},
    {QMessageBox::Cancel, QT_TRANSLATE_NOOP("KalMessage", "CANCEL")},
    {QMessageBox::Discard, QT_TRANSLATE_NOOP("KalMessage", "DISCARD")},
    {QMessageBox::Help, QT_TRANSLATE_NOOP("KalMessage", "HELP")},
    {QMessageBox::Apply, QT_TRANSLATE_NOOP("KalMessage", "APPLY")},
    {QMessageBox::Reset, QT_TRANSLATE_NOOP("KalMessage", "RESET")},
    {QMessageBox::RestoreDefaults, QT_TRANSLATE_NOOP("KalMessage", "RESTORE DEFAULTS")},
};
} // namespace

qzMessageBox::qzMessageBox(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mUi(new impl::MessageBoxForm) {
  // Creates the widgets that the rest of the constructor connects, so it must come first.
  mUi->setupUi(this);
  connect(mUi->messageLabel, &QLabel::linkActivated, this, &qzMessageBox::onLinkActivated);
  mSignalMapper = new QSignalMapper(this);
  mMovableObject = new qzMovableObject(this);
  // The header should move the box but not maximise it on a double click.
  mMovableObject->setExpandOnDlbClick(false);
  mMovableObject->setAnchorObject(mUi->headerFrame, this);
  for (QPushButton* button : {mUi->buttonA, mUi->buttonB, mUi->buttonC})
    connect(button, &QPushButton::clicked, mSignalMapper, qOverload<>(&QSignalMapper::map));
  connect(mSignalMapper, &QSignalMapper::mappedInt, this, &qzMessageBox::onButtonClicked);
}

// Frees only the struct of pointers; the widgets go with the dialog, which is their parent.
qzMessageBox::~qzMessageBox() { delete mUi; }

// Blocks in exec until the box is closed. The class and the two maps must be set after
// clearMessageBox, which empties the maps, and before setButtons, which reads all three while it
// fills the buttons. The result is NoButton if the user leaves by Escape or the close button.
QMessageBox::StandardButton qzMessageBox::ShowMessage(const QString& title, const QString& message,
                                                      QMessageBox::StandardButtons buttons, QWidget* parent,
                                                      const QString& defaultClass, bool flash,
                                                      const tButtonTexts& buttonTexts,
                                                      const tButtonTexts& buttonClasses) {
  auto* box = new qzMessageBox(parent);
  box->clearMessageBox();
  box->setTitleLabel(title);
  box->setContentLabel(message);
  box->mDefaultClass = defaultClass;
  box->mButtonTexts = buttonTexts;
  box->mButtonClasses = buttonClasses;
  box->setButtons(buttons);
  // The urgency hint stands for the task-bar flash; without a window
  // manager it does nothing.
  if (flash && parent) QApplication::alert(parent, 0);
  box->setStyleSheet(box->styleSheet());
  box->exec();
  // Copied out first, because the next line destroys the box that holds it.
  const int result = box->mResult;
  delete box;
  return static_cast<QMessageBox::StandardButton>(result);
}

void qzMessageBox::clearMessageBox() {
  // Only onButtonClicked changes this value, so it survives as the answer when the dialog is
  // rejected.
  mResult = QMessageBox::NoButton;
  mButtonTexts.clear();
  mButtonClasses.clear();
}

void qzMessageBox::setTitleLabel(const QString& title) {
  // The close button and the drag area are in the header, so a box without a title loses both. Its
  // window title is then left as it was.
  mUi->headerFrame->setVisible(!title.isEmpty());
  if (title.isEmpty()) return;
  mUi->titleLabel->setText(title);
  // Passing both strings in one arg call keeps a "%1" or "%2" inside the application name or title
  // from being replaced in turn.
  setWindowTitle(QStringLiteral("%1 - %2").arg(QCoreApplication::applicationName(), title));
}

void qzMessageBox::setContentLabel(const QString& message) {
  mUi->messageLabel->setText(message);
  // A message that contains "href" is forced to rich text so that its link works whatever Qt would
  // guess. The test is case-sensitive: "HREF" leaves the decision to AutoText.
  mUi->messageLabel->setTextFormat(message.contains(QStringLiteral("href"), Qt::CaseSensitive) ? Qt::RichText
                                                                                                : Qt::AutoText);
}

// Starts from three hidden, unmapped buttons and fills them in the order of kButtonOrder. For Yes
// | No | Cancel, Cancel goes to buttonA, No to buttonB and Yes to buttonC, which reads Yes, No,
// Cancel from left to right.
void qzMessageBox::setButtons(QMessageBox::StandardButtons buttons) {
  for (QPushButton* button : {mUi->buttonA, mUi->buttonB, mUi->buttonC}) {
    button->hide();
    // Drops the value of an earlier call, so a button that is used again cannot report it.
    mSignalMapper->removeMappings(button);
  }
  bool any = false;
  for (QMessageBox::StandardButton button : kButtonOrder)
    if (buttons.testFlag(button)) {
      insertNextButton(button);
      any = true;
    }
  // Flags whose bits name no button still get one, or the box could only be
  // left by Escape (an untitled box has no close button either).
  if (!any) insertNextButton(QMessageBox::NoButton);
}

// Takes the first hidden button in the order A, B, C. isHidden is the right test here because it
// reflects an explicit hide; isVisible would be false for every button while the dialog itself is
// not shown yet.
void qzMessageBox::insertNextButton(QMessageBox::StandardButton button) {
  QPushButton* free = nullptr;
  for (QPushButton* candidate : {mUi->buttonA, mUi->buttonB, mUi->buttonC})
    if (candidate->isHidden()) {
      free = candidate;
      break;
    }
  // With three buttons already in use, further flags are dropped without notice.
  if (!free) return;
  free->show();
  // Each call moves the focus, so the button filled last, the leftmost one, ends up with it.
  free->setFocus(Qt::OtherFocusReason);
  free->setText(getTextForButton(button));
  free->setProperty("class", getClassForButton(button));
  // The mapper hands this number to onButtonClicked, and ShowMessage casts it back to the enum.
  mSignalMapper->setMapping(free, int(button));
}

// A text given by the caller wins and is used as it stands, without translation. Next comes the
// built-in table; a value found in neither, such as NoButton, reads "UNKNOWN".
QString qzMessageBox::getTextForButton(QMessageBox::StandardButton button) const {
  const auto found = mButtonTexts.find(button);
  if (found != mButtonTexts.end()) return found->second;
  for (const BuiltInText& entry : kBuiltInTexts)
    if (entry.button == button) return QCoreApplication::translate("KalMessage", entry.text);
  return QCoreApplication::translate("KalMessage", "UNKNOWN");
}

// Looks for a class set for this one button and falls back to the default class of the whole box.
QString qzMessageBox::getClassForButton(QMessageBox::StandardButton button) const {
  const auto found = mButtonClasses.find(button);
  return found != mButtonClasses.end() ? found->second : mDefaultClass;
}

// A relative link has an empty scheme and is refused, as is file:. The scheme is compared in lower
// case, so "HTTPS" passes.
bool qzMessageBox::IsOpenableLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

// Called when a link in the message is clicked. The box stays open whether the link is opened or
// refused.
void qzMessageBox::onLinkActivated(QString pLink) {
  const QUrl url(pLink);
  if (!IsOpenableLink(url)) {
    qzLogObject(WARNING, "", qzLog::editPtr())
        << "qzMessageBox: refused to open the link \"" << pLink.toStdString()
        << "\": only http, https and mailto links are opened";
    return;
  }
  QDesktopServices::openUrl(url);
}

void qzMessageBox::onButtonClicked(int value) {
  // Stored before accept, which ends exec and lets ShowMessage read it.
  mResult = value;
  accept();
}

// Leaves mResult untouched, so the caller receives NoButton.
void qzMessageBox::on_closeButton_clicked() { reject(); }

} // namespace qz
