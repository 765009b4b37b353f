#pragma once
// The certificate authorities the system trusts, for the TLS connections
// made with OpenSSL (the mail sender's): on Linux OpenSSL's own folders, on
// Windows the "ROOT" store of the Windows certificate store, which OpenSSL
// does not read by itself.

#include <openssl/types.h>

namespace brevlin::platforma {

// Adds the system's trusted root certificates to an OpenSSL certificate
// store; how many were added where the system lists them (Windows), or -1
// where OpenSSL reads its folders itself at verification (Linux). A
// certificate OpenSSL cannot read is left out.
int NacitajKorenoveCertifikaty(X509_STORE* store);

}  // namespace brevlin::platforma
