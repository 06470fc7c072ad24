// nettle's hogweed is loaded on its first use (LazyLibrary): with the arithmetic library it needs
// it cost start-up time, and only a program update and ovilar-admin's keys and signatures need
// it. These are the hogweed functions the program calls; without the library they make nothing
// and accept no signature.
#include "hogweed_library.h"

#include <nettle/eddsa.h>

#include <algorithm>

#include "common/lazy_library.h"

namespace ovilar {
namespace {

LazyLibrary hogweed("hogweed", 6,
                    "ohne sie können Programmupdates weder geprüft noch unterschrieben werden.");

}  // namespace

QString HogweedProblem() {
    static const QString problem = [] {
        for (const char* function : {"nettle_ed25519_sha512_public_key",
                                     "nettle_ed25519_sha512_sign", "nettle_ed25519_sha512_verify"})
            if (!hogweed.resolve<void()>(function))
                return hogweed.problem();
        return QString();
    }();
    return problem;
}

}  // namespace ovilar

using ovilar::hogweed;

extern "C" {

void nettle_ed25519_sha512_public_key(uint8_t* pub, const uint8_t* priv) {
    OVILAR_LAZY_FUNCTION(hogweed, nettle_ed25519_sha512_public_key);
    if (real)
        real(pub, priv);
    else
        std::fill_n(pub, ED25519_KEY_SIZE, uint8_t(0));
}

void nettle_ed25519_sha512_sign(const uint8_t* pub, const uint8_t* priv, size_t length,
                                const uint8_t* msg, uint8_t* signature) {
    OVILAR_LAZY_FUNCTION(hogweed, nettle_ed25519_sha512_sign);
    if (real)
        real(pub, priv, length, msg, signature);
    else
        std::fill_n(signature, ED25519_SIGNATURE_SIZE, uint8_t(0));
}

int nettle_ed25519_sha512_verify(const uint8_t* pub, size_t length, const uint8_t* msg,
                                 const uint8_t* signature) {
    OVILAR_LAZY_FUNCTION(hogweed, nettle_ed25519_sha512_verify);
    return real ? real(pub, length, msg, signature) : 0;
}

}  // extern "C"
