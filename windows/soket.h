#pragma once
// The few socket calls made on a socket that a library opened (the MySQL
// client's, the web server's listener): BSD sockets on Linux, Winsock on
// Windows. A socket is passed as the integer its system gives it (a
// descriptor, a SOCKET).

#include <chrono>
#include <cstdint>

namespace brevlin::platforma {

// Waits up to `ms` milliseconds until the socket can be read (or written);
// as poll(2): above 0 ready, 0 time out, below 0 an error, with errno set
// (ETIMEDOUT after a time out, as the MySQL client expects).
int CakajNaSoket(std::intptr_t soket, bool citanie, int ms);
// Shuts both directions, so that a wait on the socket in another task ends.
void PrerusSoket(std::intptr_t soket);
// A program the service starts (a background start, a browser) does not get
// the socket: it would hold the port after the service ended.
void NededitSoket(std::intptr_t soket);
// TCP keep-alive on a connection: after `necinnost` without traffic the
// system asks the peer every `interval`, and after `pokusov` questions
// without an answer the connection fails with a time out. A silent peer that
// is there is never closed so; one that is gone is. False when the system
// refused it. Below a second the system counts a second; where the number of
// questions cannot be set, the system's own count holds.
// Prepares a listening socket before its bind, so that a port another
// socket listens on is refused with "address in use" and is never shared.
// Linux: SO_REUSEADDR, which lets a new listener take only a port whose last
// connections are still closing. Windows: SO_EXCLUSIVEADDRUSE and no
// SO_REUSEADDR, which there would let a second socket bind the port a first
// one listens on (or refuse it as a denied access). False when the system
// refused the option; the bind then says what is wrong.
bool PripravPocuvanie(std::intptr_t soket);
bool ZapniKeepAlive(std::intptr_t soket, std::chrono::milliseconds necinnost, std::chrono::milliseconds interval,
                    int pokusov);

}  // namespace brevlin::platforma
