// A translator for tests: answers the translations it was given by context
// and source text, and nothing else. Installed while an object lives.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QPair>
#include <QString>
#include <QTranslator>

class TestTranslator : public QTranslator {
public:
    TestTranslator() { QCoreApplication::installTranslator(this); }
    ~TestTranslator() override { QCoreApplication::removeTranslator(this); }
    TestTranslator(const TestTranslator &) = delete;
    TestTranslator &operator=(const TestTranslator &) = delete;

    void set(const char *context, const char *source, const QString &translation)
    {
        m_texts.insert(qMakePair(QByteArray(context), QByteArray(source)), translation);
    }

    bool isEmpty() const override { return m_texts.isEmpty(); }

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return m_texts.value(qMakePair(QByteArray(context), QByteArray(source)));
    }

private:
    QHash<QPair<QByteArray, QByteArray>, QString> m_texts;
};
