// The update dialog applying a large pass-data package: the window paints and takes input while
// the lines are stored, and what the user does meanwhile neither starts a second apply nor
// leaves half a file behind.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "online/update_window.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/online_peers.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"
#include "update_packages.h"

namespace ovilar {
namespace {

using namespace test;

constexpr int kLines = 20000;
constexpr int kFirstNew = 1300001;

// Calls `paint` for every paint event of the widget it filters.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> paint) : paint_(std::move(paint)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            paint_();
        return false;
    }

private:
    std::function<void()> paint_;
};

class PassDataWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.running());
        QByteArray text;
        for (int i = 0; i < kLines; ++i)
            text += QByteArray::number(kFirstNew + i) + ";Neu " + QByteArray::number(i) +
                    ", Nora;502;1202;SG Birkenau\r\n";
        const QString dat = packages_.filePath(QStringLiteral("DAT.0.txt"));
        const QString zip = packages_.filePath(QStringLiteral("DAT.0.zip"));
        writeBytes(dat, text);
        ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import sys, zipfile\n"
                                                    "with zipfile.ZipFile(sys.argv[1], 'w', "
                                                    "zipfile.ZIP_DEFLATED) as f:\n"
                                                    "    f.write(sys.argv[2], 'DAT.0.txt')\n"),
                                     zip, dat}),
                  0);
        server_.put(QStringLiteral("4711/2027/DAT.0.zip"), readBytes(zip));
        offer_ = {
            {QStringLiteral("DAT.0.zip"), QStringLiteral("01.01.2027"), readBytes(zip).size()}};
    }
    FtpServer ftp() const { return LeagueFtpAccount(server_.ftpPort()); }
    int newPasses() {
        return season_
            .value(QStringLiteral("SELECT COUNT(*) FROM PAESSE WHERE PASSNR >= :NR"),
                   {{QStringLiteral("NR"), kFirstNew}})
            .toInt();
    }

    LeagueServerPeer server_{{}, {}, kLeagueFtpUser, kLeagueFtpPassword};
    TempSeason season_{DemoAt(11)};
    QTemporaryDir packages_;
    QList<UpdateFile> offer_;
    ScriptedInteraction interaction_;
};

// While the lines are stored, a timer fires and the bar paints part-way; then the user acts.
// Clicks and keys that would start the update again do nothing; "Abbrechen", or closing the
// dialog and saying "Ja", ends the apply with nothing of the file stored; "Nein" lets it finish.
TEST_F(PassDataWindowTest, TheWindowRunsWhileAFileIsApplied) {
    const QString closingNotice = QStringLiteral("Das Update wurde erfolgreich durchgeführt und");
    const struct {
        const char* what;
        std::function<void(TfrUpdate&)> act;
        QList<Interaction::Answer> answers;
        bool applied;
        bool staysOpen;  // after the update ended
    } cases[] = {
        {"Enter, a click on \"Updates starten\" and its slot again",
         [](TfrUpdate& dialog) {
             QTest::keyClick(&dialog, Qt::Key_Return);
             QTest::mouseClick(dialog.tbUpdate, Qt::LeftButton);
             dialog.tbUpdateClick();
         },
         {},
         true,
         false},
        {"\"Abbrechen\"",
         [](TfrUpdate& dialog) { QTest::mouseClick(dialog.tbAbbruch, Qt::LeftButton); },
         {},
         false,
         true},
        {"Escape, then \"Nein\"",
         [](TfrUpdate& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
         {Interaction::Answer::No},
         true,
         false},
        {"Escape, then \"Ja\"",
         [](TfrUpdate& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
         {Interaction::Answer::Yes},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        season_.dm.Execute(QStringLiteral("DELETE FROM PAESSE WHERE PASSNR >= :NR"),
                           {{QStringLiteral("NR"), kFirstNew}});
        season_.dm.SetDatenVersion(0);
        interaction_.entries.clear();
        interaction_.answers = c.answers;

        PackageUpdate update(season_.dm, ftp(), QStringLiteral("/www/4711/2027/"));
        TfrUpdate* shown = nullptr;
        bool applying = false;
        int applies = 0;
        int ticks = 0;       // of the timer, while the file is applied
        QList<int> painted;  // the bar's values painted while the file is applied
        bool acted = false;
        bool openAfterwards = false;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&update, &PackageUpdate::applyStarted, [&] {
            applying = true;
            ++applies;
            probe.start();
        });
        QObject::connect(&update, &PackageUpdate::finished, [&] {
            applying = false;
            probe.stop();
            // Once the dialog has taken the end: a dialog that stays for another try closes
            // with Escape at once, as nothing runs any more.
            QTimer::singleShot(0, shown, [&] {
                openAfterwards = shown->isVisible();
                if (openAfterwards)
                    QTest::keyClick(shown, Qt::Key_Escape);
            });
        });
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!applying)
                return;
            ++ticks;
            const int value = shown->ProgressBar1->value();
            if (acted || value <= 0 || value >= kLines)
                return;
            acted = true;
            EXPECT_EQ(shown->sbStatus->text(), QStringLiteral("Aktualisiere Daten"));
            // The bar paints part-way, the file half stored.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return std::any_of(painted.begin(), painted.end(),
                                       [](int v) { return v > 0 && v < kLines; });
                },
                30000));
            c.act(*shown);
        });
        PaintWatch watch([&] {
            if (applying)
                painted << shown->ProgressBar1->value();
        });
        whenShown<TfrUpdate>([&](TfrUpdate& dialog) {
            shown = &dialog;
            dialog.ProgressBar1->installEventFilter(&watch);
            QTest::keyClick(&dialog, Qt::Key_Return);
        });

        EXPECT_EQ(ShowUpdateDialog(nullptr, update, offer_), c.applied);

        EXPECT_TRUE(acted);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(applies, 1);
        EXPECT_EQ(openAfterwards, c.staysOpen);
        EXPECT_EQ(interaction_.texts(QStringLiteral("ask")).size(), c.answers.size());
        EXPECT_EQ(newPasses(), c.applied ? kLines : 0);
        EXPECT_EQ(season_.dm.GetDatenVersion(), c.applied ? 1 : 0);
        const QStringList infos = interaction_.texts(QStringLiteral("info"));
        if (c.applied) {
            ASSERT_EQ(infos.size(), 2) << infos.join('|').toStdString();
            EXPECT_EQ(infos[0], QStringLiteral("Passdaten wurden aktualisiert.\r\n"
                                               "Aktualisierungen=0\r\nNeuanlagen=%1")
                                    .arg(kLines));
            EXPECT_TRUE(infos[1].startsWith(closingNotice));
            EXPECT_TRUE(interaction_.texts(QStringLiteral("error")).isEmpty());
        } else {
            EXPECT_TRUE(infos.isEmpty()) << infos.join('|').toStdString();
            const QStringList errors = interaction_.texts(QStringLiteral("error"));
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(
                QStringLiteral("Die Passdaten aus DAT.0.txt wurden nicht übernommen:")))
                << errors[0].toStdString();
        }
    }
}

}  // namespace
}  // namespace ovilar
