/*
 * Orders two version texts: each is cut into numbers at its dots, the numbers are compared left to
 * right, and the raw texts matter only when all numbers agree and a tag is present.
 */
#include "AppVersion.h"

#include <QList>

namespace {

QList<int> versionComponents(const QString& text)
{
    QList<int> components;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : part.trimmed()) {
            const bool digit = c.unicode() < 128 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                                 : c.category() == QChar::Number_DecimalDigit;
            // Reading stops at the first non-digit, so "10-rc" yields "10" and "rc1" yields an
            // empty string.
            if (!digit)
                break;
            digits += c;
        }
        bool ok = false;
        const int value = digits.toInt(&ok, 10);
        // Empty digits, or a number too large for int, fail the conversion and count as 0, so
        // positions stay aligned.
        components << (ok ? value : 0);
    }
    return components;
}

bool hasTag(const QString& version)
{
    for (const QChar c : version) {
        if (!c.isDigit() && c != QLatin1Char('.') && !c.isSpace())
            return true;
    }
    return false;
}

} // namespace

int AppVersion::compare(const QString& lhs, const QString& rhs)
{
    const QList<int> left = versionComponents(lhs);
    const QList<int> right = versionComponents(rhs);
    const qsizetype count = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // The shorter list is padded with zeros: "1.2" against "1.2.1" reaches 0 against 1 and
        // returns -1.
        const int a = left.value(i, 0);
        const int b = right.value(i, 0);
        if (a != b)
            return a > b ? 1 : -1;
    }
    if (!hasTag(lhs) && !hasTag(rhs))
        return 0;
    const int byText = QString::compare(lhs.trimmed(), rhs.trimmed(), Qt::CaseSensitive);
    return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
}
