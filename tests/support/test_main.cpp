#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

// Tests run with a QApplication (offscreen) so that widget tests and event loops work, and with
// the German locale the program assumes instead of whatever the machine has.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
