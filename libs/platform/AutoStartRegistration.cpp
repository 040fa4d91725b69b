/*
 * Selects the process-wide auto-start registration and converts between a program path and its
 * stored command line.
 */
#include "platform/AutoStartRegistration.h"

#include "linux/XdgAutoStartRegistration.h"

#include <QDebug>
#include <QDir>

namespace {

AutoStartRegistration* g_installed = nullptr;

} // namespace

QString AutoStartRegistration::runKey()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString AutoStartRegistration::valueName()
{
    return QStringLiteral("LMKTOpalyn");
}

QString AutoStartRegistration::commandLineFor(const QString& programPath)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(programPath));
}

QString AutoStartRegistration::programPathFromCommandLine(const QString& commandLine)
{
    const QString text = commandLine.trimmed();
    const QChar quote = QLatin1Char('"');
    if (text.startsWith(quote) && text.size() >= 2) {
        // For "/opt/a b/x" -s the closing quote is at index 11, so mid(1, 10) yields /opt/a b/x,
        // blank included.
        const qsizetype closing = text.indexOf(quote, 1);
        return closing < 0 ? text : text.mid(1, closing - 1);
    }
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.left(space);
}

AutoStartRegistration& AutoStartRegistration::current()
{
    if (g_installed)
        return *g_installed;
    // Built on the first call that finds nothing installed, then kept, so references returned
    // earlier stay valid when another registration is installed.
    static XdgAutoStartRegistration fallback;
    // A static initialiser runs once, so the folder is logged a single time however often this
    // point is reached.
    static const bool logged = [] {
        qInfo() << "[Platform] auto-start: registry value beside the XDG autostart folder"
                << XdgAutoStartRegistration::userAutostartDir();
        return true;
    }();
    Q_UNUSED(logged);
    return fallback;
}

void AutoStartRegistration::setCurrent(AutoStartRegistration* registration)
{
    g_installed = registration;
}
