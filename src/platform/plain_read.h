// Opening a file from outside for reading. A game folder may be writable by
// another account of the machine, and a game names files itself (a save, a
// picture, a movie...): a FIFO there would hold a plain open until someone
// writes into it (for ever), and a device reads without end or waits for its
// line. So only a plain file is opened; anything else is refused as a folder
// of that name is, and nothing is waited on.
#pragma once
#include <cstdint>
#include <string>

// Opens host_path (through links) for reading when it is a plain file: the
// descriptor (close-on-exec, reads wait as usual), or -1 with errno: open's
// reason, EISDIR for a folder, EACCES for anything else that is not a plain
// file (a FIFO, a device, a socket). A FIFO is opened without waiting for a
// writer and a device is not opened at all (opening one may act: a tape
// rewinds, a line is raised), never as a controlling terminal either.
int PlatOpenPlainFile(const std::string& host_path);

// Reads a whole plain file (PlatOpenPlainFile), its size checked first: 0;
// -1 it cannot be opened (errno tells why); -2 a read error or a short read;
// -3 larger than max_bytes (nothing is read).
int PlatReadPlainFile(const std::string& host_path, std::string* out, uint64_t max_bytes);
