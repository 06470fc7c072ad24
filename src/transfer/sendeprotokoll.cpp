/*
 * Shows the send protocol live and saves it on request. The window owns the SendProtocol, whose
 * signals feed the read-only text field, so lines arrive there whether or not the window is
 * visible. Other windows open it through an event filter on their status bar, which reacts to a
 * double click with Ctrl held and calls ShowCentredLike.
 */
#include "sendeprotokoll.h"

#include <QFileDialog>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/theme_icon.h"

namespace ovilar {

namespace {

// Watches one status bar and, as its child, is deleted together with it.
class CtrlDoubleClickFilter : public QObject {
public:
    CtrlDoubleClickFilter(QWidget* statusBar, TfrSendeprotokoll& protocol,
                          const QWidget* mainWindow)
        : QObject(statusBar), protocol_(&protocol), mainWindow_(mainWindow) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The modifiers the event carries are those held at the moment of the click.
        if (event->type() == QEvent::MouseButtonDblClick && protocol_ &&
            (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier)) {
            // If the main window is gone or was not given, the protocol window is centred by its
            // own size.
            protocol_->ShowCentredLike(mainWindow_ ? mainWindow_.data() : protocol_.data());
            // Returning true ends the handling of this click; the status bar does not see it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Both pointers become null when their window is deleted, so the filter may outlive either of
    // them.
    QPointer<TfrSendeprotokoll> protocol_;
    QPointer<const QWidget> mainWindow_;
};

}  // namespace

TfrSendeprotokoll::TfrSendeprotokoll(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrSendeprotokoll"));
    setWindowTitle(QStringLiteral("frSendeprotokoll"));
    resize(600, 400);

    tbProtokoll = new QToolBar(this);
    acBeenden = MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), QString(),
                           ThemeIcon("window-close", QStyle::SP_DialogCloseButton));
    acSpeichern = MakeAction(this, QStringLiteral("acSpeichern"), QStringLiteral("Speichern"),
                             QString(), ThemeIcon("document-save", QStyle::SP_DialogSaveButton));
    tbProtokoll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbProtokoll->addAction(acBeenden);
    tbProtokoll->addAction(acSpeichern);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbProtokoll);
    layout->addWidget(Memo1, 1);

    // Hiding keeps the lines and the connections, so the next opening shows the whole dialogue.
    connect(acBeenden, &QAction::triggered, this, &QWidget::hide);
    connect(acSpeichern, &QAction::triggered, this,
            [this] { RunGuarded([this] { acSpeichernExecute(); }); });
    connect(&protocol_, &SendProtocol::lineAppended, Memo1, &QPlainTextEdit::appendPlainText);
    connect(&protocol_, &SendProtocol::cleared, Memo1, &QPlainTextEdit::clear);
}

// Needs a main window that is not null, and uses its size rather than this window's. With a 1000 x
// 700 main window on a 1920 x 1080 screen at the origin, the top left corner goes to 960 - 500 =
// 460 and 540 - 350 = 190.
void TfrSendeprotokoll::ShowCentredLike(const QWidget* mainWindow) {
    const QScreen* screen = mainWindow->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    move(area.x() + area.width() / 2 - mainWindow->width() / 2,
         area.y() + area.height() / 2 - mainWindow->height() / 2);
    show();
    raise();
    activateWindow();
}

// Cancelling the file dialog writes nothing; a failed write is told to the user and the lines stay
// in the window.
void TfrSendeprotokoll::acSpeichernExecute() {
    QFileDialog dialog(this, QStringLiteral("Speichern"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Textdateien (*.txt)"));
    // Added when the user types a name without an ending.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("Sendeprotokoll.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    if (!protocol_.save(file))
        ShowInfo(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(file));
}

void OpenProtocolOnCtrlDoubleClick(QWidget* statusBar, TfrSendeprotokoll& protocol,
                                   const QWidget* mainWindow) {
    statusBar->installEventFilter(new CtrlDoubleClickFilter(statusBar, protocol, mainWindow));
}

}  // namespace ovilar
