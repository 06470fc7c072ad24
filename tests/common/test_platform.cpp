/*
 * Checks the helpers that touch the process or the desktop: German date and number texts, the
 * instance name, the lock file that keeps a second instance out, the busy cursor and the state of
 * Ctrl and Alt. Each lock test works in its own temporary folder, so no run meets the lock of
 * another. State that belongs to the whole process, such as the default locale or a held key, is
 * put back by the test that changes it.
 */
#include <gtest/gtest.h>

#include "support/busy_recorder.h"

#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <stdexcept>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/platform.h"

using namespace ovilar;

namespace {

using test::BusyRecorder;

}  // namespace

TEST(Formats, GermanDateAndTwentyFourHourTime) {
    EXPECT_EQ(FormatDate(QDate(2024, 2, 3)), QStringLiteral("03.02.2024"));
    EXPECT_EQ(FormatTime(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    EXPECT_EQ(FormatTime(QTime(23, 0, 0)), QStringLiteral("23:00:00"));
    // The milliseconds are cut off, not rounded: 15.999 seconds stay 15.
    EXPECT_EQ(FormatDateTime(QDateTime(QDate(1999, 12, 31), QTime(13, 14, 15, 999))),
              QStringLiteral("31.12.1999 13:14:15"));
}

TEST(Formats, ProcessFormatsMakeTheGermanLocaleTheDefault) {
    const QLocale saved;
    // Starting from the C locale, which would print 1234.5, proves that the German result comes
    // from ApplyProcessFormats() and not from the machine's own setting.
    QLocale::setDefault(QLocale::c());
    ApplyProcessFormats();
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    QLocale::setDefault(saved);
}

TEST(InstanceName, ProgramFileWithoutUpperCaseExe) {
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"/opt/ovilar/OVILAR.EXE", "OVILAR"},
        {"C:/Programme/Ovilar/Ovilar.exe", "Ovilar.exe"},  // only the upper-case ending goes
        {"/usr/bin/ovilar", "ovilar"},
        {"a.EXE.EXE", "a.EXE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstanceName(QString::fromLatin1(c.file)), QString::fromLatin1(c.name));
    // Without an argument the name is that of the running test program, so renaming the test
    // executable breaks this line.
    EXPECT_EQ(InstanceName(), QStringLiteral("ovilar_common_tests"));
}

TEST(SingleInstanceLock, SecondInstanceIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstanceLock>(QStringLiteral("ovilar"), dir.path());
    EXPECT_EQ(first->fileName(), dir.filePath(QStringLiteral("ovilar.lock")));
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock());  // asking again keeps the lock

    SingleInstanceLock second(QStringLiteral("ovilar"), dir.path());
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());
    // Another program name means another lock file in the same folder, so the two do not block
    // each other.
    SingleInstanceLock otherProgram(QStringLiteral("ovilar-admin"), dir.path());
    EXPECT_TRUE(otherProgram.tryLock());

    // The lock is held through a pointer so that its life can end here: the destructor removes the
    // file, and the instance refused above gets the lock on its next try.
    first.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ovilar.lock"))));
    EXPECT_TRUE(second.tryLock());
}

TEST(SingleInstanceLock, AnOldLockOfALivingInstanceStaysValid) {
    QTemporaryDir dir;
    SingleInstanceLock first(QStringLiteral("ovilar"), dir.path());
    ASSERT_TRUE(first.tryLock());
    {
        // The program runs for hours: its lock file gets old.
        QFile file(first.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                     QFileDevice::FileModificationTime));
    }
    // By default a QLockFile counts a lock older than 30 seconds as stale, even if its owner still
    // runs. With that default the second instance would get in here.
    SingleInstanceLock second(QStringLiteral("ovilar"), dir.path());
    EXPECT_FALSE(second.tryLock());
}

#ifdef Q_OS_UNIX
TEST(SingleInstanceLock, TheLockOfACrashedInstanceIsTakenOver) {
    QTemporaryDir dir;
    const QString lockName = dir.filePath(QStringLiteral("ovilar.lock"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockName);
        _exit(lock.tryLock(0) ? 0 : 1);  // ends without unlocking, as a crash would
    }
    int status = 0;
    // Waiting also clears the ended child from the process table. Until then its process ID would
    // still exist and the lock would look held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(lockName));

    SingleInstanceLock lock(QStringLiteral("ovilar"), dir.path());
    EXPECT_TRUE(lock.tryLock());
}
#endif

TEST(BusyCursorScope, RestoresTheCursorWhenAnExceptionLeaves) {
    BusyRecorder busy;
    try {
        // The scope stands inside the try block, so unwinding destroys it before the handler runs:
        // one call with true, one with false.
        const BusyCursorScope scope;
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(busy.calls, (std::vector<bool>{true, false}));
}

TEST(Keyboard, CtrlAndAltFollowTheKeysHeldNow) {
    QWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);

    EXPECT_FALSE(IsCtrlDown());
    EXPECT_FALSE(IsAltDown());
    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(IsCtrlDown());
    EXPECT_FALSE(IsAltDown());
    QTest::keyRelease(window, Qt::Key_Control);
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(IsCtrlDown());
    EXPECT_TRUE(IsAltDown());
    // The key state belongs to the application, so a key left pressed would reach into later
    // tests.
    QTest::keyRelease(window, Qt::Key_Alt);
    EXPECT_FALSE(IsAltDown());
}
