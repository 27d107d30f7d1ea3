# Sourced by the scripts that run the .exe files under Wine:
#   kw_wine_start PREFIX; trap kw_wine_stop EXIT
# boots the prefix PREFIX (creating it when it is missing) and keeps one Wine server up until
# kw_wine_stop.
# Wine's server normally exits as soon as its last program does, and the next start boots the
# prefix's services again; many short runs then race with those boots (a start can stall or
# fail outright). One server, kept up for the whole run, removes the race.
# Wine takes its code pages from the locale: the ANSI code page from the language (1252 for
# C.UTF-8), and the one that maps names to the Linux side from the character set. One UTF-8
# locale, whatever the caller's, lets names beyond ASCII reach the disk, and leaves the ANSI
# code page one that lacks them, as on most Windows systems.
kw_wine_start() {
  export WINEDEBUG=-all WINEPREFIX="$1" LC_ALL=C.UTF-8
  unset LANGUAGE
  wineboot --init
  wineserver -w
  wineserver -p
}

kw_wine_stop() {
  wineserver -k 2>/dev/null || true
}
