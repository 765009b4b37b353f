#pragma once
// The Linux scheduler over a given crontab program: the system's own
// ("crontab" on the search path) or a stand-in that keeps the table in a file.

#include <memory>
#include <string>

#include "windows/planovac.h"

namespace brevlin::platforma {

std::unique_ptr<Planovac> NovyCrontab(std::string program);

}  // namespace brevlin::platforma
