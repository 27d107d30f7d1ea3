# Sourced by the scripts that run the .exe files under Wine:
#   kw_wine_start PREFIX; trap kw_wine_stop EXIT
# boots the prefix PREFIX (creating it when it is missing) and keeps one Wine server up until
# kw_wine_stop.
# Wine's server normally exits as soon as its last program does, and the next start boots the
# prefix's services again; many short runs then race with those boots (a start can stall or
# fail outright). One server, kept up for the whole run, removes the race.
kw_wine_start() {
  export WINEDEBUG=-all WINEPREFIX="$1"
  wineboot --init
  wineserver -w
  wineserver -p
}

kw_wine_stop() {
  wineserver -k 2>/dev/null || true
}
