#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ovilar::fuzz {

// A fuzz input is a sequence of chunks: one byte says how much time passes before the chunk
// (times 16 ms), one byte how long it is, then the chunk. `chunk(delayMs, bytes)` runs for each.
template <class Chunk>
void ForEachChunk(const std::uint8_t* data, std::size_t size, Chunk chunk) {
    std::size_t i = 0;
    while (i + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        chunk(qint64(data[i]) * 16,
              QByteArrayView(reinterpret_cast<const char*>(data + i + 2), qsizetype(length)));
        i += 2 + length;
    }
}

}  // namespace ovilar::fuzz
