// A report as the menus have it, for tests that call the readings and writings directly:
// what they say is printed on standard output in the menus' words, where a test can capture it.
#pragma once

#include "app/console.h"
#include "keelwright/report.h"

namespace kwtest {

class PrintedReport : public kw::Report {
  public:
    PrintedReport() : kw::Report(&listener_, kw::Words::Menu) {}

  private:
    kw::MenuListener listener_;
};

} // namespace kwtest
