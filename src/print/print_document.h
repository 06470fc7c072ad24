#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace ovilar {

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
