// File names as the stored texts give them ("tnamem", "persnl.ntx") turned into paths on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/value/text.h"

namespace kestrel::db {

// Turns a name from a text into a path. `ext` is the extension to add when the name has none ("DBF",
// "DBT", "NTX", "TXT"). The Host plugs in its DOS-path translator here.
using Resolver = std::function<std::filesystem::path(std::string_view name, std::string_view ext)>;

// Finds `name` (with "." + `ext` added when it has no extension) in `dir`, matching the file name case-blind;
// when nothing matches, gives the upper-case name in `dir`, which is where a new file is created.
// A name with a directory part is looked up in that directory (relative to `dir`).
std::filesystem::path find_file(const std::filesystem::path& dir, std::string_view name,
                                std::string_view ext);

// The file beside `file` with the same stem and extension `ext`, found case-blind (for the memo file of a
// table); the upper-case name when none exists.
std::filesystem::path sibling_file(const std::filesystem::path& file, std::string_view ext);

// A resolver that looks names up in `dir` with find_file.
Resolver directory_resolver(std::filesystem::path dir);

using kestrel::iequals;
using kestrel::upper;

}  // namespace kestrel::db
