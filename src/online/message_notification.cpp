/*
 * Collects the names of newly fetched message files and offers them one at a time in a small
 * corner window. ShowMessages hands the names to NotificationEntries, which merges a text and its
 * picture into one entry and tracks the current one; updateView then copies that state into the
 * labels and buttons. The buttons change the entries first and refresh the view afterwards. A
 * click on the message emits openRequested and leaves the entry in place. Closing, by the button
 * or after the last removal, runs through closeEvent, which empties the list and emits closed.
 */
#include "message_notification.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/theme_icon.h"
#include "common/utils.h"
#include "online/messages.h"
#include "online/nachrichten_window.h"

namespace ovilar {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 118;
// Added on the right and at the bottom, inside the area that the desktop's panels leave free.
constexpr int kCornerGap = 8;  // between the window and the screen's edges
constexpr int kFadeInMs = 400;

bool hasExtension(const QString& name, const char* extension) {
    return QFileInfo(name).suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// The index of the entry with the base name of `name` and `extension`; -1 when there is none.
qsizetype indexOfPartner(const QStringList& names, const QString& name, const char* extension) {
    // Base names are compared without regard to case, like the extension, so "Info_0.RTF" is the
    // partner of "info_0.png".
    const QString base = FileNameWithoutExt(name);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (hasExtension(names[i], extension) &&
            FileNameWithoutExt(names[i]).compare(base, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, const char* theme,
                        QStyle::StandardPixmap fallback) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(ThemeIcon(theme, fallback));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void NotificationEntries::Add(const QStringList& fileNames) {
    for (const QString& name : fileNames) {
        // The comparison is exact, and entries_ grows during the loop, so a name listed twice in
        // one call is also taken once.
        if (name.isEmpty() || entries_.contains(name))
            continue;
        // Both the new names and the earlier entries are searched, so the order within one call
        // doesn't matter: "a.png", "a.rtf" skips the picture and appends only "a.rtf".
        if (hasExtension(name, "png") && (indexOfPartner(fileNames, name, "rtf") >= 0 ||
                                          indexOfPartner(entries_, name, "rtf") >= 0))
            continue;  // the text brings its picture along
        if (hasExtension(name, "rtf")) {
            const qsizetype picture = indexOfPartner(entries_, name, "png");
            if (picture >= 0) {
                // Replaced in place rather than appended: the count and position_ stay as they
                // were, so the user isn't moved to another message.
                entries_[picture] = name;  // the picture offered alone gets its text
                continue;
            }
        }
        entries_.append(name);
    }
    // Only an offer that was empty jumps to its first entry; otherwise the current message stays
    // current and the new ones queue behind it.
    if (position_ < 0 && !entries_.isEmpty())
        position_ = 0;
}

QString NotificationEntries::current() const {
    // position_ is -1 exactly while the list is empty. Add and RemoveCurrent keep it so, which is
    // what makes the index valid here.
    return position_ >= 0 ? entries_[position_] : QString();
}

QString NotificationEntries::positionText() const {
    if (isEmpty())
        return QString();
    return QStringLiteral("Nachricht %1 von %2").arg(position_ + 1).arg(count());
}

void NotificationEntries::Next() {
    if (hasNext())
        ++position_;
}

void NotificationEntries::Previous() {
    if (hasPrevious())
        --position_;
}

void NotificationEntries::RemoveCurrent() {
    if (position_ < 0)
        return;
    entries_.removeAt(position_);
    // The next entry slides into the freed place: removing index 0 of three keeps 0. Removing
    // index 2 of three gives min(2, 1) = 1, and removing the sole entry gives min(0, -1) = -1.
    position_ = std::min(position_, count() - 1);
}

// ---------------------------------------------------------------------------------------------

MessageNotification::MessageNotification(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MessageNotification"));
    setWindowTitle(QStringLiteral("Nachrichten"));
    // The window appears while the user may be typing elsewhere, so it must not take the keyboard
    // focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // placeInCorner reads width() and height() before the first show, so the size has to be
    // settled here.
    setFixedSize(kWidth, kHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    outer->addWidget(frame);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 4, 4, 6);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Neue Nachrichten"), frame);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    top->addWidget(caption, 1);
    btSchliessen = toolButton(frame, "btSchliessen", QStringLiteral("Benachrichtigung schliessen"),
                              "window-close", QStyle::SP_TitleBarCloseButton);
    top->addWidget(btSchliessen);
    layout->addLayout(top);

    pnNachricht = new QWidget(frame);
    pnNachricht->setObjectName(QStringLiteral("pnNachricht"));
    pnNachricht->setCursor(Qt::PointingHandCursor);
    auto* message = new QVBoxLayout(pnNachricht);
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(0);
    lbName = new QLabel(pnNachricht);
    lbName->setObjectName(QStringLiteral("lbName"));
    QPalette link = lbName->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    lbName->setPalette(link);
    QFont underlined = lbName->font();
    underlined.setUnderline(true);
    lbName->setFont(underlined);
    lbDatum = new QLabel(pnNachricht);
    lbDatum->setObjectName(QStringLiteral("lbDatum"));
    message->addWidget(lbName);
    message->addWidget(lbDatum);
    layout->addWidget(pnNachricht, 1);
    // The labels ignore mouse clicks, so Qt passes these on to pnNachricht, and one filter covers
    // the whole message area.
    pnNachricht->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    btVorherige = toolButton(frame, "btVorherige", QStringLiteral("Vorherige Nachricht anzeigen"),
                             "go-previous", QStyle::SP_ArrowLeft);
    lbPosition = new QLabel(frame);
    lbPosition->setObjectName(QStringLiteral("lbPosition"));
    btNaechste = toolButton(frame, "btNaechste", QStringLiteral("Nächste Nachricht anzeigen"),
                            "go-next", QStyle::SP_ArrowRight);
    btLoeschen = toolButton(frame, "btLoeschen", QStringLiteral("Löschen"), "list-remove",
                            QStyle::SP_TrashIcon);
    bottom->addWidget(btVorherige);
    bottom->addWidget(lbPosition);
    bottom->addWidget(btNaechste);
    bottom->addStretch(1);
    bottom->addWidget(btLoeschen);
    layout->addLayout(bottom);

    fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(kFadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);

    // removeCurrent ends in close() as well, so both ways of closing get the same cleanup in
    // closeEvent.
    connect(btSchliessen, &QToolButton::clicked, this, &QWidget::close);
    connect(btNaechste, &QToolButton::clicked, this, [this] {
        entries_.Next();
        updateView();
    });
    connect(btVorherige, &QToolButton::clicked, this, [this] {
        entries_.Previous();
        updateView();
    });
    connect(btLoeschen, &QToolButton::clicked, this, &MessageNotification::removeCurrent);
}

void MessageNotification::ShowMessages(const QStringList& fileNames) {
    entries_.Add(fileNames);
    if (entries_.isEmpty())
        return;
    updateView();
    // An open window only takes the added names and comes to the front; it neither moves nor fades
    // in again.
    if (isVisible()) {
        raise();
        return;
    }
    placeInCorner();
    // Set before show(), or the window could flash at full opacity before the animation's first
    // step.
    setWindowOpacity(0.0);
    show();
    fadeIn->start();
}

void MessageNotification::updateView() {
    const QString name = entries_.current();
    lbName->setText(name);
    // With an empty name filePath() would return the folder itself, and its date would appear as a
    // message's.
    lbDatum->setText(name.isEmpty()
                         ? QString()
                         : MessageDateText(GetFileDate(QDir(MessageFolder()).filePath(name))));
    lbPosition->setText(entries_.positionText());
    btVorherige->setEnabled(entries_.hasPrevious());
    btNaechste->setEnabled(entries_.hasNext());
    btLoeschen->setEnabled(!entries_.isEmpty());
}

void MessageNotification::placeInCorner() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. With an area of 1920
    // x 1040 at the origin, x = 1919 + 1 - 8 - 320 = 1592 and y = 1039 + 1 - 8 - 118 = 914.
    move(available.right() + 1 - kCornerGap - width(),
         available.bottom() + 1 - kCornerGap - height());
}

void MessageNotification::removeCurrent() {
    entries_.RemoveCurrent();
    if (entries_.isEmpty()) {
        // The view is left as it is; the next ShowMessages refreshes it before the window is shown
        // again.
        close();
        return;
    }
    updateView();
}

bool MessageNotification::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnNachricht && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the area cancels the click, as with a button. The position is relative
        // to pnNachricht, the watched widget.
        if (mouse->button() == Qt::LeftButton &&
            pnNachricht->rect().contains(mouse->position().toPoint()) && !entries_.isEmpty()) {
            emit openRequested(entries_.current());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageNotification::closeEvent(QCloseEvent* event) {
    // Read before the window is hidden. close() on a hidden window delivers a close event too, and
    // closed() must not be reported for that.
    const bool wasShown = isVisible();
    fadeIn->stop();
    QWidget::closeEvent(event);
    entries_ = NotificationEntries();  // the next download starts a new offer
    if (wasShown)
        emit closed();
}

}  // namespace ovilar
