#pragma once
// The three readers that turn one SMDR line into a call: a pattern with named
// fields (Panasonic, Alcatel, any own layout), the column reader of
// comma-separated records (Avaya) and the OpenScape reader of pipe-separated
// call-charge lines, which also joins the segments of a transferred call. The
// unique IDs made here are the keys by which the store drops a record it has
// already seen, so their form must never change.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pbx/smdr_polia.h"
#include "pbx/smdr_profily.h"
#include "pbx/vzor_casu.h"
#include "store/hovor.h"

namespace re2 {
class RE2;
}

namespace brevlin {

// A line as a log line may quote it: at most 200 bytes (then "…"), control
// characters escaped, so that a hostile or binary line cannot break the log.
std::string UkazkaRiadku(std::string_view riadok);

// What an OpenScape call code means.
struct KodOpenScape {
  std::string smer;         // "in", "out", or empty
  bool nadvazuje = false;   // a continuation segment of a transferred call
  bool informacny = false;  // a caller-information line, no call
  bool znamy = false;
};
KodOpenScape openScapeKod(std::string_view pole);

// The OpenScape segments seen lately, by outside number, so that a
// continuation segment finds the call it continues.
class SegmentovaPamat {
public:
  static constexpr std::chrono::seconds toleranciaNadvaznosti{2};
  static constexpr std::chrono::minutes pamat{10};
  explicit SegmentovaPamat(std::size_t maxZaznamov = 100000) : max_(maxZaznamov) {}

  struct Naviazanie {
    std::string skupina;       // the linked ID the segment joins
    std::int64_t rozdiel = 0;  // seconds between the remembered end and this start
    bool ok = false;
    bool bolZaznam = false;     // a segment with this number was remembered
    std::optional<Call> znova;  // the remembered call, newly linked, to queue again
  };
  Naviazanie naviaz(const std::string& cislo, const Cas& zaciatok);
  void zapamatajSegment(const std::string& cislo, const Call& hovor, const Cas& koniec);
  std::size_t Velkost() const { return segmenty_.size(); }

private:
  struct Stopa {
    Call hovor;
    Cas koniec;
    std::multimap<std::int64_t, std::string>::iterator poradie;
  };
  void Odober(std::unordered_map<std::string, Stopa>::iterator it);

  std::size_t max_;
  std::unordered_map<std::string, Stopa> segmenty_;
  std::multimap<std::int64_t, std::string> podlaKonca_;  // end in Unix seconds -> number
};

struct VysledokRiadku {
  std::optional<Call> hovor;
  std::optional<Call> znova;  // an earlier segment, linked now, queued again before `hovor`
  std::vector<OznamCitaca> oznamy;
};

// The fields of one OpenScape record, in either of its forms, as the line
// gives them.
struct PoliaOpenScape {
  std::string datum, cas;  // the end of the call
  std::string linka, klapka, cislo, kod;
  std::string hovor, zvonenie;  // durations
};
// The fixed-width record (no bars); none when the line is not one.
std::optional<PoliaOpenScape> PevnyZaznam(std::string_view riadok);

class CitacSMDR {
public:
  // vzory may be empty when the profile has its own reader; they are tried
  // in order, and so are the time layouts. vlastnyVzor: the patterns are the
  // installation's own, which replace the profile's reader of printed forms.
  CitacSMDR(const smdrProfil* profil, std::vector<std::shared_ptr<const re2::RE2>> vzory,
            const std::vector<std::string>& layouty, int extMaxLen, bool vlastnyVzor = false);
  ~CitacSMDR();
  CitacSMDR(CitacSMDR&&) noexcept;

  // The OpenScape reader with the OpenScape flag, else the column reader
  // with a column map, else the pattern. A line with a field that cannot be
  // read whole gives no call and a notice that names the field.
  VysledokRiadku rozober(std::string_view riadok);

  // The readers on their own; none also for a line refused for a field.
  std::optional<Call> rozoberVzor(std::string_view riadok) const;
  std::optional<Call> rozoberCSV(std::string_view riadok);
  VysledokRiadku rozoberOpenScape(std::string_view riadok);

  const SegmentovaPamat& Segmenty() const { return segmenty_; }

private:
  struct Vzor {
    std::shared_ptr<const re2::RE2> re;
    std::vector<int> skupiny;  // submatch index per field name, -1 when absent
    int pocetSkupin = 0;
  };
  VysledokRiadku CitajVzory(std::string_view riadok) const;
  std::optional<Call> rozoberVzor(const Vzor& v, std::string_view riadok, CitaniePoli& polia) const;
  VysledokRiadku CitajCSV(std::string_view riadok);
  void CitajPanasonic(std::string_view riadok, VysledokRiadku& v) const;
  std::optional<Cas> CitajCas(const std::string& text) const;
  void ZapisOpenScape(const PoliaOpenScape& p, std::string_view riadok, VysledokRiadku& v);
  std::string KlapkaPrichadzajuceho(const std::string (&zariadenia)[2], const std::string& pokracovanie, const Call& c);

  std::optional<smdrCSV> csv_;
  bool openscape_ = false;
  bool casJeKoniec_ = false;     // the printed time ends the call
  bool tvaryPanasonic_ = false;  // Panasonic's printed forms follow the patterns
  std::vector<Vzor> vzory_;
  std::vector<VzorCasu> casy_;
  VzorCasu nahradnyCas_;
  // The extension that took a call whose further records are still to come,
  // by the call's linked ID; bounded.
  std::unordered_map<std::string, std::string> pokracovania_;
  int extMaxLen_;
  SegmentovaPamat segmenty_;
};

}  // namespace brevlin
