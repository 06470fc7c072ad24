#include "print_document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <memory>

#include "common/utils.h"

namespace ovilar {

namespace {

// The report laid out for the device: font sizes in points follow its resolution, and each
// page is the printable area inside the margins.
std::unique_ptr<QTextDocument> layOut(const QString& html, QPagedPaintDevice& device) {
    auto document = std::make_unique<ReportTextDocument>();
    document->documentLayout()->setPaintDevice(&device);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);  // the page margins are the device's
    document->setReportHtml(html);
    document->setPageSize(QSizeF(device.width(), device.height()));
    return document;
}

// What a refused or unreadable image shows: nothing. An image must be returned all the same,
// else Qt reads the file by its name itself.
QImage nothingShown() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

QString ReportsFolder() {
    return ProgramDir() + QStringLiteral("/Reports");
}

ReportTextDocument::ReportTextDocument(const QString& filesFolder)
    : folder_(QFileInfo(filesFolder).canonicalFilePath()) {}

QString ReportTextDocument::allowedFile(const QUrl& name) const {
    if (folder_.isEmpty())
        return QString();
    QString path;
    if (name.scheme() == QLatin1String("file"))
        path = name.toLocalFile();
    else if (name.scheme().isEmpty())
        path = name.path(QUrl::FullyDecoded);
    else
        return QString();  // network, program resources, anything else
    if (path.isEmpty())
        return QString();
    // Links and ".." are resolved first, so only what really lies inside the folder is read.
    const QFileInfo file(QDir(folder_).filePath(path));
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(folder_ + QLatin1Char('/')) ||
        !QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

void ReportTextDocument::setReportHtml(const QString& html) {
    setHtml(html);
    // An image that may not be shown leaves no trace, not even an empty picture in the PDF.
    QList<QPair<int, int>> refused;  // position and length, in document order
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() &&
                allowedFile(QUrl(format.toImageFormat().name())).isEmpty())
                refused.append({fragment.position(), fragment.length()});
        }
    }
    QTextCursor cursor(this);
    for (auto it = refused.crbegin(); it != refused.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

QVariant ReportTextDocument::loadResource(int type, const QUrl& name) {
    if (type != ImageResource && type != StyleSheetResource)
        return QVariant();
    const QString path = allowedFile(name);
    QVariant resource;
    if (type == ImageResource) {
        QImage image;
        resource = !path.isEmpty() && image.load(path) ? image : nothingShown();
    } else {
        QFile file(path);
        resource = !path.isEmpty() && file.open(QIODevice::ReadOnly) ? QVariant(file.readAll())
                                                                     : QVariant(QString());
    }
    addResource(type, name, resource);  // read once, not at every layout
    return resource;
}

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
