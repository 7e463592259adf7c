#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quovex::app {

// What a drag out of the window carries; stored by name.
enum class DragDropFormat { location, qref };

// Every value, in declaration order.
inline constexpr std::array<DragDropFormat, 2> dragDropFormatValues{DragDropFormat::location,
                                                                    DragDropFormat::qref};

// "location" or "qref".
QString dragDropFormatName(DragDropFormat format);
// "DragDropFormat." followed by the name.
QString dragDropFormatText(DragDropFormat format);
// The first value whose name equals `name`; `location` when none does or there is no name.
DragDropFormat dragDropFormatFromName(const std::optional<QString>& name);

}  // namespace quovex::app
