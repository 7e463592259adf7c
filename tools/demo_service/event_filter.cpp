/*
 * Turns the filter text of an event stream into an EventFilter and tests qrefs against it. parse
 * turns a trailing "**" into the wildcard flag, checks that the rest reads as a qref, and stores
 * that rest as the prefix that covers matches.
 */
#include "tools/demo_service/event_filter.h"

#include <QString>

#include "sdk/src/qref.h"

namespace quovex::demo {

std::optional<std::string> EventFilter::parse(const std::string& text, EventFilter* out) {
    *out = EventFilter();
    // Empty text is a wildcard with an empty prefix, so covers accepts every qref.
    if (text.empty()) {
        out->wildcard_ = true;
        return std::nullopt;
    }
    std::string base = text;
    if (base.ends_with("**")) {
        base.resize(base.size() - 2);
        out->wildcard_ = true;
    }
    // What stays before the wildcard must itself read as a qref.
    std::string check = base;
    while (check.ends_with('/')) {
        check.pop_back();
    }
    try {
        if (check != "qref:") {  // "qref://**" covers the whole tenant
            sdk::validateQref(QString::fromStdString(check));
        }
    } catch (const sdk::QrefValidationError& error) {
        return "invalid qref filter '" + text + "': " + error.message().toStdString();
    }
    out->prefix_ = base;
    return std::nullopt;
}

bool EventFilter::covers(const std::string& qref) const {
    if (wildcard_) {
        return qref.starts_with(prefix_);
    }
    // Without a wildcard, a match is the exact qref or that qref followed by a "?" query.
    return qref == prefix_ || qref.starts_with(prefix_ + "?");
}

}  // namespace quovex::demo
