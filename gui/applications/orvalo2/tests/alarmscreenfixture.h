// The scanner's alarm screen in the test process: over the real alarm
// container and the program's database, opened above a recording opener
// screen in a main window of the test's screen type, with the recording
// service command layer.
#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "guialarmobserver.h"
#include "propertydatabase.h"
#include "recordingscreen.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "servicecommand.h"

inline ScreenManager *manager()
{
    return ScreenManager::getInstance();
}

inline void clearAlarms()
{
    AlarmManager *container = AlarmManager::getInstance();
    while (container->size() > 0)
        container->erase(container->at(0));
}

// Sets a key of the program's database (creating it the first time) and
// lets the queued change reach the screens.
inline void setDatabaseValue(const char *key, const QString &value)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString name = QString::fromUtf8(key);
    if (db->id(name) < 0) {
        GenericValueRecord record;
        record.value = value;
        db->insert(name, record);
    }
    db->update(db->find(name), value);
    QCoreApplication::processEvents();
}

// Sets "SystemState".
inline void setState(int state)
{
    setDatabaseValue("SystemState", QString::number(state));
}

class AlarmScreenFixture : public ::testing::Test {
protected:
    // Once per program: the screen type 480x272 over the test data folder,
    // the opener screen, the alarm observer and the command layer.
    static void setUpScreens(const char *dataFolder)
    {
        setUpTestScreen(SCREEN_480x272, QString::fromUtf8(dataFolder));
        static RecordingScreenFactory openerFactory;
        manager()->registerScreen(QStringLiteral("Opener"), &openerFactory);
        GuiAlarmObserver::getInstance();
        ServiceCommand::instance();
    }

    void SetUp() override
    {
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        clearAlarms();
        ServiceCommand::instance().reset();
        ASSERT_NE(manager()->openScreen(QStringLiteral("Opener")), nullptr);
    }

    void TearDown() override
    {
        manager()->closeTopMostScreen();
        manager()->closeScreensToScreen(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearAlarms();
    }

    static void open() { manager()->openTopMostScreen(QStringLiteral("ScannerAlarmScreen")); }

    QWidget main;
};
