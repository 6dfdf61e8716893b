/*
 * Turns keys held on the keyboard into pending movement deltas. The event filter only keeps a set
 * of held keys and starts a timer; each tick of that timer turns the set into a direction times a
 * speed and merges it into the newest pending delta. Other input can be merged into that same
 * delta through aggregateMoveDelta. A consumer calls beginGetDeltas to scale the pending deltas by
 * the frame time and read them, then clearDeltas to drop them. Which key means which direction is
 * read from the application's settings during construction, through a fixed table of Qt key names.
 */
#include <KalKernel/KalCommonDevice.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalNavigationClock.h>
#include <KalKernel/kalReleaseEventFilter.h>
#include <KalKernel/qzDMIApplication.h>

#include <QByteArray>
#include <QEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstring>

namespace kal {

namespace {

struct KeyName {
  const char* name;
  int code;
};

// Builds the text and the code from one token so that they cannot drift apart: KAL_KEY(Up) becomes
// {"Key_Up", Qt::Key_Up}. Since n is used only with # and ##, it is not macro-expanded first.
#define KAL_KEY(n) {"Key_" #n, Qt::Key_##n}

// The names understood in settings, in Qt's enumeration order from Escape
// to ssharp: no alias of the space key, no lower-case letters, nothing from
// 0xE0 up and no multimedia key.
constexpr KeyName kKeyNames[] = {
    KAL_KEY(Escape), KAL_KEY(Tab), KAL_KEY(Backtab), KAL_KEY(Backspace), KAL_KEY(Return), KAL_KEY(Enter),
    KAL_KEY(Insert), KAL_KEY(Delete), KAL_KEY(Pause), KAL_KEY(Print), KAL_KEY(SysReq), KAL_KEY(Clear),
    KAL_KEY(Home), KAL_KEY(End), KAL_KEY(Left), KAL_KEY(Up), KAL_KEY(Right), KAL_KEY(Down), KAL_KEY(PageUp),
    KAL_KEY(PageDown), KAL_KEY(Shift), KAL_KEY(Control), KAL_KEY(Meta), KAL_KEY(Alt), KAL_KEY(CapsLock),
    KAL_KEY(NumLock), KAL_KEY(ScrollLock), KAL_KEY(F1), KAL_KEY(F2), KAL_KEY(F3), KAL_KEY(F4), KAL_KEY(F5),
    KAL_KEY(F6), KAL_KEY(F7), KAL_KEY(F8), KAL_KEY(F9), KAL_KEY(F10), KAL_KEY(F11), KAL_KEY(F12), KAL_KEY(F13),
    KAL_KEY(F14), KAL_KEY(F15), KAL_KEY(F16), KAL_KEY(F17), KAL_KEY(F18), KAL_KEY(F19), KAL_KEY(F20),
    KAL_KEY(F21), KAL_KEY(F22), KAL_KEY(F23), KAL_KEY(F24), KAL_KEY(F25), KAL_KEY(F26), KAL_KEY(F27),
    KAL_KEY(F28), KAL_KEY(F29), KAL_KEY(F30), KAL_KEY(F31), KAL_KEY(F32), KAL_KEY(F33), KAL_KEY(F34),
    KAL_KEY(F35), KAL_KEY(Super_L), KAL_KEY(Super_R), KAL_KEY(Menu), KAL_KEY(Hyper_L), KAL_KEY(Hyper_R),
    KAL_KEY(Help), KAL_KEY(Direction_L), KAL_KEY(Direction_R), KAL_KEY(Space), KAL_KEY(Exclam),
    KAL_KEY(QuoteDbl), KAL_KEY(NumberSign), KAL_KEY(Dollar), KAL_KEY(Percent), KAL_KEY(Ampersand),
    KAL_KEY(Apostrophe), KAL_KEY(ParenLeft), KAL_KEY(ParenRight), KAL_KEY(Asterisk), KAL_KEY(Plus),
    KAL_KEY(Comma), KAL_KEY(Minus), KAL_KEY(Period), KAL_KEY(Slash), KAL_KEY(0), KAL_KEY(1), KAL_KEY(2),
    KAL_KEY(3), KAL_KEY(4), KAL_KEY(5), KAL_KEY(6), KAL_KEY(7), KAL_KEY(8), KAL_KEY(9), KAL_KEY(Colon),
    KAL_KEY(Semicolon), KAL_KEY(Less), KAL_KEY(Equal), KAL_KEY(Greater), KAL_KEY(Question), KAL_KEY(At),
    KAL_KEY(A), KAL_KEY(B), KAL_KEY(C), KAL_KEY(D), KAL_KEY(E), KAL_KEY(F), KAL_KEY(G), KAL_KEY(H), KAL_KEY(I),
    KAL_KEY(J), KAL_KEY(K), KAL_KEY(L), KAL_KEY(M), KAL_KEY(N), KAL_KEY(O), KAL_KEY(P), KAL_KEY(Q), KAL_KEY(R),
    KAL_KEY(S), KAL_KEY(T), KAL_KEY(U), KAL_KEY(V), KAL_KEY(W), KAL_KEY(X), KAL_KEY(Y), KAL_KEY(Z),
    KAL_KEY(BracketLeft), KAL_KEY(Backslash), KAL_KEY(BracketRight), KAL_KEY(AsciiCircum), KAL_KEY(Underscore),
    KAL_KEY(QuoteLeft), KAL_KEY(BraceLeft), KAL_KEY(Bar), KAL_KEY(BraceRight), KAL_KEY(AsciiTilde),
    KAL_KEY(nobreakspace), KAL_KEY(exclamdown), KAL_KEY(cent), KAL_KEY(sterling), KAL_KEY(currency),
    KAL_KEY(yen), KAL_KEY(brokenbar), KAL_KEY(section), KAL_KEY(diaeresis), KAL_KEY(copyright),
    KAL_KEY(ordfeminine), KAL_KEY(guillemotleft), KAL_KEY(notsign), KAL_KEY(hyphen), KAL_KEY(registered),
    KAL_KEY(macron), KAL_KEY(degree), KAL_KEY(plusminus), KAL_KEY(twosuperior), KAL_KEY(threesuperior),
    KAL_KEY(acute), KAL_KEY(mu), KAL_KEY(paragraph), KAL_KEY(periodcentered), KAL_KEY(cedilla),
    KAL_KEY(onesuperior), KAL_KEY(masculine), KAL_KEY(guillemotright), KAL_KEY(onequarter), KAL_KEY(onehalf),
    KAL_KEY(threequarters), KAL_KEY(questiondown), KAL_KEY(Agrave), KAL_KEY(Aacute), KAL_KEY(Acircumflex),
    KAL_KEY(Atilde), KAL_KEY(Adiaeresis), KAL_KEY(Aring), KAL_KEY(AE), KAL_KEY(Ccedilla), KAL_KEY(Egrave),
    KAL_KEY(Eacute), KAL_KEY(Ecircumflex), KAL_KEY(Ediaeresis), KAL_KEY(Igrave), KAL_KEY(Iacute),
    KAL_KEY(Icircumflex), KAL_KEY(Idiaeresis), KAL_KEY(ETH), KAL_KEY(Ntilde), KAL_KEY(Ograve), KAL_KEY(Oacute),
    KAL_KEY(Ocircumflex), KAL_KEY(Otilde), KAL_KEY(Odiaeresis), KAL_KEY(multiply), KAL_KEY(Ooblique),
    KAL_KEY(Ugrave), KAL_KEY(Uacute), KAL_KEY(Ucircumflex), KAL_KEY(Udiaeresis), KAL_KEY(Yacute),
    KAL_KEY(THORN), KAL_KEY(ssharp),
};

#undef KAL_KEY

// Adding or dropping a table entry stops the build until this count is changed as well.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 203, "203 key names");

// Ties a settings key to the key name that is written there when the setting has no value.
struct Binding {
  const char* key;
  const char* defaultName;
};

// The order matches the field list in initializeKeyBinding and the result of getKeyBindings, so a
// row moved here has to move in both.
constexpr Binding kBindings[7] = {
    {"keyboard/forward", "Key_Up"},       {"keyboard/backward", "Key_Down"},     {"keyboard/left", "Key_Left"},
    {"keyboard/right", "Key_Right"},      {"keyboard/up", "Key_PageUp"},         {"keyboard/down", "Key_PageDown"},
    {"keyboard/sprint", "Key_Shift"},
};

// Distances per second before the manager's unit factor; beginGetDeltas supplies the seconds.
constexpr float kWalkSpeed = 300.0f;
constexpr float kSprintSpeed = 3333.0f;

} // namespace

kalReleaseEventFilter::~kalReleaseEventFilter() = default;

KalCommonDevice::KalCommonDevice(qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application) {
  // The callback captures a raw this, so the timer must not outlive the device, and the destructor
  // releases it first. It is started by keyEvent, not here.
  mKeyTimer = kalNavigationClock::Get().createTimer(16, false, [this] { onKeyTimerEvent(); });
  initializeKeyBinding();
}

KalCommonDevice::~KalCommonDevice() {
  mKeyTimer.reset();
  mPressedKeys.clear();
}

int KalCommonDevice::getKeyNameCount() { return static_cast<int>(sizeof(kKeyNames) / sizeof(kKeyNames[0])); }

// An index outside the table gives null, so a caller can count up from 0 until null comes back.
const char* KalCommonDevice::getKeyName(int index) {
  return index >= 0 && index < getKeyNameCount() ? kKeyNames[index].name : nullptr;
}

int KalCommonDevice::string2QtKey(const QString& name) {
  const QByteArray bytes = name.toUtf8();
  // strcmp stops at the first zero byte, so the length is compared too: a string with "Key_A", a
  // zero byte and more text would otherwise match the five-character "Key_A". The comparison is
  // case-sensitive.
  for (const KeyName& entry : kKeyNames)
    if (std::strcmp(entry.name, bytes.constData()) == 0 && std::strlen(entry.name) == std::size_t(bytes.size()))
      return entry.code;
  // 0 stands for "no such name"; initializeKeyBinding stores it as it is and does not go back to
  // the default.
  return 0;
}

// Works in two passes: first the missing settings are filled with their defaults, then all seven
// are read back, so the stored settings are complete afterwards. Without an application the key
// fields keep the values they had.
void KalCommonDevice::initializeKeyBinding() {
  if (!mApplication) return;
  QSettings& settings = mApplication->getSettings();
  for (const Binding& binding : kBindings) {
    const QString key = QString::fromLatin1(binding.key);
    if (settings.value(key, QVariant()).isNull()) settings.setValue(key, QString::fromLatin1(binding.defaultName));
  }
  // Entry i receives the key of kBindings[i]; the two lists are matched by position only.
  int* fields[7] = {&mForwardKey, &mBackwardKey, &mLeftKey, &mRightKey, &mUpKey, &mDownKey, &mSprintKey};
  for (int i = 0; i < 7; ++i)
    *fields[i] = string2QtKey(settings.value(QString::fromLatin1(kBindings[i].key)).toString());
}

std::vector<int> KalCommonDevice::getKeyBindings() const {
  return {mForwardKey, mBackwardKey, mLeftKey, mRightKey, mUpKey, mDownKey, mSprintKey};
}

bool KalCommonDevice::isKeyTimerActive() const { return mKeyTimer && mKeyTimer->isActive(); }

// Returns false in each case, so the watched object still gets the event. While the device is
// disabled the set of held keys is left as it was.
bool KalCommonDevice::eventFilter(QObject*, QEvent* event) {
  if (!mEnabled || !event) return false;
  if (event->type() == QEvent::KeyPress) keyEvent(static_cast<QKeyEvent*>(event), true);
  else if (event->type() == QEvent::KeyRelease) keyEvent(static_cast<QKeyEvent*>(event), false);
  return false;
}

void KalCommonDevice::keyEvent(QKeyEvent* event, bool pressed) {
  if (pressed) {
    // A release does not stop the timer; ticks that find no held key return early in
    // onKeyTimerEvent.
    if (!mKeyTimer->isActive()) mKeyTimer->start();
    mPressedKeys.insert(event->key());
  } else {
    mPressedKeys.erase(event->key());
  }
}

// Opposite keys cancel out, as +1 and -1 add up to 0. A key bound to two actions serves just the
// first one in the if chain.
void KalCommonDevice::onKeyTimerEvent() {
  if (!mEnabled || mPressedKeys.empty()) return;
  KalNavigationManager* nav = mApplication ? mApplication->getNavigationManager() : nullptr;
  // Without a manager the walk speed applies as the manager would store it.
  float speed = kWalkSpeed;
  // Resets to walking speed on each tick, so that sprinting ends once its key is no longer held.
  if (nav) nav->setTranslationSpeed(kWalkSpeed);
  MoveDelta d;
  for (int key : mPressedKeys) {
    if (key == mForwardKey) d[0] += 1.0f;
    else if (key == mBackwardKey) d[0] -= 1.0f;
    else if (key == mLeftKey) d[1] -= 1.0f;
    else if (key == mRightKey) d[1] += 1.0f;
    else if (key == mUpKey) d[2] += 1.0f;
    else if (key == mDownKey) d[2] -= 1.0f;
    else if (key == mSprintKey) {
      speed = kSprintSpeed;
      if (nav) nav->setTranslationSpeed(kSprintSpeed);
    }
  }
  // The speed is read back from the manager because it may store another value than the one set.
  // It is applied after the loop, so it does not matter whether the sprint key is met before or
  // after the direction keys.
  if (nav) speed = nav->getTranslationSpeed();
  for (int i = 0; i < 3; ++i) d[i] *= speed;
  // Ticks between two reads add up in one delta instead of queuing; only the first three
  // components are touched here.
  if (mMoveDeltas.empty()) {
    mMoveDeltas.push_back(d);
  } else {
    MoveDelta& last = mMoveDeltas.back();
    for (int i = 0; i < 3; ++i) last[i] += d[i];
  }
}

// Merges all twelve components into the newest delta, unlike the key tick.
void KalCommonDevice::aggregateMoveDelta(const MoveDelta& delta) {
  if (mMoveDeltas.empty()) {
    mMoveDeltas.push_back(delta);
    return;
  }
  MoveDelta& last = mMoveDeltas.back();
  for (int i = 0; i < 12; ++i) last[i] += delta[i];
}

void KalCommonDevice::clearKeys() { mPressedKeys.clear(); }

void KalCommonDevice::clearDeltas() { mMoveDeltas.clear(); }

// Scales the first three components in place, so a second call without clearDeltas in between
// scales them again. One walking tick forward holds 300; with unit factor 1 and a 16 ms frame it
// becomes 300 * 0.016 = 4.8. The returned reference is to the member itself, so clearDeltas
// empties what the caller sees.
const std::vector<KalCommonDevice::MoveDelta>& KalCommonDevice::beginGetDeltas(int frameTimeMs) {
  const KalNavigationManager* nav = mApplication ? mApplication->getNavigationManager() : nullptr;
  const float unit = nav ? nav->getUnitFactor() : 1.0f;
  const float f = unit * (static_cast<float>(frameTimeMs) / 1000.0f);
  for (MoveDelta& delta : mMoveDeltas)
    for (int i = 0; i < 3; ++i) delta[i] *= f;
  return mMoveDeltas;
}

// Leaves the deltas pending; only clearDeltas removes them.
void KalCommonDevice::endGetDeltas() {}

} // namespace kal
