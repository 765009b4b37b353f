#pragma once
// A stand-in for crontab(1): the script "crontab" in a folder keeps the
// user's table in the file "tabulka" beside it, so no test touches the real
// crontab. While a file "zlyhaj" lies there, writing fails as a refused
// crontab would.

#include <sys/stat.h>

#include <string>

#include "pomocky.h"

namespace brevlin::test {

inline std::string ZastupcaCrontabu(const std::string& priecinok) {
  std::string program = priecinok + "/crontab";
  Zapis(program,
        "#!/bin/sh\n"
        "t='" +
            priecinok +
            "/tabulka'\n"
            "case \"$1\" in\n"
            "  -l) if [ -f \"$t\" ]; then cat \"$t\"; else echo \"no crontab for $(id -un)\" >&2; exit 1; fi ;;\n"
            "  -) if [ -e '" +
            priecinok +
            "/zlyhaj' ]; then echo 'crontab: permission denied' >&2; exit 1; fi\n"
            "     cat > \"$t.novy\" && mv \"$t.novy\" \"$t\" ;;\n"
            "  *) echo 'usage: crontab [-l | -]' >&2; exit 1 ;;\n"
            "esac\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

}  // namespace brevlin::test
