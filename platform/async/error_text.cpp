/*
 * Turns an exception_ptr into text by rethrowing it and catching a std::exception, a QString or
 * anything else. A null pointer gives an empty string.
 */
#include "platform/async/error_text.h"

#include <stdexcept>

namespace quovex::platform {

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace quovex::platform
