# SPDX-License-Identifier: MIT
# What the scripts that run the Windows program share: wine's settings, and
# a Linux path as the Windows program reaches it (wine's drive Z: is the
# Linux root).
export WINEDEBUG=-all
: "${WINEPREFIX:?the wine prefix of the Windows build}"
export WINEPREFIX

windows_path() {
    printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"
}
