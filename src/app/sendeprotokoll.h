#pragma once

#include <QDialog>

namespace ovilar {

// The send protocol window: made hidden at start, shown by the transmission of reports.
class TfrSendeprotokoll : public QDialog {
public:
    explicit TfrSendeprotokoll(QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName(QStringLiteral("TfrSendeprotokoll"));
        setWindowTitle(QStringLiteral("Sendeprotokoll"));
    }
};

}  // namespace ovilar
