#pragma once

#include <QPageLayout>
#include <QString>
#include <QTextDocument>

class QPagedPaintDevice;

namespace ovilar {

// The folder "Reports" of the data folder: the templates and the files they show.
QString ReportsFolder();

// The text document a report is laid out in. A template may show images and use style sheets
// from files inside `filesFolder` (relative names count from there); any other reference (a file
// elsewhere, also through a link or "..", a URL of the network or of the program's resources)
// shows nothing, and nothing is read for it.
class ReportTextDocument : public QTextDocument {
public:
    explicit ReportTextDocument(const QString& filesFolder = ReportsFolder());

    // setHtml(), and images that may not be shown are taken out.
    void setReportHtml(const QString& html);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString allowedFile(const QUrl& name) const;

    QString folder_;  // canonical; empty when the folder does not exist
};

// An expanded report (HTML) laid out on pages and painted on any paged device: the PDF file,
// the printer, the preview. The page size and margins are the device's; a new device starts
// with A4 portrait and 10 mm margins.
class PrintDocument {
public:
    explicit PrintDocument(const QString& html, const QString& title = QString());

    // A4 portrait, 10 mm on every side.
    static QPageLayout DefaultPageLayout();

    // Lays the report out for `device` and paints every page on it; false when painting could
    // not start (an unwritable file, a printer that refused).
    bool paint(QPagedPaintDevice& device) const;
    // The number of pages on `device`.
    int pageCount(QPagedPaintDevice& device) const;

    // Writes the report as a PDF file with `layout`; `error` tells why it failed.
    bool writePdf(const QString& fileName, const QPageLayout& layout, QString& error) const;

    const QString& title() const { return title_; }

private:
    QString html_;
    QString title_;
};

}  // namespace ovilar
