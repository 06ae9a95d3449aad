// The query and report writer: ad hoc SELECT / SORTED BY / WHERE queries over any dBASE table, or up to nine
// tables linked field by field to a main table, and the browse of the result.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/host.h"

namespace kestrel::query {

// RW: the main-menu entry. The main program's F6 and F10 keys, default directory, colours and table settings
// are put back on return.
void rw(Host& host);
// ZXQ: the query writer with its start-up arguments ("/S" colour settings, "/D=file" open a saved query,
// "/A" or "/A=file" run its report at once).
void zxq(Host& host, const std::vector<std::string>& args);
// Where the query writer's settings file ZXQ.SET lives: the user's configuration directory
// ($XDG_CONFIG_HOME/kestrel, else $HOME/.config/kestrel), or the program's directory when neither is set.
std::filesystem::path settings_file(Host& host, const std::string& homedir);

}  // namespace kestrel::query
