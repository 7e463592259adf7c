#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace quovex::app {

// The release feed's answers, decoded; pure functions, for a worker thread.
namespace release_feed {

// What the latest-release answer names.
struct ReleaseFields {
    std::optional<QString> tagName;
    std::optional<QString> htmlUrl;
};

// The latest-release answer: a JSON object. Fails on anything else, or when
// "tag_name" or "html_url" is there but not a text.
ReleaseFields decodeRelease(const QByteArray& body);
// The highest version among the tags answer's names; fails unless it is a JSON list.
std::optional<QString> newestTagVersion(const QByteArray& body);

}  // namespace release_feed

// The version rules of the release feed.
namespace update_versions {

// "browser-v1.4.2" and "v1.4.2" give "1.4.2"; anything after the third number
// is dropped; a tag without three leading ASCII-digit runs gives none.
std::optional<QString> normalizeVersionFromTag(const QString& tag);
// The text before the first "+".
QString stripBuild(const QString& version);
// The first three dot-separated pieces as integers; a missing or unreadable
// piece (one overflowing 64 bits included) is 0.
std::array<qint64, 3> parseSemver(const QString& version);
// Negative when a is lower, positive when higher, 0 when equal.
int compareSemver(const QString& a, const QString& b);

}  // namespace update_versions

}  // namespace quovex::app
