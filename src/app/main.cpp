// keelwright: moves ship models between the game's .mod files and LightWave objects.
#include "app/jobs.h"

int main() { kw::KeelwrightMenu(); }
