/*
 * Follows RTF on its way to HTML: the input is made plain ASCII for the external converter unrtf,
 * its output is decoded, and finally the whole chain runs with the real program, which must be
 * installed.
 */
#include <gtest/gtest.h>

#include <QTextDocument>

#include "common/rtf_html.h"

namespace ovilar {
namespace {

TEST(RtfHtml, ConverterInputIsPreparedWithoutChangingItsMeaning) {
    const struct {
        QByteArray rtf;
        QByteArray escaped;
    } cases[] = {
        {"{\\rtf1 abc\\par}", "{\\rtf1 abc\\par}"},
        {"Gr\xfcn \x80", "Gr\\'fcn \\'80"},
        {"\xff\x7f", "\\'ff\x7f"},
        {"A\\u252?ber", "A\\u252\\'3fber"},
        {"A\\u8364 ?x", "A\\u8364\\'3fx"},
        {"A\\u-4064?x", "A\\u-4064\\'3fx"},
        {"A\\u252\\'fcber", "A\\u252\\'fcber"},
        {"{\\bin4 \xfc\xfc\xfc\xfc}", "{\\bin4 \xfc\xfc\xfc\xfc}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf.toStdString());
        EXPECT_EQ(PrepareRtfForConverter(c.rtf), c.escaped);
    }
}

// Output that is valid UTF-8 is read as such, anything else as cp1252; 0xFC followed by "n"
// decides for the latter. Entities are left for the HTML reader.
TEST(RtfHtml, ConverterOutputIsUtf8OrCp1252) {
    const struct {
        QByteArray output;
        QString text;
    } cases[] = {
        {"Gr\xc3\xbcn \xe2\x82\xac", QStringLiteral("Grün €")},
        {"Gr\xfcn \x80", QStringLiteral("Grün €")},
        {"&uuml;", QStringLiteral("&uuml;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(DecodeConverterOutput(c.output), c.text);
    }
}

TEST(RtfHtml, ConvertsWithUnrtfAndFailsWithoutAWorkingConverter) {
    const QByteArray rtf = "{\\rtf1\\ansi {\\b Fett} und Gr\\'fcn\\par}";
    const std::optional<QString> html = RtfToHtml(rtf);
    ASSERT_TRUE(html.has_value());
    // Comparing the plain text keeps the test independent of the tags the converter chooses.
    QTextDocument document;
    document.setHtml(*html);
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("Fett und Grün")))
        << document.toPlainText().toStdString();

    // "false" starts but ends with an error code, the other path cannot be started at all. Both
    // must give no result rather than an empty text.
    for (const QString& converter : {QStringLiteral("false"), QStringLiteral("/kein/konverter")}) {
        SCOPED_TRACE(converter.toStdString());
        EXPECT_FALSE(RtfToHtml(rtf, converter).has_value());
    }
}

}  // namespace
}  // namespace ovilar
