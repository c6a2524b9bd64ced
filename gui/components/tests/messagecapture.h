// Collects the Qt messages written while an object of this class lives
// (from any thread), for tests that check log lines.
#pragma once

#include <mutex>

#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // Every message so far, each prefixed with "D ", "W " or "C " for its kind.
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }
    // The messages that contain the text.
    QStringList containing(const QString &text) const { return all().filter(text); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        const char *kind = type == QtDebugMsg ? "D " : type == QtWarningMsg ? "W " : "C ";
        std::lock_guard<std::mutex> lock(mutex());
        messages().append(QString::fromLatin1(kind) + text);
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

    QtMessageHandler m_previous = nullptr;
};
