/*
 * Turns the outcome of an update check into the text and style state that the windows display.
 * buildUpdateSummary picks one of four outcomes from the version comparison and the blocked and
 * forceUpgrade flags, and applyUpdateSummary writes such an outcome onto a card's widgets.
 * Failures take a separate path: checkFailure or upgradeFailure finds the record behind a message,
 * and failureText reduces it to a heading and a reason. Nothing is remembered between calls.
 */
#include "UpdateSummary.h"

#include "AppUpdateChecker.h"
#include "AppVersion.h"
#include "ScreenshotLanguage.h"

#include <velkit/UiLanguage.h>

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

// Escapes before wrapping, so a version text such as "1<2" shows literally instead of being parsed
// as markup.
QString bold(const QString& text)
{
    return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped());
}

// The offered version appears, in red, only when newer is true; otherwise the line names the
// running version alone and offered is ignored.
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
    return AppVersion::compare(lhs, rhs);
}

bool UpdateSummary::isMeaningfulServerMessage(const QString& message)
{
    const QString text = message.trimmed();
    // "xxx" is rejected in any letter case, while "-" and "null" are rejected only exactly as
    // written.
    return !text.isEmpty() && text.compare(QLatin1String("xxx"), Qt::CaseInsensitive) != 0 &&
           text != QLatin1String("-") && text != QLatin1String("null");
}

UpdateSummaryPresentation UpdateSummary::buildUpdateSummary(const AppUpdateCheckResult& result)
{
    const QString offered = unifiedReleaseVersion(result);
    QString current = QCoreApplication::applicationVersion();
    if (current.isEmpty())
        current = tr("ui.unknown");
    // An empty offer never counts as newer. With 1.2.0 running and 1.3.0 offered the comparison is
    // negative, so newer is true.
    const bool newer = !offered.isEmpty() && compareVersionStrings(current, offered) < 0;
    const bool plain = !result.blocked && !result.forceUpgrade;

    // The server's upgradable flag is enough on its own; the line then leaves out the offered
    // version, because newer is false.
    if (plain && (newer || result.upgradable))
        return {QStringLiteral("appUpgrade"), versionLine("ui.newVersionFound", newer, current, offered), QString()};
    // Reached with newer set only when the result is blocked or forced, since the branch above
    // took the optional upgrades.
    if (newer) {
        const QString detail = isMeaningfulServerMessage(result.message) ? result.message.trimmed() : QString();
        return {QStringLiteral("force"), versionLine("ui.needUpgrade", true, current, offered), detail};
    }
    if (plain)
        return {QStringLiteral("upToDate"), upToDateLine(current, offered), QString()};
    // What remains is a blocked or forced result without a newer version to move to, so the detail
    // names the offered and the minimum supported version instead.
    const QString unknown = tr("ui.unknown");
    const QString detail = tr("ui.policyBelowMin")
                               .arg(offered.isEmpty() ? unknown : offered,
                                    result.minSupportedVersion.isEmpty() ? unknown : result.minSupportedVersion);
    return {QStringLiteral("force"), versionLine("ui.versionPolicyError", false, current, offered), detail};
}

namespace {

AppUpdateFailure describedBy(const AppUpdateFailure& record, const QString& message)
{
    // The record may stem from another report, so it counts only when its non-empty message equals
    // the one being shown.
    if (!record.message.isEmpty() && record.message == message)
        return record;
    return AppUpdateFailure::plain(message);
}

} // namespace

AppUpdateFailure UpdateSummary::checkFailure(const AppUpdateChecker* checker, const QString& message)
{
    return describedBy(checker ? checker->lastCheckFailure() : AppUpdateFailure(), message);
}

AppUpdateFailure UpdateSummary::upgradeFailure(const AppUpdateChecker* checker, const QString& message)
{
    return describedBy(checker ? checker->lastUpgradeFailure() : AppUpdateFailure(), message);
}

UpdateFailureText UpdateSummary::failureText(const AppUpdateFailure& failure, const char* headingKey)
{
    // The heading pointer is passed on, not copied, so the key's text must outlive the returned
    // value.
    return {failure.headingKey ? failure.headingKey : headingKey, UiLanguage::trChinese(failure.reason.trimmed())};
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
    // The title is already HTML and goes in as it is, while the plain detail is escaped here.
    // Title "A" with detail "B" gives "A · B"; equal texts are shown once.
    if (!detail.isEmpty()) {
        if (title.isEmpty())
            line = detail.toHtmlEscaped();
        else if (title != detail)
            line = title + QStringLiteral(" \u00B7 ") + detail.toHtmlEscaped();
    }
    // An idle card whose line only repeats the section's heading carries no news, so its label is
    // hidden below.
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
