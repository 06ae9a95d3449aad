# Sourced by ./run and ./test: installs the libraries a fresh machine may lack (Debian packages).
kestrel_need_package() {  # package, a file it installs
  [ -e "$2" ] && return 0
  echo "Installing $1 ..." >&2
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get install -y -q "$1" >/dev/null 2>&1 ||
    { $sudo apt-get update -q >/dev/null 2>&1 && $sudo apt-get install -y -q "$1" >/dev/null; }
}
kestrel_need_package libcli11-dev /usr/include/CLI/CLI.hpp
