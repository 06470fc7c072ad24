/*
 * Shows program version, file date, data folder and history in a modal window whose upper part can
 * be folded. The constructor builds the widgets, reads the history once and ends with
 * setInfoExpanded, which sets arrow, visibility and height together for the first display as well
 * as for later clicks. The heading button's checked state is the one record of whether the group
 * is open; infoExpanded reads it from there. Showing the window moves it to the middle of the
 * screen its parent is on.
 */
#include "info_dialog.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/program_info.h"
#include "common/utils.h"

namespace ovilar {

namespace {

constexpr int kWidth = 645;
constexpr int kHeight = 485;
constexpr int kInfoHeight = 93;

// font() and palette() hand out values, so the copies are changed and set back; other labels keep
// their look. The text can be marked with the mouse, for instance to copy the folder path.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TfrInfo::TfrInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frInfo"));
    setWindowTitle(QStringLiteral("frInfo"));
    resize(kWidth, kHeight);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    gbInfo = new QFrame(this);
    gbInfo->setFrameShape(QFrame::StyledPanel);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    auto* groupLayout = new QVBoxLayout(gbInfo);
    groupLayout->setContentsMargins(4, 2, 4, 4);
    groupLayout->setSpacing(2);
    btInfo = new QToolButton(gbInfo);
    btInfo->setObjectName(QStringLiteral("btInfo"));
    btInfo->setText(QStringLiteral("Info"));
    btInfo->setCheckable(true);
    btInfo->setChecked(true);
    btInfo->setAutoRaise(true);
    btInfo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btInfo->setArrowType(Qt::DownArrow);
    groupLayout->addWidget(btInfo, 0, Qt::AlignLeft);

    pnInfo = new QWidget(gbInfo);
    pnInfo->setObjectName(QStringLiteral("pnInfo"));
    auto* values = new QGridLayout(pnInfo);
    values->setContentsMargins(8, 0, 8, 0);
    values->addWidget(new QLabel(QStringLiteral("Programmversion:"), pnInfo), 0, 0);
    lbVersion = valueLabel(ProgramVersion(), pnInfo);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    values->addWidget(lbVersion, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("vom:"), pnInfo), 1, 0);
    lbDatum = valueLabel(ProgramFileDateText(), pnInfo);
    lbDatum->setObjectName(QStringLiteral("lbDatum"));
    values->addWidget(lbDatum, 1, 1);
    values->addWidget(new QLabel(QStringLiteral("Datenordner:"), pnInfo), 2, 0);
    lbDatenordner = valueLabel(QDir::toNativeSeparators(ProgramDir()), pnInfo);
    lbDatenordner->setObjectName(QStringLiteral("lbDatenordner"));
    values->addWidget(lbDatenordner, 2, 1);
    values->setColumnStretch(1, 1);
    groupLayout->addWidget(pnInfo);
    main->addWidget(gbInfo);

    reHistory = new QTextBrowser(this);
    reHistory->setObjectName(QStringLiteral("reHistory"));
    reHistory->setReadOnly(true);
    // With this off, a click on a link in the history does not navigate, and the text stays in
    // place.
    reHistory->setOpenLinks(false);
    reHistory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reHistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const ProgramHistory history = LoadProgramHistory();
    // An empty html means there is no history to show, and the note explains it. It is set as
    // plain text, so characters such as < appear as they are.
    if (history.html.isEmpty())
        reHistory->setPlainText(history.note);
    else
        reHistory->setHtml(history.html);
    main->addWidget(reHistory, 1);

    connect(btInfo, &QToolButton::toggled, this, &TfrInfo::setInfoExpanded);
    // The button is already checked at this point and would emit nothing; the direct call gives
    // the group its fixed height.
    setInfoExpanded(true);
}

// Serves both the button's toggled signal and direct calls. On a direct call setChecked would emit
// toggled and run this method a second time; the blocker prevents that.
void TfrInfo::setInfoExpanded(bool expanded) {
    {
        const QSignalBlocker blocker(btInfo);
        btInfo->setChecked(expanded);
    }
    btInfo->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    pnInfo->setVisible(expanded);
    // A layout leaves hidden widgets out of its size hint. Because pnInfo is hidden one line
    // earlier, the hint covers just the heading; in the other order it would still include the
    // values.
    gbInfo->setFixedHeight(expanded ? kInfoHeight : gbInfo->sizeHint().height());
}

bool TfrInfo::infoExpanded() const {
    return btInfo->isChecked();
}

// Places the window before the base class handles the event. On an available area of 1920 x 1040,
// a frame of 645 x 485 gets its top left corner at 637, 277. This runs on later show events too,
// so reopening centres it again.
void TfrInfo::showEvent(QShowEvent* event) {
    const QWidget* anchor = parentWidget() ? parentWidget() : this;
    if (const QScreen* screen = anchor->screen()) {
        // The frame counts too, so that the window as a whole sits in the middle.
        QRect frame(QPoint(0, 0), frameGeometry().size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void ShowInfoWindow(QWidget* parent) {
    TfrInfo window(parent);
    window.exec();
}

}  // namespace ovilar
