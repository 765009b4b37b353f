#pragma once
// The one-shot modes of the command line: protecting the PBX database or
// SMTP password in config.json, listing the trunks the PBX used, and reading
// months of call records again to fill in the grouping of stored calls. They
// open no log file: log lines go with date and time to standard error,
// listings and summaries to `vystup`. Each returns the process's exit code:
// 0 when it finished, 1 after the one log line of a failure.

#include <iostream>
#include <string>
#include <string_view>

#include "app/start.h"
#include "base/cas.h"

namespace brevlin {

// `co` is "ustredna" for the FreePBX database password, "smtp" for the SMTP
// password. The password is read from `vstup` to its end (line breaks at the
// end dropped); with nothing there the readable password in the file is
// protected instead.
int encryptPasswordMode(const std::string& cfgPath, std::string_view co, std::istream& vstup = std::cin);

// The trunks of the calls of the last `months` months, from the PBX when its
// collector lists them, else from the stored calls.
int listTrunksMode(const std::string& cfgPath, int months, const ZamenitelneKroky& k, std::ostream& vystup = std::cout,
                   const Cas& teraz = Cas::Teraz());

// Reads the PBX's records of the last `mesiace` months again and stores
// those that are missing; a stored call gains the linked ID it lacked.
// "last_import" is neither read nor written.
int doplnZoskupenieMode(const std::string& cfgPath, int mesiace, const ZamenitelneKroky& k,
                        std::ostream& vystup = std::cout, const Cas& teraz = Cas::Teraz());

}  // namespace brevlin
