// Desktop services of the system command: file and folder pickers (the desktop's
// chooser through zenity or kdialog; headless: a queue that tests fill), opening
// documents and URLs, free disk space. Texts are engine form (Shift-JIS, "\").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Runs a program with an argument vector and reads its standard output: its exit
// status, or -1 when it could not be started or was ended by a signal. The
// wait has the program's end (not its output's), or a quit signal's: one that
// comes meanwhile ends the program (SIGTERM, then SIGKILL after half a
// second) and gives -1; none is started after one.
int PlatRunCapture(const std::vector<std::string>& argv, std::string* out);

// Headless answers, taken in order by the pickers and the text dialog; an empty
// optional answers "cancel", and an empty queue cancels too.
void PlatQueueDialogAnswer(std::optional<std::string> answer);
std::optional<std::string> PlatTakeDialogAnswer();
void PlatClearDialogAnswers();

// Save-file picker: 1 chosen (path in *chosen), 0 cancelled or no chooser.
int PlatPickSaveFile(const std::string& title, const std::string& initial, const std::string& filter_name,
                     const std::string& pattern, std::string* chosen);
// Folder picker: 1 chosen, 0 cancelled or no chooser.
int PlatPickFolder(const std::string& title, const std::string& initial, std::string* chosen);

// Opens a document or URL with the desktop's opener (xdg-open): its process id,
// or -1. A text that starts with "-" is refused (it would be read as an option).
int PlatOpenDocument(const std::string& target);

// Bytes free to this user on the file system holding path (statvfs): true on success.
bool PlatDiskFree(const std::string& path, uint64_t* bytes);
