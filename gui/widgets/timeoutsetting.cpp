/*
 * Turns the stored text into an int that callers can use directly, or returns their own fallback.
 */
#include "timeoutsetting.h"

#include <limits>

#include <QDebug>

#include "propertydatabase.h"

int timeoutSetting(const char *owner, int fallback)
{
    const GenericValueRecord record = PropertyDatabase::getInstance()->find(QStringLiteral("gui/SliderTimeOut"));
    if (record.id < 0) {
        qDebug().nospace() << owner << ": set default timeout " << fallback << " mSec.";
        return fallback;
    }
    bool ok = false;
    const uint value = record.value.toUInt(&ok, 10);
    // A number such as 2147483648 fits a uint but would turn negative in the cast below.
    if (!ok || value > uint(std::numeric_limits<int>::max())) {
        qDebug() << owner << ": set default timeout" << fallback << "mSec.";
        return fallback;
    }
    return int(value);
}
