#pragma once

#include <optional>
#include <string>

namespace quovex::demo {

// The qref filter of an event stream: "" covers everything, a filter ending
// in "**" covers every qref that begins with the rest ("qref://p/a/**"), any
// other filter covers that qref and the revisions and artifacts below it.
class EventFilter {
  public:
    // An error text when `text` is not a filter.
    static std::optional<std::string> parse(const std::string& text, EventFilter* out);

    bool covers(const std::string& qref) const;

  private:
    std::string prefix_;
    bool wildcard_ = false;
};

}  // namespace quovex::demo
