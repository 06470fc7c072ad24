// The yardstick of the startup benchmark: a bare Qt Widgets program that shows a small dialog,
// as the login dialog is, and nothing else.
#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Anmeldung"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("Benutzer"), new QLineEdit(&dialog));
    layout->addRow(QStringLiteral("Passwort"), new QLineEdit(&dialog));
    return dialog.exec();
}
