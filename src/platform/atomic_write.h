// The crash-safe writer by host path; the engine's files go through
// PlatWriteFileAtomic (platform/file_io.h), which turns an engine path into a
// host path and calls it.
#pragma once
#include <cstddef>
#include <string>

// Writes a file through a temporary file in the same folder, flushed and renamed
// over the old one, the folder flushed, so a crash leaves the old or the new
// file: 0, or -1 with errno telling why. The file keeps the old file's mode. An
// existing file that cannot be written (no write bits, or it does not open for
// writing) is not replaced: -1 with errno EACCES (or open's reason), the old
// file as it was; nor is a folder, a FIFO or a device. A link under the name is
// never followed: it is replaced like a missing file (the new file gets the
// mode a new file gets) and what it names stays as it was.
// Writes all size bytes to fd, going on after interrupted and short writes:
// false when a write fails or writes nothing.
bool PlatWriteFully(int fd, const void* data, size_t size);

// Whether an open descriptor is a file the engine may write into in place: a
// plain file (not a folder, FIFO or device) of this account's own with no other
// name. A file another account put in a shared folder, or a hard link to a
// file elsewhere, is not written into. Opened with O_NOFOLLOW, so a link is
// never followed to reach it.
bool PlatIsOwnPlainFile(int fd);

int PlatWriteHostFileAtomic(const std::string& host_path, const void* data, size_t size);

// Whether name (a file name without its folder) is one of the temporary files
// that writing the file target_name leaves beside it: "TARGET.tmp-" and
// mkstemp's six characters. The writer clears those a killed run left; tvpack
// keeps them out of an archive written into its own source folder.
bool PlatIsWriteTemporaryOf(const std::string& name, const std::string& target_name);
