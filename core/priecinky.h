#pragma once
#include "base/chyba.h"
#include "core/config.h"

#include <string>

namespace brevlin {
// Creates the data folder and copies into the price-list folder every sample
// price list of the program folder's "pricelists" that it lacks; a file the
// user has there is never replaced.
// `vzory` is the folder of the sample price lists, by default "pricelists"
// in the program folder.
[[nodiscard]] Hotovo PripravDatovyPriecinok(const Config& cfg, const std::string& vzory = {});

// The file of the call store in the data folder.
std::string CestaDatabazy(const Config& cfg);

// The data folder tells every call to whoever can read it, so it is the
// owner's alone (0700), and so are the files in it that hold calls (0600):
// the database with its -wal and -shm, the log folder with the day logs,
// and the raw-line logs wherever they lie. Creates the folder, and the
// database file empty when there is none, so that SQLite, which gives its
// -wal and -shm the database file's mode, makes them owner-only too; what
// an older version left readable is narrowed. A folder that cannot be made
// is the error; a mode that cannot be narrowed (a file of another account)
// is only logged. PripravDatovyPriecinok begins with it.
[[nodiscard]] Hotovo ChranDatovyPriecinok(const Config& cfg);
}  // namespace brevlin
