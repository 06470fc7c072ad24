// libzip is loaded on its first use (LazyLibrary): with the cryptography library it brings it cost
// start-up time, and only sending, updates and ovilar-admin's packages need it. These are the
// libzip functions the program calls.
#include <zip.h>

#include <QByteArray>

#include "common/lazy_library.h"

namespace {

// Shared by all the functions below; its problem() supplies the text that missingLibrary returns.
ovilar::LazyLibrary libzip("zip", 4,
                        "ohne sie können keine Pakete gepackt oder ausgepackt werden.");

// The text of every error while libzip is missing: why it is.
const char* missingLibrary() {
    // Static, because callers get a bare pointer into these bytes; the text is built on the first
    // call and stays the same afterwards.
    static const QByteArray text = libzip.problem().toUtf8();
    return text.constData();
}

}  // namespace

extern "C" {

// Like the functions after it, this one carries libzip's own name and signature, so callers use
// zip.h as usual. It forwards to the loaded function when real is set and otherwise reports
// failure in the way libzip's callers already check for.
zip_t* zip_open(const char* path, int flags, int* error) {
    OVILAR_LAZY_FUNCTION(libzip, zip_open);
    if (real)
        return real(path, flags, error);
    // Callers may pass null for error. The code set here can go through zip_error_init_with_code
    // to zip_error_strerror, which then gives the reason why the library is missing.
    if (error)
        *error = ZIP_ER_INTERNAL;
    return nullptr;
}

int zip_close(zip_t* archive) {
    OVILAR_LAZY_FUNCTION(libzip, zip_close);
    return real ? real(archive) : -1;
}

void zip_discard(zip_t* archive) {
    OVILAR_LAZY_FUNCTION(libzip, zip_discard);
    if (real)
        real(archive);
}

// Without the library the archive is not looked at, so the null that zip_open returned does no
// harm here.
const char* zip_strerror(zip_t* archive) {
    OVILAR_LAZY_FUNCTION(libzip, zip_strerror);
    return real ? real(archive) : missingLibrary();
}

// Without the library *error stays unwritten; zip_error_strerror and zip_error_fini do not read it
// in that case either.
void zip_error_init_with_code(zip_error_t* error, int code) {
    OVILAR_LAZY_FUNCTION(libzip, zip_error_init_with_code);
    if (real)
        real(error, code);
}

const char* zip_error_strerror(zip_error_t* error) {
    OVILAR_LAZY_FUNCTION(libzip, zip_error_strerror);
    return real ? real(error) : missingLibrary();
}

void zip_error_fini(zip_error_t* error) {
    OVILAR_LAZY_FUNCTION(libzip, zip_error_fini);
    if (real)
        real(error);
}

// -1 rather than 0, so that a missing library is not taken for an empty archive.
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
    OVILAR_LAZY_FUNCTION(libzip, zip_get_num_entries);
    return real ? real(archive, flags) : -1;
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    OVILAR_LAZY_FUNCTION(libzip, zip_get_name);
    return real ? real(archive, index, flags) : nullptr;
}

// Without the library the structure stays as the caller left it, so its fields count only after
// zip_stat or zip_stat_index has returned 0.
void zip_stat_init(zip_stat_t* stat) {
    OVILAR_LAZY_FUNCTION(libzip, zip_stat_init);
    if (real)
        real(stat);
}

int zip_stat(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* stat) {
    OVILAR_LAZY_FUNCTION(libzip, zip_stat);
    return real ? real(archive, name, flags, stat) : -1;
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
    OVILAR_LAZY_FUNCTION(libzip, zip_stat_index);
    return real ? real(archive, index, flags, stat) : -1;
}

// On -1 from a missing library, *system and *attributes are not written.
int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags,
                                     zip_uint8_t* system, zip_uint32_t* attributes) {
    OVILAR_LAZY_FUNCTION(libzip, zip_file_get_external_attributes);
    return real ? real(archive, index, flags, system, attributes) : -1;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    OVILAR_LAZY_FUNCTION(libzip, zip_fopen_index);
    return real ? real(archive, index, flags) : nullptr;
}

// 0 would mean the end of the entry; -1 makes a read loop see an error instead of a complete file.
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
    OVILAR_LAZY_FUNCTION(libzip, zip_fread);
    return real ? real(file, buffer, size) : -1;
}

const char* zip_file_strerror(zip_file_t* file) {
    OVILAR_LAZY_FUNCTION(libzip, zip_file_strerror);
    return real ? real(file) : missingLibrary();
}

int zip_fclose(zip_file_t* file) {
    OVILAR_LAZY_FUNCTION(libzip, zip_fclose);
    return real ? real(file) : -1;
}

zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start,
                              zip_int64_t length) {
    OVILAR_LAZY_FUNCTION(libzip, zip_source_file);
    return real ? real(archive, path, start, length) : nullptr;
}

// With a non-zero freep, libzip frees data together with the source. When null comes back, no
// source has taken the buffer over, so it still belongs to the caller.
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t size, int freep) {
    OVILAR_LAZY_FUNCTION(libzip, zip_source_buffer);
    return real ? real(archive, data, size, freep) : nullptr;
}

void zip_source_free(zip_source_t* source) {
    OVILAR_LAZY_FUNCTION(libzip, zip_source_free);
    if (real)
        real(source);
}

// On success the archive owns the source; on -1 the caller still does and has to release it with
// zip_source_free.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source,
                         zip_flags_t flags) {
    OVILAR_LAZY_FUNCTION(libzip, zip_file_add);
    return real ? real(archive, name, source, flags) : -1;
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method,
                             zip_uint32_t flags) {
    OVILAR_LAZY_FUNCTION(libzip, zip_set_file_compression);
    return real ? real(archive, index, method, flags) : -1;
}

}  // extern "C"
