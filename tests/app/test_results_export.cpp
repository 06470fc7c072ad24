// "Ergebnisse exportieren…" in the "Programm" menu, used as a user does: menu, entry, file
// dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "db/results_csv.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "support/files.h"

using namespace ovilar;

namespace {

using MainWindow = test::MainWindowTest;

// Runs `step` once on the widget `find` returns, as soon as there is one: the menu and the file
// dialog each run an event loop of their own, inside which the user acts.
void whenThere(QObject* owner, const std::function<QWidget*()>& find,
               const std::function<void(QWidget*)>& step) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, step] {
        if (QWidget* widget = find()) {
            timer->stop();
            step(widget);
        }
    });
    timer->start();
}

TEST_F(MainWindow, ErgebnisseExportierenWritesTheSeasonToTheChosenFile) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Saison.csv"));
    const QString offered = ResultsCsvFileName(season.dm.ReadSaison().sportjahr);

    QString offeredName;
    whenThere(
        window.get(), [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "the file dialog has no file name field";
                dialog->close();
                return;
            }
            offeredName = name->text();
            // A desktop activates the dialog that opens; the offscreen platform does not.
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, target);
            QTest::keyClick(name, Qt::Key_Return);
        });
    whenThere(
        window.get(), [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
        [&](QWidget* popup) {
            auto* menu = static_cast<QMenu*>(popup);
            const QRect entry = menu->actionGeometry(window->acErgebnisseExportieren);
            if (!entry.isValid()) {
                ADD_FAILURE() << "the entry is not in the menu";
                menu->close();
                return;
            }
            EXPECT_EQ(window->acErgebnisseExportieren->text(),
                      QStringLiteral("Ergebnisse exportieren…"));
            QTest::mouseMove(menu, entry.center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, entry.center());
        });
    auto* menuButton = window->findChild<QToolButton*>(QStringLiteral("btProgramm"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }));
    EXPECT_EQ(offeredName, offered);
    EXPECT_EQ(test::readBytes(target), ovilar::ResultsCsv(season.dm));
    EXPECT_TRUE(test::readBytes(target).contains("SV Altdorf 1"));
    EXPECT_EQ(ui.texts(QStringLiteral("status")).value(0),
              QStringLiteral("Die Ergebnisse stehen in %1.").arg(target));
}

}  // namespace
