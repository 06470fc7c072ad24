/*
 * Tests the program's info window and the functions behind it: the version text, the file date
 * text and the conversion of an RTF history to HTML. The conversion tests call LoadProgramHistory
 * and read its HTML back through a QTextDocument, so they check text and character formats instead
 * of markup. The window tests show a TfrInfo over a temporary data folder and check its contents,
 * geometry and folding. The TempDataDir has to exist before the window or HistoryFile is used,
 * because the history is looked up in that folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolButton>

#include "app/info_dialog.h"
#include "app/program_info.h"
#include "common/platform.h"
#include "common/utils.h"
#include "support/temp_season.h"

namespace ovilar {
namespace {

// A history as Windows word processors write it: code page 1252 escapes, one raw cp1252 byte,
// a Unicode escape, bold, italics and paragraphs.
const QByteArray kHistory =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
    "\\pard\\f0\\fs20 {\\b Version 1.0.0.0} vom 01.09.2026\\par\r\n"
    "{\\i Erste Ausgabe} f\\'fcr SG Gr\\'fcnwald, Sch\\'fctzen, \\'c4nderung, Stra\\'dfe, \\'80 "
    "5\\par\r\n"
    "Roh: Gr\xfcn \xe4 \xdf\\par\r\n"
    "Unicode: \\u252?ber\\par\r\n"
    "}\r\n";

// Replaces whatever the file held, since WriteOnly truncates. A failed ASSERT_TRUE returns from
// this helper and not from the calling test, which goes on with the failure recorded. Closing on
// destruction flushes the bytes, so callers can read the file right after the call.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The group "Info" with its three lines: version, date and data folder.
constexpr int kInfoHeight = 93;

// OVILAR_RESOURCES has to expand to a string literal, because it is joined with the file name at
// compile time.
QString repositoryHistory() {
    return QStringLiteral(OVILAR_RESOURCES "/History.rtf");
}

// The text fragments of a document with their character formats.
QList<QTextFragment> fragments(const QTextDocument& document) {
    // A block is a paragraph and a fragment a run of text with one character format. The first
    // paragraph of kHistory thus gives a bold fragment and a normal one. The fragments refer to
    // the document's data, so the document must outlive the list.
    QList<QTextFragment> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            result << it.fragment();
    return result;
}

// The fragment that contains `text`; an invalid one when there is none.
QTextFragment fragmentWith(const QTextDocument& document, const QString& text) {
    // The first hit wins, and the text must lie within one fragment: a search text that spans a
    // change of format finds nothing.
    for (const QTextFragment& fragment : fragments(document))
        if (fragment.text().contains(text))
            return fragment;
    return QTextFragment();
}

TEST(InfoProgram, VersionHasFourNumbers) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(ProgramVersion())
                    .hasMatch())
        << ProgramVersion().toStdString();
}

TEST(InfoProgram, FileDateIsShownAsGermanDateAndTime) {
    test::TempDataDir home;
    const QString file = home.path() + QStringLiteral("/ovilar");
    writeFile(file, "x");
    {
        // setFileTime needs an open file, and ReadWrite opens it without truncating. The inner
        // scope closes the file before its date is read back.
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)),
                                        QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(ProgramFileDateText(file), QStringLiteral("01.03.2026 14:05:09"));
    // A missing file gives this fixed date, not an empty text.
    EXPECT_EQ(ProgramFileDateText(home.path() + QStringLiteral("/fehlt")),
              QStringLiteral("01.01.1900 00:00:00"));
}

TEST(InfoHistory, ConvertsFormattingParagraphsAndUmlauts) {
    test::TempDataDir home;
    writeFile(home.path() + QStringLiteral("/History.rtf"), kHistory);
    // Without an argument the history comes from the data folder, here the temporary one.
    EXPECT_EQ(HistoryFile(), home.path() + QStringLiteral("/History.rtf"));

    const ProgramHistory history = LoadProgramHistory();
    ASSERT_FALSE(history.html.isEmpty()) << history.note.toStdString();
    EXPECT_TRUE(history.note.isEmpty());
    QTextDocument document;
    document.setHtml(history.html);
    // Each paragraph becomes a line. Empty ones are dropped, so blank paragraphs in the converted
    // HTML do not shift the indices used below.
    const QStringList lines = document.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << document.toPlainText().toStdString();
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Version 1.0.0.0 vom 01.09.2026"));
    // The escape 80 is the euro sign in code page 1252 but a control character in Latin-1, so this
    // line tells the two code pages apart.
    EXPECT_EQ(lines[1].trimmed(),
              QStringLiteral("Erste Ausgabe für SG Grünwald, Schützen, Änderung, Straße, € 5"));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("Roh: Grün ä ß"));
    // The question mark after the Unicode escape is the substitute for readers without Unicode and
    // must not show up in the text.
    EXPECT_EQ(lines[3].trimmed(), QStringLiteral("Unicode: über"));

    const QTextFragment version = fragmentWith(document, QStringLiteral("Version 1.0.0.0"));
    ASSERT_TRUE(version.isValid());
    EXPECT_EQ(version.charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(version.charFormat().fontItalic());
    const QTextFragment first = fragmentWith(document, QStringLiteral("Erste Ausgabe"));
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(first.charFormat().fontItalic());
    EXPECT_NE(first.charFormat().fontWeight(), QFont::Bold);
    // This text follows the italic group in the same paragraph, so it shows that italics end where
    // their group ends and that bold does not carry over from the paragraph before.
    const QTextFragment plain = fragmentWith(document, QStringLiteral("Grünwald"));
    ASSERT_TRUE(plain.isValid());
    EXPECT_FALSE(plain.charFormat().fontItalic());
    EXPECT_NE(plain.charFormat().fontWeight(), QFont::Bold);
}

TEST(InfoHistory, ShippedHistoryReadsWell) {
    QFile file(repositoryHistory());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << repositoryHistory().toStdString();
    const QByteArray rtf = file.readAll();
    // The cast matters where char is signed: the byte 0xFC would be negative there and would pass
    // the comparison.
    for (const char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "the file keeps to 7-bit escapes";

    const ProgramHistory history = LoadProgramHistory(repositoryHistory());
    ASSERT_FALSE(history.html.isEmpty()) << history.note.toStdString();
    QTextDocument document;
    document.setHtml(history.html);
    const QString text = document.toPlainText();
    for (const char* expected : {"Version 1.0.0.0", "Erste Ausgabe", "Gastschützen", "über",
                                 "Ergebnisblätter", "Änderungen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // If the text were not found, the invalid fragment would have a default format without bold or
    // italics, so these checks fail in that case as well.
    EXPECT_EQ(fragmentWith(document, QStringLiteral("Version 1.0.0.0")).charFormat().fontWeight(),
              QFont::Bold);
    EXPECT_TRUE(fragmentWith(document, QStringLiteral("Erste Ausgabe")).charFormat().fontItalic());
}

TEST(InfoHistory, MissingFileOrFailingConverterGiveANote) {
    test::TempDataDir home;
    const QString present = home.path() + QStringLiteral("/History.rtf");
    writeFile(present, kHistory);
    // The cases are a missing file, a folder in place of the file, a converter that does not exist
    // and one that fails: the command "false" just exits with status 1. The first two blame the
    // file, the last two the display.
    const struct {
        QString file;
        QString converter;
        QString note;
    } cases[] = {
        {home.path() + QStringLiteral("/fehlt.rtf"), DefaultRtfConverter(),
         QStringLiteral("Keine Programmhistorie vorhanden (History.rtf fehlt).")},
        {home.path(), DefaultRtfConverter(),
         QStringLiteral("Keine Programmhistorie vorhanden (History.rtf fehlt).")},
        {present, home.path() + QStringLiteral("/kein-konverter"),
         QStringLiteral("Die Programmhistorie (History.rtf) kann nicht angezeigt werden.")},
        {present, QStringLiteral("false"),
         QStringLiteral("Die Programmhistorie (History.rtf) kann nicht angezeigt werden.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " / " + c.converter.toStdString());
        const ProgramHistory history = LoadProgramHistory(c.file, c.converter);
        EXPECT_TRUE(history.html.isEmpty());
        EXPECT_EQ(history.note, c.note);
    }
}

TEST(InfoWindow, ShowsVersionDateAndHistory) {
    test::TempDataDir home;
    writeFile(home.path() + QStringLiteral("/History.rtf"), kHistory);
    TfrInfo window;
    window.show();
    // Positions and sizes are dependable once the window system has exposed the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("frInfo"));
    EXPECT_EQ(window.size(), QSize(645, 485));
    const QRect screen = window.screen()->availableGeometry();
    // Halving odd sizes rounds, so the centres may differ by up to 2 pixels, horizontal and
    // vertical distance added.
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);

    QStringList captions;
    for (const QLabel* label : window.pnInfo->findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Programmversion:")));
    EXPECT_TRUE(captions.contains(QStringLiteral("vom:")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Datenordner:")));
    EXPECT_EQ(window.btInfo->text(), QStringLiteral("Info"));
    EXPECT_EQ(window.lbVersion->text(), ProgramVersion());
    // The date is that of the running executable, here the test program itself, so the expected
    // text is computed in the same run.
    EXPECT_EQ(window.lbDatum->text(),
              FormatDateTime(GetFileDate(QCoreApplication::applicationFilePath())));
    EXPECT_EQ(window.lbDatenordner->text(), home.path());
    for (const QLabel* value : {window.lbVersion, window.lbDatum, window.lbDatenordner}) {
        EXPECT_TRUE(value->font().bold());
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(Qt::blue));
        // Every line of the group is seen whole.
        const QRect inGroup(value->mapTo(window.gbInfo, QPoint(0, 0)), value->size());
        EXPECT_TRUE(window.gbInfo->contentsRect().contains(inGroup)) << value->text().toStdString();
    }

    EXPECT_EQ(window.gbInfo->height(), kInfoHeight);
    EXPECT_TRUE(window.reHistory->isReadOnly());
    EXPECT_EQ(window.reHistory->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window.reHistory->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(window.reHistory->toPlainText().contains(QStringLiteral("SG Grünwald")));
    // QRect::bottom() is top plus height minus 1. A group 93 pixels high that starts at 0 ends at
    // 92, and the history begins at 93 with neither gap nor overlap.
    EXPECT_EQ(window.reHistory->geometry().top(), window.gbInfo->geometry().bottom() + 1);
    EXPECT_EQ(window.reHistory->geometry().bottom(), window.height() - 1);
}

TEST(InfoWindow, InfoGroupFoldsAndTheHistoryTakesTheRoom) {
    test::TempDataDir home;
    TfrInfo window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The folder holds no History.rtf, so the note takes the place of the history.
    EXPECT_EQ(window.reHistory->toPlainText(),
              QStringLiteral("Keine Programmhistorie vorhanden (History.rtf fehlt)."));
    const int expandedHistory = window.reHistory->height();

    QTest::mouseClick(window.btInfo, Qt::LeftButton);
    // Layout changes are posted as events and must be handled before the heights are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.infoExpanded());
    EXPECT_FALSE(window.pnInfo->isVisible());
    EXPECT_LT(window.gbInfo->height(), kInfoHeight);
    EXPECT_GT(window.reHistory->height(), expandedHistory);

    // The second click must restore the exact heights from before, not just unfold the group.
    QTest::mouseClick(window.btInfo, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.infoExpanded());
    EXPECT_TRUE(window.pnInfo->isVisible());
    EXPECT_EQ(window.gbInfo->height(), kInfoHeight);
    EXPECT_EQ(window.reHistory->height(), expandedHistory);
}

}  // namespace
}  // namespace ovilar
