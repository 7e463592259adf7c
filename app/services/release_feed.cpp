/*
 * Decodes the JSON answers of a release feed: a single release object yields its tag and page
 * link, and a list of tags yields the highest version among them. Each tag is reduced to a leading
 * "major.minor.patch" after an optional "browser-v" or "v" prefix, and versions are ordered by
 * those three numbers. A top-level answer of the wrong kind, or a release field that is not text,
 * throws std::runtime_error; unusable tag entries are skipped.
 */
#include "app/services/release_feed.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>
#include <string>

#include "app/core/utils/json_fields.h"
#include "platform/json/json_parse.h"

namespace quovex::app {

namespace {

using json::Json;

// A missing key gives none, but a present key whose value is not a string, JSON null included,
// throws.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw std::runtime_error(std::string("The release's \"") + key + "\" is not a text");
    }
    return json::fromUtf8(value->get<std::string>());
}

}  // namespace

namespace release_feed {

ReleaseFields decodeRelease(const QByteArray& body) {
    const Json decoded = platform::parseJson<Json>(platform::bytesOf(body));
    if (!decoded.is_object()) {
        throw std::runtime_error("The release answer is not a JSON object");
    }
    return {optionalText(decoded, "tag_name"), optionalText(decoded, "html_url")};
}

std::optional<QString> newestTagVersion(const QByteArray& body) {
    const Json decoded = platform::parseJson<Json>(platform::bytesOf(body));
    if (!decoded.is_array()) {
        throw std::runtime_error("The tags answer is not a JSON list");
    }
    std::optional<QString> best;
    for (const Json& element : decoded) {
        if (!element.is_object()) {
            continue;
        }
        const Json* name = json::member(element, "name");
        if (!name || !name->is_string()) {
            continue;
        }
        const QString tag = json::fromUtf8(name->get<std::string>()).trimmed();
        if (tag.isEmpty()) {
            continue;
        }
        const std::optional<QString> version = update_versions::normalizeVersionFromTag(tag);
        // The first usable version is kept and is replaced only by a strictly greater one, so
        // among equal versions the earliest tag wins; "v1.2.3" then "browser-v1.10.0" gives
        // "1.10.0", since 10 > 2 numerically.
        if (version && (!best || update_versions::compareSemver(*version, *best) > 0)) {
            best = version;
        }
    }
    return best;
}

}  // namespace release_feed

namespace update_versions {

std::optional<QString> normalizeVersionFromTag(const QString& tag) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+\\.[0-9]+\\.[0-9]+)"));
    QStringView rest(tag);
    // "browser-v" is tested before a lone "v", so "browser-v2.0.1-beta" leaves "2.0.1-beta" and
    // the pattern keeps "2.0.1"; without three leading numbers the result is none.
    if (rest.startsWith(QLatin1String("browser-v"))) {
        rest = rest.mid(9);
    }
    if (rest.startsWith(QLatin1Char('v'))) {
        rest = rest.mid(1);
    }
    const QRegularExpressionMatch match = pattern.match(rest.toString());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

QString stripBuild(const QString& version) {
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    return plus < 0 ? version : version.left(plus);
}

std::array<qint64, 3> parseSemver(const QString& version) {
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    const QStringList pieces = version.split(QLatin1Char('.'));
    std::array<qint64, 3> numbers{0, 0, 0};
    for (qsizetype k = 0; k < 3 && k < pieces.size(); ++k) {
        // A piece that is not a plain integer counts as 0, as do missing pieces: "1.2" parses as
        // 1,2,0 and "1.x.3" or "1.2.3-rc" as 1,0,3 and 1,2,0.
        if (!integer.match(pieces[k]).hasMatch()) {
            continue;
        }
        bool ok = false;
        const qint64 value = pieces[k].trimmed().toLongLong(&ok);
        // toLongLong fails on a value beyond qint64, which also becomes 0.
        numbers[std::size_t(k)] = ok ? value : 0;
    }
    return numbers;
}

int compareSemver(const QString& a, const QString& b) {
    const std::array<qint64, 3> left = parseSemver(a);
    const std::array<qint64, 3> right = parseSemver(b);
    for (std::size_t k = 0; k < 3; ++k) {
        if (left[k] != right[k]) {
            return left[k] < right[k] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace update_versions

}  // namespace quovex::app
