// The Windows certificate store's trusted roots, copied into OpenSSL's store
// one by one (OpenSSL on Windows looks only in folders of its build).
#include "windows/korenove_certifikaty.h"

#include <windows.h>
// After windows.h.
#include <wincrypt.h>
// wincrypt.h names some of its constants as OpenSSL names its types; OpenSSL
// undoes them only when its headers come after it, and ours came first.
#undef X509_NAME
#undef X509_EXTENSIONS
#undef PKCS7_ISSUER_AND_SERIAL
#undef PKCS7_SIGNER_INFO
#undef OCSP_REQUEST
#undef OCSP_RESPONSE

#include <openssl/x509.h>

namespace brevlin::platforma {

int NacitajKorenoveCertifikaty(X509_STORE* store) {
  HCERTSTORE korene = CertOpenSystemStoreW(0, L"ROOT");
  if (korene == nullptr) return 0;
  int pocet = 0;
  PCCERT_CONTEXT c = nullptr;
  while ((c = CertEnumCertificatesInStore(korene, c)) != nullptr) {
    const unsigned char* p = c->pbCertEncoded;
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded));
    if (x == nullptr) continue;
    // A certificate already in the store is not an error worth stopping for.
    if (X509_STORE_add_cert(store, x) == 1) ++pocet;
    X509_free(x);
  }
  CertCloseStore(korene, 0);
  return pocet;
}

}  // namespace brevlin::platforma
