#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovilar {

// The converter that turns RTF into HTML (Debian package "unrtf").
QString DefaultRtfConverter();

// Converts RTF text to HTML with `converter` (unrtf's command line); nullopt when the
// converter cannot be started, fails or takes too long.
std::optional<QString> RtfToHtml(const QByteArray& rtf,
                                 const QString& converter = DefaultRtfConverter());

// Works around two gaps of unrtf without changing what the RTF means: raw bytes from 0x80 on
// (characters of the document's code page, as Windows programs may write them) become the
// escape \'hh, which unrtf would otherwise drop; a Unicode escape with "?" as its fallback
// (\u252?) gets the fallback as \'3f, since unrtf would otherwise drop the rest of the word.
// Text with binary data (\bin) is returned unchanged.
QByteArray PrepareRtfForConverter(const QByteArray& rtf);

// The converter's output: UTF-8 when it is valid UTF-8, else Windows code page 1252.
QString DecodeConverterOutput(const QByteArray& output);

}  // namespace ovilar
