#pragma once

#include <string>

// The device a --port argument names. Every port argument of every command goes through
// ResolvePortArgument, so a new way of naming a port is added in one place.
struct SPortTarget {
    std::string name;   // what the operator sees: COM<n> when the device has one, else the argument
    std::string device; // the path that opens it
    std::string real;   // the canonical device: two names of one device compare equal
    std::string note;   // a fallback worth saying ("" when none)
};

// "COM<n>" (any letter case): the live alias of the ports folder, else the fixed device of the
// number; a stale alias is refused, never passed over. A path: any serial device, or a link to
// one (/dev/serial/by-id/...). False with the operator's message in error (which names the
// argument, the link that is stale and the ports that exist).
bool ResolvePortArgument(const std::string& argument, SPortTarget& out, std::string& error);

// The ports that exist, "COM40 (/dev/pts/3), ttyAMA0 (/dev/ttyAMA0)", for messages; "-" when none.
std::string ExistingPortsText();

// The canonical path of path with every link resolved; "" when it does not exist.
std::string RealPath(const std::string& path);
