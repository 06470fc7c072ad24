#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovilar::test {

// The text of a PDF file as poppler's pdftotext reads it, table rows kept on one line.
inline QString pdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The value of one line of pdfinfo ("Pages", "Page size").
inline QString pdfInfo(const QString& pdf, const QString& key) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo failed on " << pdf.toStdString();
        return QString();
    }
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    for (const QString& line : lines)
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return QString();
}

// The images drawn in a PDF file as poppler's pdfimages lists them, "width x height" each
// (their transparency masks left out).
inline QStringList pdfImageSizes(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdfimages failed on " << pdf.toStdString();
        return {};
    }
    QStringList sizes;
    // Two head lines, then one line per image: page, number, type, width, height, ...
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 4 && fields[2] == QLatin1String("image"))
            sizes << fields[3] + QLatin1Char('x') + fields[4];
    }
    return sizes;
}

// The first line of `text` that contains `needle`; empty when there is none.
inline QString lineWith(const QString& text, const QString& needle) {
    const QStringList lines = text.split('\n');
    for (const QString& line : lines)
        if (line.contains(needle))
            return line;
    return QString();
}

// The words of a line, separated by runs of blanks.
inline QStringList wordsOf(const QString& line) {
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace ovilar::test
