/*
 * Logs why the start failed, shows it in a box when widgets are available, and returns the exit
 * code.
 */
#include "StartFailureNotice.h"

#include <velkit/UiLanguage.h>

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QTimer>

namespace {
constexpr int kExitCode = 1;
constexpr int kShownMs = 15000;
}

int StartFailureNotice::show(const QString& text)
{
    qCritical().noquote() << "[应用] start stopped:" << text;
    // Also covers a missing application object: a message box needs a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kExitCode;
    QMessageBox box(QMessageBox::Critical, UiLanguage::productDisplayName(), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startFailureNotice"));
    // Bound to the box, so closing it early cancels the timer.
    QTimer::singleShot(kShownMs, &box, &QMessageBox::reject);
    box.exec();
    return kExitCode;
}
