// What the tests of the menu and value screens share: a main widget under
// the screen manager, the stand-ins reset for every test, records filed in
// the property database once per program, and probes of the rows.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include "alarmmanager.h"
#include "basescreen.h"
#include "genericvaluerecord.h"
#include "guialarmobserver.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "screensetup.h"
#include "standinscreens.h"
#include "waitfor.h"

inline QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A record for the database: value, label key, pattern, kind, unit.
struct RecordSpec {
    const char *value = "";
    const char *label = "";
    const char *pattern = "";
    ZQUi::Announcement announcement = ZQUi::Unspecified;
    const char *unit = "";
    bool confidential = false;
    ZQUi::Modifier modifier = ZQUi::Changeable;
    int visibility = 0;
};

inline GenericValueRecord makeRecord(const RecordSpec &s)
{
    GenericValueRecord r;
    r.value = str(s.value);
    r.label = str(s.label);
    r.pattern = str(s.pattern);
    r.announcement = s.announcement;
    r.unit = str(s.unit);
    r.confidential = s.confidential;
    r.modifier = s.modifier;
    r.visibility = ZQUi::Visibility(s.visibility);
    return r;
}

// Files the key once; later calls only set its value again.
inline void fileRecord(const char *key, const RecordSpec &s)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (db->id(str(key)) < 0) {
        GenericValueRecord r = makeRecord(s);
        db->insert(str(key), r);
    } else {
        GenericValueRecord r = db->find(str(key));
        r.modifier = ZQUi::Changeable;
        db->update(r, str(s.value));
    }
}

inline QString dbValue(const char *key)
{
    return PropertyDatabase::getInstance()->find(str(key)).value;
}

// The labels of a row button, in the layout's order.
inline QList<QLabel *> rowLabels(QAbstractButton *button)
{
    QList<QLabel *> labels;
    if (!button || !button->layout())
        return labels;
    for (int i = 0; i < button->layout()->count(); ++i)
        if (auto *l = qobject_cast<QLabel *>(button->layout()->itemAt(i)->widget()))
            labels.append(l);
    return labels;
}

// The row's texts joined by "|": a label's text, an indicator as "on" or
// "off", an empty icon label as "".
inline QString rowText(QAbstractButton *button)
{
    QStringList parts;
    for (QLabel *l : rowLabels(button)) {
        if (!l->text().isEmpty())
            parts.append(l->text());
        else if (!l->pixmap().isNull() && (l->objectName() == str("1") || l->objectName() == str("0")))
            parts.append(l->objectName() == str("1") ? str("on") : str("off"));
        else
            parts.append(QString());
    }
    return parts.join(QLatin1Char('|'));
}

// The pixels of the colour inside the box of a picture.
inline int countColour(const QImage &image, const QRect &box, const QColor &colour)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

inline bool internalErrorRaised()
{
    return AlarmManager::getInstance()->exists(InternalGuiError, 0);
}

inline void clearAlarms()
{
    while (AlarmManager::getInstance()->size() > 0)
        AlarmManager::getInstance()->erase(AlarmManager::getInstance()->at(0));
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.resize((*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        main.show();
        manager()->init(&main);
        manager()->setUserLevel(0);
        StandIns::reset();
        clearAlarms();
    }
    void TearDown() override
    {
        manager()->closeScreensToScreen(nullptr);
        manager()->setUserLevel(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearAlarms();
    }
    static ScreenManager *manager() { return ScreenManager::getInstance(); }
    static BaseScreen *active() { return manager()->getActiveScreen(); }
    // The active screen answers: a stand-in by pressing the result's
    // button, any other screen by closing with the result.
    static void answerActive(const QVariantMap &result)
    {
        if (auto *standIn = qobject_cast<StandInScreen *>(active()))
            standIn->press(result.value(str("button")).toString());
        else
            active()->closeScreen(result);
    }
    // Runs the event loop until the active screen is the one given.
    static bool activeIs(BaseScreen *screen)
    {
        return waitFor([screen] { return active() == screen; }, 3000);
    }

    QWidget main;
};
