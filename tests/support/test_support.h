// Helpers shared by the test programs.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed at destruction.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string str() const { return path.string(); }
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Runs a program with an argument vector; returns its exit status, and its
// standard output and error when asked for. extra_env entries ("NAME=value")
// replace inherited ones of the same name.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
               const std::vector<std::string>& extra_env = {});
