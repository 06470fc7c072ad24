/*
 * Turns RTF into HTML by piping it through an external converter. The bytes are first rewritten
 * into escapes where needed, then written to the standard input of the process, and what comes
 * back is decoded into text. A process that does not start, finish or succeed ends in an empty
 * optional.
 */
#include "rtf_html.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include "common/cp1252.h"

namespace ovilar {

namespace {

// A document is a few pages; anything slower than this is a hanging converter.
constexpr int kConverterStartMs = 10000;
constexpr int kConverterFinishMs = 30000;

}  // namespace

QString DefaultRtfConverter() {
    return QStringLiteral("unrtf");
}

QByteArray PrepareRtfForConverter(const QByteArray& rtf) {
    // \bin is followed by a counted run of raw bytes; escaping would lengthen the run and make its
    // count wrong.
    if (rtf.contains("\\bin"))
        return rtf;
    static const char kHex[] = "0123456789abcdef";
    QByteArray escaped;
    escaped.reserve(rtf.size());
    for (const char c : rtf) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped.append(c);
            continue;
        }
        // The byte 0xFC, for example, becomes the four characters \'fc.
        escaped.append("\\'");
        escaped.append(kHex[byte >> 4]);
        escaped.append(kHex[byte & 0x0F]);
    }
    static const QRegularExpression kUnicodeWithQuestionMark(QStringLiteral("\\\\u(-?\\d+) ?\\?"));
    return QString::fromLatin1(escaped)
        .replace(kUnicodeWithQuestionMark, QStringLiteral("\\u\\1\\'3f"))
        .toLatin1();
}

QString DecodeConverterOutput(const QByteArray& output) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(output);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(output);
}

std::optional<QString> RtfToHtml(const QByteArray& rtf, const QString& converter) {
    QProcess process;
    // Pictures are left out; unrtf would otherwise write them as files.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(converter, {QStringLiteral("--html"), QStringLiteral("--nopict")});
    if (!process.waitForStarted(kConverterStartMs))
        return std::nullopt;
    process.write(PrepareRtfForConverter(rtf));
    // A converter that reads to the end of its input finishes only once the channel is closed.
    process.closeWriteChannel();
    if (!process.waitForFinished(kConverterFinishMs)) {
        process.kill();
        // Waits for the killed process to end before `process` is destroyed.
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return DecodeConverterOutput(process.readAllStandardOutput());
}

}  // namespace ovilar
