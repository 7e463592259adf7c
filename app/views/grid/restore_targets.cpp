/*
 * Gathers, for a restore of the selected tiles, the qrefs of deprecated items, revisions and
 * artifacts into three lists. Each qref is kept once through the seen_ set that all three lists
 * share, so a qref already taken into one list is not added to another. describe then turns the
 * three counts into one phrase.
 */
#include "app/views/grid/restore_targets.h"

namespace quovex::app {

namespace {

// counted(2, "deprecated", "revision") gives "2 deprecated revisions"; counted(1, {}, "item")
// gives "1 item"; a count of 0 takes the plural.
QString counted(qsizetype n, const QString& adjective, const char* noun) {
    QString text = QString::number(n) + u' ';
    if (!adjective.isEmpty()) {
        text += adjective + u' ';
    }
    text += QLatin1String(noun);
    if (n != 1) {
        text += u's';
    }
    return text;
}

}  // namespace

void RestoreTargets::take(QStringList& list, const QString& qref) {
    if (!seen_.contains(qref)) {
        seen_.insert(qref);
        list.append(qref);
    }
}

void RestoreTargets::add(const MediaItem& tile, const QuovexArtifactData* row) {
    if (!tile.deprecated()) {
        return;
    }
    if (!row) {
        if (tile.revisionQref()) {
            take(revisions_, *tile.revisionQref());
        }
        return;
    }
    if (row->item().deprecated()) {
        take(items_, row->item().qref().uri());
    }
    if (row->revision() && row->revision()->deprecated()) {
        take(revisions_, row->revision()->qref().uri());
    }
    if (row->artifact() && row->artifact()->deprecated()) {
        take(artifacts_, row->artifact()->qref().uri());
    }
}

QString RestoreTargets::describe(const QString& adjective) const {
    QStringList parts;
    if (!items_.isEmpty()) {
        parts.append(counted(items_.size(), adjective, "item"));
    }
    if (!revisions_.isEmpty()) {
        parts.append(counted(revisions_.size(), adjective, "revision"));
    }
    if (!artifacts_.isEmpty()) {
        parts.append(counted(artifacts_.size(), adjective, "artifact"));
    }
    // With no parts, value(0) gives an empty string; with 1 item, 2 revisions and 3 artifacts the
    // result is "1 item, 2 revisions and 3 artifacts".
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace quovex::app
