#pragma once

#include <QDialog>
#include <QGraphicsView>
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <functional>

class QAction;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QPainter;
class QPrinter;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace ovilar {

// Rich text laid out as it prints: with a fixed line width (the sheet's) the text stands on a
// white sheet and the rest of the view is a grey desk.
class TPageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TPageView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The picture of a message: dark surround, "fit" or 100 % zoom, and a selection rectangle the
// user drags with the left mouse button (in picture pixels; empty when nothing is selected).
class TImageView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    // False (and an empty view) when the file is no picture.
    bool LoadFromFile(const QString& fileName);
    void Clear();
    const QImage& image() const { return image_; }

    void FitToWindow();   // the whole picture in the view; stays so when the view is resized
    void OriginalSize();  // 100 %
    bool fitting() const { return fit_; }
    double zoomFactor() const;

    QRect selection() const { return selection_; }
    void ClearSelection();

    // What "Drucken" prints: the selected part, or the whole picture.
    QImage PrintedPart() const;
    // Draws PrintedPart() as large as fits into `page`, keeping its proportions, at its top left.
    void PaintPrintedPart(QPainter& painter, const QRect& page) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint picturePoint(const QPoint& viewPoint) const;
    void setSelection(const QRect& rect);

    QImage image_;
    QGraphicsPixmapItem* picture_ = nullptr;
    QGraphicsRectItem* band_ = nullptr;
    QRect selection_;
    QPoint dragStart_;
    bool dragging_ = false;
    bool fit_ = true;
};

// The messages viewer: the files of the message folder on the left, the message text (laid out
// as it prints) and its picture on the right. It shows; it never saves or deletes anything.
class TfrNachrichten : public QDialog {
    Q_OBJECT
public:
    // `fileToShow` (a name in the message folder) becomes the current row when listed.
    explicit TfrNachrichten(QWidget* parent = nullptr, const QString& fileToShow = QString());

    QToolBar* tbMain;
    QAction* acBeenden;
    QTableWidget* sgFiles;
    QSplitter* spTrenner;
    QTabWidget* pcMain;
    QWidget* tsNachricht;
    QWidget* tsBildanhang;
    TPageView* reNachricht;
    QToolBar* tbBild;
    QAction* acAnpassen;
    QAction* acOriginal;
    QAction* acDrucken;
    TImageView* ivBild;

    // Shows the file of `row` as a click on it does.
    void sgFilesClick(int row);
    // The file name of a row; empty for the empty row.
    QString fileOfRow(int row) const;

    // "Drucken": the print dialog with its preview. Tests replace it; the default shows a
    // QPrintPreviewDialog on `printer` whose pages PrintPicture draws.
    std::function<void(QPrinter& printer)> printPreview;
    void acDruckenExecute();
    // Prints the selected part of the picture, or the whole picture, on one page.
    void PrintPicture(QPrinter& printer) const;

    // The program that turns a message into HTML (unrtf).
    QString rtfConverter;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillList();
    void loadText(const QString& fileName);
    void loadPicture(const QString& fileName);

    QString folder_;
    int pressedRow_ = -1;
    bool shownOnce_ = false;
};

// Opens the viewer modally (the message folder is created when missing) and releases it when
// it closes; `fileToShow` selects that file's row.
void ShowMessagesViewer(QWidget* parent, const QString& fileToShow = QString());

// How the list shows a file's time: "dd.MM.yyyy hh:mm:ss", or the date alone at midnight.
QString MessageDateText(const QDateTime& dateTime);

// The file of the folder named `baseName` + `extension` in any letter case; empty when none.
QString PartnerFile(const QString& folder, const QString& baseName, const QString& extension);

}  // namespace ovilar
