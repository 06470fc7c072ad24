#include "print_document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <memory>

#include "common/utils.h"

namespace ovilar {

namespace {

// The report laid out for the device: font sizes in points follow its resolution, and each
// page is the printable area inside the margins.
std::unique_ptr<QTextDocument> layOut(const QString& html, QPagedPaintDevice& device) {
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout()->setPaintDevice(&device);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);  // the page margins are the device's
    document->setHtml(html);
    document->setPageSize(QSizeF(device.width(), device.height()));
    return document;
}

}  // namespace

PrintDocument::PrintDocument(const QString& html, const QString& title)
    : html_(html), title_(title) {}

QPageLayout PrintDocument::DefaultPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

int PrintDocument::pageCount(QPagedPaintDevice& device) const {
    return layOut(html_, device)->pageCount();
}

bool PrintDocument::paint(QPagedPaintDevice& device) const {
    const std::unique_ptr<QTextDocument> document = layOut(html_, device);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QSizeF page = document->pageSize();
    const int pages = document->pageCount();
    for (int index = 0; index < pages; ++index) {
        if (index > 0 && !device.newPage())
            return false;
        painter.save();
        const QRectF visible(0, index * page.height(), page.width(), page.height());
        painter.translate(0, -visible.top());
        painter.setClipRect(visible);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        context.palette.setColor(QPalette::Text, Qt::black);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

bool PrintDocument::writePdf(const QString& fileName, const QPageLayout& layout,
                             QString& error) const {
    // Laid out in memory and written as a whole: a full disk leaves no half PDF.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    bool painted = false;
    {
        QPdfWriter writer(&pdf);
        writer.setPageLayout(layout);
        writer.setResolution(300);
        writer.setTitle(title_);
        writer.setCreator(QStringLiteral("Ovilar"));
        painted = paint(writer);
    }
    const QString reason = painted ? WriteWholeFile(fileName, pdf.data()) : QString();
    if (painted && reason.isEmpty())
        return true;
    error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.")
                .arg(QFileInfo(fileName).absoluteFilePath());
    if (!reason.isEmpty())
        error += QStringLiteral("\r\n") + reason;
    return false;
}

}  // namespace ovilar
