#pragma once
// The six toll-fraud tests over the outgoing calls of one pass, and the
// arithmetic of the night. Each test either finds nothing or gives a hit:
// the calls that make it suspicious and, for two of them, a description.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/cas.h"
#include "security/fraud_rizikove.h"
#include "security/fraud_store.h"
#include "store/store.h"

namespace brevlin {

// The hit of one rule in one pass.
struct zasahPravidla {
  std::vector<Call> hovory;
  std::string popis;  // risky destinations' names or dialled numbers, joined by ", "

  // The distinct non-empty extensions of the calls, in extension order.
  std::vector<std::string> klapky() const;
  // The earliest and the latest start among the calls.
  std::pair<Cas, Cas> rozsah() const;
  // The calls' cost, rounded to 2 decimals.
  double suma() const;
};

// The calls a rule judges; they point into the pass's window.
using HovoryPravidla = std::vector<const Call*>;

// Whether an extension is used to night calls (which doubles its night
// thresholds).
using ZvyknutaNaNoc = std::function<bool(const std::string& ext)>;

// The calls without those an exception covers for the rule, in order.
HovoryPravidla bezVynimiek(std::span<const Call> hovory, const std::string& kod,
                           const std::vector<FraudVynimka>& vynimky);

// P1, P2: the cost, rounded to 2 decimals, strictly above the threshold;
// never for a threshold of 0 or less. The hit holds every judged call.
std::optional<zasahPravidla> prekrocenaCena(const HovoryPravidla& hovory, double prah);
// P3: every call whose number the risky list finds, in window order; the
// description is the distinct names in the order of their first match.
std::optional<zasahPravidla> rizikovaDestinacia(const HovoryPravidla& hovory, const RizikoveCisla& rizikove);
// P4, during the night only: per extension (calls without one form a group
// of their own), more calls than PrahPoctu or more cost than PrahCena since
// the night began, both thresholds doubled for an extension used to night
// calls. `zvyknutaNaNoc` is asked only for groups that hit undoubled.
std::optional<zasahPravidla> nocneVolania(const HovoryPravidla& hovory, const FraudPravidlo& p, const Cas& teraz,
                                          const ZvyknutaNaNoc& zvyknutaNaNoc);
// P5: per extension (calls without one left out), strictly more calls than
// the threshold.
std::optional<zasahPravidla> prilisVelaHovorov(const HovoryPravidla& hovory, std::int64_t prah);
// P6: per international number, at least PrahPoctu calls each shorter than
// Sekundy by their whole length; the description is the numbers in text order.
std::optional<zasahPravidla> seriaKratkychHovorov(const HovoryPravidla& hovory, const FraudPravidlo& p);

// The hit of one rule over the calls it may judge (the window without its
// exceptions): none for a rule switched off or an unknown code. P1, P3, P5
// and P6 judge the last hour, P2 the whole window, P4 the current night.
std::optional<zasahPravidla> vyhodnotPravidlo(const FraudPravidlo& p, const HovoryPravidla& hovory, const Cas& teraz,
                                              const RizikoveCisla& rizikove, const ZvyknutaNaNoc& zvyknutaNaNoc);

// The hit of one rule over the window of a pass (newest first): the part
// of it the rule judges, without the calls its exceptions cover.
std::optional<zasahPravidla> PosudPravidlo(const FraudPravidlo& p, const std::vector<Call>& okno,
                                           const std::vector<FraudVynimka>& vynimky, const Cas& teraz,
                                           const RizikoveCisla& rizikove, const ZvyknutaNaNoc& zvyknutaNaNoc);

// The start of the current night: today at odHod:00, or yesterday when the
// hour is still below odHod, in the time's own zone.
Cas zaciatokNoci(const Cas& t, int odHod, int doHod);

}  // namespace brevlin
