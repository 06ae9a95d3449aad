// The subcommands of `kestrel` that do a piece of the week without the screens (transfer, validate,
// timesheet, close, export, check). Each ends with 0 on success, 1 on refused input (nothing changed) and 2
// on a data or system fault.
#pragma once

namespace kestrel::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitFault = 2;

// True when `word` names a subcommand (the first argument of the command line).
bool is_command(const char* word);

// Parses and runs a subcommand line (argv[1] is the subcommand).
int run_command(int argc, char** argv);

}  // namespace kestrel::app
