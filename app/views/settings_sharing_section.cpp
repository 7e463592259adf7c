/*
 * Builds the Sharing settings section as a bare widget. It holds one plain-text notice label with
 * a trailing stretch below it, and zero margins so it sits flush in its parent.
 */
#include "app/views/settings_sharing_section.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quovex::app {

// Stands in until the sharing accounts are built.
QWidget* createSharingSection(platform::state::ProviderContainer&, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* label = new QLabel(QStringLiteral("Sharing settings are not available yet."), section);
    label->setObjectName(QStringLiteral("sharingPlaceholder"));
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addStretch(1);
    return section;
}

}  // namespace quovex::app
