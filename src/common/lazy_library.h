#pragma once

#include <QLibrary>
#include <QString>

#include <mutex>

namespace ovilar {

// A library the program loads on its first use instead of at its start, where every library
// costs time before the login dialog shows and most starts never need this one. The program
// defines the library's functions it calls under their own names and forwards them to the
// loaded library (OVILAR_LAZY_FUNCTION), so its callers keep writing the library's plain API.
// Without the library such a function fails as the library itself reports a failure, and
// problem() says why in German.
class LazyLibrary {
public:
    // The library lib<name>.so.<version>; `withoutIt` says what cannot be done without it.
    LazyLibrary(const char* name, int version, const char* withoutIt);

    // The function `symbol`, the library loaded at the first call; null when the library or the
    // function is missing.
    template <typename Function>
    Function* resolve(const char* symbol) {
        return reinterpret_cast<Function*>(address(symbol));
    }

    // Why the library or a function asked for could not be had; empty while all went well.
    QString problem();

private:
    QFunctionPointer address(const char* symbol);

    std::mutex mutex_;
    QLibrary library_;  // never unloaded: handles and callbacks may live until the program ends
    QString fileName_;
    QString withoutIt_;
    QString problem_;
};

}  // namespace ovilar

// Inside the program's definition of the library function `name`: `real` is the library's own.
#define OVILAR_LAZY_FUNCTION(library, name) \
    static const auto real = (library).resolve<decltype(::name)>(#name)
