#pragma once
// How long a MySQL (or MariaDB) server may keep us waiting. A server that
// stopped answering must not hold up the collection loop. Apart from the
// client layer, so that the FreePBX source's header names the deadlines
// without the client library's headers.

#include <chrono>

namespace brevlin {

struct CasoveLimityMySQL {
  std::chrono::seconds pripojenie{10};  // connecting, the greeting included
  std::chrono::seconds citanie{60};     // each read of a reply
  std::chrono::seconds zapis{60};       // each write of a request
};

}  // namespace brevlin
