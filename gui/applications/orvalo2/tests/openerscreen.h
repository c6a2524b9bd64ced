// The screen of a screen test below the screen under test: keeps every
// result that reaches it. Registered by the test (openerFactory) under a
// name of its own. Beside it a screen that only records: registered
// (recorderFactory) under the name of a step screen, it keeps its
// parameters and closes with whatever the test gives closeScreen.
#pragma once

#include <QList>
#include <QVariantMap>

#include "basescreen.h"
#include "screenmanager.h"

class OpenerScreen : public BaseScreen
{
public:
    explicit OpenerScreen(QWidget *parent) : BaseScreen(parent) {}
    void screenChildClosed(const QVariantMap &result) override
    {
        results.append(result);
        BaseScreen::screenChildClosed(result);
    }
    static inline QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory
{
public:
    BaseScreen *createScreen(QWidget *parent) override { return new OpenerScreen(parent); }
};

inline OpenerFactory openerFactory;

class RecorderScreen : public BaseScreen
{
public:
    explicit RecorderScreen(QWidget *parent) : BaseScreen(parent) {}
};

class RecorderFactory : public IScreenFactory
{
public:
    BaseScreen *createScreen(QWidget *parent) override { return new RecorderScreen(parent); }
};

inline RecorderFactory recorderFactory;
