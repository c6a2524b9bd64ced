// The fixture of the operating-time screens: the settings-file connector
// registered as "PropConnector" over a prop.ini and a prop_user.ini in a
// temporary folder, filling the program's property database; the screen
// manager on a main widget; taps on buttons, digit wheels and bar buttons.
// Each test starts without any key of the group "operating_time".
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "connectorwatch.h"
#include "datainputfield.h"
#include "fileconnector.h"
#include "icontextbutton.h"
#include "menubar.h"
#include "messagecapture.h"
#include "operatingtimes.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "threadhandoff.h"
#include "waitfor.h"

inline QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A connector that refuses to create or destroy keys (the base's answer).
class RefusingConnector : public AbstractConnector {
public:
    void pollPropertyValue(void *) override {}
    bool initConnection() override { return true; }
    bool initProperties() override { return true; }
};

class OperatingTimeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clearEntries();
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
    }

    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stopConnector();
        clearEntries();
        AlarmManager *alarms = AlarmManager::getInstance();
        while (alarms->size() > 0)
            alarms->erase(alarms->at(0));
    }

    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    static PropertyDatabase *db() { return PropertyDatabase::getInstance(); }

    QString path(const char *name) const { return dir.filePath(str(name)); }

    // prop.ini of the text, an empty prop_user.ini, and the connector
    // started over them.
    void startConnector(const char *propIni)
    {
        QFile ini(path("prop.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(propIni);
        ini.close();
        QFile::remove(path("prop_user.ini"));
        connector = std::make_unique<FileConnector>(nullptr, true);
        connector->connectionString = path("prop.ini") + QLatin1Char(',') + path("prop_user.ini");
        watch = std::make_unique<ConnectorWatch>();
        watch->watch(*connector);
        AbstractConnector::appendConnector(OperatingTimes::connectorName(), connector.get());
        connector->start();
        ASSERT_TRUE(waitFor([&] { return watch->inits == 1; }));
        ASSERT_TRUE(watch->success);
    }

    // Takes the connector out of the registry (it keeps writing changes).
    void unregisterConnector() { AbstractConnector::removeConnector(OperatingTimes::connectorName()); }

    void stopConnector()
    {
        if (AbstractConnector::instance(OperatingTimes::connectorName()) == connector.get() && connector)
            unregisterConnector();
        connector.reset();
        watch.reset();
    }

    // Returns once the connector has written every change that the database
    // announced before the call.
    void flush()
    {
        if (!connector)
            return;
        QCoreApplication::processEvents();
        threadHandoffRelease();
        QMetaObject::invokeMethod(
            connector.get(), [] {}, Qt::BlockingQueuedConnection);
        threadHandoffAcquire();
    }

    // A key as a fresh reader of prop_user.ini sees it; "<none>" when absent.
    QString userFile(const QString &key)
    {
        flush();
        QSettings s(path("prop_user.ini"), QSettings::IniFormat);
        const QVariant v = s.value(key, str("<none>"));
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    }

    static QString value(const QString &key) { return db()->find(key).value; }
    static QString entryKey(int n) { return OperatingTimes::entryKeyPrefix() + QString::number(n); }

    // The entries of the group (without the index): key -> value.
    static QMap<QString, QString> entries()
    {
        QMap<QString, QString> map;
        for (const QString &key : db()->allKeys(OperatingTimes::group()))
            if (key != OperatingTimes::indexKey())
                map.insert(key, value(key));
        return map;
    }

    static void clearEntries()
    {
        for (const QString &key : db()->allKeys(OperatingTimes::group()))
            db()->remove(db()->id(key));
    }

    // Inserts an entry into the database directly (not through a file).
    static int insert(const QString &key, const QString &text)
    {
        GenericValueRecord record;
        record.value = text;
        EXPECT_TRUE(db()->insert(key, record)) << key.toStdString();
        return record.id;
    }

    static MenuBar *bar(const QWidget *screen) { return screen->findChild<MenuBar *>(); }
    static QAbstractButton *barButton(const QWidget *screen, const char *id) { return bar(screen)->button(str(id)); }
    // The captions of the bar's buttons that are not hidden, in bar order.
    static QStringList barTexts(const QWidget *screen)
    {
        QStringList texts;
        for (QAbstractButton *button : bar(screen)->buttons())
            if (!button->isHidden())
                texts << button->text();
        return texts;
    }
    static void tap(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void tapBar(const QWidget *screen, const char *id) { tap(barButton(screen, id)); }

    // Turns the wheels of a time field from 00:00 to the time by taps on
    // each wheel's text and its up arrow.
    static void setTime(DataInputField *field, int hours, int minutes)
    {
        const int steps[] = {hours / 10, hours % 10, minutes / 10, minutes % 10};
        ASSERT_EQ(field->spinBoxes().size(), 4);
        for (int i = 0; i < 4; ++i) {
            SpinBox *wheel = field->spinBoxes().at(i);
            if (steps[i] == 0)
                continue;
            QTest::mouseClick(wheel->edit(), Qt::LeftButton);
            for (int n = 0; n < steps[i]; ++n)
                QTest::mouseClick(wheel->upButton(), Qt::LeftButton);
        }
    }
    // The digits a time field shows.
    static QString shown(const DataInputField *field)
    {
        QString text;
        for (SpinBox *wheel : field->spinBoxes())
            text += wheel->edit()->text();
        return text;
    }

    QTemporaryDir dir;
    std::unique_ptr<FileConnector> connector;
    std::unique_ptr<ConnectorWatch> watch;
    QWidget main;
};
