// The registry: the player's own file of keys and typed values, read by the
// registry command and written by tools/tvreg. Keys are "\"-separated paths that
// begin with a root name ("HKEY_CURRENT_USER"); key and value names compare
// without regard to ASCII case. Text in the engine's calls is Shift-JIS.
//
// File ($XDG_CONFIG_HOME/talven/registry, else ~/.config/talven/registry with
// the account's home of PlatHomeDir), UTF-8
// lines:  [KEY]  starts a key;  NAME=TYPE:VALUE  is a value of the key above
// ("@" names the key's default value; TYPE is "sz" for text, "dword" for a
// 32-bit number); "\n" and "\\" are escapes in a text value; lines starting with
// '#' and blank lines are skipped. A line that fits none of these is skipped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kRegistryMaxFile = 16u << 20;  // a larger file is not read

// The file's host path (UTF-8); "" when neither $XDG_CONFIG_HOME nor a home
// folder gives one.
std::string SysRegistryFilePath();

// Reads the value value_name (null or "": the key's default value) of sub_key
// below root into buffer: text values as their bytes, dword values as four
// little-endian bytes. The buffer is emptied first and always ends with a NUL
// inside it. 0, or -1 when the file, key or value is missing, size is 0, or a
// text value does not fit with its NUL (the buffer then stays empty).
int SysRegistryQuery(const char* root, const char* sub_key, const char* value_name, char* buffer, size_t size);

// Sets a value (tvreg): type "sz" or "dword", names in UTF-8; the file is
// rewritten through a temporary file and a rename. 0, or -1 with *error set.
int SysRegistrySet(const std::string& key, const std::string& name, const std::string& type, const std::string& value,
                   std::string* error);
// Reads a value as it is stored (tvreg): its type ("sz" or "dword") and its
// text, a dword as its number in decimal; names in UTF-8, '/' or '\' between
// keys, "" or "@" for the key's default value. 0, or -1 when there is none.
int SysRegistryGet(const std::string& key, const std::string& name, std::string* type, std::string* text);
// Removes a value (tvreg): 0, 1 when there was none, -1 with *error set.
int SysRegistryRemove(const std::string& key, const std::string& name, std::string* error);

// The engine's deletions (texts in Shift-JIS, key paths with their root):
// a value of a key, or a key with every key below it. 0 when something was
// deleted and the file rewritten, -1 when there was nothing or it failed.
int SysRegistryDeleteValue(const std::string& key, const std::string& name);
int SysRegistryDeleteKey(const std::string& key);
