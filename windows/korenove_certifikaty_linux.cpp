#include "windows/korenove_certifikaty.h"

#include <openssl/x509_vfy.h>

namespace brevlin::platforma {

int NacitajKorenoveCertifikaty(X509_STORE* store) {
  X509_STORE_set_default_paths(store);
  return -1;
}

}  // namespace brevlin::platforma
