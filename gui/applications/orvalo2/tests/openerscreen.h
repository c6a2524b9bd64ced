// The screen of a screen test below the screen under test: keeps every
// result that reaches it. Registered by the test (openerFactory) under a
// name of its own. Beside it the recorder, a stand-in of no behaviour.
#pragma once

#include <QList>
#include <QVariantMap>

#include "basescreen.h"
#include "screenmanager.h"

class OpenerScreen : public BaseScreen {
public:
    explicit OpenerScreen(QWidget *parent) : BaseScreen(parent) {}
    void screenChildClosed(const QVariantMap &result) override
    {
        results.append(result);
        BaseScreen::screenChildClosed(result);
    }
    static inline QList<QVariantMap> results;
};

class OpenerFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new OpenerScreen(parent); }
};

inline OpenerFactory openerFactory;

// A screen without behaviour of its own, registered by a test under the
// names of the screens that the screen under test opens, which the test
// then closes with the answers it needs.
class RecorderScreen : public BaseScreen {
public:
    explicit RecorderScreen(QWidget *parent) : BaseScreen(parent) {}
};

class RecorderFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new RecorderScreen(parent); }
};

inline RecorderFactory recorderFactory;
