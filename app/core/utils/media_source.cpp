/*
 * Normalizes media locations. Trimmed text that already has a URI scheme, or is neither a drive
 * path nor a UNC path, is returned as it is; Windows paths are rebuilt as file URLs.
 * windowsFileUrl strips the long-path prefix, splits the path on backslashes and rejects segments
 * holding characters Windows forbids in names. It then joins the rest with forward slashes,
 * percent-encoding each segment through appendSegment and the host through appendHost. Encoding
 * works byte by byte over UTF-8 with upper-case hex digits.
 */
#include "app/core/utils/media_source.h"

#include <QStringList>

#include <stdexcept>

namespace quovex::app {

namespace {

// Four characters: two backslashes, a question mark and a backslash, which is why the prefix is
// skipped with mid(4).
const QString kLongPathPrefix = QStringLiteral("\\\\?\\");

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Any URI scheme followed by "://".
bool startsWithSchemeAndSlashes(QStringView s) {
    if (s.isEmpty() || !isAsciiLetter(s[0])) {
        return false;
    }
    qsizetype i = 1;
    while (i < s.size()) {
        const QChar c = s[i];
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'.' && c != u'-') {
            break;
        }
        ++i;
    }
    return s.mid(i).startsWith(u"://");
}

bool isUnreserved(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c) {
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

void appendPercentEncoded(QString& out, QStringView text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Each UTF-8 byte becomes %XX with upper-case hex digits, so a space gives %20 and "é" gives
    // %C3%A9.
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        out += u'%';
        out += QChar(kHex[b >> 4]);
        out += QChar(kHex[b & 0xF]);
    }
}

// A URI path segment: unreserved, sub-delimiters, ":" and "@" stay.
void appendSegment(QString& out, QStringView segment) {
    qsizetype i = 0;
    while (i < segment.size()) {
        const char16_t c = segment[i].unicode();
        if (isUnreserved(c) || isSubDelimiter(c) || c == u':' || c == u'@') {
            out += QChar(c);
            ++i;
            continue;
        }
        // Keep surrogate pairs together so that they encode as one character.
        const qsizetype length = (segment[i].isHighSurrogate() && i + 1 < segment.size() &&
                                  segment[i + 1].isLowSurrogate())
                                     ? 2
                                     : 1;
        appendPercentEncoded(out, segment.mid(i, length));
        i += length;
    }
}

// A host name in lower case; what a host may not hold is percent-encoded.
void appendHost(QString& out, QStringView host) {
    // Upper-case ASCII is lowered by setting bit 0x20, so "SRV" gives "srv". Unlike in path
    // segments, ":" and "@" are percent-encoded here.
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            out += QChar(u | 0x20);
        } else if (isUnreserved(u) || isSubDelimiter(u)) {
            out += c;
        } else {
            appendPercentEncoded(out, QStringView(&c, 1));
        }
    }
}

// Characters that Windows does not allow in a file or directory name.
bool hasReservedCharacter(QStringView segment) {
    for (const QChar c : segment) {
        if (QStringView(u"\"*/:<>?\\|").contains(c)) {
            return true;
        }
    }
    return false;
}

// Segments before first are skipped. The drive case passes 1 because its first segment, such as
// "C:", holds a colon.
void checkSegments(const QStringList& segments, qsizetype first) {
    for (qsizetype i = first; i < segments.size(); ++i) {
        if (hasReservedCharacter(segments[i])) {
            throw std::invalid_argument("Illegal character in path: " + segments[i].toStdString());
        }
    }
}

QString joinSegments(const QStringList& segments) {
    QString out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            out += u'/';
        }
        appendSegment(out, segments[i]);
    }
    return out;
}

// The file URL of a Windows drive or UNC path (the Windows forms of RFC 8089).
QString windowsFileUrl(QString path) {
    if (path.startsWith(kLongPathPrefix)) {
        if (QStringView(path).mid(4).startsWith(u"UNC\\")) {
            // mid(8) drops the long prefix and "UNC\", then two backslashes are put back, so
            // \\?\UNC\srv\share is handled as the ordinary UNC path \\srv\share.
            path = QStringLiteral("\\\\") + path.mid(8);
        } else {
            path = path.mid(4);
            // After the prefix only an absolute drive path such as C:\dir is accepted; anything
            // else throws.
            if (path.size() < 3 || !isAsciiLetter(path[0]) || path[1] != u':' || path[2] != u'\\') {
                throw std::invalid_argument(
                    "Windows paths with the \\\\?\\ prefix must be absolute: " +
                    path.toStdString());
            }
        }
    } else {
        // Only unprefixed paths have forward slashes turned into backslashes, so C:/a/b is handled
        // like C:\a\b.
        path.replace(u'/', u'\\');
    }

    if (path.size() > 2 && isAsciiLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
        const QStringList segments = path.split(u'\\');
        checkSegments(segments, 1);
        return QStringLiteral("file:///") + joinSegments(segments);
    }

    // UNC: two backslashes, the host, then the path on that host.
    const qsizetype pathStart = path.indexOf(u'\\', 2);
    // The host is everything between the leading two backslashes and the next backslash; with no
    // further backslash, the whole rest is the host.
    const QStringView host =
        pathStart < 0 ? QStringView(path).mid(2) : QStringView(path).mid(2, pathStart - 2);
    const QStringList segments = (pathStart < 0 ? QString() : path.mid(pathStart + 1)).split(u'\\');
    checkSegments(segments, 0);
    QString url = QStringLiteral("file://");
    appendHost(url, host);
    return url + u'/' + joinSegments(segments);
}

}  // namespace

QString normalizeMediaSource(const QString& source) {
    const QString s = source.trimmed();
    // Text made only of white space comes back as an empty string.
    if (s.isEmpty()) {
        return s;
    }
    for (const QStringView scheme : {u"http://", u"https://", u"file://"}) {
        if (s.startsWith(scheme, Qt::CaseInsensitive)) {
            return s;
        }
    }
    if (startsWithSchemeAndSlashes(s)) {
        return s;
    }
    // Needs a drive letter, a colon and either slash. "C:" alone or "C:file" is not a drive path
    // and is returned unchanged.
    const bool drivePath =
        s.size() > 2 && isAsciiLetter(s[0]) && s[1] == u':' && (s[2] == u'\\' || s[2] == u'/');
    // Text starting with two backslashes is taken as a UNC path, including the long-path forms.
    if (drivePath || s.startsWith(u"\\\\")) {
        return windowsFileUrl(s);
    }
    return s;
}

}  // namespace quovex::app
