#pragma once

#include <QString>
#include <QtGlobal>

// Counts the log lines, of any level, that contain a text while it lives; every line still
// goes on to the handler before it. One at a time.
class LogLineCounter
{
public:
    explicit LogLineCounter(const QString& text)
    {
        s_text = text;
        s_count = 0;
        s_previous = qInstallMessageHandler(&LogLineCounter::handle);
    }
    ~LogLineCounter() { qInstallMessageHandler(s_previous); }
    LogLineCounter(const LogLineCounter&) = delete;
    LogLineCounter& operator=(const LogLineCounter&) = delete;

    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(s_text))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QString s_text;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};
