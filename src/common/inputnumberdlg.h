#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace ovilar {

// The small number dialog: a heading, an integer field without limits, OK and Cancel.
class TfrInputNumberDlg : public QDialog {
    Q_OBJECT

public:
    explicit TfrInputNumberDlg(QWidget* parent = nullptr);

    // Shows the dialog modally; `value` gets the field's value whatever the user chose.
    static bool run(const QString& title, const QString& prompt, int& value,
                    QWidget* parent = nullptr);

    void setPrompt(const QString& prompt);
    void setValue(int value);
    // The field's value, including digits typed but not yet confirmed.
    int value() const;

    QLabel* laPrompt;
    QSpinBox* seValue;
    QPushButton* btOK;
    QPushButton* btCancel;
};

}  // namespace ovilar
