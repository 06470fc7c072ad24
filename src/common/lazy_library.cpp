/*
 * Loads a shared library at the first request for one of its functions and keeps the first failure
 * as a German sentence, with one mutex guarding both the lookup and the text.
 */
#include "lazy_library.h"

namespace ovilar {

LazyLibrary::LazyLibrary(const char* name, int version, const char* withoutIt)
    : library_(QString::fromLatin1(name), version),
      fileName_(QStringLiteral("lib%1.so.%2").arg(QLatin1String(name)).arg(version)),
      withoutIt_(QString::fromUtf8(withoutIt)) {}

QFunctionPointer LazyLibrary::address(const char* symbol) {
    const std::lock_guard lock(mutex_);
    // A failed load is tried again at the next request, yet the first problem text stays, even if
    // a later try succeeds.
    if (!library_.isLoaded() && !library_.load()) {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("Die Bibliothek %1 kann nicht geladen werden (%2); %3")
                           .arg(fileName_, library_.errorString(), withoutIt_);
        return nullptr;
    }
    const QFunctionPointer function = library_.resolve(symbol);
    if (!function && problem_.isEmpty())
        problem_ = QStringLiteral("Die Bibliothek %1 ist zu alt: ihr fehlt %2; %3")
                       .arg(fileName_, QLatin1String(symbol), withoutIt_);
    return function;
}

QString LazyLibrary::problem() {
    const std::lock_guard lock(mutex_);
    return problem_;
}

}  // namespace ovilar
