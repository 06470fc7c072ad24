// libcurl is loaded on its first use, not at the program's start: with the libraries it needs
// (TLS, Kerberos, LDAP, SSH, ...) it would cost more start-up time than the rest of the program
// together, and most starts never send mail or fetch updates. The functions the program calls
// are defined here under their own names and forward to the loaded library, so the callers keep
// writing plain libcurl. Without the library each of them fails as libcurl itself does when it
// cannot work (a null handle, an error code), and CurlProblem() says why in German.
#include "curl_library.h"

#include <QLibrary>

#include <curl/curl.h>

#include <cstdarg>

namespace ovilar {
namespace {

#define OVILAR_CURL_FUNCTIONS(X)                                                                \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt)             \
    X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_multi_init) X(curl_multi_cleanup)         \
    X(curl_multi_setopt) X(curl_multi_add_handle) X(curl_multi_remove_handle)                   \
    X(curl_multi_socket_action) X(curl_multi_info_read) X(curl_multi_strerror)                  \
    X(curl_slist_append) X(curl_slist_free_all) X(curl_mime_init) X(curl_mime_free)             \
    X(curl_mime_addpart) X(curl_mime_data) X(curl_mime_type) X(curl_mime_filename)              \
    X(curl_mime_filedata) X(curl_mime_encoder)

struct Curl {
#define OVILAR_CURL_POINTER(name) decltype(&::name) name = nullptr;
    OVILAR_CURL_FUNCTIONS(OVILAR_CURL_POINTER)
#undef OVILAR_CURL_POINTER
    QString problem;
};

Curl load() {
    const auto failed = [](const QString& problem) {
        Curl none;
        none.problem = problem;
        return none;
    };
    // Never unloaded: handles and callbacks may live until the program ends.
    static QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load())
        return failed(QStringLiteral("Die Bibliothek libcurl.so.4 kann nicht geladen werden (%1); "
                                     "ohne sie können keine E-Mails versendet und keine Updates "
                                     "geladen werden.")
                          .arg(library.errorString()));
    Curl loaded;
    const char* missing = nullptr;
#define OVILAR_CURL_RESOLVE(name)                                                              \
    loaded.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                \
    if (!loaded.name && !missing)                                                             \
        missing = #name;
    OVILAR_CURL_FUNCTIONS(OVILAR_CURL_RESOLVE)
#undef OVILAR_CURL_RESOLVE
    if (missing)
        return failed(QStringLiteral("Die Bibliothek libcurl.so.4 ist zu alt: ihr fehlt %1.")
                          .arg(QLatin1String(missing)));
    if (loaded.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return failed(QStringLiteral("libcurl lässt sich nicht einrichten."));
    return loaded;
}

const Curl& curl() {
    static const Curl loaded = load();
    return loaded;
}

// The value behind an option of curl_easy_setopt or curl_multi_setopt, read as libcurl reads it:
// its type follows from the option's number range.
template <typename Set, typename Handle, typename Option>
auto forwardOption(Set set, Handle* handle, Option option, va_list values) {
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(values, long));
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return set(handle, option, va_arg(values, void*));
    if (option < CURLOPTTYPE_OFF_T)
        return set(handle, option, va_arg(values, void (*)()));
    if (option < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(values, curl_off_t));
    return set(handle, option, va_arg(values, void*));
}

}  // namespace

QString CurlProblem() {
    return curl().problem;
}

}  // namespace ovilar

using ovilar::curl;

extern "C" {

CURL* curl_easy_init() {
    return curl().curl_easy_init ? curl().curl_easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* easy) {
    if (curl().curl_easy_cleanup)
        curl().curl_easy_cleanup(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    if (!curl().curl_easy_setopt)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    const CURLcode code = ovilar::forwardOption(curl().curl_easy_setopt, easy, option, values);
    va_end(values);
    return code;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    if (!curl().curl_easy_getinfo)
        return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list values;
    va_start(values, info);
    const CURLcode code = curl().curl_easy_getinfo(easy, info, va_arg(values, void*));
    va_end(values);
    return code;
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().curl_easy_strerror ? curl().curl_easy_strerror(code) : "libcurl is not loaded";
}

CURLM* curl_multi_init() {
    return curl().curl_multi_init ? curl().curl_multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().curl_multi_cleanup ? curl().curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    if (!curl().curl_multi_setopt)
        return CURLM_BAD_HANDLE;
    va_list values;
    va_start(values, option);
    const CURLMcode code = ovilar::forwardOption(curl().curl_multi_setopt, multi, option, values);
    va_end(values);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    return curl().curl_multi_add_handle ? curl().curl_multi_add_handle(multi, easy)
                                        : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    return curl().curl_multi_remove_handle ? curl().curl_multi_remove_handle(multi, easy)
                                           : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
    return curl().curl_multi_socket_action
               ? curl().curl_multi_socket_action(multi, socket, events, running)
               : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().curl_multi_info_read ? curl().curl_multi_info_read(multi, left) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
    return curl().curl_multi_strerror ? curl().curl_multi_strerror(code) : "libcurl is not loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* entry) {
    return curl().curl_slist_append ? curl().curl_slist_append(list, entry) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().curl_slist_free_all)
        curl().curl_slist_free_all(list);
}

curl_mime* curl_mime_init(CURL* easy) {
    return curl().curl_mime_init ? curl().curl_mime_init(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
    if (curl().curl_mime_free)
        curl().curl_mime_free(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    return curl().curl_mime_addpart ? curl().curl_mime_addpart(mime) : nullptr;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
    return curl().curl_mime_data ? curl().curl_mime_data(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
    return curl().curl_mime_type ? curl().curl_mime_type(part, type) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* name) {
    return curl().curl_mime_filename ? curl().curl_mime_filename(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* part, const char* file) {
    return curl().curl_mime_filedata ? curl().curl_mime_filedata(part, file) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_encoder(curl_mimepart* part, const char* encoding) {
    return curl().curl_mime_encoder ? curl().curl_mime_encoder(part, encoding)
                                    : CURLE_FAILED_INIT;
}

}  // extern "C"
