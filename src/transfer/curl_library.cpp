// libcurl is loaded on its first use (LazyLibrary): with the libraries it needs (TLS, Kerberos,
// LDAP, SSH, ...) it cost more start-up time than the rest of the program together, and most
// starts send no mail and fetch no update. These are the libcurl functions the program calls.
#include "curl_library.h"

#include <curl/curl.h>

#include <cstdarg>

#include "common/lazy_library.h"

namespace ovilar {
namespace {

// Shared by all functions below, so they all come from the same loaded library. The German text
// names what fails without it: sending e-mails and loading updates.
LazyLibrary libcurl("curl", 4,
                    "ohne sie können keine E-Mails versendet und keine Updates geladen werden.");

// The value behind an option of curl_easy_setopt or curl_multi_setopt, read as libcurl reads it:
// its type follows from the option's number range.
template <typename Set, typename Handle, typename Option>
auto forwardOption(Set set, Handle* handle, Option option, va_list values) {
    // A variadic function cannot hand on its own "...", so the value must be taken out with its
    // exact type; a caller has to pass 1L, not 1, for a long option. The tests run upwards and
    // each relies on the ones before: CURLOPT_URL, 10002, fails this one and is read as a pointer
    // by the next.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(values, long));
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return set(handle, option, va_arg(values, void*));
    if (option < CURLOPTTYPE_OFF_T)
        return set(handle, option, va_arg(values, void (*)()));
    // curl_off_t has 64 bits even where long has 32, so these options need their own branch.
    if (option < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(values, curl_off_t));
    // A blob option takes a pointer to a curl_blob structure.
    return set(handle, option, va_arg(values, void*));
}

// What the functions give in place of a text while libcurl is missing.
const char* const kNoLibcurl = "libcurl is not loaded";

}  // namespace

// Gives an empty text when libcurl is ready, else the message for the user. The static is
// initialised once, even with several threads, so curl_global_init runs at most once here and a
// failure is remembered, not retried. The functions below do not call this themselves.
QString CurlProblem() {
    static const QString problem = [] {
        OVILAR_LAZY_FUNCTION(libcurl, curl_global_init);
        // The macro provides `real`, the library's own function, which is null when it cannot be
        // had.
        if (!real)
            return libcurl.problem();
        return real(CURL_GLOBAL_DEFAULT) == CURLE_OK
                   ? QString()
                   : QStringLiteral("libcurl lässt sich nicht einrichten.");
    }();
    return problem;
}

}  // namespace ovilar

using ovilar::libcurl;

extern "C" {

// Name, signature and C linkage match libcurl's, so callers use the ordinary header. Without the
// library the result is null, libcurl's own sign of failure.
CURL* curl_easy_init() {
    OVILAR_LAZY_FUNCTION(libcurl, curl_easy_init);
    return real ? real() : nullptr;
}

// Without the library no handle was ever made, so there is nothing to release.
void curl_easy_cleanup(CURL* easy) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_easy_cleanup);
    if (real)
        real(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    // The list is used up by this call; afterwards only va_end may follow, and it must run before
    // the return.
    const CURLcode code = ovilar::forwardOption(real, easy, option, values);
    va_end(values);
    return code;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list values;
    va_start(values, info);
    // One pointer type is enough here, unlike for the options. Without the library the caller's
    // variable is not written, so the code must be checked before it is read.
    const CURLcode code = real(easy, info, va_arg(values, void*));
    va_end(values);
    return code;
}

// Never null for want of the library: a fixed text takes its place, whatever the code. The caller
// must not free it.
const char* curl_easy_strerror(CURLcode code) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_easy_strerror);
    return real ? real(code) : ovilar::kNoLibcurl;
}

CURLM* curl_multi_init() {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_init);
    return real ? real() : nullptr;
}

// CURLMcode has no counterpart to CURLE_FAILED_INIT; a bad handle fits, since no multi handle can
// exist without the library.
CURLMcode curl_multi_cleanup(CURLM* multi) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_cleanup);
    return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_setopt);
    if (!real)
        return CURLM_BAD_HANDLE;
    va_list values;
    va_start(values, option);
    const CURLMcode code = ovilar::forwardOption(real, multi, option, values);
    va_end(values);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_add_handle);
    return real ? real(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_remove_handle);
    return real ? real(multi, easy) : CURLM_BAD_HANDLE;
}

// `running` stays unwritten when the library is missing, so its value counts only after CURLM_OK.
CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_socket_action);
    return real ? real(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

// Null also means that no message is waiting, so a reading loop simply ends; `left` is then not
// set.
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_info_read);
    return real ? real(multi, left) : nullptr;
}

// Callers must check for null before they read a field.
curl_version_info_data* curl_version_info(CURLversion stamp) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_version_info);
    return real ? real(stamp) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_multi_strerror);
    return real ? real(code) : ovilar::kNoLibcurl;
}

// On null the old list is unchanged and still the caller's to free, so the result should not
// overwrite the only pointer to it.
curl_slist* curl_slist_append(curl_slist* list, const char* entry) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_slist_append);
    return real ? real(list, entry) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_slist_free_all);
    if (real)
        real(list);
}

curl_mime* curl_mime_init(CURL* easy) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_init);
    return real ? real(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_free);
    if (real)
        real(mime);
}

// The part belongs to `mime` and goes with it in curl_mime_free; it is not released singly.
curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_addpart);
    return real ? real(mime) : nullptr;
}

// libcurl copies the data, so the caller's buffer may go after the call.
CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_data);
    return real ? real(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_type);
    return real ? real(part, type) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* part, const char* name) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_filename);
    return real ? real(part, name) : CURLE_FAILED_INIT;
}

// Also sets the part's file name from the path, so a different name has to be given with
// curl_mime_filename afterwards.
CURLcode curl_mime_filedata(curl_mimepart* part, const char* file) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_filedata);
    return real ? real(part, file) : CURLE_FAILED_INIT;
}

// As with the other part functions, a missing library shows only in the returned code.
CURLcode curl_mime_encoder(curl_mimepart* part, const char* encoding) {
    OVILAR_LAZY_FUNCTION(libcurl, curl_mime_encoder);
    return real ? real(part, encoding) : CURLE_FAILED_INIT;
}

}  // extern "C"
