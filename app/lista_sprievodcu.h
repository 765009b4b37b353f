#pragma once
// The tray icon while the setup wizard runs, for a program that released its
// console: without it a first start by a double click would show nothing at
// all. Its open item and a click open the wizard, its Quit ends the program
// (nothing is open yet to close), and the default browser opens the wizard
// once its listener is open.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/i18n.h"

namespace brevlin {

class ListaSprievodcu {
public:
  // `adresa`: the web address the wizard answers at (without "/setup");
  // `skonci`: what Quit does (it ends the process).
  ListaSprievodcu(std::string adresa, std::string logy, std::string cfgPath, Prekladac p, std::function<void()> skonci);
  // Takes the icon away without Quit.
  ~ListaSprievodcu();
  ListaSprievodcu(const ListaSprievodcu&) = delete;
  ListaSprievodcu& operator=(const ListaSprievodcu&) = delete;

  // The wizard listens: the browser opens it, through the icon, once.
  void Pocuva();

private:
  struct Stav {
    std::atomic<bool> koniec{false};    // the wizard is done: the close is no Quit
    std::atomic<bool> skoncila{false};  // the icon's task has ended
    std::atomic<bool> otvorene{false};  // the browser was asked once
  };
  std::shared_ptr<Stav> stav_ = std::make_shared<Stav>();
  std::jthread otvarac_;
  std::thread vlakno_;
};

}  // namespace brevlin
