// DOOR_COM1 .. DOOR_COM4: which line is wired behind each COM port.
//
//   fd:N            a connected socket or terminal the BBS passed as descriptor N
//   fd:IN:OUT       input from descriptor IN, output to OUT (a pipe pair)
//   stdio           the caller on standard input and output
//   tcp:HOST:PORT   a connection to HOST (a name, an IPv4 address, or an IPv6
//                   address in brackets) on PORT
//   unix:PATH       a connection to the stream socket at PATH
//   /dev/...        a serial device (any path starting with /)
// each optionally followed by options: ",telnet" (the caller's raw telnet
// connection), ",utf8" or ",cp437" (the caller's character set; without
// either, DOOR_CHARSET says, and unset it is code page 437). Forms and
// options take any case; of ",utf8" and ",cp437" the last one counts.
//
// Reading a setting is apart from opening its line (OpenHostLine,
// host_line.h), so that it makes no system call and can be tried on any bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/line_codec.h"

namespace quorvix {

struct LineSetting {
  enum class Form { kDescriptors, kStdio, kTcp, kUnix, kDevice };
  Form form = Form::kStdio;
  // kDescriptors: the numbers as written, digits only (fd:N gives N twice);
  // whether a number can be open is the opening's question.
  std::string in;
  std::string out;
  // kTcp: the host without brackets, and the port as written (1 to 65535).
  std::string host;
  std::string port;
  // kUnix: the socket's path (1 to kMostUnixPath bytes); kDevice: the
  // device's path, starting with /.
  std::string path;
  LineCoding coding;
  // Not empty: the setting (or DOOR_CHARSET) is missing or malformed, in one
  // line that names it and the forms it takes; everything else is as
  // default-constructed then.
  std::string problem;

  bool operator==(const LineSetting&) const = default;
};

// The longest path a Unix-domain socket address holds.
inline constexpr std::size_t kMostUnixPath = 107;

// `name` is "DOOR_COM1" ..., `charset` is DOOR_CHARSET.
LineSetting ParseLineSetting(std::string_view name, std::string_view setting,
                             std::string_view charset = {});

}  // namespace quorvix
