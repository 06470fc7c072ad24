#pragma once

#include <QDialog>

#include "transfer/send_protocol.h"

class QAction;
class QPlainTextEdit;
class QToolBar;

namespace ovilar {

// The send protocol window: made hidden at program start and kept for the whole run; every
// transmission writes its dialogue into it. "Beenden" only hides it.
class TfrSendeprotokoll : public QDialog {
    Q_OBJECT
public:
    explicit TfrSendeprotokoll(QWidget* parent = nullptr);

    SendProtocol& protocol() { return protocol_; }

    // Brings the window to the front where `mainWindow` would stand centred on its screen.
    void ShowCentredLike(const QWidget* mainWindow);

    QToolBar* tbProtokoll;
    QAction* acBeenden;
    QAction* acSpeichern;
    QPlainTextEdit* Memo1;

private:
    void acSpeichernExecute();

    SendProtocol protocol_;
};

// Opens `protocol` with ShowCentredLike(mainWindow) on a double click with Ctrl held on
// `statusBar`; a double click without Ctrl does nothing.
void OpenProtocolOnCtrlDoubleClick(QWidget* statusBar, TfrSendeprotokoll& protocol,
                                   const QWidget* mainWindow);

}  // namespace ovilar
