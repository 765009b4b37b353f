#pragma once
// Starts the Yeastar API simulator (yeastar_simulator.py) on 127.0.0.1 and
// talks to its control port: what the PBX holds and answers, and every API
// request it received.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pbx/simulator_pbx.h"

namespace brevlin::test {

class SimulatorYeastar : public SimulatorPBX {
public:
  // cert and key empty: plain HTTP.
  explicit SimulatorYeastar(const std::string& cert = "", const std::string& kluc = "")
      : SimulatorPBX("yeastar_simulator.py", cert.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"--cert", cert, "--key", kluc}) {}

  // Every API request so far: "method", "path", "raw_query", "query", "headers", "body".
  using SimulatorPBX::Ziadosti;
  // Only those to one path of the API ("/get_token", "/cdr/search", ...).
  std::vector<nlohmann::json> Ziadosti(const std::string& cesta) {
    std::vector<nlohmann::json> v;
    for (auto& z : Ziadosti()) {
      if (z["path"] == "/openapi/v1.0" + cesta) v.push_back(z);
    }
    return v;
  }
  nlohmann::json Klapky() { return nlohmann::json::parse(Ziadaj(Riadenie("/klapky")).telo, nullptr, false); }
};

}  // namespace brevlin::test
