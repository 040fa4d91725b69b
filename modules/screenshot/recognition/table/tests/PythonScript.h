#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// Runs a small Python 3 script of the test's own, so that files the program writes are read by
// an independent reader rather than by the code that wrote them. The script prints one JSON
// document on standard output.
class PythonScript
{
public:
    explicit PythonScript(const QByteArray& source)
    {
        m_path = m_dir.filePath(QStringLiteral("check.py"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(source);
    }

    // The parsed JSON output, or a null document with the reason in `failure`.
    QJsonDocument run(const QStringList& arguments, QString* failure) const
    {
        // Debian's interpreter first: the Python modules the setup installs (python3-openpyxl)
        // belong to it, not to whatever other python3 comes first on PATH.
        QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        if (python.isEmpty())
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            *failure = QStringLiteral("python3 not found");
            return {};
        }
        QProcess process;
        process.start(python, QStringList{m_path} + arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            *failure = QStringLiteral("python3 failed: ") + QString::fromUtf8(process.readAllStandardError());
            return {};
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput(), &error);
        if (doc.isNull())
            *failure = QStringLiteral("python3 printed no JSON: ") + error.errorString();
        return doc;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
