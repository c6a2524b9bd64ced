// The self-test objects that "-unittest=" runs through Qt's test runner:
// TestExecuter for a JSON step file (name ending ".test"), TestScriptExecuter
// for a script file. The runner calls their private slot test().
//
// So far test() checks that the file is there and readable (a step file
// also that it is a JSON document) and logs the run; executing the steps
// and scripts comes with the self-test automation.
//
// Event-loop thread only.
#pragma once

#include <QObject>
#include <QString>

class TestExecuter : public QObject
{
    Q_OBJECT

public:
    TestExecuter(const QString &file, QObject *parent);
    const QString &file() const { return m_file; }

private slots:
    void test();

private:
    QString m_file;
};

class TestScriptExecuter : public QObject
{
    Q_OBJECT

public:
    TestScriptExecuter(const QString &file, QObject *parent);
    const QString &file() const { return m_file; }

private slots:
    void test();

private:
    QString m_file;
};
