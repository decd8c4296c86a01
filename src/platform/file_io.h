// Files by engine path (Shift-JIS, "\" separators): every open, stat, listing and
// delete goes through the host-path layer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_write.h"

// Every read below opens a plain file only (platform/plain_read.h): a folder,
// a FIFO, a device or a socket under the name cannot be opened (errno EISDIR
// for a folder, EACCES for the rest), and nothing waits on it.

// Reads at most max_bytes from the start of a file: 0, or -1 when it cannot be opened.
int PlatReadFilePrefix(std::string_view engine_path, size_t max_bytes, std::string* out);
// Reads a whole file: 0; -1 cannot be opened (errno tells why); -2 read error
// or short read; -3 larger than max_bytes.
int PlatReadWholeFile(std::string_view engine_path, std::vector<uint8_t>* out, uint64_t max_bytes = UINT32_MAX);
// Writes a file crash-safe (PlatWriteHostFileAtomic, platform/atomic_write.h):
// a temporary file flushed and renamed over the old one; an existing file that
// cannot be written is not replaced. 0, or -1 with errno telling why.
int PlatWriteFileAtomic(std::string_view engine_path, const void* data, size_t size);
// Makes a folder and every missing folder above it: 0 when it exists afterwards.
int PlatMakeDirs(std::string_view engine_path);
bool PlatIsDirectory(std::string_view engine_path);
int PlatDeleteFile(std::string_view engine_path);
// Appends bytes to a file, creating it when missing: 0, or -1 when it cannot be
// opened or written. Only a plain file of this account's own is written into
// (PlatIsOwnPlainFile): a link, a FIFO, a device, another account's file or a
// file with a second name is left alone (-1, errno ELOOP or EACCES).
int PlatAppendFile(std::string_view engine_path, const void* data, size_t size);
// True when a new file can be created (and removed again) in the folder.
bool PlatFolderWritable(std::string_view engine_dir);

// Removes an empty folder (never a file, never a folder with entries): 0 or -1.
int PlatRemoveDir(std::string_view engine_path);
// Bytes of a file; -1 for a folder or a missing file.
int64_t PlatFileSize(std::string_view engine_path);
// Kind of what a path names (through links): 0 nothing, 1 a plain file, 2 a
// folder, 3 anything else (a FIFO, a device, a socket), which no read opens.
int PlatPathKind(std::string_view engine_path);

// A folder's entries with their kind (engine form; "." and ".." included as the
// host lists them). A name that is Shift-JIS bytes on disk is given as it is
// (PlatHostNameToEngine); one with a UTF-8 twin of the same engine name, and
// names with no Shift-JIS form, are skipped.
struct PlatFolderEntry {
  std::string name;
  bool is_folder;
};
std::vector<PlatFolderEntry> PlatListFolderEntries(std::string_view engine_dir);

// Read-only file handles with positioned reads: one handle may serve several
// threads at once, since no read moves a shared position.
int PlatFileOpenRead(std::string_view engine_path);      // handle >= 0, or -1
int PlatFileOpenReadHost(const std::string& host_path);  // the same for a host path
// A host path that names the open file itself, whatever its name is now (for a
// library that opens files by path: it opens the very file checked here).
std::string PlatFileHandlePath(int handle);
int64_t PlatFileHandleSize(int handle);  // -1 on failure
// Reads up to size bytes at pos; returns the count read (short at the end of the
// file), or -1 on a read error.
int64_t PlatFileReadAt(int handle, uint64_t pos, void* buffer, size_t size);
void PlatFileClose(int handle);
