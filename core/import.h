#pragma once
// One import pass: what the collector delivers becomes stored calls. The
// pass marks calls dialled with the private prefix, brings the outside
// number into the national form of the call's trunk, drops calls that
// involve a help line, prices answered outgoing calls, inserts the rest
// without duplicates and moves "last_import" forward. A collector that hands
// its fetch over in batches (ZberPoDavkach) is read by a task of its own while
// the import stores the batch before, each in its own transaction; any other
// collector's whole fetch is one batch.
//
// A pull source is read from the earlier of five minutes before
// "last_import" and several hours before now, so that records the PBX
// writes late are found; after a fetch that stopped at the source's row
// limit the next one goes on from its newest call instead. A fetch that
// fails after some of its batches were stored goes on after them the same
// way, never past a call not stored.

#include <optional>
#include <string_view>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "core/collector.h"
#include "core/config.h"
#include "core/sukromie_rozhranie.h"
#include "core/tarifikacia.h"
#include "store/store.h"

namespace brevlin {

struct PrebehImportu {
  int vlozenych = 0;     // calls newly stored
  bool orezany = false;  // the fetch stopped at the source's row limit
  // Capped, and the next fetch starts later than this one did: the rest can
  // be read at once without asking for the same rows again.
  bool pokracujeHned = false;
  // The store's file is not where it belongs (Store::OverMiesto): nothing
  // was fetched or stored, and the error says what stands there.
  bool bezUlozenia = false;
  Cas od;          // where the fetch started
  Cas dosiahnute;  // the newest start among the calls it delivered (`od` when none)
};
// The error is what stopped the pass; the calls stored before it count.
using VysledokImportu = Ciastocne<PrebehImportu>;

// `nevlozene` carries calls between passes: those that an insert error kept
// from the store, ready to insert (already marked, normalised and priced).
// They are offered to the store before the next Fetch, so that a push
// collector, which hands over its queue only once, loses none of them; while
// they cannot be stored, nothing is fetched.
//
// Before anything is fetched the pass makes sure that the store's path and
// the log's still name the files they write: while the store's does not,
// the pass ends with its error, so that a pull source keeps "last_import"
// and a push source its queue until the folder is back.
//
// Without a rating the numbers stay as delivered and no call is priced;
// without privacy settings no call is dropped.
VysledokImportu ImportCalls(Store& store, Collector& col, const Tarifikacia* rating, const Config& cfg,
                            const TestLinkyPomoci* sukromie, std::vector<Call>* nevlozene = nullptr,
                            const Cas& teraz = Cas::Teraz());

// What the import does to one delivered call before it is stored: a
// negative duration or billed time becomes 0, both become 0 with a warning
// in the log when either is beyond kNajdlhsieTrvanie, then the private-prefix rule,
// the national form of the outside number, and the price of an answered
// outgoing call. False when the call involves a help
// line and must not be stored.
bool PripravHovor(Call& c, const Tarifikacia* rating, const Config& cfg, const TestLinkyPomoci* sukromie);

// An outgoing call dialled as the prefix and at least six digits is private;
// the prefix is taken off the dialled number.
void oznacSukromnyPodlaPredvolby(Call& c, std::string_view predvolba);

// Once per database, brings every stored outside number into the national
// form of its trunk's plan; reports only through the log.
void DorovnajCisla(Store& store, const Tarifikacia* rating, const Cas& teraz = Cas::Teraz());

}  // namespace brevlin
