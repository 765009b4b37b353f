#pragma once
// The command-line flag parser: "-name value", "-name=value", one or two
// dashes, switches that take no value (or "=true"/"=false"), parsing that
// stops at the first argument that is not a flag or after "--".

#include <map>
#include <string>
#include <vector>

namespace brevlin {

class Flagy {
public:
  explicit Flagy(std::string program) : program_(std::move(program)) {}

  void Text(const std::string& meno, std::string predvolene, std::string pouzitie);
  void Cislo(const std::string& meno, int predvolene, std::string pouzitie);
  void Prepinac(const std::string& meno, std::string pouzitie);

  enum class Vysledok { Ok, Pomoc, Chyba };
  // Parses the arguments after the program name. On Pomoc and Chyba,
  // `Hlasenie()` holds what goes to standard error (exit 0 for help, 2 for an error).
  Vysledok Parsuj(const std::vector<std::string>& argumenty);

  const std::string& Hlasenie() const { return hlasenie_; }
  std::string Pouzitie() const;

  std::string TextHodnota(const std::string& meno) const;
  int CisloHodnota(const std::string& meno) const;
  bool Zapnuty(const std::string& meno) const;
  bool Zadany(const std::string& meno) const;  // given on the command line
  const std::vector<std::string>& Zvysok() const { return zvysok_; }

private:
  enum class Typ { Text, Cislo, Prepinac };
  struct Flag {
    Typ typ;
    std::string predvolene;
    std::string pouzitie;
    std::string hodnota;
    bool zadany = false;
  };
  bool Nastav(const std::string& meno, Flag& f, const std::string& hodnota);

  std::string program_;
  std::map<std::string, Flag> flagy_;
  std::vector<std::string> zvysok_;
  std::string hlasenie_;
};

}  // namespace brevlin
