#pragma once
// Employees' privacy in what the system shows: the last digits of the outside
// party's number become "x" (for every extension, or only for extensions
// with a privacy level), extensions with the level "skryta" are left out of
// call lists, and calls to or from help lines are never stored.
//
// Masking and hiding change only what is shown; stored calls, rating, sums
// and the fraud rules always see the whole numbers. The levels themselves
// live in the extension directory and are looked up there at every use.
//
// A missing privacy object (a null pointer) is valid wherever the free
// functions below take one: it masks nothing, hides nothing and finds no
// help-line call.

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "billing/cisla.h"
#include "core/config.h"
#include "core/extnames.h"
#include "core/sukromie_rozhranie.h"
#include "core/tarifikacia.h"
#include "store/store.h"

namespace brevlin {

class Sukromie : public TestLinkyPomoci {
public:
  // Holds the section as given (the prefix list is not cleaned, the digit
  // count not checked); `names` may be null, then every level is normal.
  Sukromie(SukromieConfig cfg, std::shared_ptr<const ExtNameStore> names);

  // A copy of the live settings.
  SukromieConfig Nastavenie() const;
  // Replaces the live settings as a whole.
  void Nastav(SukromieConfig cfg);

  // The extension's level from the directory: "", "diskretna" or "skryta".
  std::string Uroven(std::string_view ext) const;
  bool Skryta(std::string_view ext) const;
  // Whether at least one of the extensions (each trimmed) has a level.
  bool niektoraChranena(const std::vector<std::string>& klapky) const;

  // The call with its outside number masked when the settings say so: the
  // caller's number of an incoming call, the dialled number of any other
  // except an internal one, which is never masked.
  Call MaskujHovor(Call c) const;
  // Every call masked, nobody hidden (the calls listed in alert mails).
  std::vector<Call> MaskujHovory(std::vector<Call> hovory) const;
  // The list for display: calls of hidden extensions dropped, the rest masked.
  std::vector<Call> ZobrazHovory(std::vector<Call> hovory) const;
  // The description of an incident with the numbers in it masked, when the
  // masking applies to one of its extensions.
  std::string MaskujPopis(std::string_view popis, const std::vector<std::string>& klapky) const;

  bool LinkaPomoci(const Call& c, const Tarifikacia* rating) const override;
  // The same with the numbering plan of the call's trunk.
  bool LinkaPomoci(const Call& c, const CislovaciPlan& plan) const;

private:
  const std::shared_ptr<const ExtNameStore> names_;
  mutable std::shared_mutex mu_;
  SukromieConfig cfg_;
};

std::shared_ptr<Sukromie> NoveSukromie(SukromieConfig cfg, std::shared_ptr<const ExtNameStore> names);

// The number with its last `cislic` digits (0-9) replaced by "x", walking from
// the end; other characters stay where they are and do not count. 0 or less,
// or an empty number: unchanged.
std::string MaskujCislo(std::string_view cislo, int cislic);

// A number prefix in the form that the plan gives the numbers beginning with
// it: in the Slovak plan "+421800" and "00421800" become "0800", in the Czech
// plan "+420800" and "0800" become "800"; foreign prefixes take the form
// "00" + country code. Anything that is not digits with an optional leading
// "+" stays as written (trimmed).
std::string NormalizujPredvolbu(const CislovaciPlan& plan, std::string_view predvolba);

// A prefix list as the privacy settings keep it: entries trimmed, empty and
// repeated ones dropped, order kept.
std::vector<std::string> OcistiLinkyPomoci(const std::vector<std::string>& zoznam);

// The digit counts the privacy settings accept: 0, 3 and 4.
bool PlatnyPocetCislic(int n);

// The operations of a privacy object that may be missing.
SukromieConfig Nastavenie(const Sukromie* s);
std::vector<Call> MaskujHovory(const Sukromie* s, std::vector<Call> hovory);
std::vector<Call> ZobrazHovory(const Sukromie* s, std::vector<Call> hovory);
std::string MaskujPopis(const Sukromie* s, std::string_view popis, const std::vector<std::string>& klapky);
bool LinkaPomoci(const Sukromie* s, const Call& c, const CislovaciPlan& plan);

}  // namespace brevlin
