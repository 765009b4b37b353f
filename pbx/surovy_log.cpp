#include "pbx/surovy_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/cas.h"

namespace brevlin {

void zapisSurovyRiadok(const std::string& cesta, std::string_view riadok) {
  if (cesta.empty()) return;
  Datum d = Cas::Teraz().Rozloz();
  std::string zaznam =
      fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}\t", d.rok, d.mesiac, d.den, d.hodina, d.minuta, d.sekunda);
  zaznam.append(riadok);
  zaznam += '\n';
  int fd = ::open(cesta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd < 0) return;
  ssize_t zapisane = ::write(fd, zaznam.data(), zaznam.size());
  (void)zapisane;
  ::close(fd);
}

}  // namespace brevlin
