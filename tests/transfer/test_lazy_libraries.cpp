#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "transfer/smtp_client.h"

namespace ovilar {
namespace {

// Only the outcome NotConnected yields a text; a mail that failed later, or went out, returns an
// empty string and so fails the test.
QString sendMail() {
    SmtpClient client;
    const MailResult result = client.send(
        {QStringLiteral("127.0.0.1"), 25, QStringLiteral("liga@example.org"), {}, {}, {}},
        {QDateTime::currentDateTime(), QStringLiteral("verein@example.org"),
         QStringLiteral("Meldung"), QStringLiteral("Text"), {}});
    return result.outcome == MailResult::Outcome::NotConnected ? result.text : QString();
}

// The libraries the program loads on their first use. A machine where one is missing or
// unusable still runs the program; what needs it says why. Each case runs in a new process (a
// death test) whose library path finds the test's stand-in first.
TEST(LazyLibraries, WithoutAUsableLibraryTheActionSaysWhyInsteadOfFailing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* library;
        const char* standIn;  // a file to copy in its place, or empty for a file that is none
        std::function<QString()> use;
        const char* expected;
    };
    const Case cases[] = {
        {"libcurl.so.4", "", sendMail, "libcurl.so.4 kann nicht geladen werden"},
        {"libcurl.so.4", "/lib/x86_64-linux-gnu/libz.so.1", sendMail,
         "libcurl.so.4 ist zu alt: ihr fehlt curl_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir folder;
        const QString standIn = folder.filePath(QString::fromLatin1(c.library));
        if (*c.standIn) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.standIn), standIn));
        } else {
            QFile text(standIn);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("keine Bibliothek\n");
        }
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(folder.path()));
        EXPECT_EXIT(
            {
                const QString text = c.use();
                std::fprintf(stderr, "%s\n", qUtf8Printable(text));
                std::exit(text.isEmpty() ? 1 : 0);
            },
            testing::ExitedWithCode(0), c.expected);
        qunsetenv("LD_LIBRARY_PATH");
    }
}

}  // namespace
}  // namespace ovilar
