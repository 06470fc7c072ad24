#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "transfer/smtp_client.h"

namespace ovilar {
namespace {

// libcurl is loaded on its first use. A machine where it is missing or unusable still runs the
// program; sending says why. Each case runs in a new process (a death test), whose library path
// finds the test's own libcurl.so.4 first.
TEST(CurlLibrary, WithoutAUsableLibcurlTheMailSaysWhyAndConnectsNowhere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* standIn;  // what libcurl.so.4 is: a file to copy, or empty for no library
        const char* expected;
    };
    const Case cases[] = {
        {"", "libcurl.so.4 kann nicht geladen werden"},
        {"/lib/x86_64-linux-gnu/libz.so.1", "libcurl.so.4 ist zu alt: ihr fehlt curl_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir folder;
        const QString standIn = folder.filePath(QStringLiteral("libcurl.so.4"));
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
                SmtpClient client;
                const MailResult result =
                    client.send({QStringLiteral("127.0.0.1"), 25,
                                 QStringLiteral("liga@example.org"), {}, {}, {}},
                                {QDateTime::currentDateTime(), QStringLiteral("verein@example.org"),
                                 QStringLiteral("Meldung"), QStringLiteral("Text"), {}});
                std::fprintf(stderr, "%s\n", qUtf8Printable(result.text));
                std::exit(result.outcome == MailResult::Outcome::NotConnected ? 0 : 1);
            },
            testing::ExitedWithCode(0), c.expected);
        qunsetenv("LD_LIBRARY_PATH");
    }
}

}  // namespace
}  // namespace ovilar
