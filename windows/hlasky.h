#pragma once
// Log lines and messages that name the system's own means of starting and
// stopping the program: on Windows the logon start in the registry, the Task
// Scheduler, the tray and Program Files; on Linux the XDG autostart entry,
// the user's crontab, the terminal and the folders that belong to root.

namespace brevlin::platforma {

#ifdef _WIN32
// Begins the log lines of the autostart switch (tray and setup save).
inline constexpr const char* kAutomatickeSpustanie = "Spustanie po starte Windows";
// An old version's task that start-up could not delete: its quoted name,
// the error, its bare name.
inline constexpr const char* kStaraUlohaNezmazana =
    "UPOZORNENIE: naplanovanu ulohu {0} zo starej verzie sa nepodarilo zmazat ({1}). Pri starte Windows kvoli "
    "nej vstava stara instalacia a obsadi port webu. Zmazte ju ako spravca: schtasks /delete /tn {2} /f";
// The same task deleted: its quoted name.
inline constexpr const char* kStaraUlohaZmazana =
    "Zmazana naplanovana uloha {} zo starej verzie - spustanie po starte dnes riesi zaznam v registri a uloha "
    "strazcu, nie uloha pod SYSTEM.";
// Explains a refused write, with the folder where data belongs.
inline constexpr const char* kZapisNepovoleny =
    "Windows tam zapis nepovolil.\nAk je Brevlin nainstalovany v Program Files, data tam nepatria - patria do {}.";
// How the user ends a copy that the background start could not stop.
inline constexpr const char* kUkoncenieRucne = "ikona v liste alebo Spravca uloh";
// Help of the flags that the autostart and an installer pass.
inline constexpr const char* kPomocWorkdir = "pracovný priečinok (nastavuje ho spúšťanie po štarte Windows)";
inline constexpr const char* kPomocSpusti = "spustí program na pozadí bez okna a skončí (inštalátor, ponuka Štart)";
#else
inline constexpr const char* kAutomatickeSpustanie = "Automaticke spustanie";
inline constexpr const char* kStaraUlohaNezmazana =
    "UPOZORNENIE: ulohu {0} zo starej verzie sa nepodarilo zmazat z crontabu ({1}). Kvoli nej sa spusta stara "
    "instalacia a obsadi port webu. Zmazte jej riadky od \"# >>> {2}\" po \"# <<< {2}\" prikazom crontab -e.";
inline constexpr const char* kStaraUlohaZmazana =
    "Zmazana uloha {} zo starej verzie z crontabu - automaticke spustanie dnes riesi zaznam "
    "~/.config/autostart/brevlin.desktop a uloha strazcu.";
inline constexpr const char* kZapisNepovoleny =
    "system tam zapis nepovolil.\nAk je Brevlin nainstalovany v priecinku spravcu systemu (napriklad /opt), data "
    "tam nepatria - patria do {}.";
inline constexpr const char* kUkoncenieRucne = "Ctrl+C v jeho terminali alebo prikaz kill";
inline constexpr const char* kPomocWorkdir = "pracovný priečinok (nastavuje ho automatické spúšťanie)";
inline constexpr const char* kPomocSpusti =
    "spustí program na pozadí bez terminálu a skončí (inštalátor, ponuka aplikácií)";
#endif

}  // namespace brevlin::platforma
