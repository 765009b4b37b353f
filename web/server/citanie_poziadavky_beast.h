#pragma once
// The steps of reading a request over Boost.Beast's parser, shared by the
// server's connections and by the reading from bytes, so that both apply the
// same bounds and checks. Only the files that see Beast include this.

#include <cstddef>
#include <optional>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "web/server/citanie_poziadavky.h"

namespace brevlin::citanie {

using ParserPoziadavky = boost::beast::http::request_parser<boost::beast::http::string_body>;

// What follows a step of reading.
enum class Krok {
  Obsluz,             // the request is whole
  ObsluzPrilisVelke,  // to the handler with the body marked oversized; the body is never read
  CitajTelo,          // the body follows (with its limit: LimitTela)
  Odpoved400,         // the server answers itself and closes
  Odpoved431,
  Zavri  // closed without an answer
};

// The buffer of a connection. The bytes it holds for the parser never exceed
// the header's limit: the parser keeps a chunk's size line and the trailer
// after the last chunk whole until they end, and bounds neither, so without
// this a client could make them grow for as long as the request may take.
// A read beyond it fails (buffer_overflow) and the connection is closed.
boost::beast::flat_buffer NovyBuffer(std::size_t maxHlavicka);
// The next read into it: at most 4096 bytes, and never beyond its bound.
boost::beast::flat_buffer::mutable_buffers_type DalsieCitanie(boost::beast::flat_buffer& b);

// A parser for the next request. The body's limit is applied once the
// header has been read, so that an announced length above it reaches the
// handler as an oversized body.
void NovyParser(std::optional<ParserPoziadavky>& p, std::size_t maxHlavicka);
// After the header, of `hlavicka` bytes, has been read (or reading it failed).
Krok PoHlavicke(const boost::beast::error_code& ec, const ParserPoziadavky& p, std::size_t hlavicka,
                std::size_t maxHlavicka, std::size_t maxTelo);
void LimitTela(ParserPoziadavky& p, std::size_t maxTelo);
// The bytes still to be read before the parser gets the first ones of the
// body, of which `vBufferi` are there. Beast 1.81 asserts (where assertions
// are on) when a chunked body that begins with its last chunk, "0\r\n",
// reaches it in a read of those 3 bytes and then one of 1 byte, though the
// parser would only ask for more; with 4 bytes at the start that never
// happens, and no chunked body is shorter than 5.
std::size_t ChybaNaZaciatokTela(const ParserPoziadavky& p, std::size_t vBufferi);
Krok PoTele(const boost::beast::error_code& ec);

// The request for the handler from a whole message (its body moved out
// unless oversized) and how it is answered; false when the target is not a
// path, which the server answers with 400.
bool Prevezmi(ParserPoziadavky& p, bool prilisVelke, Poziadavka& r, SposobOdpovede& s);

}  // namespace brevlin::citanie
