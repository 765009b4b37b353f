// The Windows certificate store's roots reach OpenSSL: the mail sender's
// TLS checks a server against the same authorities as the rest of Windows.
#include "windows/korenove_certifikaty.h"

#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

TEST(KorenoveCertifikaty, SystemoveKoreneSuVOpenSSL) {
  X509_STORE* store = X509_STORE_new();
  ASSERT_NE(store, nullptr);
  int pocet = NacitajKorenoveCertifikaty(store);
  EXPECT_GT(pocet, 0) << "the ROOT store gave OpenSSL no certificate";
  STACK_OF(X509_OBJECT)* objekty = X509_STORE_get0_objects(store);
  EXPECT_EQ(sk_X509_OBJECT_num(objekty), pocet);
  X509_STORE_free(store);
}

}  // namespace
}  // namespace brevlin::platforma
