// Helpers of the tests of self-hiding and self-closing widgets: the setting
// "gui/SliderTimeOut" written into the property database, and a timer's
// timeout() fired at once instead of waiting for it.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QTimer>

#include "propertydatabase.h"

inline void setSliderTimeOutSetting(const char *value)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString key = QStringLiteral("gui/SliderTimeOut");
    if (db->id(key) < 0) {
        GenericValueRecord record(QString::fromUtf8(value), ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
        db->insert(key, record);
    } else {
        db->update(db->find(key), QString::fromUtf8(value));
    }
}

inline void fire(QTimer *timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}
