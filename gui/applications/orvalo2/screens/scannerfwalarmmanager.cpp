/*
 * Logs the signature of a confirmed alarm and sends the controller service action 20; the call
 * carries no signature, so the alarm, which may be null, only feeds the log line.
 */
#include "scannerfwalarmmanager.h"

#include <QDebug>

#include "dcpvrocommand.h"

namespace {

// The controller's service action that confirms its pending warnings.
constexpr int ConfirmWarningsAction = 20;

} // namespace

void ScannerFwAlarmManager::confirmAlarm(const IAlarmElement *alarm)
{
    const unsigned signature = alarm != nullptr ? alarm->getSignature() : 0u;
    qDebug().noquote() << "virtual void ScannerFwAlarmManager::confirmAlarm(const IAlarmElement*)"
                       << " Signature: \"" + QString::number(signature, 16) + "\"";
    Scanner()->performAction(ConfirmWarningsAction);
}
