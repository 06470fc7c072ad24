/*
 * Drives the message window with clicks, keys and drags and checks what it lists, shows and
 * prints. The fixture creates the message folder inside a temporary data directory, and the tests
 * put text and picture files there before they build the window that lists them. Tests of the
 * modal paths register a callback first, because the call that opens the dialog does not return
 * until that callback has closed it. The picture helpers paint plain colours in known places, so
 * the printing test can tell from the colours which part came out.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextFrame>
#include <QToolBar>

#include "common/utils.h"
#include "online/messages.h"
#include "online/nachrichten_window.h"
#include "support/busy_recorder.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/qt_printers.h"
#include "support/temp_season.h"

namespace ovilar {
namespace {

using test::writeBytes;

// Builds a small rich text document with the given words in bold. \'fc is the byte for ü in code
// page 1252, so the line must read "für alle Vereine". The words go in unescaped, so a brace or
// backslash in them would be read as markup.
QByteArray rtfSaying(const char* text) {
    return QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b ") + text +
           "} f\\'fcr alle Vereine\\par}\r\n";
}

// A picture of four coloured quarters: red, green on top; blue, yellow below.
QImage quarters(int width, int height) {
    // This format has no transparency, so the painted colours can be compared exactly.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The halves round down and the right and lower quarters take the rest: a width of 5 splits
    // into 2 and 3. No pixel is left unpainted.
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::yellow);
    return image;
}

void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    // Setting the time needs an open file. ReadWrite opens it without cutting its content, so the
    // sizes the tests expect stay as written. A failed assertion leaves just this helper and the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The colours that occur in `image`.
QSet<QRgb> coloursOf(const QImage& image) {
    QSet<QRgb> colours;
    // After the conversion each pixel reads as fully opaque, like QColor::rgb(), whatever format
    // the image had.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return colours;
}

// The members are built before SetUp runs, so MessageFolder() already points into the temporary
// directory when the folder is created. The helpers build on file(), which joins a name to that
// folder.
class NachrichtenWindowTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

    QString folder() const { return MessageFolder(); }
    // The name may contain a sub-folder: "Alt/innen.rtf" is written one level down.
    QString file(const QString& name) const { return QDir(folder()).filePath(name); }
    void writeText(const QString& name, const char* text) {
        writeBytes(file(name), rtfSaying(text));
    }
    void writePicture(const QString& name, int width = 200, int height = 100) {
        // The format is named outright, so files ending in .png and .PNG hold the same kind of
        // data.
        ASSERT_TRUE(quarters(width, height).save(file(name), "PNG"));
    }

    // The folder's files in the order the file system lists them.
    QStringList listing() const {
        QStringList names;
        // QDir::entryList() would sort by name. The iterator leaves the order alone, which is what
        // the window's rows are compared with.
        QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        return names;
    }

    static void showWindow(TfrNachrichten& window) {
        window.show();
        // Mouse positions and grabbed pixels depend on the final layout, so the tests wait here
        // until the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Rows follow the file system's order, so a test can't know a row number beforehand and looks
    // it up by name. An unknown name is recorded as a failure and gives -1, and the test
    // continues.
    static int rowOf(const TfrNachrichten& window, const QString& name) {
        for (int row = 0; row < window.sgFiles->rowCount(); ++row)
            if (window.fileOfRow(row) == name)
                return row;
        ADD_FAILURE() << "no row for " << name.toStdString();
        return -1;
    }

    static void clickRow(TfrNachrichten& window, int row, Qt::MouseButton button = Qt::LeftButton) {
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the table. Column 1 holds the file name and is much wider than column 0.
        const QRect cell = window.sgFiles->visualRect(window.sgFiles->model()->index(row, 1));
        QTest::mouseClick(window.sgFiles->viewport(), button, {}, cell.center());
    }

    static void clickTool(QToolBar* bar, QAction* action) {
        // Clicking the button instead of triggering the action also proves that the action has a
        // button in this bar.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Declared last, but still complete before SetUp and the test body, and it outlives the
    // windows, which are locals of the tests.
    test::TempDataDir home;
};

TEST_F(NachrichtenWindowTest, ListsTheFolderWithDateAndSize) {
    writeBytes(file(QStringLiteral("Info_0_1.rtf")), QByteArray(2048, 'x'));
    writePicture(QStringLiteral("Info_0_1.png"));
    writeBytes(file(QStringLiteral("notiz.txt")), QByteArray(512, 'y'));
    // The sub-folder and the file in it must not turn up in the list.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Alt")));
    writeBytes(file(QStringLiteral("Alt/innen.rtf")), "x");
    // The times are set after the writing, since writing would replace them with the current time.
    setModified(file(QStringLiteral("Info_0_1.rtf")),
                QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
    setModified(file(QStringLiteral("notiz.txt")), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));

    TfrNachrichten window;
    showWindow(window);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("frNachrichten"));
    EXPECT_EQ(window.size(), QSize(979, 563));
    const QRect screen = window.screen()->availableGeometry();
    // The two centres may differ by 2 pixels in all, because halving odd sizes rounds.
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(window.sgFiles->width(), 337);
    EXPECT_EQ(window.sgFiles->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(window.pcMain->tabText(0), QStringLiteral("Nachricht"));
    EXPECT_EQ(window.pcMain->tabText(1), QStringLiteral("Bildanhang"));
    EXPECT_EQ(window.acBeenden->text(), QStringLiteral("Beenden"));

    QStringList headers;
    for (int column = 0; column < window.sgFiles->columnCount(); ++column)
        headers << window.sgFiles->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, (QStringList{QString(), QStringLiteral("Datei"), QStringLiteral("Datum"),
                                    QStringLiteral("Größe")}));
    // The first column has no heading and takes less than a quarter of the name column's width.
    EXPECT_LT(window.sgFiles->columnWidth(0), window.sgFiles->columnWidth(1) / 4);

    // Every file of the folder, none of its sub-folder, in the folder's own order.
    QStringList names;
    for (int row = 0; row < window.sgFiles->rowCount(); ++row)
        names << window.fileOfRow(row);
    EXPECT_EQ(names, listing());
    EXPECT_EQ(names.size(), 3);

    const int text = rowOf(window, QStringLiteral("Info_0_1.rtf"));
    const int note = rowOf(window, QStringLiteral("notiz.txt"));
    EXPECT_EQ(window.sgFiles->item(text, 2)->text(), QStringLiteral("01.03.2026 14:05:09"));
    // The file was stamped at midnight exactly, and the time part is then left out.
    EXPECT_EQ(window.sgFiles->item(note, 2)->text(), QStringLiteral("28.02.2026"));
    EXPECT_EQ(window.sgFiles->item(text, 3)->text(), QStringLiteral("2 KB"));
    // 512 bytes are half a KB. The size has a decimal comma and no zero before it, while 2048
    // bytes above give a plain "2 KB".
    EXPECT_EQ(window.sgFiles->item(note, 3)->text(), QStringLiteral(",5 KB"));
}

TEST_F(NachrichtenWindowTest, TheSplitterMovesWithTheMouse) {
    TfrNachrichten window;
    showWindow(window);
    // A splitter's handle 0 is hidden. Handle 1 is the grip between the first two widgets.
    QSplitterHandle* handle = window.spTrenner->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    // The list takes up the whole drag: 337 pixels plus 60 make 397.
    EXPECT_EQ(window.sgFiles->width(), 337 + 60);
}

TEST_F(NachrichtenWindowTest, OpensOnAMissingFolderWithOneEmptyRowAndCloses) {
    // Undoes what SetUp created, so the viewer starts without a folder.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    bool shown = false;
    // The callback has to be registered before ShowMessagesViewer(), which blocks while the dialog
    // is open. The flag "shown" catches the case that the callback never ran, in which none of its
    // checks would have counted.
    test::whenShown<TfrNachrichten>([&](TfrNachrichten& window) {
        shown = true;
        EXPECT_TRUE(window.isModal());
        EXPECT_EQ(window.sgFiles->rowCount(), 1);
        EXPECT_TRUE(window.fileOfRow(0).isEmpty());
        clickRow(window, 0);  // the empty row shows nothing
        EXPECT_TRUE(window.reNachricht->toPlainText().isEmpty());
        // This click ends the modal dialog, and with it the call below.
        clickTool(window.tbMain, window.acBeenden);
    });
    ShowMessagesViewer(nullptr);
    EXPECT_TRUE(shown);
    // Opening the viewer has created the folder again.
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(NachrichtenWindowTest, AClickShowsTheFileAndItsPartner) {
    writeText(QStringLiteral("Info_0_1.rtf"), "Info eins");
    writePicture(QStringLiteral("Info_0_1.png"), 120, 60);
    writeText(QStringLiteral("Solo_0_2.RTF"), "Solo zwei");
    writePicture(QStringLiteral("Bild_0_3.PNG"), 80, 40);
    writeBytes(file(QStringLiteral("readme.txt")), "Hallo");
    // Taken before the window exists, to compare with the listing after it has closed.
    const QStringList files = listing();

    TfrNachrichten window;
    showWindow(window);

    // The cases run in order on one window and build on each other. Either half of Info_0_1 brings
    // up both, and the clicked one decides the tab. Bild_0_3 has no text and empties the text
    // view; Solo_0_2 has no picture and empties the picture. readme.txt changes nothing, so it
    // expects exactly what Solo_0_2 left behind.
    const struct {
        const char* file;
        const char* tab;   // the tab shown afterwards
        const char* text;  // what the text shows; "" for nothing
        QSize picture;     // the picture shown; 0 x 0 for none
    } cases[] = {
        {"Info_0_1.png", "tsBildanhang", "Info eins", QSize(120, 60)},
        {"Info_0_1.rtf", "tsNachricht", "Info eins", QSize(120, 60)},
        {"Bild_0_3.PNG", "tsBildanhang", "", QSize(80, 40)},
        {"Solo_0_2.RTF", "tsNachricht", "Solo zwei", QSize(0, 0)},
        {"readme.txt", "tsNachricht", "Solo zwei", QSize(0, 0)},  // another extension: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        clickRow(window, rowOf(window, QString::fromLatin1(c.file)));
        EXPECT_EQ(window.pcMain->currentWidget()->objectName(), QLatin1String(c.tab));
        const QString text = window.reNachricht->toPlainText();
        // An empty string would be contained in any text, so "nothing shown" needs a test of its
        // own.
        if (*c.text)
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.text))) << text.toStdString();
        else
            EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
        EXPECT_EQ(window.ivBild->image().size(), c.picture);
    }
    // The text is formatted, umlauts included.
    clickRow(window, rowOf(window, QStringLiteral("Info_0_1.rtf")));
    EXPECT_TRUE(window.reNachricht->toPlainText().contains(QStringLiteral("für alle Vereine")));

    // A click on the row that is already current shows it again.
    window.pcMain->setCurrentWidget(window.tsBildanhang);
    clickRow(window, rowOf(window, QStringLiteral("Info_0_1.rtf")));
    EXPECT_EQ(window.pcMain->currentWidget(), window.tsNachricht);

    // Showing writes nothing and deletes nothing.
    window.close();
    EXPECT_EQ(listing(), files);
    EXPECT_EQ(test::readBytes(file(QStringLiteral("readme.txt"))), QByteArray("Hallo"));
}

TEST_F(NachrichtenWindowTest, AFileGoneSinceListingShowsNothing) {
    writeText(QStringLiteral("Info_0_1.rtf"), "Info eins");
    writePicture(QStringLiteral("Weg_0_2.png"));
    TfrNachrichten window;
    showWindow(window);
    // Puts a known text in view, so the click on the missing file has something it could wrongly
    // replace.
    clickRow(window, rowOf(window, QStringLiteral("Info_0_1.rtf")));
    ASSERT_EQ(window.pcMain->currentWidget(), window.tsNachricht);

    // The file goes after the window has listed it, so its row is still there to be clicked.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Weg_0_2.png"))));
    clickRow(window, rowOf(window, QStringLiteral("Weg_0_2.png")));
    // Tab and text stay as the previous click left them. The picture is empty because Info_0_1 has
    // no partner and Weg_0_2 could not be loaded.
    EXPECT_EQ(window.pcMain->currentWidget(), window.tsNachricht);
    EXPECT_TRUE(window.reNachricht->toPlainText().contains(QStringLiteral("Info eins")));
    EXPECT_TRUE(window.ivBild->image().isNull());
}

TEST_F(NachrichtenWindowTest, OpensOnTheFirstRowOrOnTheFileAsked) {
    // It is the one file in the folder at this point, so it is the first row in any listing order.
    writePicture(QStringLiteral("Erst_0_1.png"), 64, 32);
    {
        // A picture as the first file opens the picture tab with that picture.
        TfrNachrichten window;
        // The window is never shown in this block, so building it must already select row 0 and
        // load that file.
        EXPECT_EQ(window.sgFiles->currentRow(), 0);
        EXPECT_EQ(window.pcMain->currentWidget(), window.tsBildanhang);
        EXPECT_EQ(window.ivBild->image().size(), QSize(64, 32));
    }

    writeText(QStringLiteral("Info_0_2.rtf"), "Info zwei");
    writeText(QStringLiteral("Info_0_3.rtf"), "Info drei");
    // Two different files are asked for, so at least one of them is not in the first row, whatever
    // order the file system gives.
    for (const QString& asked : {QStringLiteral("Info_0_2.rtf"), QStringLiteral("Info_0_3.rtf")}) {
        SCOPED_TRACE(asked.toStdString());
        bool shown = false;
        test::whenShown<TfrNachrichten>([&](TfrNachrichten& window) {
            shown = true;
            EXPECT_EQ(window.fileOfRow(window.sgFiles->currentRow()), asked);
            EXPECT_EQ(window.pcMain->currentWidget(), window.tsNachricht);
            // Info_0_2 contains a "2" and must show "Info zwei"; Info_0_3 does not and must show
            // "Info drei".
            EXPECT_TRUE(window.reNachricht->toPlainText().contains(
                QStringLiteral("Info ") + (asked.contains(QLatin1Char('2')) ? "zwei" : "drei")));
            // Closes the dialog so that ShowMessagesViewer() returns and the loop goes on.
            window.reject();
        });
        ShowMessagesViewer(nullptr, asked);
        EXPECT_TRUE(shown);
    }
}

TEST_F(NachrichtenWindowTest, ArrowKeysShowTheRowWithTheWaitCursorForTexts) {
    writeText(QStringLiteral("Text_0_1.rtf"), "Erster Text");
    writePicture(QStringLiteral("Bild_0_2.png"), 90, 30);
    writeText(QStringLiteral("Text_0_3.rtf"), "Dritter Text");
    TfrNachrichten window;
    showWindow(window);
    // The list must have the focus right after opening, so the keys work without a click first.
    ASSERT_TRUE(window.sgFiles->hasFocus());

    // Two steps down and two up visit all three rows and end on the first. Each key changes the
    // row, so each one has to load a file.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
        // A new recorder for each key keeps the calls of one step apart from those of the next.
        const test::BusyRecorder busy;
        const int before = window.sgFiles->currentRow();
        QTest::keyClick(window.sgFiles, key);
        const int row = window.sgFiles->currentRow();
        ASSERT_EQ(row, before + (key == Qt::Key_Down ? 1 : -1));
        const QString name = window.fileOfRow(row);
        SCOPED_TRACE(name.toStdString());
        // The name decides what to expect, because the file system's order decides where the
        // picture stands.
        if (name.endsWith(QLatin1String(".png"))) {
            EXPECT_EQ(window.pcMain->currentWidget(), window.tsBildanhang);
            EXPECT_EQ(window.ivBild->image().size(), QSize(90, 30));
            EXPECT_TRUE(busy.calls.empty());
        } else {
            EXPECT_EQ(window.pcMain->currentWidget(), window.tsNachricht);
            EXPECT_TRUE(window.reNachricht->toPlainText().contains(
                name.contains(QLatin1Char('1')) ? QStringLiteral("Erster")
                                                : QStringLiteral("Dritter")));
            // The wait cursor goes on once and off once for a text. For a picture no call is
            // recorded at all.
            EXPECT_EQ(busy.calls, (std::vector<bool>{true, false}));
        }
    }
}

TEST_F(NachrichtenWindowTest, TextIsLaidOutOnAPrintedPage) {
    writeText(QStringLiteral("Info_0_1.rtf"), "Info eins");
    TfrNachrichten window;
    showWindow(window);
    // The line width is that of an A4 sheet whatever the window's width.
    const int a4 = qRound(210.0 / 25.4 * window.logicalDpiX());
    const int margin = qRound(25.0 / 25.4 * window.logicalDpiX());
    EXPECT_NEAR(window.reNachricht->document()->textWidth(), a4, 1.0);
    EXPECT_NEAR(window.reNachricht->document()->rootFrame()->frameFormat().leftMargin(), margin,
                1.0);
    window.resize(1600, 563);
    // The resize takes effect through events, so they have to run before the width is measured
    // again.
    QCoreApplication::processEvents();
    EXPECT_NEAR(window.reNachricht->document()->textWidth(), a4, 1.0);
    EXPECT_TRUE(window.reNachricht->isReadOnly());

    // The sheet is white, the desk beside it is not.
    QWidget* viewport = window.reNachricht->viewport();
    // The view must reach beyond the sheet's right edge, or the sample taken 10 pixels outside it
    // would lie off the image.
    ASSERT_GT(viewport->width(), a4 + 20);
    const QImage shown = viewport->grab().toImage();
    EXPECT_EQ(shown.pixelColor(a4 - 10, 5), QColor(Qt::white));
    EXPECT_NE(shown.pixelColor(a4 + 10, 5), QColor(Qt::white));
    // Near the bottom the desk shows at the left as well: a sheet with one line of text does not
    // stretch down the whole view.
    EXPECT_NE(shown.pixelColor(10, viewport->height() - 5), QColor(Qt::white));
    // The text starts inside the sheet's margin.
    const QRectF first = window.reNachricht->document()->documentLayout()->blockBoundingRect(
        window.reNachricht->document()->begin());
    EXPECT_NEAR(first.left(), margin, 1.0);
}

TEST_F(NachrichtenWindowTest, FitShowsTheWholePictureAndOriginalIsFullSize) {
    // Larger than the window in both directions, so it can't fit at full size.
    writePicture(QStringLiteral("Gross_0_1.png"), 1600, 800);
    TfrNachrichten window;
    showWindow(window);
    ASSERT_EQ(window.pcMain->currentWidget(), window.tsBildanhang);
    TImageView* view = window.ivBild;
    // Maps the picture's corners into the view and tests whether they lie inside it. One pixel of
    // slack on each side allows for rounding.
    const auto wholePictureVisible = [view] {
        const QRect shown = view->mapFromScene(QRectF(0, 0, 1600, 800)).boundingRect();
        return view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(shown);
    };

    clickTool(window.tbBild, window.acOriginal);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    EXPECT_FALSE(wholePictureVisible());

    clickTool(window.tbBild, window.acAnpassen);
    EXPECT_LT(view->zoomFactor(), 1.0);
    EXPECT_TRUE(wholePictureVisible());
    // Fitting holds while the window changes its size.
    window.resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(wholePictureVisible());

    clickTool(window.tbBild, window.acOriginal);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
}

TEST_F(NachrichtenWindowTest, ADraggedSelectionIsWhatPrints) {
    writePicture(QStringLiteral("Bild_0_1.png"), 200, 100);
    TfrNachrichten window;
    showWindow(window);
    TImageView* view = window.ivBild;
    // At full size one picture pixel is one screen pixel, so dragged points map to whole positions
    // and the selection can be compared exactly.
    clickTool(window.tbBild, window.acOriginal);
    QWidget* viewport = view->viewport();
    // Takes positions in picture coordinates and turns them into view positions. The moves to the
    // middle and to the end stand for a real drag; a press and release on one spot is a click,
    // which clears the selection.
    const auto drag = [&](Qt::MouseButton button, QPointF from, QPointF to) {
        QTest::mousePress(viewport, button, {}, view->mapFromScene(from));
        QTest::mouseMove(viewport, view->mapFromScene((from + to) / 2));
        QTest::mouseMove(viewport, view->mapFromScene(to));
        QTest::mouseRelease(viewport, button, {}, view->mapFromScene(to));
    };

    // Nothing selected: the whole picture prints.
    EXPECT_EQ(view->PrintedPart(), view->image());

    // Dragged from bottom right to top left inside the red quarter.
    drag(Qt::LeftButton, QPointF(90, 40), QPointF(10, 10));
    // The corners are put in order whatever the drag's direction: from (90, 40) to (10, 10) the
    // left is 10, the top 10, the width 80 and the height 30.
    EXPECT_EQ(view->selection(), QRect(10, 10, 80, 30));
    EXPECT_EQ(view->PrintedPart().size(), QSize(80, 30));
    // The red quarter covers x 0 to 99 and y 0 to 49, so the selection lies wholly inside it and
    // no other colour may appear.
    EXPECT_EQ(coloursOf(view->PrintedPart()), QSet<QRgb>{QColor(Qt::red).rgb()});

    // On the page the part fills the width, keeping its proportions, and nothing else shows.
    QImage page(400, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is read.
        QPainter painter(&page);
        view->PaintPrintedPart(painter, page.rect());
    }
    // The part of 80 x 30 is scaled by 400 / 80 = 5 and so covers 400 x 150, the rows 0 to 149.
    EXPECT_EQ(coloursOf(page.copy(0, 0, 400, 150)), QSet<QRgb>{QColor(Qt::red).rgb()});
    // Row 150 is skipped, since scaling may blend the edge there. Below it the page must be
    // untouched, without the rest of the picture.
    EXPECT_EQ(coloursOf(page.copy(0, 151, 400, 449)), QSet<QRgb>{QColor(Qt::white).rgb()});

    // "Drucken" hands the printer to the preview, which prints that part on one page.
    QString pdf = home.path() + QStringLiteral("/bild.pdf");
    int previews = 0;
    window.printPreview = [&](QPrinter& printer) {
        ++previews;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        window.PrintPicture(printer);
    };
    clickTool(window.tbBild, window.acDrucken);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF"));

    // A right-button drag selects nothing; a plain click clears the selection.
    drag(Qt::RightButton, QPointF(110, 60), QPointF(150, 90));
    // The earlier selection is still there: the right button neither starts a new one nor clears
    // the old.
    EXPECT_EQ(view->selection(), QRect(10, 10, 80, 30));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view->mapFromScene(QPointF(50, 50)));
    EXPECT_TRUE(view->selection().isEmpty());
    EXPECT_EQ(view->PrintedPart(), view->image());
}

TEST_F(NachrichtenWindowTest, DruckenShowsThePrintPreviewOfOnePage) {
    writePicture(QStringLiteral("Bild_0_1.png"), 200, 100);
    TfrNachrichten window;
    showWindow(window);
    bool shown = false;
    // The print preview is left in place here, so the real dialog opens and blocks the click below
    // until this callback rejects it.
    test::whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        shown = true;
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->pageCount(), 1);
        dialog.reject();
    });
    clickTool(window.tbBild, window.acDrucken);
    EXPECT_TRUE(shown);
}

// The extension is asked for in lower case, but the path comes back in the spelling found on disk,
// which a case-sensitive file system needs to open it. When no file matches, the result is empty.
TEST(MessagePartner, IsFoundInAnyLetterCase) {
    test::TempDataDir home;
    const QString folder = home.path();
    test::writeBytes(folder + QStringLiteral("/Info_0_1.PNG"), "x");
    test::writeBytes(folder + QStringLiteral("/Info_0_2.rtf"), "x");
    EXPECT_EQ(PartnerFile(folder, QStringLiteral("Info_0_1"), QStringLiteral("png")),
              folder + QStringLiteral("/Info_0_1.PNG"));
    EXPECT_EQ(PartnerFile(folder, QStringLiteral("Info_0_2"), QStringLiteral("rtf")),
              folder + QStringLiteral("/Info_0_2.rtf"));
    EXPECT_TRUE(PartnerFile(folder, QStringLiteral("Info_0_3"), QStringLiteral("rtf")).isEmpty());
}

}  // namespace
}  // namespace ovilar
