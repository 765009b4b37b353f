#pragma once
// The advice the program gives about an old or foreign copy on the web port,
// in the words of the system it runs on: Windows starts the program through
// a scheduled task and the Startup folder, Linux through the user's crontab
// and the XDG autostart folder.

namespace brevlin::platforma {

#ifdef _WIN32
// Appended to the refusal of a background start when another program answers.
inline constexpr const char* kRadaCudziNaAdrese =
    "\nAk je to brevlin.exe, bezi stara instalacia - skontrolujte naplanovanu ulohu \"Brevlin\" (zmazanie ako "
    "spravca: schtasks /delete /tn Brevlin /f) a zlozku Po spusteni.";
// Ends the watchdog's journal line about another program on the address.
inline constexpr const char* kRadaCudziVDenniku =
    "Zistite drzitela portu (netstat -ano) a skontrolujte naplanovanu ulohu \"Brevlin\" (schtasks /query /tn "
    "Brevlin /v).";
// Follows the holder of a busy port in the explanation of a failed listen.
inline constexpr const char* kRadaObsadenyPort =
    ".\nAk je to tiez brevlin.exe, bezi pravdepodobne stara instalacia - skontrolujte naplanovanu ulohu "
    "\"Brevlin\" (zmazanie: schtasks /delete /tn Brevlin /f ako spravca).\nInak zmente port v nastaveni "
    "\"listen\" v config.json.";
#else
inline constexpr const char* kRadaCudziNaAdrese =
    "\nAk je to brevlin, bezi stara instalacia - skontrolujte riadky s brevlin v crontab -l a zaznam "
    "~/.config/autostart/brevlin.desktop.";
inline constexpr const char* kRadaCudziVDenniku =
    "Zistite drzitela portu (ss -ltnp) a skontrolujte riadky s brevlin v crontab -l.";
inline constexpr const char* kRadaObsadenyPort =
    ".\nAk je to tiez brevlin, bezi pravdepodobne stara instalacia - skontrolujte riadky s brevlin v crontab -l "
    "a zaznam ~/.config/autostart/brevlin.desktop.\nInak zmente port v nastaveni \"listen\" v config.json.";
#endif

}  // namespace brevlin::platforma
