#include "core/secret.h"

#include "base/base64.h"
#include "windows/platforma.h"

namespace brevlin {

namespace {
constexpr std::string_view kPredpona = "dpapi:";
// Fixed extra value bound into every protected secret. It is no secret
// itself (the user's key is); it keeps blobs of other programs from passing.
constexpr std::string_view kEntropia = "mevlor-kx-tajne-q7-zeb";
}  // namespace

bool IsEncrypted(std::string_view v) { return v.substr(0, kPredpona.size()) == kPredpona; }

[[nodiscard]] Vysledok<std::string> EncryptSecret(std::string_view plain) {
  auto blob = platforma::ChranData(plain, kEntropia);
  if (!blob) return Zlyhanie(blob.error());
  return std::string(kPredpona) + Base64(*blob);
}

[[nodiscard]] Vysledok<std::string> DecryptSecret(std::string_view value) {
  if (value.size() < kPredpona.size() || !IsEncrypted(value)) return std::string(value);
  auto bajty = ZBase64(value.substr(kPredpona.size()));
  if (!bajty) return Zlyhanie("zasifrovane heslo ma chybny format (base64)");
  auto plain = platforma::OdkryData(*bajty, kEntropia);
  if (!plain) {
    return Zlyhanie(Chyba("heslo sa nepodarilo desifrovat (" + plain.error().text() +
                          ") - zasifrovane bolo pod inym pouzivatelskym uctom alebo na inom pocitaci"));
  }
  return *plain;
}

}  // namespace brevlin
