#include "UpdateSummary.h"

#include "ScreenshotLanguage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QList>
#include <QStyle>

namespace {

QString tr(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// The leading digits of each dot-separated part; anything else counts as 0.
QList<int> versionComponents(const QString& text)
{
    QList<int> components;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : part.trimmed()) {
            const bool digit = c.unicode() < 128 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                                 : c.category() == QChar::Number_DecimalDigit;
            if (!digit)
                break;
            digits += c;
        }
        bool ok = false;
        const int value = digits.toInt(&ok, 10);
        components << (ok ? value : 0);
    }
    return components;
}

// More than numbers, dots and blanks: a tag such as "-beta".
bool hasTag(const QString& version)
{
    for (const QChar c : version) {
        if (!c.isDigit() && c != QLatin1Char('.') && !c.isSpace())
            return true;
    }
    return false;
}

QString bold(const QString& text)
{
    return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped());
}

QString versionLine(const char* headingKey, bool newer, const QString& current, const QString& offered)
{
    const QString heading = tr(headingKey).toHtmlEscaped();
    if (newer) {
        return tr("ui.versionCurrentLatest")
            .arg(heading, bold(current), QStringLiteral("<b style=\"color:#c7375e;\">%1</b>").arg(offered.toHtmlEscaped()));
    }
    return tr("ui.versionCurrent").arg(heading, bold(current));
}

QString upToDateLine(const QString& current, const QString& offered)
{
    if (offered.isEmpty())
        return tr("ui.alreadyLatest").arg(bold(current));
    return tr("ui.alreadyLatestCloud").arg(bold(current), bold(offered));
}

} // namespace

QString UpdateSummary::unifiedReleaseVersion(const AppUpdateCheckResult& result)
{
    return !result.releaseVersion.isEmpty() ? result.releaseVersion : result.latestVersion;
}

int UpdateSummary::compareVersionStrings(const QString& lhs, const QString& rhs)
{
    const QList<int> left = versionComponents(lhs);
    const QList<int> right = versionComponents(rhs);
    const qsizetype count = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int a = left.value(i, 0);
        const int b = right.value(i, 0);
        if (a != b)
            return a > b ? 1 : -1;
    }
    // Equal numbers are the same version ("1.0" and "1.0.0", or a stray blank from the server);
    // only a tag such as "-beta" lets the texts decide, so that the order stays total.
    if (!hasTag(lhs) && !hasTag(rhs))
        return 0;
    const int byText = QString::compare(lhs.trimmed(), rhs.trimmed(), Qt::CaseSensitive);
    return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
}

bool UpdateSummary::isMeaningfulServerMessage(const QString& message)
{
    const QString text = message.trimmed();
    return !text.isEmpty() && text.compare(QLatin1String("xxx"), Qt::CaseInsensitive) != 0 &&
           text != QLatin1String("-") && text != QLatin1String("null");
}

UpdateSummaryPresentation UpdateSummary::buildUpdateSummary(const AppUpdateCheckResult& result)
{
    const QString offered = unifiedReleaseVersion(result);
    QString current = QCoreApplication::applicationVersion();
    if (current.isEmpty())
        current = tr("ui.unknown");
    const bool newer = !offered.isEmpty() && compareVersionStrings(current, offered) < 0;
    const bool plain = !result.blocked && !result.forceUpgrade;

    if (plain && (newer || result.upgradable))
        return {QStringLiteral("appUpgrade"), versionLine("ui.newVersionFound", newer, current, offered), QString()};
    if (newer) {
        const QString detail = isMeaningfulServerMessage(result.message) ? result.message.trimmed() : QString();
        return {QStringLiteral("force"), versionLine("ui.needUpgrade", true, current, offered), detail};
    }
    if (plain)
        return {QStringLiteral("upToDate"), upToDateLine(current, offered), QString()};
    const QString unknown = tr("ui.unknown");
    const QString detail = tr("ui.policyBelowMin")
                               .arg(offered.isEmpty() ? unknown : offered,
                                    result.minSupportedVersion.isEmpty() ? unknown : result.minSupportedVersion);
    return {QStringLiteral("force"), versionLine("ui.versionPolicyError", false, current, offered), detail};
}

void UpdateSummary::applyUpdateSummary(const UpdateSummaryPresentation& presentation, QWidget* card,
                                       QLabel* titleLabel, QLabel* detailLabel)
{
    if (!card || !titleLabel || !detailLabel) {
        qWarning() << "[Screenshot] applyUpdateSummary aborted: updateSummaryCard is null";
        return;
    }
    const QString state = presentation.state.isEmpty() ? QStringLiteral("idle") : presentation.state;
    const QString& title = presentation.title;
    const QString& detail = presentation.detail;
    detailLabel->setText(detail);

    QString line = title;
    if (!detail.isEmpty()) {
        if (title.isEmpty())
            line = detail.toHtmlEscaped();
        else if (title != detail)
            line = title + QStringLiteral(" \u00B7 ") + detail.toHtmlEscaped();
    }
    const bool bareHeading = state == QLatin1String("idle") && detail.isEmpty() &&
                             (line == QStringLiteral("版本更新") || line == tr("update.summaryTitle"));

    titleLabel->setTextFormat(Qt::RichText);
    if (bareHeading || line.isEmpty()) {
        titleLabel->clear();
        titleLabel->hide();
    } else {
        titleLabel->setText(QStringLiteral("<p style=\"margin:0;padding:0;\">%1</p>").arg(line));
        titleLabel->show();
    }
    detailLabel->hide();

    // Style-sheet rules select the card by this property; repolish so they apply now.
    card->setProperty("updateSummaryState", state);
    card->style()->unpolish(card);
    card->style()->polish(card);
    card->update();
}
