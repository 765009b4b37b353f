#pragma once
// A filtered allocation is a view of the whole period's: free minutes are
// spent in the order of all the period's calls, whatever the filter shows,
// so that an extension costs the same in every view and the views of the
// departments add up to the firm's call charges. The store reads the whole
// period (CeleObdobie) and the allocation keeps the rows of the calls the
// filter selects (VyberRozuctovania).

#include <set>
#include <string>
#include <string_view>

#include "store/hovor.h"
#include "store/hovor_rozuctovania.h"
#include "store/store.h"

namespace brevlin {

// The filter of the whole period behind `f`: its range, grouping and
// deletion mark (and the legs or ids it names); without the extension,
// department, direction, trunk, private mark and search.
CallFilter CeleObdobie(const CallFilter& f);

// Whether the allocation's read must carry the destination names for the
// selection (the search looks at them).
bool PotrebujeNazvy(const CallFilter& f);

// Which calls of the whole period the filter `f` selects, judged on each
// call as the whole period's read gives it (a grouped call by its
// representative leg, so that a call counts where the firm's allocation
// counts it). The search looks at the number dialled and the destination
// name, as SQL LIKE does (ASCII letters in either case, "%" and "_" as
// wildcards); a caller's number is not part of the allocation's read.
class VyberRozuctovania {
public:
  explicit VyberRozuctovania(const CallFilter& f);

  // Whether the filter leaves out any call at all.
  bool Zuzuje() const { return zuzuje_; }
  // The trunk it names, and whether that is all it narrows by: then the
  // view carries that trunk's fee and allowance as its own.
  const std::string& Linka() const { return trunk_; }
  bool LenLinka() const { return lenLinka_; }

  bool Zahrna(const HovorRozuctovania& c) const { return ZahrnaPolia(c, {}); }
  bool Zahrna(const Call& c) const { return ZahrnaPolia(c, c.Src); }

private:
  template <class Hovor> bool ZahrnaPolia(const Hovor& c, std::string_view src) const {
    if (!ext_.empty() && c.Ext != ext_) return false;
    if (!smer_.empty() && c.Direction != smer_) return false;
    if (!trunk_.empty() && c.Trunk != trunk_) return false;
    if (sukromne_ == "1" && !c.Sukromny) return false;
    if (sukromne_ == "0" && c.Sukromny) return false;
    if (!klapky_.empty() && klapky_.count(c.Ext) == 0) return false;
    if (bezKlapiek_.count(c.Ext) != 0) return false;
    if (!hladanie_.empty() && !Najdi(c.Dst) && !Najdi(src) && !Najdi(c.DstName)) return false;
    return true;
  }
  bool Najdi(std::string_view text) const;

  std::string ext_, smer_, trunk_, sukromne_, hladanie_;
  std::set<std::string, std::less<>> klapky_, bezKlapiek_;
  bool zuzuje_ = false;
  bool lenLinka_ = false;
};

// SQL LIKE of `text` against `vzor` ("%" any run, "_" one character, ASCII
// letters in either case), without an escape character.
bool PodobneAkoLike(std::string_view text, std::string_view vzor);

}  // namespace brevlin
