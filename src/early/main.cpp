// keelwright-early: the earlier edition, with its own simpler generator.
#include "app/app.h"
#include "early/early.h"

int main() {
    kw::EndProgram(kw::early::EarlyMenu());
}
