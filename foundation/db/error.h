// Errors of the table engine.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrel::db {

// A misuse the caller can cause: an unknown field, a type mismatch, a write without a current record, an
// operation that needs exclusive use. The message says what was asked and why it cannot be done.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or used: missing, locked by another program, or damaged (bad header, short
// record area, memo block past the end, broken index page). Thrown at open, or later when a damaged part is
// first read. what() is "<file>: <fault>".
class OpenError : public Error {
 public:
  OpenError(std::filesystem::path file, std::string fault, int sys_error = 0)
      : Error(file.string() + ": " + fault), file_(std::move(file)), fault_(std::move(fault)), sys_error_(sys_error) {}
  const std::filesystem::path& file() const { return file_; }
  const std::string& fault() const { return fault_; }
  // The system's error number when the system refused to open or create the file (missing, no access, too
  // many open files, a read-only file system); 0 for a lock another program holds, a damaged file, or a
  // fault met after opening.
  int sys_error() const { return sys_error_; }

 private:
  std::filesystem::path file_;
  std::string fault_;
  int sys_error_ = 0;
};

}  // namespace kestrel::db
