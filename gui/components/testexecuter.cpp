#include "testexecuter.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTest>

#include "fileinclude.h"

TestExecuter::TestExecuter(const QString &file, QObject *parent) : QObject(parent), m_file(file) {}

void TestExecuter::test()
{
    qDebug() << "TestExecuter::test()" << m_file;
    bool ok = false;
    const QByteArray steps = FileInclude::read(m_file, &ok);
    QVERIFY2(ok, qPrintable(QStringLiteral("cannot read the step file ") + m_file));
    QJsonParseError error;
    QJsonDocument::fromJson(steps, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(m_file + QStringLiteral(": ") + error.errorString()));
}

TestScriptExecuter::TestScriptExecuter(const QString &file, QObject *parent) : QObject(parent), m_file(file) {}

void TestScriptExecuter::test()
{
    qDebug() << "TestScriptExecuter::test()" << m_file;
    QFile script(m_file);
    QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("cannot read the script ") + m_file));
}
