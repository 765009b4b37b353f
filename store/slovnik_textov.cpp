#include "store/slovnik_textov.h"

#include <sqlite3.h>

#include <new>

namespace brevlin::dotazy {

namespace {
// The aggregate behind SqlRychlehoPoctuSkupin: a NULL is a leg of its own,
// equal texts are one linked call. Counting inside the statement spares the
// row-by-row hand-over of a month of legs, and a hash set spares the sort
// that GROUP BY or COUNT(DISTINCT) would do.
struct StavPoctu {
  std::int64_t samostatne = 0;
  SlovnikTextov prepojene;
};

void PocetSkupinKrok(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto** stav = static_cast<StavPoctu**>(sqlite3_aggregate_context(ctx, sizeof(StavPoctu*)));
  if (stav == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  try {
    if (*stav == nullptr) *stav = new StavPoctu();
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      ++(*stav)->samostatne;
      return;
    }
    const unsigned char* t = sqlite3_value_text(argv[0]);
    std::string_view v(reinterpret_cast<const char*>(t),
                       t ? static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) : 0);
    (*stav)->prepojene.Vloz(v, 0);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

void PocetSkupinKoniec(sqlite3_context* ctx) {
  auto** stav = static_cast<StavPoctu**>(sqlite3_aggregate_context(ctx, 0));
  if (stav == nullptr || *stav == nullptr) {
    sqlite3_result_int64(ctx, 0);
    return;
  }
  sqlite3_result_int64(ctx, (*stav)->samostatne + static_cast<std::int64_t>((*stav)->prepojene.Pocet()));
  delete *stav;
  *stav = nullptr;
}
}  // namespace

[[nodiscard]] Hotovo RegistrujFunkcie(Spojenie& db) {
  int rc = sqlite3_create_function_v2(db.Handle(), "brevlin_pocet_skupin", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, nullptr, PocetSkupinKrok, PocetSkupinKoniec, nullptr);
  if (rc != SQLITE_OK) return Zlyhanie(db.ChybaDB("registrácia funkcie databázy"));
  return {};
}

}  // namespace brevlin::dotazy
