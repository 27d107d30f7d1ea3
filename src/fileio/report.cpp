#include "keelwright/report.h"

#include <utility>

namespace kw {

void Report::Add(Diagnostic diagnostic) {
    if (diagnostic.severity == Severity::Error) ++errors_;
    if (diagnostic.severity == Severity::Warning) ++warnings_;
    if (listener_ != nullptr) listener_->Heard(diagnostic);
    if (diagnostic.severity != Severity::Progress && kept_.size() < kMaxKept)
        kept_.push_back(std::move(diagnostic));
}

} // namespace kw
