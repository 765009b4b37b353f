#pragma once
// Starts the 3CX API simulator (threecx_simulator.py) on 127.0.0.1 over
// HTTPS with a certificate made for it, and talks to its control port.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pbx/simulator_pbx.h"
#include "pomocky.h"

namespace brevlin::test {

// The certificate and key the simulator serves, made once per folder.
class CertifikatSimulatora {
public:
  CertifikatSimulatora() { ok_ = CertifikatPreLoopback(Cert(), dir_ / "key.pem"); }
  bool Ok() const { return ok_; }
  std::string Cert() const { return dir_ / "cert.pem"; }
  std::string Kluc() const { return dir_ / "key.pem"; }

private:
  DocasnyPriecinok dir_;
  bool ok_ = false;
};

class Simulator3CX : public SimulatorPBX {
public:
  explicit Simulator3CX(const CertifikatSimulatora& c)
      : SimulatorPBX("threecx_simulator.py", {"--cert", c.Cert(), "--key", c.Kluc()}) {}

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(Port()); }

  // Every request so far: "method", "target" (path and query as sent),
  // "path", "raw_query", "query", "headers", "body".
  using SimulatorPBX::Ziadosti;
  // Only those whose path, after "/xapi/v1" for an API path, begins so.
  std::vector<nlohmann::json> Ziadosti(const std::string& metoda, const std::string& zaciatok) {
    std::vector<nlohmann::json> v;
    for (auto& z : Ziadosti()) {
      std::string p = z["path"];
      if (p.rfind("/xapi/v1", 0) == 0) p = p.substr(8);
      if ((metoda.empty() || z["method"] == metoda) && p.rfind(zaciatok, 0) == 0) v.push_back(z);
    }
    return v;
  }
  // The outbound rules as they are now, highest first.
  nlohmann::json Pravidla() { return nlohmann::json::parse(Ziadaj(Riadenie("/pravidla")).telo, nullptr, false); }
};

}  // namespace brevlin::test
