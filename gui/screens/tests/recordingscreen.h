// Test screens that write their life-cycle calls into one shared journal
// ("<screen name>:<call>") and run a test's hook from screenInit and
// screenChildClosed, for re-entrant calls of the screen manager.
#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

#include "basescreen.h"
#include "screenmanager.h"

// No meta-object of its own: the screen's class name stays "BaseScreen".
class RecordingScreen : public BaseScreen {
public:
    explicit RecordingScreen(QWidget *parent) : BaseScreen(parent) {}

    static QStringList &journal()
    {
        static QStringList list;
        return list;
    }
    // Run once, by the next screen that reaches the call.
    static std::function<void(RecordingScreen *)> &initHook()
    {
        static std::function<void(RecordingScreen *)> hook;
        return hook;
    }
    static std::function<void(RecordingScreen *)> &childHook()
    {
        static std::function<void(RecordingScreen *)> hook;
        return hook;
    }

    void setVisible(bool visible) override
    {
        note(visible ? "show" : "hide");
        BaseScreen::setVisible(visible);
    }
    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        note("init");
        runHook(initHook());
    }
    void changeLanguage() override
    {
        note("lang");
        BaseScreen::changeLanguage();
    }
    void screenChildClosed(const QVariantMap &result) override
    {
        lastResult = result;
        note("child");
        runHook(childHook());
    }
    void screenDeinit() override { note("deinit"); }
    void changeUserLevel(int level) override { note(("level" + QByteArray::number(level)).constData()); }

    QVariantMap lastResult;

private:
    void note(const char *call) { journal().append(getScreenName() + QLatin1Char(':') + QLatin1String(call)); }
    void runHook(std::function<void(RecordingScreen *)> &hook)
    {
        if (!hook)
            return;
        auto run = std::move(hook);
        hook = nullptr;
        run(this);
    }
};

class RecordingScreenFactory : public IScreenFactory {
public:
    BaseScreen *createScreen(QWidget *parent) override { return new RecordingScreen(parent); }
};
